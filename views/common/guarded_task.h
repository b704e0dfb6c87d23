#pragma once

#include <QObject>
#include <QPointer>
#include <concepts>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

namespace kb::views {

namespace guarded_task_detail {
// What `co_await a` waits on: a's member or free operator co_await, else a itself. Kept
// outside the task: inside it, the task's own operator co_await would hide the free ones.
template <class A>
decltype(auto) awaiterOf(A&& a) {
    if constexpr (requires { std::forward<A>(a).operator co_await(); })
        return std::forward<A>(a).operator co_await();
    else if constexpr (requires { operator co_await(std::forward<A>(a)); })
        return operator co_await(std::forward<A>(a));
    else
        return std::forward<A>(a);
}
}  // namespace guarded_task_detail

// A view coroutine that belongs to a QObject: its owner. It starts at once and may be
// dropped (it then runs to its end on its own) or awaited. After every co_await in its
// body it checks that the owner still lives; when it does not, the coroutine ends right
// there, destroying its locals and running no more of the body. So no step after a wait
// can touch a widget or session that went away meanwhile, and nobody writes that check
// by hand.
//
// The owner is the object of a member function, or else the first parameter that is a
// QObject (by reference or pointer). Parameters are copied into the frame like those of
// any coroutine: take values, not references to temporaries.
class GuardedTask {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        template <class... Args>
        explicit promise_type(Args&... args) : owner_(firstOwner(args...)) {}

        GuardedTask get_return_object() { return GuardedTask(Handle::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Final {
                promise_type& promise;
                // A dropped task frees itself; an awaited one hands over to its awaiter.
                bool await_ready() noexcept { return promise.detached_; }
                std::coroutine_handle<> await_suspend(Handle) noexcept {
                    if (promise.continuation_) return promise.continuation_;
                    return std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Final{*this};
        }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {
            try {
                throw;
            } catch (const OwnerGone&) {
                // The owner went away during a wait: the end of this coroutine.
            } catch (...) {
                std::terminate();
            }
        }

        template <class Awaitable>
        auto await_transform(Awaitable&& awaitable) {
            return Step<Awaitable>(std::forward<Awaitable>(awaitable), owner_);
        }

      private:
        friend class GuardedTask;
        struct OwnerGone {};

        template <class Awaitable>
        class Step {
          public:
            Step(Awaitable&& awaitable, const QPointer<const QObject>& owner)
                : awaitable_(std::forward<Awaitable>(awaitable)),
                  inner_(guarded_task_detail::awaiterOf(static_cast<Awaitable&&>(awaitable_))),
                  owner_(owner),
                  hadOwner_(!owner.isNull()) {}
            bool await_ready() { return inner_.await_ready(); }
            auto await_suspend(std::coroutine_handle<> waiting) {
                return inner_.await_suspend(waiting);
            }
            decltype(auto) await_resume() {
                if (hadOwner_ && owner_.isNull()) throw OwnerGone{};
                return inner_.await_resume();
            }

          private:
            using Inner = std::remove_reference_t<decltype(guarded_task_detail::awaiterOf(
                std::declval<Awaitable&&>()))>;

            Awaitable awaitable_;
            Inner inner_;
            const QPointer<const QObject>& owner_;
            bool hadOwner_;
        };

        template <class First, class... Rest>
        static const QObject* firstOwner(First& first, Rest&... rest) {
            using Plain = std::remove_cvref_t<First>;
            if constexpr (std::derived_from<Plain, QObject>)
                return &first;
            else if constexpr (std::is_pointer_v<Plain> &&
                               std::derived_from<std::remove_cv_t<std::remove_pointer_t<Plain>>,
                                                 QObject>)
                return first;
            else
                return firstOwner(rest...);
        }
        static const QObject* firstOwner() { return nullptr; }

        QPointer<const QObject> owner_;
        std::coroutine_handle<> continuation_;
        bool detached_ = false;
    };

    GuardedTask(GuardedTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    GuardedTask& operator=(GuardedTask&&) = delete;
    GuardedTask(const GuardedTask&) = delete;
    ~GuardedTask() {
        if (!handle_) return;
        if (handle_.done())
            handle_.destroy();
        else
            handle_.promise().detached_ = true;
    }

    bool isDone() const { return !handle_ || handle_.done(); }

    // Waits for the coroutine's end, whichever way it ended.
    auto operator co_await() const noexcept {
        struct Awaiter {
            Handle handle;
            bool await_ready() const noexcept { return !handle || handle.done(); }
            void await_suspend(std::coroutine_handle<> waiting) noexcept {
                handle.promise().continuation_ = waiting;
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{handle_};
    }

  private:
    explicit GuardedTask(Handle handle) : handle_(handle) {}
    Handle handle_;
};

}  // namespace kb::views

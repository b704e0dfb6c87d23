#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "shell/platform_window.h"

namespace kb::shell {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's ancestor that is a child of the root: the window manager's frame, or the
// window itself when nobody reparented it. None when the window is gone.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_window_t current = window;
    // Window managers nest a client one or two windows deep; the bound only guards
    // against a tree that changes under the walk.
    for (int depth = 0; depth < 8; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr), &std::free);
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return current;
        current = tree->parent;
    }
    return current;
}

bool isViewable(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// An unmapped window is off the screen only once whatever holds it there is unmapped too:
// under a reparenting window manager that is the frame, which the manager unmaps after it
// has seen the window's own unmap. So the watch follows the top-level window (frame or
// window) through Qt's own connection, and reports the UnmapNotify or DestroyNotify of it.
class X11LeaveWatch final : public LeaveWatch, public QAbstractNativeEventFilter {
  public:
    X11LeaveWatch(QWidget* window, xcb_connection_t* connection)
        : window_(window), c_(connection) {}
    ~X11LeaveWatch() override { stop(); }

    void watch(std::function<void()> left) override {
        stop();
        left_ = std::move(left);
        const xcb_window_t window = window_ ? static_cast<xcb_window_t>(window_->winId()) : 0;
        const xcb_window_t top = window ? topLevelOf(c_, window) : xcb_window_t(XCB_WINDOW_NONE);
        if (top == XCB_WINDOW_NONE || !isViewable(c_, top)) {
            // Not on the screen (minimised, or the frame is gone already).
            reportLater();
            return;
        }
        top_ = top;
        framed_ = top != window;
        if (framed_) {
            // Sent before the window's own unmap on the same connection, so the frame's
            // unmap, which only follows that, cannot pass unseen.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, top_, XCB_CW_EVENT_MASK, &mask);
        }
        filtering_ = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void stop() override {
        ++generation_;
        left_ = nullptr;
        endFiltering();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!filtering_ || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Only the server's own events: a client may send a look-alike.
        if (event->response_type & 0x80) return false;
        const std::uint8_t kind = event->response_type & 0x7f;
        bool gone = false;
        if (kind == XCB_UNMAP_NOTIFY) {
            gone = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == top_;
        } else if (kind == XCB_DESTROY_NOTIFY) {
            gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == top_;
            topDestroyed_ = gone;
        }
        // Reported after Qt has handled the event, outside the filter.
        if (gone) reportLater();
        return false;
    }

  private:
    void reportLater() {
        QMetaObject::invokeMethod(
            &context_,
            [this, generation = generation_] {
                if (generation != generation_) return;  // stopped or watching anew
                endFiltering();
                if (auto left = std::exchange(left_, nullptr)) left();
            },
            Qt::QueuedConnection);
    }

    void endFiltering() {
        if (!filtering_) return;
        filtering_ = false;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (framed_ && !topDestroyed_) {
            // The frame may be gone already; its error is nobody's business.
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_discard_reply(
                c_,
                xcb_change_window_attributes_checked(c_, top_, XCB_CW_EVENT_MASK, &none).sequence);
            xcb_flush(c_);
        }
        top_ = XCB_WINDOW_NONE;
        framed_ = false;
        topDestroyed_ = false;
    }

    QPointer<QWidget> window_;
    xcb_connection_t* c_;
    // Queued reports end with the watch.
    QObject context_;
    std::function<void()> left_;
    std::uint64_t generation_ = 0;
    bool filtering_ = false;
    xcb_window_t top_ = XCB_WINDOW_NONE;
    bool framed_ = false;
    bool topDestroyed_ = false;
};

}  // namespace

std::unique_ptr<LeaveWatch> makeLeaveWatch(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return nullptr;  // Wayland or offscreen: nothing to follow
    return std::make_unique<X11LeaveWatch>(window, x11->connection());
}

}  // namespace kb::shell

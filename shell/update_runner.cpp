/*
 * Runs the updater's download-and-start on a worker thread, one request at a time, on behalf of
 * the async download_and_start_update command. The command handler builds an UpdateRequest from
 * its arguments and calls start. start joins the previous thread and launches a new one. The
 * worker passes progress to reportProgress, which throttles the events sent to the views, and it
 * polls stopping_ as its cancellation, so the destructor can stop a download. After a success, the
 * exit timer is queued onto the runner's own thread before the answer goes out.
 */
#include "shell/update_runner.h"

#include <QMetaObject>
#include <QTimer>

#include "protocol/names.h"
#include "protocol/records.h"
#include "shell/event_bus.h"

namespace kb::shell {

namespace {
// Progress goes to the views at most once per this many bytes, and at the end.
constexpr std::uint64_t kProgressStep = 256 * 1024;
}  // namespace

UpdateRunner::UpdateRunner(services::Updater& updater, EventBus& events,
                           std::function<void()> exitProgram, QObject* parent)
    : QObject(parent), updater_(updater), events_(events), exitProgram_(std::move(exitProgram)) {}

UpdateRunner::~UpdateRunner() {
    // Set before the join so that observer.cancelled reports true to a download still running.
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
}

void UpdateRunner::start(services::UpdateRequest request, AnswerSink answer) {
    // A std::thread that is still joinable must not be assigned over, or std::terminate is called;
    // joining first also frees the previous run's thread.
    if (worker_.joinable()) worker_.join();  // the previous run has answered already
    // The throttle starts again for every run.
    lastReported_ = 0;
    worker_ = std::thread([this, request = std::move(request), answer = std::move(answer)] {
        services::UpdateObserver observer;
        observer.progress = [this](std::uint64_t received, std::uint64_t total) {
            reportProgress(received, total);
        };
        observer.cancelled = [this] { return stopping_.load(); };
        auto started = updater_.downloadAndStartUpdate(request, observer);
        if (!started) {
            // A failure is answered from the worker thread, and no exit is scheduled.
            answer(CommandAnswer::failure(started.error()));
            return;
        }
        // The answer still reaches the view before the program ends.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The worker is a plain std::thread without a Qt event loop, so the timer is
                // started here, on the runner's thread, where a loop runs it.
                QTimer::singleShot(services::kUpdateExitDelay, this, [this] { exitProgram_(); });
            },
            Qt::QueuedConnection);
        // The answer goes out right after the exit is queued; the program ends only
        // kUpdateExitDelay later.
        answer(CommandAnswer::success(toJson(*started)));
    });
}

void UpdateRunner::reportProgress(std::uint64_t received, std::uint64_t total) {
    // With a step of 262144 bytes and lastReported_ at 0, 100000 received is skipped and 300000 is
    // sent, which moves the next threshold to 562144. Reaching the total is always sent.
    if (received < lastReported_ + kProgressStep && received != total) return;
    lastReported_ = received;
    json::Value payload(json::Value::Object{});
    // Byte counts go into the JSON payload as doubles.
    payload.set("received", double(received));
    payload.set("total", double(total));
    (void)events_.emitToViews(std::string(events::kUpdateProgress), std::move(payload));
}

void registerUpdateCommands(CommandTable& table, UpdateRunner& runner) {
    // url and version are required; sha256 and size may be left out.
    table.addAsync(commands::kDownloadAndStartUpdate,
                   {{"url", ArgType::Text},
                    {"version", ArgType::Text},
                    {"sha256", ArgType::OptionalText},
                    {"size", ArgType::OptionalNonNegativeInteger}},
                   [&runner](const CommandArgs& args, const CallContext&, AnswerSink answer) {
                       services::UpdateRequest request{args.text("url"), args.text("version"),
                                                       args.optionalText("sha256"),
                                                       args.optionalNonNegativeInteger("size")};
                       runner.start(std::move(request), std::move(answer));
                   });
}

}  // namespace kb::shell

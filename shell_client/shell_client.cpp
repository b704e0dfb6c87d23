/*
 * Gives a view typed coroutine calls to the shell: each command packs its arguments as a JSON
 * object, awaits the shell's single answer and turns it into a Status or a Result parsed from the
 * answer's value. Every call goes through call, which suspends with AnswerAwaiter until
 * ShellPort::submit answers, and always under the window label the client was made with.
 * Listening, emitting events, exposing state and store access go straight to the ShellPort without
 * waiting.
 */
#include "shell_client/shell_client.h"

#include <coroutine>
#include <optional>
#include <utility>

namespace kb {

// (GCC 12 miscompiles braced initializer lists inside co_await expressions, so the
// arguments are built before each call.)

namespace {

// Wraps the member list as one JSON object, e.g. {"enabled", true} becomes {"enabled": true}.
json::Value argsOf(std::initializer_list<json::Member> members) {
    return json::Value::object(members);
}

}  // namespace

// The label names this client's window in every submitted call and registered listener.
ShellClient::ShellClient(ShellPort& shell, std::string windowLabel)
    : shell_(shell), label_(std::move(windowLabel)) {}

namespace {

// Suspends the calling coroutine until the shell answers the call. The bridge answers
// every call exactly once, also when it is destroyed first, so the coroutine always
// resumes; an answer given inside submit (a closed shell) does not suspend at all.
class AnswerAwaiter {
  public:
    // The label is kept by reference and read only in await_suspend; command and arguments are
    // moved in and handed on to submit.
    AnswerAwaiter(ShellPort& shell, const std::string& windowLabel, std::string command,
                  json::Value args, AnswerForm form)
        : shell_(shell),
          label_(windowLabel),
          command_(std::move(command)),
          args_(std::move(args)),
          form_(form) {}

    bool await_ready() const noexcept { return false; }
    // waiting_ is stored before submit so it is set whenever the answer callback might resume it.
    bool await_suspend(std::coroutine_handle<> waiting) {
        waiting_ = waiting;
        shell_.submit(
            label_, std::move(command_), std::move(args_),
            [this](CommandAnswer a) {
                // The answer is stored first, so await_resume finds it whether the coroutine
                // suspended or not.
                answer_ = std::move(a);
                // While submit is still running suspended_ is false, so an answer given inside
                // submit never resumes a coroutine that has not suspended.
                if (suspended_) waiting_.resume();
            },
            form_);
        // Answered already: carry on without suspending.
        suspended_ = !answer_.has_value();
        // Returning false makes the coroutine continue at once, without a resume.
        return suspended_;
    }
    // answer_ holds a value here: it was set inside submit or before the resume.
    CommandAnswer await_resume() { return std::move(*answer_); }

  private:
    ShellPort& shell_;
    const std::string& label_;
    std::string command_;
    json::Value args_;
    AnswerForm form_;
    std::coroutine_handle<> waiting_;
    std::optional<CommandAnswer> answer_;
    // Set only after submit returns; the callback reads it to choose between resuming and leaving
    // the continuation to await_suspend.
    bool suspended_ = false;
};

}  // namespace

QCoro::Task<CommandAnswer> ShellClient::invoke(std::string command, json::Value args) {
    // invoke is call with the JSON answer form.
    CommandAnswer answer = co_await call(std::move(command), std::move(args), AnswerForm::Json);
    co_return answer;
}

QCoro::Task<CommandAnswer> ShellClient::call(std::string command, json::Value args,
                                             AnswerForm form) {
    // Nothing of this client is touched after the wait: its view may be gone by then.
    CommandAnswer answer =
        co_await AnswerAwaiter(shell_, label_, std::move(command), std::move(args), form);
    co_return answer;
}

QCoro::Task<Status> ShellClient::invokeForStatus(std::string command, json::Value args) {
    CommandAnswer answer = co_await invoke(std::move(command), std::move(args));
    // A failed answer becomes the shell's error text; a successful answer's value is dropped.
    if (!answer.ok) co_return fail(std::move(answer.error));
    co_return Status{};
}

QCoro::Task<Result<std::vector<DisplayInfo>>> ShellClient::listDisplays() {
    CommandAnswer answer = co_await invoke(std::string(commands::kListDisplays));
    if (!answer.ok) co_return fail(std::move(answer.error));
    // The value is turned into the list of displays by fromJson, whose result is returned.
    co_return fromJson<std::vector<DisplayInfo>>(std::move(answer.value));
}

QCoro::Task<Result<CaptureResult>> ShellClient::captureDisplay(std::uint64_t displayIndex) {
    json::Value args = argsOf({{"displayIndex", displayIndex}});
    // The in-process form lets the answer carry the captured record rather than only JSON.
    CommandAnswer answer = co_await call(std::string(commands::kCaptureDisplay), std::move(args),
                                         AnswerForm::InProcess);
    if (!answer.ok) co_return fail(std::move(answer.error));
    // The frame as captured: no PNG, no Base64 on the way to the view.
    if (auto* capture = dynamic_cast<DeferredRecord<CaptureResult>*>(answer.deferred.get()))
        co_return std::move(capture->record());
    // Without a deferred capture record the answer is settled into its JSON form, and ok is
    // checked again after it before parsing.
    answer.settle();
    if (!answer.ok) co_return fail(std::move(answer.error));
    co_return fromJson<CaptureResult>(std::move(answer.value));
}

QCoro::Task<Result<std::optional<SavedCapture>>> ShellClient::saveCaptureToDisk(
    std::string dataUrl, std::string suggestedName) {
    json::Value args =
        argsOf({{"dataUrl", std::move(dataUrl)}, {"suggestedName", std::move(suggestedName)}});
    CommandAnswer answer =
        co_await invoke(std::string(commands::kSaveCaptureToDisk), std::move(args));
    if (!answer.ok) co_return fail(std::move(answer.error));
    // Unlike saveCaptureQuick, the parsed result here is optional.
    co_return fromJson<std::optional<SavedCapture>>(std::move(answer.value));
}

QCoro::Task<Result<SavedCapture>> ShellClient::saveCaptureQuick(std::string dataUrl,
                                                                std::string suggestedName) {
    json::Value args =
        argsOf({{"dataUrl", std::move(dataUrl)}, {"suggestedName", std::move(suggestedName)}});
    CommandAnswer answer =
        co_await invoke(std::string(commands::kSaveCaptureQuick), std::move(args));
    if (!answer.ok) co_return fail(std::move(answer.error));
    co_return fromJson<SavedCapture>(std::move(answer.value));
}

QCoro::Task<Result<SavedCapture>> ShellClient::downloadAndStartUpdate(
    std::string url, std::string version, std::optional<std::string> sha256,
    std::optional<std::uint64_t> size) {
    // An absent checksum is sent as JSON null, while an absent size is left out of the arguments.
    json::Value args =
        argsOf({{"url", std::move(url)},
                {"version", std::move(version)},
                {"sha256", sha256 ? json::Value(std::move(*sha256)) : json::Value()}});
    // The size is sent as a double, which holds whole numbers exactly up to 2^53.
    if (size) args.set("size", double(*size));
    CommandAnswer answer =
        co_await invoke(std::string(commands::kDownloadAndStartUpdate), std::move(args));
    if (!answer.ok) co_return fail(std::move(answer.error));
    // The answer is parsed as a SavedCapture, the same record the save commands return.
    co_return fromJson<SavedCapture>(std::move(answer.value));
}

QCoro::Task<Status> ShellClient::copyImageToClipboard(std::string dataUrl) {
    json::Value args = argsOf({{"dataUrl", std::move(dataUrl)}});
    Status status =
        co_await invokeForStatus(std::string(commands::kCopyImageToClipboard), std::move(args));
    co_return status;
}

QCoro::Task<Status> ShellClient::copyTextToClipboard(std::string value) {
    json::Value args = argsOf({{"value", std::move(value)}});
    Status status =
        co_await invokeForStatus(std::string(commands::kCopyTextToClipboard), std::move(args));
    co_return status;
}

QCoro::Task<Status> ShellClient::openExternalUrl(std::string url) {
    json::Value args = argsOf({{"url", std::move(url)}});
    Status status =
        co_await invokeForStatus(std::string(commands::kOpenExternalUrl), std::move(args));
    co_return status;
}

namespace {

// E.g. an ok answer with true gives true, an ok answer with a string value fails with the text
// below, and a failed answer gives the shell's error.
Result<bool> booleanAnswer(CommandAnswer&& answer) {
    if (!answer.ok) return fail(std::move(answer.error));
    if (!answer.value.isBool()) return fail("The answer is not a boolean");
    return answer.value.asBool();
}

}  // namespace

QCoro::Task<Result<bool>> ShellClient::getLaunchAtLogin() {
    CommandAnswer answer = co_await invoke(std::string(commands::kGetLaunchAtLogin));
    co_return booleanAnswer(std::move(answer));
}

QCoro::Task<Result<bool>> ShellClient::setLaunchAtLogin(bool enabled) {
    json::Value args = argsOf({{"enabled", enabled}});
    CommandAnswer answer =
        co_await invoke(std::string(commands::kSetLaunchAtLogin), std::move(args));
    co_return booleanAnswer(std::move(answer));
}

QCoro::Task<Status> ShellClient::prepareCaptureWindow() {
    Status status = co_await invokeForStatus(std::string(commands::kPrepareCaptureWindow));
    co_return status;
}

QCoro::Task<Status> ShellClient::setCaptureOverlay(bool enabled) {
    json::Value args = argsOf({{"enabled", enabled}});
    Status status =
        co_await invokeForStatus(std::string(commands::kSetCaptureOverlay), std::move(args));
    co_return status;
}

QCoro::Task<Status> ShellClient::showUploadNotificationWindow() {
    Status status = co_await invokeForStatus(std::string(commands::kShowUploadNotificationWindow));
    co_return status;
}

QCoro::Task<Status> ShellClient::hideUploadNotificationWindow() {
    Status status = co_await invokeForStatus(std::string(commands::kHideUploadNotificationWindow));
    co_return status;
}

QCoro::Task<Result<std::optional<std::string>>> ShellClient::getApiToken() {
    CommandAnswer answer = co_await invoke(std::string(commands::kGetApiToken));
    if (!answer.ok) co_return fail(std::move(answer.error));
    // A null value yields an empty optional, not an error.
    if (answer.value.isNull()) co_return std::optional<std::string>();
    if (!answer.value.isString()) co_return fail("The API token is not a text");
    // The text is taken out of the answer's value into the optional.
    co_return std::optional<std::string>(answer.value.takeString());
}

QCoro::Task<Status> ShellClient::setApiToken(std::string token) {
    json::Value args = argsOf({{"token", std::move(token)}});
    Status status = co_await invokeForStatus(std::string(commands::kSetApiToken), std::move(args));
    co_return status;
}

QCoro::Task<Status> ShellClient::clearApiToken() {
    Status status = co_await invokeForStatus(std::string(commands::kClearApiToken));
    co_return status;
}

Status ShellClient::listen(std::string_view event,
                           std::function<void(const json::Value&)> listener) {
    // Listeners are registered under this client's window label.
    return shell_.listen(label_, std::string(event), std::move(listener));
}

Status ShellClient::emitToViews(std::string_view event, json::Value payload) {
    // No label is passed here, unlike emitTo, which names its target window.
    return shell_.emitToViews(std::string(event), std::move(payload));
}

Status ShellClient::emitTo(const std::string& windowLabel, std::string_view event,
                           json::Value payload) {
    return shell_.emitTo(windowLabel, std::string(event), std::move(payload));
}

void ShellClient::exposeState(const std::string& name, std::function<json::Value()> provider) {
    // The provider is registered under this client's label together with the given name.
    shell_.registerStateProvider(label_, name, std::move(provider));
}

void ShellClient::exposeStore(StoreAccess access) {
    // Store access is registered without a window label.
    shell_.registerStoreAccess(std::move(access));
}

}  // namespace kb

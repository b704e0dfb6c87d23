/*
 * Carries a view's commands and events to the shell bridge under the view's window label, and
 * turns command answers into typed results. invoke submits a command, waits for the pending call's
 * answered signal unless the answer is already there, takes the answer and hands the call object
 * to deleteLater. listDisplays and captureDisplay build on invoke: a failed answer becomes a
 * failed Result with the shell's error text, and a successful one goes through the decoders, which
 * reject malformed values. Listening, emitting and state exposure go straight to the bridge's
 * event bus and provider registry.
 */
#include "views/common/shell_client.h"

#include <QCoroSignal>

#include "shell/event_bus.h"
#include "shell/shell_bridge.h"

namespace kb::views {

ShellClient::ShellClient(shell::ShellBridge& bridge, std::string windowLabel)
    : bridge_(bridge), label_(std::move(windowLabel)) {}

QCoro::Task<CommandAnswer> ShellClient::invoke(std::string command, json::Value args) {
    shell::PendingCall* call = bridge_.submit(label_, std::move(command), std::move(args));
    // The wait happens only when no answer is there yet, because a Qt signal emitted before the
    // wait begins is not delivered to it.
    if (!call->isAnswered()) co_await qCoro(call, &shell::PendingCall::answered);
    CommandAnswer answer = call->takeAnswer();
    // Deleted through the event loop once its answer has been taken out.
    call->deleteLater();
    co_return answer;
}

namespace {
// A non-negative number. Fractions pass and are truncated by the casts below, e.g. 2.7 becomes 2.
bool isCount(const json::Value& v) {
    return v.isNumber() && v.asNumber() >= 0;
}
}  // namespace

Result<std::vector<DisplayInfo>> decodeDisplayList(const json::Value& value) {
    // All or nothing: one incomplete record fails the whole list, while an empty array gives an
    // empty list.
    if (!value.isArray()) return fail("The display list is not an array");
    std::vector<DisplayInfo> out;
    for (const json::Value& item : value.asArray()) {
        if (!isCount(item["index"]) || !item["name"].isString() || !isCount(item["width"]) ||
            !isCount(item["height"]))
            return fail("A display record is incomplete");
        out.push_back({std::uint64_t(item["index"].asNumber()), item["name"].asString(),
                       std::uint32_t(item["width"].asNumber()),
                       std::uint32_t(item["height"].asNumber())});
    }
    return out;
}

// The value is taken by rvalue so that the image string is moved out with takeString rather than
// copied. Unknown or mistyped members are ignored and numeric fields then stay 0; a repeated key's
// last valid value wins. Only a missing or empty dataUrl fails.
Result<CaptureResult> decodeCaptureResult(json::Value&& value) {
    if (!value.isObject()) return fail("The capture result is not an object");
    CaptureResult out;
    for (json::Member& m : value.asObject()) {
        if (m.key == "displayIndex" && isCount(m.value))
            out.displayIndex = std::uint64_t(m.value.asNumber());
        else if (m.key == "width" && isCount(m.value))
            out.width = std::uint32_t(m.value.asNumber());
        else if (m.key == "height" && isCount(m.value))
            out.height = std::uint32_t(m.value.asNumber());
        else if (m.key == "dataUrl" && m.value.isString())
            out.dataUrl = m.value.takeString();
    }
    if (out.dataUrl.empty()) return fail("The capture result has no image");
    return out;
}

QCoro::Task<Result<std::vector<DisplayInfo>>> ShellClient::listDisplays() {
    CommandAnswer answer = co_await invoke("list_displays");
    if (!answer.ok) co_return fail(answer.error);
    co_return decodeDisplayList(answer.value);
}

QCoro::Task<Result<CaptureResult>> ShellClient::captureDisplay(std::uint64_t displayIndex) {
    // (GCC 12 miscompiles braced initializer lists inside co_await expressions.)
    json::Value args(json::Value::Object{});
    // The arguments are {"displayIndex": n}.
    args.set("displayIndex", displayIndex);
    CommandAnswer answer = co_await invoke("capture_display", std::move(args));
    if (!answer.ok) co_return fail(answer.error);
    co_return decodeCaptureResult(std::move(answer.value));
}

Status ShellClient::listen(const std::string& event,
                           std::function<void(const json::Value&)> listener) {
    // The listener is registered under this view's window label.
    return bridge_.events().listen(label_, event, std::move(listener));
}

Status ShellClient::emitToViews(const std::string& event, json::Value payload) {
    // Goes to the views in general; emitTo below addresses one named window.
    return bridge_.events().emitToViews(event, std::move(payload));
}

Status ShellClient::emitTo(const std::string& windowLabel, const std::string& event,
                           json::Value payload) {
    return bridge_.events().emitTo(windowLabel, event, std::move(payload));
}

void ShellClient::exposeState(const std::string& name, std::function<json::Value()> provider) {
    // The provider is registered under this view's label and the given name.
    bridge_.registerStateProvider(label_, name, std::move(provider));
}

}  // namespace kb::views

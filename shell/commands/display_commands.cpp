#include <memory>

#include "protocol/names.h"
#include "services/displays.h"
#include "services/pointer_display.h"
#include "shell/shell_commands.h"

namespace kb::shell {

void registerDisplayCommands(CommandTable& table, services::DisplaySource& displays,
                             services::PointerLocator* pointer) {
    table.add(commands::kListDisplays, {}, [&displays](const CommandArgs&, const CallContext&) {
        auto list = services::listDisplays(displays);
        if (!list) return CommandAnswer::failure(list.error());
        return CommandAnswer::success(toJson(*list));
    });
    const auto answerOf = [](Result<CaptureResult> capture) {
        if (!capture) return CommandAnswer::failure(capture.error());
        // The frame goes as it is to a caller in the process; the data URL is made only
        // for one that needs JSON.
        return CommandAnswer::deferredSuccess(
            std::make_unique<DeferredRecord<CaptureResult>>(std::move(*capture)));
    };
    if (displays.capturesLater()) {
        // The desktop portal may take seconds (or ask the user): the interface goes on
        // meanwhile, and the next command waits for this answer.
        table.addAsync(
            commands::kCaptureDisplay, {{"displayIndex", ArgType::NonNegativeInteger}},
            [&displays, answerOf](const CommandArgs& args, const CallContext&, AnswerSink answer) {
                services::captureDisplayLater(
                    displays, args.nonNegativeInteger("displayIndex"),
                    [answer = std::move(answer), answerOf](Result<CaptureResult> capture) {
                        answer(answerOf(std::move(capture)));
                    });
            });
        return;
    }
    table.add(commands::kCaptureDisplay, {{"displayIndex", ArgType::NonNegativeInteger}},
              [&displays, answerOf](const CommandArgs& args, const CallContext&) {
                  return answerOf(
                      services::captureDisplay(displays, args.nonNegativeInteger("displayIndex")));
              });
    // The display that holds the pointer, as list_displays counts; null when unknown.
    table.add(commands::kPointerDisplay, {},
              [&displays, pointer](const CommandArgs&, const CallContext&) {
                  if (!pointer) return CommandAnswer::success(json::Value());
                  auto index = services::pointerDisplay(displays, *pointer);
                  if (!index) return CommandAnswer::failure(index.error());
                  return CommandAnswer::success(*index ? json::Value(**index) : json::Value());
              });
}

}  // namespace kb::shell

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
    table.add(commands::kCaptureDisplay, {{"displayIndex", ArgType::NonNegativeInteger}},
              [&displays](const CommandArgs& args, const CallContext&) {
                  auto capture =
                      services::captureDisplay(displays, args.nonNegativeInteger("displayIndex"));
                  if (!capture) return CommandAnswer::failure(capture.error());
                  // The frame goes as it is to a caller in the process; the data URL is
                  // made only for one that needs JSON.
                  return CommandAnswer::deferredSuccess(
                      std::make_unique<DeferredRecord<CaptureResult>>(std::move(*capture)));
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

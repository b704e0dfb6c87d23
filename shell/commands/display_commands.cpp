#include <memory>

#include "protocol/names.h"
#include "services/displays.h"
#include "shell/shell_commands.h"

namespace kb::shell {

void registerDisplayCommands(CommandTable& table, services::DisplaySource& displays) {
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
}

}  // namespace kb::shell

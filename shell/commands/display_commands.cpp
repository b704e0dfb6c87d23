#include "services/displays.h"
#include "shell/shell_commands.h"
#include "shell_client/names.h"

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
                  return CommandAnswer::success(toJson(std::move(*capture)));
              });
}

}  // namespace kb::shell

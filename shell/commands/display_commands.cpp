#include "services/displays.h"
#include "shell/shell_commands.h"

namespace kb::shell {

void registerDisplayCommands(CommandTable& table, services::DisplaySource& displays) {
    table.add("list_displays", {}, [&displays](const CommandArgs&, const CallContext&) {
        auto list = services::listDisplays(displays);
        if (!list) return CommandAnswer::failure(list.error());
        return CommandAnswer::success(services::toJson(*list));
    });
    table.add("capture_display", {{"displayIndex", ArgType::NonNegativeInteger}},
              [&displays](const CommandArgs& args, const CallContext&) {
                  auto capture =
                      services::captureDisplay(displays, args.nonNegativeInteger("displayIndex"));
                  if (!capture) return CommandAnswer::failure(capture.error());
                  return CommandAnswer::success(services::toJson(std::move(*capture)));
              });
}

}  // namespace kb::shell

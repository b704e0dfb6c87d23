#include "views/view_factory.h"

#include "views/capture/capture_face.h"
#include "views/main/main_face.h"
#include "views/notify/notify_face.h"

namespace kb::views {

QWidget* createView(const std::string& windowLabel, shell::ShellBridge& bridge) {
    auto client = std::make_unique<ShellClient>(bridge, windowLabel);
    if (windowLabel == "capture") return new CaptureFace(std::move(client));
    if (windowLabel == "notify") return new NotifyFace(std::move(client));
    return new MainFace(std::move(client));
}

}  // namespace kb::views

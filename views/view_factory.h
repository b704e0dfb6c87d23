#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "protocol/update_route.h"

namespace kb {
class ShellPort;
}

namespace kb::views {

class LocalStore;

// The view program: one for every window, choosing its face from the window's label.
// It opens the local store that the views share on first use.
class ViewProgram {
  public:
    // An empty path means the user's default store. `updateRoute` tells the views how
    // this copy gets a newer release.
    explicit ViewProgram(std::string storePath = {},
                         UpdateRoute updateRoute = UpdateRoute::SelfUpdate);
    ~ViewProgram();

    QWidget* createView(const std::string& windowLabel, ShellPort& shell);
    LocalStore& store();

  private:
    std::string storePath_;
    UpdateRoute updateRoute_;
    std::unique_ptr<LocalStore> store_;
    bool storeExposed_ = false;
};

}  // namespace kb::views

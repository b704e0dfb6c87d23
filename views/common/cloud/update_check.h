#pragma once

#include <QObject>

#include "views/common/cloud/service_options.h"
#include "views/common/cloud_seams.h"

namespace kb::views {
class ViewSession;
}

namespace kb::views::cloud {

// Asks the service for the latest release of this platform's channel, from the start
// base and then the default base, and keeps a newer one as the view's known release.
class ServiceUpdateChecker final : public QObject, public UpdateChecker {
    Q_OBJECT
  public:
    ServiceUpdateChecker(ViewSession& session, ServiceOptions options);
    GuardedTask check(std::string startBaseUrl, UpdateCheckMode mode) override;

  private:
    ViewSession& session_;
    ServiceOptions options_;
};

}  // namespace kb::views::cloud

#pragma once

#include <QCoroTask>
#include <string>

#include "views/common/connection.h"
#include "views/common/guarded_task.h"

namespace kb::views {

// The upload history of one view.
class HistorySync {
  public:
    virtual ~HistorySync() = default;
    // Takes the list kept in the local store as the view's list.
    virtual void loadStored() = 0;
    // Replaces the list by the service's; a failure changes nothing and says nothing.
    virtual QCoro::Task<> refresh(Connection connection) = 0;
};

enum class UpdateCheckMode {
    Quiet,      // says nothing when every base fails
    Announced,  // also reports "up to date" and failures in the status line
};

// Asks the service for the latest release, from `startBaseUrl` and then the default base.
class UpdateChecker {
  public:
    virtual ~UpdateChecker() = default;
    virtual GuardedTask check(std::string startBaseUrl, UpdateCheckMode mode) = 0;
};

// Stand-ins until the history and the update check talk to the service.
class NoHistorySync final : public HistorySync {
  public:
    void loadStored() override {}
    QCoro::Task<> refresh(Connection) override { co_return; }
};

class NoUpdateChecker final : public UpdateChecker {
  public:
    GuardedTask check(std::string, UpdateCheckMode) override { co_return; }
};

}  // namespace kb::views

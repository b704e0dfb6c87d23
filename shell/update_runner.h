#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

#include "services/updater.h"
#include "shell/command_table.h"

namespace kb::shell {

class EventBus;

// Runs download_and_start_update on a thread of its own, so that the faces stay
// responsive while the installer downloads; reports the download's progress to the
// views, and after a success asks the program to end kUpdateExitDelay later. Owns the
// thread: destroying the runner stops a download under way and joins it.
class UpdateRunner : public QObject {
  public:
    UpdateRunner(services::Updater& updater, EventBus& events, std::function<void()> exitProgram,
                 QObject* parent = nullptr);
    ~UpdateRunner() override;

    // One update at a time: the dispatcher starts the next call only after this one has
    // answered.
    void start(services::UpdateRequest request, AnswerSink answer);

  private:
    void reportProgress(std::uint64_t received, std::uint64_t total);

    services::Updater& updater_;
    EventBus& events_;
    std::function<void()> exitProgram_;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
    std::uint64_t lastReported_ = 0;
};

void registerUpdateCommands(CommandTable& table, UpdateRunner& runner);

}  // namespace kb::shell

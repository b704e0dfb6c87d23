#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kb::shell {

// One thread that runs jobs one after another, in the order they were posted. The
// thread starts with the first job. Destroying the worker lets the job under way end,
// drops the jobs still waiting and joins the thread.
class CommandWorker {
  public:
    CommandWorker() = default;
    ~CommandWorker();
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    void post(std::function<void()> job);
    // What the destructor does, for an owner that must stop the thread before it goes.
    void stop();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kb::shell

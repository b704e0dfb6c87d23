/*
 * Runs posted jobs on one thread that starts with the first post, in post order. post and stop
 * share the mutex-guarded queue and stopping flag. stop clears the waiting jobs, wakes the thread
 * and joins it.
 */
#include "shell/command_worker.h"

namespace kb::shell {

CommandWorker::~CommandWorker() {
    stop();
}

void CommandWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void CommandWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // Once stop has run, posted jobs are dropped and no thread is started again.
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void CommandWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes on this thread, before the next job
        lock.lock();
    }
}

}  // namespace kb::shell

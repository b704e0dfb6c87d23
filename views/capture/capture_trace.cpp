/*
 * Collects per-step timings of one capture and prints them as a single stderr line. start works
 * only with the environment switch on, and it resets the steps and both timers. Each mark adds the
 * time since the last mark, and finish prints the line and stops.
 */
#include "views/capture/capture_trace.h"

#include <cstdio>

namespace kb::views::capture {

CaptureTrace::CaptureTrace()
    : enabled_(qEnvironmentVariableIntValue("KESTRELBAY_TRACE_TIMING") == 1) {}

void CaptureTrace::start() {
    if (!enabled_) return;
    running_ = true;
    steps_.clear();
    total_.start();
    step_.start();
}

void CaptureTrace::mark(const char* step) {
    // Skipped when start never ran or tracing is off.
    if (!running_) return;
    steps_.emplace_back(step, double(step_.nsecsElapsed()) / 1e6);
    step_.start();
}

void CaptureTrace::finish(const char* outcome) {
    if (!running_) return;
    running_ = false;
    std::string line = "kestrelbay capture timing:";
    char buf[64];
    for (const auto& [name, ms] : steps_) {
        std::snprintf(buf, sizeof buf, " %s=%.1f", name, ms);
        line += buf;
    }
    std::snprintf(buf, sizeof buf, " total=%.1f ms (%s)\n", double(total_.nsecsElapsed()) / 1e6,
                  outcome);
    line += buf;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace kb::views::capture

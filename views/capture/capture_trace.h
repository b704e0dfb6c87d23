#pragma once

#include <QElapsedTimer>
#include <string>
#include <utility>
#include <vector>

namespace kb::views::capture {

// With KESTRELBAY_TRACE_TIMING=1, one stderr line per capture telling where the time
// from the trigger to the first painted overlay went.
class CaptureTrace {
  public:
    CaptureTrace();

    void start();
    // Time since the previous mark (or start), under this name.
    void mark(const char* step);
    // Ends the line; later marks are ignored until the next start.
    void finish(const char* outcome);
    bool running() const { return running_; }

  private:
    bool enabled_ = false;
    bool running_ = false;
    QElapsedTimer total_;
    QElapsedTimer step_;
    std::vector<std::pair<const char*, double>> steps_;
};

}  // namespace kb::views::capture

#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.h"
#include "codec/result.h"

namespace kb::cloud {

// The routes of the service API, as tests name them when they set a fault.
enum class Route {
    Upload,           // POST /api/screenshots/upload-and-share
    Share,            // GET /s/<id>
    History,          // GET /api/screenshots/desktop-history
    Thumbnail,        // GET /api/screenshots/desktop-history/<id>/thumbnail
    Delete,           // DELETE /api/screenshots/desktop-history/<id>
    DesktopEvent,     // POST /api/analytics/desktop-event
    InstallEvent,     // POST /api/analytics/install-event
    InstallEventGif,  // GET /api/analytics/install-event.gif
    Release,          // GET /api/releases/<channel>/latest
    Download,         // GET /downloads/<name>
};

std::string_view routeName(Route route);
std::optional<Route> routeFromName(std::string_view name);
std::string allRouteNames();  // "upload, share, ..." for error texts

// What a route does instead of its normal answer. Applied in this order: wait delayMs,
// then drop the connection, or answer status and body, or (neither) answer normally.
struct Fault {
    int status = 0;  // 0: no replacement answer
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    int delayMs = 0;
    bool drop = false;
    int times = 0;  // how many requests it applies to; 0 until cleared
};

Result<Fault> faultFromJson(const json::Value& value);
json::Value faultToJson(Route route, const Fault& fault);

class FaultTable {
  public:
    void set(Route route, Fault fault);
    void clear(Route route);
    void clearAll();
    // The fault for one request to the route, using up one of its times.
    std::optional<Fault> take(Route route);
    std::vector<std::pair<Route, Fault>> list() const;

  private:
    mutable std::mutex mutex_;
    std::map<Route, Fault> faults_;
};

// Delays that end early when the server stops, so shutdown never waits on a test's delay.
class Sleeper {
  public:
    // False when the server is stopping.
    bool sleepFor(std::chrono::milliseconds duration);
    void stop();

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace kb::cloud

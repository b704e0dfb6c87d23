#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/result.h"
#include "faults.h"
#include "gate.h"
#include "http_support.h"
#include "store.h"

namespace kb::cloud {

struct ServerOptions {
    std::filesystem::path dataDir;
    int port = 0;                     // 0: any free port
    std::vector<std::string> tokens;  // accepted for this run, besides the stored ones
    std::string adminToken;           // for /admin/; empty: a random one for this run
    GateLimits limits;
};

// The local cloud service: listens on 127.0.0.1 only, behind its gate.
class DevServer {
  public:
    // Opens the data folder and binds the port; serving starts with run().
    static Result<std::unique_ptr<DevServer>> create(const ServerOptions& options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    const std::string& baseUrl() const { return ctx_.baseUrl; }
    const std::string& adminToken() const { return ctx_.adminToken; }
    // Serves until stop(); false when serving could not start.
    bool run();
    // Ends run(); callable from any thread. Pending delays end at once.
    void stop();

  private:
    DevServer(std::unique_ptr<Store> store, const ServerOptions& options);

    std::unique_ptr<Store> store_;
    std::unique_ptr<Gate> gate_;
    FaultTable faults_;
    Sleeper sleeper_;
    RequestLog log_;
    Context ctx_;
    httplib::Server http_;
};

}  // namespace kb::cloud

#include "server.h"

#include "routes.h"

namespace kb::cloud {

namespace {

// Uploads of 4K captures are a few MB; anything far beyond is a mistake.
constexpr std::size_t kMaxRequestBytes = 128u << 20;
// Handlers that wait (test delays) hold a thread each; keep plenty for parallel clients.
constexpr std::size_t kThreads = 32;

}  // namespace

Result<std::unique_ptr<DevServer>> DevServer::create(const ServerOptions& options) {
    Result<std::unique_ptr<Store>> store = Store::open(options.dataDir);
    if (!store) return std::move(store).takeError();
    std::unique_ptr<DevServer> server(new DevServer(std::move(*store), options.tokens));
    int port = options.port;
    if (port == 0)
        port = server->http_.bind_to_any_port("127.0.0.1");
    else if (!server->http_.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0)
        return fail("Cannot listen on 127.0.0.1" +
                    (options.port ? ":" + std::to_string(options.port) : std::string()));
    server->ctx_.baseUrl = "http://127.0.0.1:" + std::to_string(port);
    return server;
}

DevServer::DevServer(std::unique_ptr<Store> store, const std::vector<std::string>& tokens)
    : store_(std::move(store)), ctx_{*store_, faults_, sleeper_, log_, {}, {}} {
    for (const std::string& token : tokens) ctx_.runTokenDigests.insert(tokenDigest(token));

    // The library's default adds SO_REUSEPORT, which would let a second server share the
    // port silently; plain SO_REUSEADDR still allows a quick restart on the same port.
    http_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http_.set_payload_max_length(kMaxRequestBytes);
    addApiRoutes(http_, ctx_);
    addAdminRoutes(http_, ctx_);
    // Errors the library answers itself (unknown path, too large) get a readable text too;
    // a test fault keeps exactly the body it asked for, even an empty one.
    http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty() && !res.has_header(kFaultHeader))
            sendText(res, res.status, statusText(res.status));
    });
    http_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            sendText(res, 500, "Internal server error");
        });
    // Runs before the answer is written, so a client that got its answer finds it logged.
    http_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/admin/", 0) != 0 && !isDropped(res))
            log_.record(req, res.status, false);
    });
}

DevServer::~DevServer() {
    stop();
}

bool DevServer::run() {
    return http_.listen_after_bind();
}

void DevServer::stop() {
    sleeper_.stop();
    http_.stop();
}

}  // namespace kb::cloud

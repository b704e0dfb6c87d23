#include "server.h"

#include <QRandomGenerator>
#include <thread>

#include "routes.h"

namespace kb::cloud {

namespace {

// Handlers that wait (test delays) hold a thread each; keep plenty for parallel clients.
// The gate hands over only requests whose head is complete, one per connection.
constexpr std::size_t kThreads = 32;
// Bytes of the body may stop coming; the gate's limit on a whole request ends the rest.
constexpr int kReadTimeoutSeconds = 5;

// 128 bits from the system's secure source, as hexadecimal.
std::string randomToken() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int shift = 28; shift >= 0; shift -= 4) token += kHex[(word >> shift) & 0x0f];
    }
    return token;
}

}  // namespace

Result<std::unique_ptr<DevServer>> DevServer::create(const ServerOptions& options) {
    Result<std::unique_ptr<Store>> store = Store::open(options.dataDir);
    if (!store) return std::move(store).takeError();
    std::unique_ptr<DevServer> server(new DevServer(std::move(*store), options));
    if (server->ctx_.adminToken.empty()) return fail("Cannot make an admin token");
    // The HTTP server listens on a port of its own that only the gate talks to.
    const int backend = server->http_.bind_to_any_port("127.0.0.1");
    if (backend <= 0) return fail("Cannot listen on 127.0.0.1");
    Result<std::unique_ptr<Gate>> gate = Gate::open(options.port, backend, options.limits);
    if (!gate) return std::move(gate).takeError();
    server->gate_ = std::move(*gate);
    server->ctx_.baseUrl = "http://127.0.0.1:" + std::to_string(server->gate_->port());
    return server;
}

DevServer::DevServer(std::unique_ptr<Store> store, const ServerOptions& options)
    : store_(std::move(store)), ctx_{*store_, faults_, sleeper_, log_, {}, {}, {}} {
    for (const std::string& token : options.tokens) ctx_.runTokenDigests.insert(tokenDigest(token));
    ctx_.adminToken = options.adminToken.empty() ? randomToken() : options.adminToken;

    http_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http_.set_payload_max_length(options.limits.bodyBytes);
    // One request per connection: the gate has looked at its head, and at no other.
    http_.set_keep_alive_max_count(1);
    http_.set_read_timeout(kReadTimeoutSeconds, 0);
    http_.set_write_timeout(kReadTimeoutSeconds, 0);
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
    std::thread gate([this] { gate_->run(); });
    const bool served = http_.listen_after_bind();
    gate_->stop();
    gate.join();
    return served;
}

void DevServer::stop() {
    sleeper_.stop();
    if (gate_) gate_->stop();
    http_.stop();
}

}  // namespace kb::cloud

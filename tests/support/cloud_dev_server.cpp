/*
 * Runs the dev server binary as a child process, with pipes on its stdin and stdout. start reads
 * the base URL and admin token from the server's first two output lines. stop sends SIGTERM, then
 * SIGKILL if needed, and closes both pipes. Every test-control method goes through call, which
 * opens an HTTP client to the recorded port and adds the admin token for /admin paths. expect and
 * getJson turn answers into a Status or a JSON array, and the list methods map array entries into
 * the header's structs, with missing strings left empty. The data folder is made at construction,
 * reused across restarts, and removed at destruction.
 */
#include "cloud_dev_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Passed to posix_spawn, so the server inherits this process's environment.
extern char** environ;

namespace kb::test {
namespace fs = std::filesystem;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(10);

fs::path freshDataDir() {
    const char* tmp = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty; mkdtemp replaces the six X's in place and creates
    // the folder.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kb-cloud-XXXXXX";
    // An empty path marks failure, and start then refuses to run.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The next line the server prints, or an error once it ends or the limit passes.
Result<std::string> readLine(int fd) {
    std::string line;
    // The deadline covers the whole line, not each byte.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 100 ms slices so the deadline is checked; a timeout or a failed poll just
        // retries.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        // The newline ends the line and is not part of it.
        if (n == 1 && c == '\n') return line;
        if (n == 1) {
            line += c;
            continue;
        }
        // A read of 0 (end of file, as when the server exits) or an error ends the wait.
        return fail("cloud-dev-server ended before it was ready");
    }
    return fail("cloud-dev-server did not print its address in time");
}

std::string text(const json::Value& v, const char* key) {
    const json::Value* m = v.find(key);
    // A missing or non-string member gives an empty string.
    return m && m->isString() ? m->asString() : std::string();
}

}  // namespace

CloudDevServer::CloudDevServer(std::vector<std::string> tokens)
    : tokens_(std::move(tokens)), dataDir_(freshDataDir()) {
    // Keeps tokens_ non-empty so token() can read front(); an empty token is never passed on the
    // command line.
    if (tokens_.empty()) tokens_.push_back("");
}

CloudDevServer::~CloudDevServer() {
    stop();
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    if (!dataDir_.empty()) fs::remove_all(dataDir_, ec);
}

std::string CloudDevServer::binary() {
    const char* env = std::getenv("KB_CLOUD_DEV_SERVER");
    // The environment variable overrides the path fixed at build time.
    return env && *env ? env : KB_CLOUD_DEV_SERVER_PATH;
}

Status CloudDevServer::start(std::vector<std::string> extraArgs) {
    if (running()) return fail("cloud-dev-server is already running");
    if (dataDir_.empty()) return fail("could not make a data folder");
    std::vector<std::string> args = {binary(), "--data", dataDir_.string(), "--exit-with-stdin"};
    for (const std::string& token : tokens_)
        if (!token.empty()) args.insert(args.end(), {"--token", token});
    // After the first start port_ is set, so a restart asks for the same port; the first start
    // takes whatever port the server prints.
    if (port_ > 0) args.insert(args.end(), {"--port", std::to_string(port_)});
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change after this.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The server ends when our end of its stdin closes, so a crashed test leaves none behind.
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies onto 0 and 1 do not
    // carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return fail("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return fail("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // posix_spawn takes argv[0] as a path and does not search PATH.
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so it sees end of file on stdout when the server exits,
    // and the server sees stdin close only when stdinFd_ does.
    close(in[0]);
    close(out[1]);
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    if (spawned != 0) {
        // pid_ is set to -1 so that stop only closes the pipes.
        pid_ = -1;
        stop();
        return fail("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    Result<std::string> line = readLine(stdoutFd_);
    if (!line) {
        // stop answers -1 unless the server exited normally.
        const int code = stop();
        return fail(line.error() + " (exit code " + std::to_string(code) + ")");
    }
    const std::size_t colon = line->rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(line->c_str() + colon + 1);
    // rfind with position 0 acts as a starts-with test.
    if (line->rfind("http://127.0.0.1:", 0) != 0 || port <= 0) {
        stop();
        return fail("cloud-dev-server printed an unexpected line: " + *line);
    }
    Result<std::string> admin = readLine(stdoutFd_);
    if (!admin || admin->empty()) {
        stop();
        return fail("cloud-dev-server printed no admin token");
    }
    // These fields are set only after both lines are read, so a failed start leaves the earlier
    // values in place.
    baseUrl_ = *line;
    adminToken_ = *admin;
    port_ = port;
    return {};
}

int CloudDevServer::stop() {
    int code = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the server is still running at the limit, it is killed and reaped with a blocking
        // wait, and the code stays -1. The code is also -1 when the process ends by a signal.
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        } else if (done == pid_ && WIFEXITED(status)) {
            code = WEXITSTATUS(status);
        }
        pid_ = -1;
    }
    // Both pipes are closed even when there is no process; closing stdin also tells the server to
    // exit.
    for (int* fd : {&stdinFd_, &stdoutFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    return code;
}

Result<CloudAnswer> CloudDevServer::call(std::string_view method, const std::string& path,
                                         const std::string& body, const std::string& contentType) {
    if (!running()) return fail("cloud-dev-server is not running");
    // Each call uses a new client, so no connection is reused.
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(30));
    if (path.starts_with("/admin/") || path == "/admin") client.set_bearer_token_auth(adminToken_);
    httplib::Result r = method == "GET"      ? client.Get(path)
                        : method == "POST"   ? client.Post(path, body, contentType)
                        : method == "PUT"    ? client.Put(path, body, contentType)
                        : method == "DELETE" ? client.Delete(path, body, contentType)
                                             : httplib::Result(nullptr, httplib::Error::Unknown);
    if (!r)
        return fail(std::string(method) + " " + path + " failed: " + httplib::to_string(r.error()));
    return CloudAnswer{r->status, r->body};
}

Status CloudDevServer::expect(Result<CloudAnswer> answer, int status) {
    if (!answer) return std::move(answer).takeError();
    if (answer->status != status)
        return fail("answered " + std::to_string(answer->status) + ": " + answer->body);
    return {};
}

Result<json::Value> CloudDevServer::getJson(const std::string& path, const char* member) {
    Result<CloudAnswer> answer = call("GET", path);
    if (!answer) return std::move(answer).takeError();
    if (answer->status != 200)
        return fail("answered " + std::to_string(answer->status) + ": " + answer->body);
    Result<json::Value> value = json::parse(answer->body);
    // The answer must be a JSON object whose named member is an array.
    if (!value || !(*value)[member].isArray()) return fail("unexpected answer: " + answer->body);
    return json::Value((*value)[member]);
}

Status CloudDevServer::setFault(std::string_view route, const CloudFault& fault) {
    json::Value v = json::Value::object({});
    // A status of 0 means no canned answer, so body and contentType are sent only with a status;
    // zero or false fields are left out.
    if (fault.status) {
        v.set("status", fault.status);
        v.set("body", fault.body);
        if (!fault.contentType.empty()) v.set("contentType", fault.contentType);
    }
    if (fault.delayMs) v.set("delayMs", fault.delayMs);
    if (fault.drop) v.set("drop", true);
    if (fault.times) v.set("times", fault.times);
    return expect(call("PUT", "/admin/faults/" + std::string(route), json::write(v)), 200);
}

Status CloudDevServer::clearFault(std::string_view route) {
    return expect(call("DELETE", "/admin/faults/" + std::string(route)), 204);
}

Status CloudDevServer::clearFaults() {
    return expect(call("DELETE", "/admin/faults"), 204);
}

Status CloudDevServer::setRelease(std::string_view channel, const json::Value& release) {
    return expect(call("PUT", "/admin/releases/" + std::string(channel), json::write(release)),
                  204);
}

Status CloudDevServer::clearRelease(std::string_view channel) {
    return expect(call("DELETE", "/admin/releases/" + std::string(channel)), 204);
}

Result<std::vector<CloudEvent>> CloudDevServer::events(std::string_view kind) {
    Result<json::Value> list =
        getJson("/admin/events" + (kind.empty() ? "" : "?kind=" + std::string(kind)), "events");
    if (!list) return std::move(list).takeError();
    std::vector<CloudEvent> events;
    for (const json::Value& e : list->asArray())
        events.push_back({text(e, "kind"), text(e, "receivedAt"), text(e, "body"), e["payload"],
                          text(e, "query"), e["params"]});
    return events;
}

Status CloudDevServer::clearEvents() {
    return expect(call("DELETE", "/admin/events"), 204);
}

Result<std::vector<CloudUpload>> CloudDevServer::uploads() {
    Result<json::Value> list = getJson("/admin/uploads", "uploads");
    if (!list) return std::move(list).takeError();
    std::vector<CloudUpload> uploads;
    for (const json::Value& u : list->asArray())
        uploads.push_back({text(u, "id"), text(u, "title"), text(u, "filename"),
                           static_cast<std::int64_t>(u["fileSize"].asNumber()),
                           text(u, "createdAt"), text(u, "contentType"), text(u, "shareUrl"),
                           text(u, "path")});
    return uploads;
}

Status CloudDevServer::addToken(const std::string& token) {
    return expect(
        call("POST", "/admin/tokens", json::write(json::Value::object({{"token", token}}))), 204);
}

Status CloudDevServer::removeToken(const std::string& token) {
    return expect(
        call("DELETE", "/admin/tokens", json::write(json::Value::object({{"token", token}}))), 204);
}

Result<std::string> CloudDevServer::putDownload(const std::string& name, const std::string& bytes) {
    Result<CloudAnswer> answer =
        call("PUT", "/admin/downloads/" + name, bytes, "application/octet-stream");
    if (!answer) return std::move(answer).takeError();
    // A download is accepted only with a 201 answer, and its address is built from baseUrl_.
    if (answer->status != 201)
        return fail("answered " + std::to_string(answer->status) + ": " + answer->body);
    return baseUrl_ + "/downloads/" + name;
}

Result<std::vector<CloudRequest>> CloudDevServer::requests() {
    Result<json::Value> list = getJson("/admin/requests", "requests");
    if (!list) return std::move(list).takeError();
    std::vector<CloudRequest> requests;
    for (const json::Value& r : list->asArray())
        requests.push_back({text(r, "method"), text(r, "target"),
                            static_cast<int>(r["status"].asNumber()), r["dropped"].asBool()});
    return requests;
}

Status CloudDevServer::clearRequests() {
    return expect(call("DELETE", "/admin/requests"), 204);
}

}  // namespace kb::test

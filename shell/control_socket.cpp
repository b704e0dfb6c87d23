#include "shell/control_socket.h"

#include <sys/stat.h>

#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <deque>
#include <memory>
#include <optional>

#include "shell/event_bus.h"
#include "shell/shell_bridge.h"
#include "shell/valid_utf8.h"
#include "shell/window_table.h"

namespace kb::shell {

namespace {

constexpr qint64 kMaxRequestBytes = 256 * 1024 * 1024;

// The line as it goes out: JSON, and UTF-8 even where a text echoes raw request bytes.
std::string lineOf(const json::Value& value) {
    std::string line = validUtf8(json::write(value));
    line.push_back('\n');
    return line;
}

std::string answerLine(CommandAnswer answer) {
    if (!answer.ok)
        return lineOf(json::Value::object({{"ok", false}, {"error", std::move(answer.error)}}));
    // Moved, not copied: a capture's answer carries megabytes of data URL.
    json::Value::Object reply;
    reply.push_back({"ok", true});
    reply.push_back({"result", std::move(answer.value)});
    return lineOf(json::Value(std::move(reply)));
}

bool isExistingNonSocket(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;  // a pipe name, not a file
#else
    struct stat info {};
    // lstat: a link is not a socket either, whatever it points at.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return !S_ISSOCK(info.st_mode);
#endif
}

// {"store":"get","key":K} -> text or null; {"store":"set","key":K,"value":V} -> null;
// {"store":"remove","key":K} -> null; {"store":"list"} -> {key: value, ...}
CommandAnswer answerStore(const StoreAccess* store, const json::Value& request) {
    if (!store) return CommandAnswer::failure("No local store is open");
    const std::string& op = request["store"].asString();
    if (op == "list") {
        json::Value::Object all;
        for (auto& [key, value] : store->entries()) all.push_back({key, value});
        return CommandAnswer::success(json::Value(std::move(all)));
    }
    if (!request["key"].isString())
        return CommandAnswer::failure("A store request needs a text key");
    const std::string& key = request["key"].asString();
    if (op == "get") {
        std::optional<std::string> value = store->get(key);
        return CommandAnswer::success(value ? json::Value(*value) : json::Value());
    }
    if (op == "set") {
        if (!request["value"].isString())
            return CommandAnswer::failure("A store set needs a text value");
        Status written = store->set(key, request["value"].asString());
        return written ? CommandAnswer::success() : CommandAnswer::failure(written.error());
    }
    if (op == "remove") {
        Status removed = store->remove(key);
        return removed ? CommandAnswer::success() : CommandAnswer::failure(removed.error());
    }
    return CommandAnswer::failure("Unknown store request: " + op);
}

}  // namespace

// One connection: its answers go out in the order of its request lines.
class ControlSocket::Client : public QObject {
  public:
    Client(ControlSocket& owner, QLocalSocket* socket)
        : QObject(&owner), owner_(owner), socket_(socket) {
        socket_->setParent(this);
        connect(socket_, &QLocalSocket::readyRead, this, &Client::readLines);
        connect(socket_, &QLocalSocket::disconnected, this, &Client::close);
    }
    ~Client() override { removeTap(); }

    void readLines() {
        while (socket_ && socket_->canReadLine()) {
            if (waiting_.size() >= kMaxWaitingAnswers) return drop();
            const QByteArray line = socket_->readLine();
            waiting_.emplace_back();
            const std::uint64_t slot = nextSlot_++;
            QPointer<Client> self(this);
            auto request = json::parse(std::string_view(line.constData(), size_t(line.size())));
            Reply reply = [self, slot](CommandAnswer answer) {
                if (self) self->answer(slot, answerLine(std::move(answer)));
            };
            if (!request || !request->isObject()) {
                reply(CommandAnswer::failure(request ? "Request must be a JSON object"
                                                     : request.error()));
                continue;
            }
            owner_.dispatch(*this, *request, std::move(reply));
        }
        if (socket_ && !socket_->canReadLine() && socket_->bytesAvailable() > kMaxRequestBytes)
            drop();
    }

    void subscribe() {
        if (tapId_) return;
        QPointer<Client> self(this);
        tapId_ = owner_.bridge_.events().addTap([self](const std::string& name,
                                                       const json::Value& payload) {
            if (self)
                self->write(lineOf(json::Value::object({{"event", name}, {"payload", payload}})));
        });
    }

  private:
    void answer(std::uint64_t slot, std::string line) {
        const std::uint64_t index = slot - firstSlot_;
        if (index >= waiting_.size()) return;
        waiting_[index] = std::move(line);
        // Out in line order: a later answer waits for the earlier ones.
        while (!waiting_.empty() && waiting_.front()) {
            std::string ready = std::move(*waiting_.front());
            waiting_.pop_front();
            ++firstSlot_;
            write(ready);
        }
    }

    void write(const std::string& line) {
        if (!socket_) return;
        if (socket_->bytesToWrite() > kMaxUnreadBytes) return drop();
        socket_->write(line.data(), qint64(line.size()));
        socket_->flush();
    }

    void drop() {
        if (!socket_) return;
        removeTap();
        waiting_.clear();
        socket_->abort();
    }

    void close() {
        removeTap();
        deleteLater();
    }

    void removeTap() {
        if (tapId_) owner_.bridge_.events().removeTap(tapId_);
        tapId_ = 0;
    }

    ControlSocket& owner_;
    QPointer<QLocalSocket> socket_;
    std::deque<std::optional<std::string>> waiting_;
    std::uint64_t firstSlot_ = 0;
    std::uint64_t nextSlot_ = 0;
    int tapId_ = 0;
};

ControlSocket::ControlSocket(ShellBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {
    connect(&server_, &QLocalServer::newConnection, this, &ControlSocket::accept);
}

ControlSocket::~ControlSocket() = default;

bool ControlSocket::listen(const QString& path) {
    if (isExistingNonSocket(path)) {
        error_ = path + " exists and is not a socket; it is left as it is";
        return false;
    }
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        error_ = server_.errorString();
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void ControlSocket::addRequestHandler(std::string key, RequestHandler handler) {
    handlers_[std::move(key)] = std::move(handler);
}

void ControlSocket::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) new Client(*this, socket);
}

void ControlSocket::dispatch(Client& client, const json::Value& r, Reply reply) {
    if (r["subscribe"].isString() && r["subscribe"].asString() == "events") {
        client.subscribe();
        return reply(CommandAnswer::success());
    }
    if (r["store"].isString()) return reply(answerStore(bridge_.storeAccess(), r));
    for (const auto& [key, handler] : handlers_) {
        if (r.find(key)) return handler(r, std::move(reply));
    }
    const std::string window = r["window"].isString() ? r["window"].asString() : "";
    if (!findWindowSpec(window)) return reply(CommandAnswer::failure("Unknown window: " + window));
    if (r["state"].isString()) {
        const auto* provider = bridge_.findStateProvider(window, r["state"].asString());
        if (!provider)
            return reply(CommandAnswer::failure("No state named " + r["state"].asString()));
        return reply(CommandAnswer::success((*provider)()));
    }
    if (!r["command"].isString()) return reply(CommandAnswer::failure("Request names no command"));
    bridge_.submit(window, r["command"].asString(), r["args"], std::move(reply));
}

}  // namespace kb::shell

/*
 * Serves newline-delimited JSON requests from local-socket clients. Each connection becomes a
 * Client that reads lines, parses them and hands them to dispatch, which routes them to event
 * subscription, the local store, added handlers, window state or bridge commands. Answers come
 * back through a Reply that may run later; the client slots them by request order and writes each
 * one only when all earlier answers are in. Per-client limits drop long lines, too many pending
 * answers and unread output, and a shared limit drops the client holding the most.
 */
#include "shell/control_socket.h"

#include <QLocalSocket>
#include <QPointer>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include "shell/event_bus.h"
#include "shell/shell_bridge.h"
#include "shell/valid_utf8.h"
#include "shell/window_table.h"

namespace kb::shell {

namespace {

void warnOnStandardError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The line as it goes out: JSON, and UTF-8 even where a text echoes raw request bytes.
std::string lineOf(const json::Value& value) {
    // The newline goes on after the UTF-8 pass and is the only framing a reader needs to split
    // lines.
    std::string line = validUtf8(json::write(value));
    line.push_back('\n');
    return line;
}

std::string answerLine(CommandAnswer answer) {
    // A failure line carries only ok false and the error text, with no result field.
    if (!answer.ok)
        return lineOf(json::Value::object({{"ok", false}, {"error", std::move(answer.error)}}));
    // Moved, not copied: a capture's answer carries megabytes of data URL.
    json::Value::Object reply;
    reply.push_back({"ok", true});
    reply.push_back({"result", std::move(answer.value)});
    return lineOf(json::Value(std::move(reply)));
}

// {"store":"get","key":K} -> text or null; {"store":"set","key":K,"value":V} -> null;
// {"store":"remove","key":K} -> null; {"store":"list"} -> {key: value, ...}
CommandAnswer answerStore(const StoreAccess* store, const json::Value& request) {
    if (!store) return CommandAnswer::failure("No local store is open");
    // dispatch has already checked that store is a string before calling here.
    const std::string& op = request["store"].asString();
    if (op == "list") {
        json::Value::Object all;
        for (auto& [key, value] : store->entries()) all.push_back({key, value});
        return CommandAnswer::success(json::Value(std::move(all)));
    }
    // Every operation but list needs a text key, and this check comes before the operation name is
    // examined, so an unknown operation without a key reports the missing key.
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
    // The unknown operation name is echoed back; lineOf's UTF-8 pass covers any raw bytes in it.
    return CommandAnswer::failure("Unknown store request: " + op);
}

}  // namespace

// One connection: its answers go out in the order of its request lines.
class ControlSocket::Client : public QObject {
  public:
    Client(ControlSocket& owner, QLocalSocket* socket)
        : QObject(&owner), owner_(owner), socket_(socket) {
        // Parenting the socket to the client makes the socket go with it; disconnected schedules
        // that deletion through close.
        socket_->setParent(this);
        connect(socket_, &QLocalSocket::readyRead, this, &Client::readLines);
        connect(socket_, &QLocalSocket::disconnected, this, &Client::close);
        owner_.clients_.push_back(this);
    }
    ~Client() override {
        removeTap();
        // Leaving clients_ here keeps keepWithinMemoryLimit from visiting a deleted client.
        std::erase(owner_.clients_, this);
    }

    // What this client holds: requests not yet read, answers held for order, answers
    // not yet sent.
    qint64 heldBytes() const {
        qint64 held = heldAnswers_;
        if (socket_) held += socket_->bytesAvailable() + socket_->bytesToWrite();
        return held;
    }

    void drop() {
        if (!socket_) return;
        removeTap();
        // Clearing waiting_ without moving firstSlot_ puts every later reply for an earlier slot
        // outside the deque, so it is ignored.
        waiting_.clear();
        heldAnswers_ = 0;
        socket_->abort();
    }

    void readLines() {
        // The memory check runs before reading and may drop this client; the QPointer ends the
        // call if the client is gone.
        QPointer<Client> self(this);
        owner_.keepWithinMemoryLimit();
        if (!self) return;
        while (socket_ && socket_->canReadLine()) {
            if (waiting_.size() >= kMaxWaitingAnswers) return drop();
            const QByteArray line = socket_->readLine();
            // The slot is reserved before parsing, so even a malformed line keeps its place in the
            // answer order. For example, with firstSlot_ at 3 and two answers waiting, nextSlot_
            // is 5 and this line sits at index 2.
            waiting_.emplace_back();
            const std::uint64_t slot = nextSlot_++;
            QPointer<Client> self(this);
            auto request = json::parse(std::string_view(line.constData(), size_t(line.size())));
            // The reply holds a QPointer, so an answer that arrives after the client is deleted is
            // discarded.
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
        // A partial line that already exceeds requestBytes without a newline drops the client
        // instead of buffering more.
        if (socket_ && !socket_->canReadLine() &&
            socket_->bytesAvailable() > owner_.limits_.requestBytes)
            drop();
    }

    void subscribe() {
        // A second subscribe keeps the existing tap, so events are not written twice.
        if (tapId_) return;
        QPointer<Client> self(this);
        tapId_ = owner_.bridge_.events().addTap([self](const std::string& name,
                                                       const json::Value& payload) {
            // Event lines go straight to write, bypassing the slot queue, so they can appear
            // between answers while earlier answers are still pending.
            if (self)
                self->write(lineOf(json::Value::object({{"event", name}, {"payload", payload}})));
        });
    }

  private:
    void answer(std::uint64_t slot, std::string line) {
        // The deque position is the slot minus firstSlot_; an index past the end, as for a reply
        // after drop cleared waiting_, is ignored.
        const std::uint64_t index = slot - firstSlot_;
        if (index >= waiting_.size()) return;
        heldAnswers_ += qint64(line.size());
        waiting_[index] = std::move(line);
        // Out in line order: a later answer waits for the earlier ones.
        QPointer<Client> self(this);
        // Only a run of filled slots at the front goes out. For example, answers for slots 1 and 2
        // wait until slot 0 arrives, and then all three are written in order; the QPointer ends
        // the loop if the client is gone.
        while (self && !waiting_.empty() && waiting_.front()) {
            std::string ready = std::move(*waiting_.front());
            waiting_.pop_front();
            ++firstSlot_;
            heldAnswers_ -= qint64(ready.size());
            write(ready);
        }
    }

    void write(const std::string& line) {
        if (!socket_) return;
        // The check looks only at what is already queued before this line, which is why one
        // oversized answer still goes out to a reader that has caught up.
        if (socket_->bytesToWrite() > owner_.limits_.unreadBytes) return drop();
        socket_->write(line.data(), qint64(line.size()));
        socket_->flush();
        // The check follows the write because the new bytes count toward this client's held total.
        owner_.keepWithinMemoryLimit();
    }

    void close() {
        removeTap();
        // deleteLater defers the deletion to the event loop, since close runs from the socket's
        // own signal.
        deleteLater();
    }

    void removeTap() {
        if (tapId_) owner_.bridge_.events().removeTap(tapId_);
        tapId_ = 0;
    }

    ControlSocket& owner_;
    QPointer<QLocalSocket> socket_;
    std::deque<std::optional<std::string>> waiting_;
    qint64 heldAnswers_ = 0;
    std::uint64_t firstSlot_ = 0;
    std::uint64_t nextSlot_ = 0;
    int tapId_ = 0;
};

ControlSocket::ControlSocket(ShellBridge& bridge, SocketListener::Warn warn, QObject* parent)
    : ControlSocket(bridge, std::move(warn), Limits(), parent) {}

ControlSocket::ControlSocket(ShellBridge& bridge, SocketListener::Warn warn, Limits limits,
                             QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      limits_(limits),
      listener_(warn ? std::move(warn) : SocketListener::Warn(warnOnStandardError)) {
    connect(&listener_, &SocketListener::connected, this,
            [this](QLocalSocket* socket) { new Client(*this, socket); });
}

ControlSocket::~ControlSocket() {
    // Clients first: they reach into this object as they go.
    for (Client* client : std::vector<Client*>(clients_)) delete client;
}

bool ControlSocket::listen(const QString& path) {
    if (listener_.listen(path)) return true;
    error_ = listener_.errorString();
    return false;
}

void ControlSocket::keepWithinMemoryLimit() {
    for (;;) {
        qint64 total = 0;
        Client* largest = nullptr;
        for (Client* client : clients_) {
            const qint64 held = client->heldBytes();
            total += held;
            if (!largest || held > largest->heldBytes()) largest = client;
        }
        // The loop stops when the total fits, or when the largest client holds nothing and a drop
        // would free nothing. Otherwise it drops the largest and adds up the totals again. For
        // example, with a 512 MiB limit and clients holding 400 and 200 MiB, the 400 MiB client is
        // dropped first.
        if (total <= limits_.allClientsBytes || !largest || largest->heldBytes() == 0) return;
        largest->drop();
    }
}

void ControlSocket::addRequestHandler(std::string key, RequestHandler handler) {
    // A later handler for the same key replaces the earlier one.
    handlers_[std::move(key)] = std::move(handler);
}

void ControlSocket::dispatch(Client& client, const json::Value& r, Reply reply) {
    if (r["subscribe"].isString() && r["subscribe"].asString() == "events") {
        client.subscribe();
        return reply(CommandAnswer::success());
    }
    if (r["store"].isString()) return reply(answerStore(bridge_.storeAccess(), r));
    // Handlers are tried in the map's key order, and the first key found in the request takes it.
    for (const auto& [key, handler] : handlers_) {
        if (r.find(key)) return handler(r, std::move(reply));
    }
    // A missing or non-text window becomes an empty name and goes through the same lookup.
    const std::string window = r["window"].isString() ? r["window"].asString() : "";
    if (!findWindowSpec(window)) return reply(CommandAnswer::failure("Unknown window: " + window));
    if (r["state"].isString()) {
        const auto* provider = bridge_.findStateProvider(window, r["state"].asString());
        if (!provider)
            return reply(CommandAnswer::failure("No state named " + r["state"].asString()));
        // A state request answers with the provider's current value and never reaches the command
        // path.
        return reply(CommandAnswer::success((*provider)()));
    }
    if (!r["command"].isString()) return reply(CommandAnswer::failure("Request names no command"));
    // The reply passes to the bridge, which answers through it when the command finishes.
    bridge_.submit(window, r["command"].asString(), r["args"], std::move(reply));
}

}  // namespace kb::shell

#include "shell/control_socket.h"

#include <QFile>
#include <QLocalSocket>
#include <QPointer>

#include "codec/json.h"
#include "shell/event_bus.h"
#include "shell/shell_bridge.h"
#include "shell/window_table.h"

namespace kb::shell {

namespace {

constexpr qint64 kMaxRequestBytes = 256 * 1024 * 1024;

void writeLine(QLocalSocket* socket, const json::Value& value) {
    std::string line = json::write(value);
    line.push_back('\n');
    socket->write(line.data(), qint64(line.size()));
}

json::Value failure(std::string message) {
    return json::Value::object({{"ok", false}, {"error", std::move(message)}});
}

json::Value success(json::Value result) {
    json::Value::Object reply;
    reply.push_back({"ok", true});
    reply.push_back({"result", std::move(result)});
    return json::Value(std::move(reply));
}

// {"store":"get","key":K} -> text or null; {"store":"set","key":K,"value":V} -> null;
// {"store":"remove","key":K} -> null; {"store":"list"} -> {key: value, ...}
json::Value answerStore(const StoreAccess* store, const json::Value& request) {
    if (!store) return failure("No local store is open");
    const std::string& op = request["store"].asString();
    if (op == "list") {
        json::Value::Object all;
        for (auto& [key, value] : store->entries()) all.push_back({key, value});
        return success(json::Value(std::move(all)));
    }
    if (!request["key"].isString()) return failure("A store request needs a text key");
    const std::string& key = request["key"].asString();
    if (op == "get") {
        std::optional<std::string> value = store->get(key);
        return success(value ? json::Value(*value) : json::Value());
    }
    if (op == "set") {
        if (!request["value"].isString()) return failure("A store set needs a text value");
        Status written = store->set(key, request["value"].asString());
        return written ? success(nullptr) : failure(written.error());
    }
    if (op == "remove") {
        Status removed = store->remove(key);
        return removed ? success(nullptr) : failure(removed.error());
    }
    return failure("Unknown store request: " + op);
}

}  // namespace

ControlSocket::ControlSocket(ShellBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {
    connect(&server_, &QLocalServer::newConnection, this, &ControlSocket::accept);
}

bool ControlSocket::listen(const QString& path) {
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void ControlSocket::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        auto tapId = std::make_shared<int>(0);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, tapId] {
            if (*tapId) bridge_.events().removeTap(*tapId);
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, guard, tapId] {
            while (guard && guard->canReadLine()) {
                const QByteArray line = guard->readLine();
                auto request = json::parse(std::string_view(line.constData(), size_t(line.size())));
                if (!request || !request->isObject()) {
                    writeLine(guard,
                              failure(request ? "Request must be a JSON object" : request.error()));
                    continue;
                }
                const json::Value& r = *request;
                if (r["subscribe"].isString() && r["subscribe"].asString() == "events") {
                    if (!*tapId) {
                        *tapId = bridge_.events().addTap([guard](const std::string& name,
                                                                 const json::Value& payload) {
                            if (!guard) return;
                            writeLine(guard,
                                      json::Value::object({{"event", name}, {"payload", payload}}));
                            guard->flush();
                        });
                    }
                    writeLine(guard, json::Value::object({{"ok", true}, {"result", nullptr}}));
                    continue;
                }
                if (r["store"].isString()) {
                    writeLine(guard, answerStore(bridge_.storeAccess(), r));
                    continue;
                }
                const std::string window = r["window"].isString() ? r["window"].asString() : "";
                if (!findWindowSpec(window)) {
                    writeLine(guard, failure("Unknown window: " + window));
                    continue;
                }
                if (r["state"].isString()) {
                    const auto* provider = bridge_.findStateProvider(window, r["state"].asString());
                    if (!provider) {
                        writeLine(guard, failure("No state named " + r["state"].asString()));
                    } else {
                        writeLine(guard,
                                  json::Value::object({{"ok", true}, {"result", (*provider)()}}));
                    }
                    continue;
                }
                if (!r["command"].isString()) {
                    writeLine(guard, failure("Request names no command"));
                    continue;
                }
                bridge_.submit(window, r["command"].asString(), r["args"],
                               [guard](CommandAnswer answer) {
                                   if (!guard) return;
                                   if (answer.ok) {
                                       // Moved, not copied: a capture's answer carries megabytes of
                                       // data URL.
                                       json::Value::Object reply;
                                       reply.push_back({"ok", true});
                                       reply.push_back({"result", std::move(answer.value)});
                                       writeLine(guard, json::Value(std::move(reply)));
                                   } else {
                                       writeLine(guard, failure(std::move(answer.error)));
                                   }
                                   guard->flush();
                               });
            }
            if (guard && !guard->canReadLine() && guard->bytesAvailable() > kMaxRequestBytes)
                guard->abort();
        });
    }
}

}  // namespace kb::shell

#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/json.h"
#include "protocol/command_answer.h"
#include "shell/socket_listener.h"

namespace kb::shell {

class ShellBridge;

// A test seam: newline-delimited JSON on a local socket that only the user can open.
//   {"window":"capture","command":"list_displays","args":{}} -> {"ok":true,"result":...}
//   {"window":"capture","state":"editor"}                     -> {"ok":true,"result":{...}}
//   {"store":"set","key":K,"value":V}, {"store":"get"|"remove","key":K}, {"store":"list"}
//                                                             -> the views' local store
//   {"subscribe":"events"} -> one {"event":...,"payload":...} line per delivered event
// Commands run through the same bridge as the calls of that window's view. Each request
// line gets one answer line, in the order of the lines, and every line is valid UTF-8.
class ControlSocket : public QObject {
    Q_OBJECT
  public:
    struct Limits {
        // A request line longer than this drops its client.
        qint64 requestBytes = 256 * 1024 * 1024;
        // A client that does not read its answers is dropped once this much waits unread
        // (one answer of any size always goes out).
        qint64 unreadBytes = 64 * 1024 * 1024;
        // What all clients together may hold in requests not yet read and answers not yet
        // sent; beyond it the client that holds the most is dropped.
        qint64 allClientsBytes = 512 * 1024 * 1024;
    };
    // A client is dropped once this many requests wait for their answers.
    static constexpr size_t kMaxWaitingAnswers = 1024;

    // Answers one request, now or later, exactly once.
    using Reply = std::function<void(CommandAnswer answer)>;
    using RequestHandler = std::function<void(const json::Value& request, Reply reply)>;

    // `warn` takes the lines for the standard error stream (the listener's troubles).
    explicit ControlSocket(ShellBridge& bridge, SocketListener::Warn warn = nullptr,
                           QObject* parent = nullptr);
    ControlSocket(ShellBridge& bridge, SocketListener::Warn warn, Limits limits,
                  QObject* parent = nullptr);
    ~ControlSocket() override;

    // Refuses a path that names anything but a socket (a left-over socket is replaced).
    bool listen(const QString& path);
    QString errorString() const { return error_; }

    // Requests that carry `key` go to `handler` (after subscribe, before window ones).
    void addRequestHandler(std::string key, RequestHandler handler);

  private:
    class Client;
    void dispatch(Client& client, const json::Value& request, Reply reply);
    // Drops the client that holds the most while all of them hold more than allowed.
    void keepWithinMemoryLimit();

    ShellBridge& bridge_;
    Limits limits_;
    SocketListener listener_;
    QString error_;
    std::map<std::string, RequestHandler> handlers_;
    std::vector<Client*> clients_;
};

}  // namespace kb::shell

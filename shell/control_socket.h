#pragma once

#include <QLocalServer>
#include <QObject>

namespace kb::shell {

class ShellBridge;

// A test seam: newline-delimited JSON on a local socket that only the user can open.
//   {"window":"capture","command":"list_displays","args":{}} -> {"ok":true,"result":...}
//   {"window":"capture","state":"editor"}                     -> {"ok":true,"result":{...}}
//   {"store":"set","key":K,"value":V}, {"store":"get"|"remove","key":K}, {"store":"list"}
//                                                             -> the views' local store
//   {"subscribe":"events"} -> one {"event":...,"payload":...} line per delivered event
// Commands run through the same bridge as the calls of that window's view.
class ControlSocket : public QObject {
    Q_OBJECT
  public:
    ControlSocket(ShellBridge& bridge, QObject* parent = nullptr);
    bool listen(const QString& path);
    QString errorString() const { return server_.errorString(); }

  private:
    void accept();

    ShellBridge& bridge_;
    QLocalServer server_;
};

}  // namespace kb::shell

#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalSocket;
class QSocketNotifier;
class QLocalServer;

namespace kb::shell {

// Listens on a local socket that only the user can open and hands over each connection.
// Running out of file descriptors does not end it: it says so once, keeps its socket
// file and takes the waiting connections as soon as it can again.
class SocketListener : public QObject {
    Q_OBJECT
  public:
    using Warn = std::function<void(const std::string& line)>;
    // How long accepting pauses after the system refused a connection its descriptor.
    static constexpr int kRetryMs = 200;

    explicit SocketListener(Warn warn, QObject* parent = nullptr);
    ~SocketListener() override;

    // Refuses a path that names anything but a socket (a left-over socket is replaced).
    bool listen(const QString& path);
    QString errorString() const { return error_; }

  signals:
    // A new connection, without a parent; the receiver owns it.
    void connected(QLocalSocket* socket);

  private:
    void acceptWaiting();
    void close();

    Warn warn_;
    QString error_;
    QString path_;
#ifdef Q_OS_WIN
    QLocalServer* server_ = nullptr;
#else
    int fd_ = -1;
    unsigned long long inode_ = 0;  // of the socket file we made
    QSocketNotifier* notifier_ = nullptr;
    bool short_ = false;  // out of descriptors, and said so
#endif
};

}  // namespace kb::shell

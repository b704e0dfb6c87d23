/*
 * Keeps one running instance per key. acquire takes a lock file and, if it wins, listens on a
 * local socket. If another process holds the lock, it sends its arguments and working directory as
 * one JSON line and waits for "ok". The primary accepts each connection, reads one line, answers,
 * disconnects and emits secondLaunch. A socket-file watch and a retry timer let the server listen
 * again after Qt closes it, and the lock is held from acquire until destruction.
 */
#include "shell/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace kb::shell {

namespace {
// The total time acquire keeps alternating between lock attempts and hand-over attempts before it
// gives up.
constexpr int kHandOverTimeoutMs = 5000;
constexpr int kRelistenRetryMs = 1000;
// A client that has sent more than this without a newline is aborted, which bounds what one
// connection can buffer.
constexpr qint64 kMaxHandOverBytes = 64 * 1024;
}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString key, QObject* parent,
                                         std::chrono::milliseconds handOverIdleLimit)
    : QObject(parent), key_(std::move(key)), handOverIdleLimit_(handOverIdleLimit) {
    const QString folder = runtimeFolder();
    lockPath_ = folder + "/" + key_ + ".lock";
#ifdef Q_OS_WIN
    // On Windows the name is a pipe name made per user by appending the user name; elsewhere it is
    // a socket file in the runtime folder.
    socketName_ = key_ + "-" + qEnvironmentVariable("USERNAME");
#else
    socketName_ = folder + "/" + key_ + ".sock";
#endif
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptHandOver);
    relisten_.setInterval(kRelistenRetryMs);
    connect(&relisten_, &QTimer::timeout, this, &SingleInstanceGuard::ensureListening);
    connect(&socketWatch_, &QFileSystemWatcher::fileChanged, this,
            &SingleInstanceGuard::ensureListening);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    server_.close();
    // Releasing the lock lets the next launch become primary.
    if (lock_) lock_->unlock();
}

QString SingleInstanceGuard::runtimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(const QStringList& arguments,
                                                          const QString& workingDirectory) {
    QElapsedTimer timer;
    timer.start();
    // Each round tries the lock, then a hand-over, then sleeps 100 ms; a hand-over can itself wait
    // several seconds, and the limit is checked only between rounds.
    while (timer.elapsed() < kHandOverTimeoutMs) {
        // A fresh QLockFile is made each round and dropped on failure, so lock_ is non-null only
        // while the lock is held; ensureListening relies on this.
        lock_ = std::make_unique<QLockFile>(lockPath_);
        lock_->setStaleLockTime(0);  // stale only when its process is gone
        if (lock_->tryLock(0)) {
            // Holding the lock without listening is a failure, because later launches could not
            // hand over their arguments.
            if (!listen()) {
                error_ = "could not listen for a second launch: " + server_.errorString();
                return Outcome::Failed;
            }
            return Outcome::Primary;
        }
        lock_.reset();
        // The first instance may still be starting: its socket appears shortly.
        if (handOver(arguments, workingDirectory)) return Outcome::HandedOver;
        QThread::msleep(100);
    }
    error_ = "another instance holds the lock but does not answer";
    return Outcome::Failed;
}

bool SingleInstanceGuard::listen() {
    // The lock is ours, so a socket file left behind is no other instance's.
    QLocalServer::removeServer(socketName_);
    // UserAccessOption restricts connections to the same user.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketName_)) return false;
#ifndef Q_OS_WIN
    // Only non-Windows systems have a socket file to watch; fullServerName is its path.
    socketWatch_.addPath(server_.fullServerName());
#endif
    return true;
}

void SingleInstanceGuard::ensureListening() {
    // Without the lock this process is not the primary, so it must not take the socket name.
    if (!lock_) return;
    if (server_.isListening() || listen()) {
        relisten_.stop();
        return;
    }
    // Still out of descriptors, most likely: try again shortly.
    if (!relisten_.isActive()) relisten_.start();
}

bool SingleInstanceGuard::handOver(const QStringList& arguments, const QString& workingDirectory) {
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    // No server yet, because the first instance is still starting or is gone: returning false
    // makes acquire try the lock again.
    if (!socket.waitForConnected(1000)) return false;
    QJsonObject message{{"arguments", QJsonArray::fromStringList(arguments)},
                        {"workingDirectory", workingDirectory}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    if (!socket.waitForBytesWritten(1000)) return false;
    // Wait for the acknowledgement so the message is known to have arrived.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(2000)) return false;
    }
    // Any answer other than "ok" counts as a failed hand-over.
    return socket.readLine().trimmed() == "ok";
}

void SingleInstanceGuard::acceptHandOver() {
    // All pending connections are drained, since one newConnection signal may stand for several.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Freed descriptors may let a server that had to close listen again.
        connect(socket, &QLocalSocket::disconnected, this, &SingleInstanceGuard::ensureListening);
        // The timer is a child of the socket and dies with it; abort drops a connection that sends
        // no full line within handOverIdleLimit_.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
        idle->start(handOverIdleLimit_);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            // A partial line waits for more data unless it has grown past the limit.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxHandOverBytes) socket->abort();
                return;
            }
            idle->stop();
            // Invalid JSON yields an empty object, so the launch is still reported, with no
            // arguments and an empty directory.
            const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
            socket->write("ok\n");
            socket->flush();
            // One message per connection: it is done once the answer has gone.
            socket->disconnectFromServer();
            QStringList arguments;
            for (const QJsonValue& v : message.value("arguments").toArray())
                arguments << v.toString();
            emit secondLaunch(arguments, message.value("workingDirectory").toString());
        });
    }
}

}  // namespace kb::shell

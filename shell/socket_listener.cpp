/*
 * Listens on a local socket path and emits each accepted connection as a parentless QLocalSocket.
 * On Windows it wraps QLocalServer. Elsewhere it binds a raw non-blocking Unix socket in a private
 * temporary folder, restricts the socket's mode, renames it onto the path and remembers its inode.
 * A QSocketNotifier drives acceptWaiting; when descriptors run out, it disables the notifier,
 * warns once and retries after kRetryMs. close unlinks the socket file only if it still has the
 * remembered inode.
 */
#include "shell/socket_listener.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <cstring>

#ifdef Q_OS_WIN
#include <QLocalServer>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#endif

namespace kb::shell {

SocketListener::SocketListener(Warn warn, QObject* parent)
    : QObject(parent), warn_(std::move(warn)) {}

SocketListener::~SocketListener() {
    close();
}

#ifdef Q_OS_WIN

bool SocketListener::listen(const QString& path) {
    // Any earlier listening ends first, so listen may be called again.
    close();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        error_ = server_->errorString();
        close();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { acceptWaiting(); });
    return true;
}

void SocketListener::acceptWaiting() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Detaching the socket from the server means deleting the server in close leaves alone
        // sockets the receiver now owns.
        socket->setParent(nullptr);
        emit connected(socket);
    }
}

void SocketListener::close() {
    delete server_;
    server_ = nullptr;
}

#else

namespace {

std::string errnoText(int error) {
    return std::strerror(error);
}

bool isExistingNonSocket(const QByteArray& path) {
    struct stat info {};
    // lstat: a link is not a socket either, whatever it points at.
    if (::lstat(path.constData(), &info) != 0) return false;
    return !S_ISSOCK(info.st_mode);
}

bool fitsAddress(const QByteArray& path) {
    // sun_path needs room for the terminating zero byte that addressOf gets from
    // zero-initialising, hence strictly less than.
    return std::size_t(path.size()) < sizeof(sockaddr_un::sun_path);
}

sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

}  // namespace

bool SocketListener::listen(const QString& path) {
    close();
    const QByteArray file = QFile::encodeName(path);
    if (isExistingNonSocket(file)) {
        error_ = path + " exists and is not a socket; it is left as it is";
        return false;
    }
    // Bound in a private folder beside the path and moved into place once only the user
    // may open it, so that nobody else can connect in between.
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.kbXXXXXX";
    const QByteArray bound = folder + "/s";
    // The check runs on the template; mkdtemp keeps the length, so the real temporary path fits
    // too.
    if (!fitsAddress(file) || !fitsAddress(bound)) {
        error_ = path + " is too long for a socket path";
        return false;
    }
    if (!::mkdtemp(folder.data())) {
        error_ = "Could not make a folder beside " + path + ": " +
                 QString::fromStdString(errnoText(errno));
        return false;
    }
    const QByteArray temporary = folder + "/s";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = addressOf(temporary);
    int error = 0;
    // Short-circuiting runs each step only after the previous one succeeded, and errno is taken
    // from the first failure. The mode is set before listen and rename.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(temporary.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::rename(temporary.constData(), file.constData()) != 0)
        error = errno;
    ::unlink(temporary.constData());
    ::rmdir(folder.constData());
    if (error != 0) {
        // The descriptor may be open when a later step failed, so it is closed here.
        if (fd >= 0) ::close(fd);
        error_ = "Could not listen on " + path + ": " + QString::fromStdString(errnoText(error));
        return false;
    }
    struct stat info {};
    // This inode is what close compares before unlinking the path.
    if (::stat(file.constData(), &info) == 0) inode_ = info.st_ino;
    fd_ = fd;
    path_ = path;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    return true;
}

void SocketListener::acceptWaiting() {
    while (fd_ >= 0) {
        // accept4 makes the client non-blocking and close-on-exec in one call.
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            const int error = errno;
            // Interrupted, or the client left before it was taken: try the next one.
            if (error == EINTR || error == ECONNABORTED) continue;
            // The queue is empty, so every waiting connection has been taken.
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            // Out of descriptors (or memory): the connection stays queued in the kernel
            // and is taken once the program has descriptors to spare again.
            if (!short_ && warn_) {
                warn_("Kestrelbay's control socket could not take a connection: " +
                      errnoText(error) + "; it tries again\n");
            }
            short_ = true;
            // Disabling the notifier stops it firing again and again on a socket that stays
            // readable while nothing can be accepted.
            notifier_->setEnabled(false);
            QTimer::singleShot(kRetryMs, this, [this] {
                // close deletes and nulls the notifier, so a retry that fires after close does
                // nothing.
                if (!notifier_) return;
                notifier_->setEnabled(true);
                acceptWaiting();
            });
            return;
        }
        // The first success after a shortage reports recovery once and clears the flag.
        if (short_) {
            short_ = false;
            if (warn_) warn_("Kestrelbay's control socket takes connections again\n");
        }
        auto* socket = new QLocalSocket;
        // A descriptor that Qt will not adopt is closed here so it does not leak, and the loop
        // goes on.
        if (!socket->setSocketDescriptor(client)) {
            ::close(client);
            delete socket;
            continue;
        }
        emit connected(socket);
    }
}

void SocketListener::close() {
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    // Only the file made here goes: a later program may have put its own in its place.
    const QByteArray file = QFile::encodeName(path_);
    struct stat info {};
    // lstat with the socket-type and inode checks keeps a link, a regular file or another
    // program's socket at the path from being removed.
    if (::lstat(file.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == inode_)
        ::unlink(file.constData());
    short_ = false;
}

#endif

}  // namespace kb::shell

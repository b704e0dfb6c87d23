#pragma once

#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

namespace kb::shell {

// One running instance per user, keyed on the application identifier: a lock file
// decides who runs; a local socket carries a later launch's arguments to it.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
  public:
    enum class Outcome { Primary, HandedOver, Failed };

    // A hand-over connection that has not sent its message within this time is closed,
    // so idle connections cannot use up the process's file descriptors.
    static constexpr std::chrono::milliseconds kHandOverIdleLimit{3000};

    explicit SingleInstanceGuard(QString key, QObject* parent = nullptr,
                                 std::chrono::milliseconds handOverIdleLimit = kHandOverIdleLimit);
    ~SingleInstanceGuard() override;

    Outcome acquire(const QStringList& arguments, const QString& workingDirectory);
    QString errorString() const { return error_; }
    bool isListening() const { return server_.isListening(); }

    // Folder of the lock and the socket: the user's runtime folder.
    static QString runtimeFolder();

  signals:
    void secondLaunch(const QStringList& arguments, const QString& workingDirectory);

  private:
    bool handOver(const QStringList& arguments, const QString& workingDirectory);
    bool listen();
    void ensureListening();
    void acceptHandOver();

    QString key_;
    QString lockPath_;
    QString socketName_;
    std::chrono::milliseconds handOverIdleLimit_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    // Qt closes the server, and removes its socket file, when accepting a connection
    // fails (out of file descriptors): the removal is noticed and the server listens
    // again, retrying while it cannot.
    QFileSystemWatcher socketWatch_;
    QTimer relisten_;
    QString error_;
};

}  // namespace kb::shell

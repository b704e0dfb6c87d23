#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace kb::shell {

// One running instance per user, keyed on the application identifier: a lock file
// decides who runs; a local socket carries a later launch's arguments to it.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
  public:
    enum class Outcome { Primary, HandedOver, Failed };

    explicit SingleInstanceGuard(QString key, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    Outcome acquire(const QStringList& arguments, const QString& workingDirectory);
    QString errorString() const { return error_; }

    // Folder of the lock and the socket: the user's runtime folder.
    static QString runtimeFolder();

  signals:
    void secondLaunch(const QStringList& arguments, const QString& workingDirectory);

  private:
    bool handOver(const QStringList& arguments, const QString& workingDirectory);
    void acceptHandOver();

    QString key_;
    QString lockPath_;
    QString socketName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    QString error_;
};

}  // namespace kb::shell

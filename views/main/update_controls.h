#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kb::views {
class ViewSession;
}

namespace kb::views::main {

// Turns a button's icon into the spinning indicator while it is on.
class ButtonSpinner : public QObject {
    Q_OBJECT
  public:
    ButtonSpinner(QPushButton* button, QColor color);
    void setSpinning(bool spinning, const QIcon& restingIcon);

  private:
    QPushButton* button_;
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

// The sidebar's "App status" card: whether an update is ready, and "Check".
class StatusCard : public QFrame {
    Q_OBJECT
  public:
    explicit StatusCard(ViewSession& session, QWidget* parent = nullptr);
    QString line() const { return line_->text(); }
    QPushButton* checkButton() const { return check_; }

  private:
    void show();
    ViewSession& session_;
    QLabel* line_ = nullptr;
    QPushButton* check_ = nullptr;
};

// The header's "v0.4.30" button: an announced update check.
QPushButton* makeVersionButton(ViewSession& session, QWidget* parent = nullptr);

// The settings form's "Updates" group: the release or the program version, "Check",
// "History" and, while a newer release is known, "Install".
class UpdatesGroup : public QWidget {
    Q_OBJECT
  public:
    explicit UpdatesGroup(ViewSession& session, QWidget* parent = nullptr);
    QString line() const { return line_->text(); }
    QPushButton* checkButton() const { return check_; }
    QPushButton* historyButton() const { return history_; }
    QPushButton* installButton() const { return install_; }

  private:
    void show();
    ViewSession& session_;
    QLabel* line_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* history_ = nullptr;
    QPushButton* install_ = nullptr;
    ButtonSpinner* spinner_ = nullptr;
};

// The tooltip of "Install update" and "Install" in a copy that a package installed,
// where they open the download page instead.
inline constexpr const char* kPackageInstallTip =
    "Opens the download page; your system's package manager installs the update";
void explainInstallRoute(QPushButton* install, const ViewSession& session);

// What the update buttons run.
void checkForUpdatesAnnounced(ViewSession& session);
void openChangeLog(ViewSession& session);

}  // namespace kb::views::main

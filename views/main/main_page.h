#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "views/common/view_session.h"

namespace kb::views {

class MainFace;

// Runs the main view's load with `page` as its page: the saved settings, history,
// update check and start events, and the listeners for the tray's "Connection settings"
// (which calls `openSettings`), upload notifications and update progress. The
// listeners stop mattering once `page` is gone.
void loadMainSession(ViewSession& session, QWidget* page, std::function<void()> openSettings);

// The main window's view as the shell holds it. Its session loads with the program, as
// every view's does; the face, the largest widget tree of the program, is built the
// first time the window is shown (or something asks for it), so a program that stays in
// the tray never holds it. The face then shows whatever state the session has reached.
class MainPage : public QWidget {
    Q_OBJECT
  public:
    explicit MainPage(std::unique_ptr<ViewSession> session, QWidget* parent = nullptr);
    ~MainPage() override;

    ViewSession& session() { return *session_; }
    bool faceBuilt() const { return face_ != nullptr; }
    // Builds the face on first use.
    MainFace& face();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<ViewSession> session_;
    MainFace* face_ = nullptr;  // a child of the page
};

}  // namespace kb::views

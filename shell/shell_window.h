#pragma once

#include <QWidget>
#include <functional>

#include "shell/window_table.h"

namespace kb::shell {

// A top-level window of the window table, hosting one view. Closing only hides it. Its
// minimum size never exceeds the screen it shows on: on a small screen (or at a large
// scale) it can still be made to fit, and its view lays itself out for the width.
class ShellWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ShellWindow(const WindowSpec& spec);

    const WindowSpec& spec() const { return spec_; }
    void setView(QWidget* view);
    QWidget* view() const { return view_; }

    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void fitMinimumToScreen();

    const WindowSpec& spec_;
    QWidget* view_ = nullptr;
    std::function<void()> closeHandler_;
};

}  // namespace kb::shell

#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace kb::views::capture {

// A piece of a capture floating above the other windows: frameless, at the place and
// physical size it had on the screen. Drag moves it, the wheel zooms it (at 100 % every
// captured pixel is one screen pixel), Ctrl+C copies it, Escape or a double click closes
// it. It draws only when asked to, so an idle pin costs nothing.
class PinWindow : public QWidget {
    Q_OBJECT
  public:
    using Copy = std::function<void(const QImage&)>;

    // `image` in physical pixels; `logicalTopLeft` in Qt's desktop coordinates.
    PinWindow(QImage image, QPoint logicalTopLeft, Copy copy, QString notice = {});

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    const QImage& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QSize logicalSize() const;

    QImage image_;
    Copy copy_;
    double zoom_ = 1.0;
    // Where a drag took hold, relative to the window; none when not dragging.
    std::optional<QPoint> grip_;
    // Shown over the pin for a moment: what just happened, or what this desktop cannot do.
    QString notice_;
};

// The pins of the program: they outlive the capture that made them and close with the
// program. On a desktop that lets no program keep a window on top, the first pin says
// so once.
class PinBoard : public QObject {
    Q_OBJECT
  public:
    explicit PinBoard(PinWindow::Copy copy, QObject* parent = nullptr);
    ~PinBoard() override;

    PinWindow* open(QImage image, QPoint logicalTopLeft, QScreen* screen);
    // The pins still open, oldest first.
    std::vector<PinWindow*> pins() const;

  private:
    PinWindow::Copy copy_;
    std::vector<QPointer<PinWindow>> pins_;
    bool toldAboutTop_ = false;
};

// Whether windows can keep themselves above others on this desktop (not on Wayland).
bool desktopKeepsWindowsOnTop();

}  // namespace kb::views::capture

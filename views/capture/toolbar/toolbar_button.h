#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <optional>

namespace kb::views::capture {

// The accent of a pressed or chosen toolbar control.
inline const QColor kToolbarAccent(0x2d, 0xd4, 0xbf);

// One 28 x 28 toolbar button with a 17 px glyph from assets/icons. Its label is its
// title and its accessible name. Reachable with Tab, pressed with Space or Enter; the
// arrow keys are left to the capture, which moves the selection with them.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Kind { Tool, Action };
    struct Look {
        QColor fill;
        QColor border;
        QColor hover;
    };
    static constexpr int kSize = 28;
    static constexpr int kGlyphSize = 17;

    ToolbarButton(Kind kind, const QString& label, const QString& glyph, QWidget* parent = nullptr);

    // The active tool is marked.
    void setActive(bool active);
    bool isActive() const { return active_; }
    // A round swatch of this colour in place of the glyph (the palette button).
    void setSwatch(std::optional<QColor> color);
    // Colours other than the standard ones (a button that stands out). An icon set with
    // setIcon() is drawn in place of the glyph.
    void setLook(Look look);

    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    const QPixmap& glyph(const QColor& color);

    Kind kind_;
    QString glyphName_;
    bool active_ = false;
    std::optional<QColor> swatch_;
    Look look_;
    QPixmap glyphPixmap_;
    QColor glyphColor_;
};

// A swatch: a 15 px circle of the colour with a light border and a dark ring.
void paintSwatch(QPainter& p, QPointF centre, const QColor& color);

}  // namespace kb::views::capture

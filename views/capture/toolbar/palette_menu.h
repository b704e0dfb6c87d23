#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "views/capture/model/color.h"

namespace kb::views::capture {

class CaptureController;

// One colour of the palette menu, announced by the colour's name.
class PaletteOption : public QAbstractButton {
    Q_OBJECT
  public:
    PaletteOption(const PaletteEntry& entry, QWidget* parent);
    Color color() const { return color_; }
    void setCurrent(bool current);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    Color color_;
    bool current_ = false;
};

// The colour menu over the palette button: three columns of the palette's colours.
// Choosing one sets the colour and closes the menu.
class PaletteMenu : public QWidget {
    Q_OBJECT
  public:
    PaletteMenu(CaptureController& controller, QWidget* parent);
    // Shows the menu 8 px above the button (below it where there is no room above).
    void refresh(const QRect& button, bool open);
    const std::vector<PaletteOption*>& options() const { return options_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CaptureController& controller_;
    std::vector<PaletteOption*> options_;
};

}  // namespace kb::views::capture

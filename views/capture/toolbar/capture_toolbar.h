#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <map>
#include <vector>

#include "views/capture/capture_keys.h"
#include "views/capture/model/style.h"
#include "views/capture/toolbar/toolbar_rules.h"

class QComboBox;

namespace kb::views::capture {

class CaptureController;
class PaletteMenu;
class ToolbarButton;

// The row of tools, style controls and actions beside the selection. It holds no
// state: it draws the editor's and forwards presses to the controller; the finishing
// actions run what is wired to their keys.
class CaptureToolbar : public QWidget {
    Q_OBJECT
  public:
    CaptureToolbar(CaptureController& controller, QWidget* parent);

    // Shows, places and marks everything from the editor state.
    void refresh();

    // Adds the upload button between "Save as" and "Clear"; the toolbar takes it over
    // and keeps its enabled state with the other finishing actions.
    void setUploadButton(ToolbarButton* button);

    ToolbarButton* toolButton(Tool tool) const;
    ToolbarButton* actionButton(ToolbarAction action) const;
    ToolbarButton* paletteButton() const { return palette_; }
    PaletteMenu* paletteMenu() const { return menu_; }
    // The style list shown now, and every list.
    QComboBox* styleList(StyleList list) const { return lists_[std::size_t(list)]; }
    // Every child that can take the keyboard focus, in tab order.
    std::vector<QWidget*> focusTargets() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void layoutButtons();
    void press(ToolbarAction action);
    const QImage& backdrop();

    CaptureController& controller_;
    std::array<ToolbarButton*, kToolButtons.size()> tools_{};
    ToolbarButton* palette_ = nullptr;
    std::array<QComboBox*, 4> lists_{};
    std::map<ToolbarAction, ToolbarButton*> actions_;
    PaletteMenu* menu_ = nullptr;
    std::array<int, 2> separatorX_{};
    QImage backdrop_;
    qint64 backdropImage_ = 0;
    QRect backdropRect_;
};

}  // namespace kb::views::capture

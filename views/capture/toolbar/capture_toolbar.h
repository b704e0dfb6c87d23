#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "views/capture/capture_command.h"
#include "views/capture/model/style.h"
#include "views/capture/toolbar/toolbar_rules.h"
#include "views/common/guarded_task.h"

class QComboBox;

namespace kb::views::capture {

class CaptureActions;
class CaptureController;
class PaletteMenu;
class ToolbarButton;

// The row of tools, style controls and actions beside the selection. It holds no
// state: it draws the editor's (the busy action turns a ring on its button) and sends
// every press to the controller, as the keys do.
class CaptureToolbar : public QWidget {
    Q_OBJECT
  public:
    CaptureToolbar(CaptureController& controller, CaptureActions& actions, QWidget* parent);

    // Shows, places and marks everything from the editor state.
    void refresh();

    ToolbarButton* toolButton(Tool tool) const;
    // Null for an action this view does not offer (uploads without the service).
    ToolbarButton* actionButton(const Command& command) const;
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
    void refreshActions();
    void setActionEnabled(ToolbarButton* button, bool enabled);
    GuardedTask refreshUploadTitle();
    const QImage& backdrop();

    CaptureController& controller_;
    CaptureActions& captureActions_;
    std::array<ToolbarButton*, kToolButtons.size()> tools_{};
    ToolbarButton* palette_ = nullptr;
    std::array<QComboBox*, 4> lists_{};
    std::map<Command, ToolbarButton*> actions_;
    // The action button that had the focus when it turned off while busy.
    QPointer<ToolbarButton> heldFocus_;
    // Whether the upload button is laid out, and what it showed for the last capture.
    bool uploadShown_ = false;
    bool overlayWasActive_ = false;
    // The busy action's turning ring.
    std::optional<CaptureAction> spinning_;
    QTimer spin_;
    QElapsedTimer spinClock_;
    PaletteMenu* menu_ = nullptr;
    std::array<int, 2> separatorX_{};
    QImage backdrop_;
    qint64 backdropImage_ = 0;
    QRect backdropRect_;
};

}  // namespace kb::views::capture

#pragma once

#include <QLineEdit>
#include <cstdint>

namespace kb::views::capture {

class CaptureController;

// The one-line field that text and callout annotations are typed into. It draws only
// the text (its box lies behind it, see TextEditorBackdrop) and hands every decision
// to the controller: Enter commits, Escape cancels, losing the focus commits. Neither
// key reaches the capture's own keys, so this Escape does not end the capture; arrow
// keys move the selection as they do everywhere in the capture.
class InlineTextEditor : public QLineEdit {
    Q_OBJECT
  public:
    InlineTextEditor(CaptureController& controller, QWidget* face);
    // Opens, moves, restyles or closes the field after the editor state.
    void sync();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    CaptureController& controller_;
    bool open_ = false;
    std::uint64_t openings_ = 0;
};

}  // namespace kb::views::capture

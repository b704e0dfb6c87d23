#pragma once

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/result.h"

namespace kb {
class ShellClient;
}

namespace kb::views::capture {

class CaptureController;

// The ways to finish a capture: copy it, save it quickly, save it through the dialog.
// Each exports the editor as it is when the action starts, runs as one coroutine with
// the editor marked busy, and reports its outcome in the status. The saves always end
// the capture; the copy leaves it open. A cancel meanwhile closes the capture at once
// and the action still completes.
class CaptureActions : public QObject {
    Q_OBJECT
  public:
    // Makes the file name of a save at the moment it is needed (it uses up a number).
    using NameMaker = std::function<std::string()>;

    CaptureActions(ShellClient& shell, CaptureController& controller, NameMaker makeName,
                   QObject* parent = nullptr);

    QCoro::Task<> copyImage();
    QCoro::Task<> quickSave();
    QCoro::Task<> saveAs();

    // The edited capture as PNG bytes, as every action exports it.
    Result<std::vector<std::uint8_t>> exportPng() const;

  private:
    enum class Save { Quick, Dialog };
    QCoro::Task<> save(Save kind);

    ShellClient& shell_;
    CaptureController& controller_;
    NameMaker makeName_;
};

}  // namespace kb::views::capture

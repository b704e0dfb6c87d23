/*
 * Shows a modal save-file dialog built from the title, filter and suggested name in the options.
 * It returns the chosen path, or none when the user cancels or the selection is empty.
 */
#include "shell/qt_save_dialog.h"

#include <QFile>
#include <QFileDialog>

namespace kb::shell {

namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

std::optional<std::filesystem::path> QtSaveDialog::askPath(
    const services::SaveDialogOptions& options) {
    QFileDialog dialog(nullptr, qt(options.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Example: the filter name Images with the extension png gives "Images (*.png)".
    dialog.setNameFilter(qt(options.filterName) + " (*." + qt(options.filterExtension) + ")");
    dialog.selectFile(qt(options.fileName));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
#ifdef Q_OS_WIN
    return std::filesystem::path(chosen.front().toStdWString());
#else
    // QFile::encodeName gives the file name in the local 8-bit encoding that file calls use, so
    // the path's bytes match what the file system expects.
    const QByteArray native = QFile::encodeName(chosen.front());
    return std::filesystem::path(std::string(native.constData(), std::size_t(native.size())));
#endif
}

}  // namespace kb::shell

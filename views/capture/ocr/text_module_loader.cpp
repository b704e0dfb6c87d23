#include "views/capture/ocr/text_module_loader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "views/capture/ocr/text_languages.h"

namespace kb::views::capture::ocr {

namespace {

struct LoadedModule {
    OpenTextReader open = nullptr;
    std::string error;
};

// Beside the program first, as a build tree has it; then the package's place.
QStringList moduleCandidates() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {programFolder.filePath(QString::fromLatin1(kTextModuleFile)),
            QDir::cleanPath(programFolder.filePath(QStringLiteral(KB_TEXT_MODULE_FROM_PROGRAM)))};
}

LoadedModule loadModule() {
    LoadedModule loaded;
    for (const QString& candidate : moduleCandidates()) {
        if (!QFileInfo(candidate).isFile()) continue;
        // Kept for the life of the process: its readers' threads and the engine's static
        // data must not outlive the code.
        void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            loaded.error = error ? error : "the text module could not be loaded";
            return loaded;
        }
        loaded.open = reinterpret_cast<OpenTextReader>(dlsym(handle, kOpenTextReaderSymbol));
        if (!loaded.open) loaded.error = candidate.toStdString() + " has no text reader";
        return loaded;
    }
    loaded.error = std::string(kTextModuleFile) + " is not installed";
    return loaded;
}

}  // namespace

std::unique_ptr<TextReader> openTextModule(std::string& whyNot) {
    static const LoadedModule module = loadModule();
    if (!module.open) {
        whyNot = module.error;
        return nullptr;
    }
    std::unique_ptr<TextReader> reader(module.open(defaultDataFolder().c_str()));
    if (!reader) whyNot = "the text module made no reader";
    return reader;
}

}  // namespace kb::views::capture::ocr

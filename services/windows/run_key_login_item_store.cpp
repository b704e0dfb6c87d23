#include "services/windows/run_key_login_item_store.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "services/platform.h"
#include "services/windows/win_text.h"

namespace kb::services {

namespace {

class Key {
  public:
    Key() = default;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }

  private:
    HKEY key_ = nullptr;
};

bool isStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The value's text as stored: an expandable string is not expanded, and the strings of
// a multi-string stay apart (a path never holds the NUL between them). Nothing when the
// value is missing, not a string or unreadable.
std::optional<std::wstring> readString(HKEY key, const std::wstring& name) {
    std::vector<BYTE> data(512);
    DWORD type = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status =
            RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // Someone may be growing the value meanwhile; ask again with its new size.
            data.resize(std::max<std::size_t>(size, data.size() * 2));
            continue;
        }
        if (status != ERROR_SUCCESS || !isStringType(type)) return std::nullopt;
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    return std::nullopt;
}

Error systemError(LSTATUS status) {
    return fail(win::errorText(static_cast<DWORD>(status)));
}

}  // namespace

Result<std::string> RunKeyLoginItemStore::executablePath() {
    if (options_.executablePath) return *options_.executablePath;
    auto path = platform::executablePath();
    if (!path) return std::move(path).takeError();
    return platform::pathText(*path);
}

Result<std::optional<std::string>> RunKeyLoginItemStore::readCommand() {
    Key key;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_CURRENT_USER, options_.subKey.c_str(), 0, KEY_READ, key.out());
    if (opened != ERROR_SUCCESS) return systemError(opened);
    const std::optional<std::wstring> value = readString(key.get(), options_.valueName);
    if (!value) return std::optional<std::string>();
    return std::optional<std::string>(win::narrow(*value));
}

namespace {

// The Run key, made when it is missing.
LSTATUS openForWriting(const std::wstring& subKey, Key& key) {
    return RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
}

}  // namespace

Status RunKeyLoginItemStore::write(const std::string& executablePath) {
    Key key;
    if (const LSTATUS opened = openForWriting(options_.subKey, key); opened != ERROR_SUCCESS)
        return systemError(opened);
    const std::wstring data = win::wide(runKeyValue(executablePath));
    const LSTATUS written = RegSetValueExW(key.get(), options_.valueName.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(data.c_str()),
                                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (written != ERROR_SUCCESS) return systemError(written);
    return {};
}

Status RunKeyLoginItemStore::remove() {
    Key key;
    if (const LSTATUS opened = openForWriting(options_.subKey, key); opened != ERROR_SUCCESS)
        return systemError(opened);
    // A value that is not there (or will not go) leaves nothing to turn off.
    RegDeleteValueW(key.get(), options_.valueName.c_str());
    return {};
}

std::unique_ptr<LoginItemStore> makePlatformLoginItemStore() {
    return std::make_unique<RunKeyLoginItemStore>();
}

}  // namespace kb::services

/*
 * Windows implementations of the platform services: finding the user's home, temporary and
 * executable paths, converting paths to and from UTF-8 text, and three ways of writing a whole
 * file. writeWholeFile truncates the file and writes it in place. replaceWholeFile writes a
 * uniquely named sibling, flushes it and renames it over the target. writePrivateFile creates the
 * file fresh, with a descriptor that lets in only the current user. All three share writeAll for
 * chunked writing and writeFailure for the error text, and every path conversion goes through the
 * UTF-16 helpers in win_text.h.
 */
#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <random>
#include <vector>

#include "services/clipboard.h"
#include "services/platform.h"
#include "services/windows/win_text.h"

namespace kb::services::platform {

// Names the variable that homeFolder reads; homeFolder passes the same name to the wide API
// itself.
const char* const kHomeVariable = "USERPROFILE";

namespace {

// Walks UTF-16 code units. A high surrogate followed by a low one is a valid pair, and both are
// skipped; any other surrogate makes the text invalid. Example: D83D DE00 passes, while D83D 0041
// and a lone DE00 fail.
bool hasUnpairedSurrogate(std::wstring_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            ++i;
        } else if (s[i] >= 0xD800 && s[i] <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The first call, with no buffer, returns the size including the terminator. The second returns
// the length without it, so the resize drops the trailing null.
Result<std::filesystem::path> homeFolder() {
    const DWORD needed = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (needed == 0) return fail("Environment variable USERPROFILE is not set");
    std::wstring value(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", value.data(), needed);
    value.resize(n);
    // A lone surrogate has no UTF-8 form, so such a value fails here instead of giving a path that
    // cannot be shown as text.
    if (hasUnpairedSurrogate(value))
        return fail("Environment variable USERPROFILE is not valid Unicode");
    return std::filesystem::path(value);
}

std::filesystem::path temporaryFolder() {
    // GetTempPath2W only exists on newer systems; look it up instead of linking to it.
    using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
    // Looked up once per process; when the lookup gives null, GetTempPathW is used. Both return
    // the length without the terminator, which becomes the size of the wstring below.
    static const auto temp2 = reinterpret_cast<TempPathFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = temp2 ? temp2(MAX_PATH + 1, buffer) : GetTempPathW(MAX_PATH + 1, buffer);
    return std::filesystem::path(std::wstring(buffer, n));
}

std::uint64_t processId() {
    return GetCurrentProcessId();
}

// Starts at MAX_PATH and doubles while the result fills the whole buffer, since a cut-off name
// comes back with a length equal to the buffer size. Example: a 300-character path gives 260 on
// the first call, then 300 < 520 on the second.
Result<std::filesystem::path> executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return fail("Could not find the program's own file: " + win::errorText(GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Paths are held wide; this and pathFromText convert through UTF-16 to UTF-8 and back.
std::string pathText(const std::filesystem::path& path) {
    return win::narrow(path.native());
}

std::filesystem::path pathFromText(std::string_view utf8) {
    return std::filesystem::path(win::wide(utf8));
}

namespace {

Error writeFailure(const std::filesystem::path& path, DWORD error) {
    return fail("Could not write " + pathText(path) + ": " + win::errorText(error));
}

// Every byte, or the error of the write that failed.
DWORD writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so each call writes at most 2^30 bytes. A call that
        // succeeds but writes nothing becomes ERROR_WRITE_FAULT, which keeps the loop from
        // spinning forever.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        done += written;
    }
    return ERROR_SUCCESS;
}

// A name of our own beside the file being replaced; short, so it fits wherever the
// final name does.
std::wstring temporaryName() {
    // The counter keeps names made by one process apart even if the random device repeats a value.
    // replaceWholeFile retries when a name already exists.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    wchar_t name[64];
    // Twelve hex digits in all: eight from the random word and four from the low 16 bits of the
    // counter.
    std::swprintf(name, 64, L".kestrelbay-%08x%04x.tmp", static_cast<unsigned>(random()),
                  counter.fetch_add(1) & 0xffffu);
    return name;
}

// A security descriptor that lets the current user, and nobody else, in.
class OwnerOnlyAccess {
  public:
    // Reads the user SID from the process token, turns it into text and builds an SDDL string that
    // grants that SID full file access. The first GetTokenInformation call only asks for the size.
    // If any step fails, descriptor_ stays null, and attributes() then returns null.
    OwnerOnlyAccess() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> user(size);
        LPWSTR sid = nullptr;
        if (size && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            // Protected (P): nothing is inherited from the folder.
            const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            LocalFree(sid);
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
        }
        CloseHandle(token);
    }
    // The SDDL conversion allocates descriptor_ with LocalAlloc, so LocalFree releases it. Copying
    // is deleted so it is freed only once.
    ~OwnerOnlyAccess() {
        if (descriptor_) LocalFree(descriptor_);
    }
    OwnerOnlyAccess(const OwnerOnlyAccess&) = delete;
    OwnerOnlyAccess& operator=(const OwnerOnlyAccess&) = delete;

    // Nothing when the descriptor could not be built: the file then takes the
    // folder's access, which for the user's temporary folder is the user's own.
    SECURITY_ATTRIBUTES* attributes() {
        if (!descriptor_) return nullptr;
        // attributes_ lives inside this object, so the returned pointer is valid only while the
        // OwnerOnlyAccess exists. Handles are not inheritable.
        attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, descriptor_, FALSE};
        return &attributes_;
    }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

// CREATE_ALWAYS truncates an existing file and follows links. The handle is closed before the
// write error is reported, and a partly written file stays in place.
Status writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return writeFailure(path, GetLastError());
    const DWORD error = writeAll(file, bytes);
    CloseHandle(file);
    if (error != ERROR_SUCCESS) return writeFailure(path, error);
    return {};
}

Status replaceWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // An embedded null would cut the name short at the API, so such a path is refused before any
    // file is made.
    if (path.native().find(L'\0') != std::wstring::npos)
        return writeFailure(path, ERROR_INVALID_NAME);
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    // Up to 100 names are tried. Only ERROR_FILE_EXISTS leads to another try; any other creation
    // error ends the loop with that error.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder / temporaryName();
        // CREATE_NEW: never an existing file, nor one through a link.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS) break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) return writeFailure(path, error);
    error = writeAll(file, bytes);
    // Flushing before the rename puts the data on disk before the final name points at it.
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
    CloseHandle(file);
    // Renaming replaces a link at the path itself, never the file it points to.
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    // Any failure after creation, including a failed rename, deletes the temporary file so that no
    // stray sibling is left behind.
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        return writeFailure(path, error);
    }
    return {};
}

Status writePrivateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.native().find(L'\0') != std::wstring::npos)
        return writeFailure(path, ERROR_INVALID_NAME);
    // CREATE_NEW makes sure the owner-only descriptor is applied by the creation itself. An
    // existing file is deleted first, then creation is tried once more.
    OwnerOnlyAccess access;
    const auto create = [&] {
        return CreateFileW(path.c_str(), GENERIC_WRITE, 0, access.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        // DeleteFileW takes a link itself away, never what it points to.
        if (!DeleteFileW(path.c_str())) return writeFailure(path, GetLastError());
        file = create();
    }
    if (file == INVALID_HANDLE_VALUE) return writeFailure(path, GetLastError());
    const DWORD error = writeAll(file, bytes);
    CloseHandle(file);
    // A partly written private file is deleted, unlike in writeWholeFile.
    if (error != ERROR_SUCCESS) {
        DeleteFileW(path.c_str());
        return writeFailure(path, error);
    }
    return {};
}

}  // namespace kb::services::platform

namespace kb::services {

// Selects the Windows tool set for the clipboard service.
ClipboardTools platformClipboardTools() {
    return ClipboardTools::Windows;
}

}  // namespace kb::services

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "services/clipboard.h"
#include "services/platform.h"
#include "services/text.h"

namespace kb::services::platform {

const char* const kHomeVariable = "HOME";

namespace {

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

Result<std::filesystem::path> homeFolder() {
    const char* value = std::getenv(kHomeVariable);
    if (!value) return fail(std::string("Environment variable ") + kHomeVariable + " is not set");
    if (!text::isValidUtf8(value)) {
        return fail(std::string("Environment variable ") + kHomeVariable + " is not valid Unicode");
    }
    return std::filesystem::path(value);
}

std::filesystem::path temporaryFolder() {
    const char* value = std::getenv("TMPDIR");
    return std::filesystem::path(value && *value ? value : "/tmp");
}

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

Result<std::filesystem::path> executablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return fail("Could not find the program's own file: " + errnoText(errno));
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string pathText(const std::filesystem::path& path) {
    return text::lossyUtf8(path.native());
}

std::filesystem::path pathFromText(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

Status writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        return fail("Could not write " + pathText(path) + ": " + errnoText(error));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return fail("Could not write " + pathText(path) + ": " + errnoText(error));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        return fail("Could not write " + pathText(path) + ": " + errnoText(error));
    }
    return {};
}

}  // namespace kb::services::platform

namespace kb::services {

ClipboardTools platformClipboardTools() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? ClipboardTools::Wayland : ClipboardTools::X11;
}

}  // namespace kb::services

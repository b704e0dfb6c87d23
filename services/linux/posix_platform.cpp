#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "services/clipboard.h"
#include "services/linux/errno_text.h"
#include "services/platform.h"
#include "services/text.h"

namespace kb::services::platform {

const char* const kHomeVariable = "HOME";

Result<std::filesystem::path> homeFolder() {
    const char* value = std::getenv(kHomeVariable);
    if (!value) return fail(std::string("Environment variable ") + kHomeVariable + " is not set");
    if (!text::isValidUtf8(value)) {
        return fail(std::string("Environment variable ") + kHomeVariable + " is not valid Unicode");
    }
    return std::filesystem::path(value);
}

std::filesystem::path temporaryFolder() {
    // The runtime folder belongs to the user alone; TMPDIR and /tmp are usually shared.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::filesystem::path(runtime);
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

namespace {

// Every byte, or the errno of the write that failed.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

Error writeFailure(const std::filesystem::path& path, int error) {
    return fail("Could not write " + pathText(path) + ": " + errnoText(error));
}

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// A name of our own beside the file being replaced; short, so it fits wherever the
// final name does.
std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, ".kestrelbay-%08x%04x.tmp", random(),
                  counter.fetch_add(1) & 0xffffu);
    return name;
}

// errno, or 0 with `name` set to a new file of the folder opened in `file`.
int createNamed(int folder, Descriptor& file, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName();
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.reset(fd);
            return 0;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    return error;
}

// errno, or 0 with `name` set to the name the unnamed file now has in the folder.
int linkUnnamed(int folder, const Descriptor& file, std::string& name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName();
        if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    return error;
}

// Writes the whole content into a new file of the folder and brings it to disk; errno,
// or 0 with `name` set to that file's name in the folder.
int writeReplacement(int folder, std::span<const std::uint8_t> bytes, const struct stat* keepMode,
                     std::string& name) {
    const auto fill = [&](int fd) {
        // The umask already shaped a new file's mode; a replaced file keeps its own.
        if (keepMode) (void)::fchmod(fd, keepMode->st_mode & 07777);
        int error = writeAll(fd, bytes);
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        return error;
    };
    const auto finish = [&](Descriptor& file) {
        if (::close(file.release()) == 0 || errno == EINTR) return 0;
        const int error = errno;
        ::unlinkat(folder, name.c_str(), 0);
        name.clear();
        return error;
    };

    // A file without a name gets one only once every byte is on disk, so a program
    // killed while writing leaves nothing behind at all.
    Descriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.valid()) {
        if (const int error = fill(file.get()); error != 0) return error;
        if (linkUnnamed(folder, file, name) == 0) return finish(file);
        // No /proc to name it by: a named file instead.
    }
    // File systems without unnamed files.
    if (const int error = createNamed(folder, file, name); error != 0) return error;
    if (const int error = fill(file.get()); error != 0) {
        ::unlinkat(folder, name.c_str(), 0);
        name.clear();
        return error;
    }
    return finish(file);
}

}  // namespace

Status writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return writeFailure(path, errno);
    if (const int error = writeAll(fd, bytes); error != 0) {
        ::close(fd);
        return writeFailure(path, error);
    }
    if (::close(fd) != 0 && errno != EINTR) return writeFailure(path, errno);
    return {};
}

Status replaceWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // A NUL would quietly end the path at the system call.
    if (path.native().find('\0') != std::string::npos) return writeFailure(path, EINVAL);
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return writeFailure(path, EISDIR);
    const std::filesystem::path parent = path.parent_path();
    Descriptor folder(
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return writeFailure(path, errno);

    struct stat old {};
    const bool replacesFile =
        ::fstatat(folder.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode);

    std::string temporary;
    if (const int error =
            writeReplacement(folder.get(), bytes, replacesFile ? &old : nullptr, temporary);
        error != 0) {
        return writeFailure(path, error);
    }
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return writeFailure(path, error);
    }
    // The new name on disk too; the file is in place whatever this answers.
    (void)::fsync(folder.get());
    return {};
}

Status writePrivateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.native().find('\0') != std::string::npos) return writeFailure(path, EINVAL);
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // unlink takes a link itself away, never what it points to.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return writeFailure(path, errno);
        fd = ::open(path.c_str(), kFlags, 0600);
    }
    if (fd < 0) return writeFailure(path, errno);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        return writeFailure(path, error);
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

#include "services/linux/appimage_updater.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "codec/transfer_limits.h"
#include "codec/web_address.h"
#include "services/platform.h"
#include "services/windows_update_script.h"

namespace kb::services {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string hexOf(const unsigned char* digest, unsigned length) {
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0f];
    }
    return out;
}

class Sha256 {
  public:
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
    }
    void add(const char* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        return hexOf(digest, length);
    }

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// An address split for the HTTP client: "scheme://host[:port]" and the rest.
struct Address {
    std::string origin;
    std::string target;
};

std::optional<Address> splitAddress(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const std::size_t path = url.find('/', scheme + 3);
    if (path == std::string::npos) return Address{url, "/"};
    return Address{url.substr(0, path), url.substr(path)};
}

// Where a redirect from `from` leads: an absolute address, or a path on the same origin;
// nothing for any other form.
std::optional<std::string> redirectTarget(const std::string& from, const std::string& location) {
    if (location.starts_with("http://") || location.starts_with("https://")) return location;
    const std::optional<Address> address = splitAddress(from);
    if (!address || !location.starts_with('/') || location.starts_with("//")) return std::nullopt;
    return address->origin + location;
}

// The partial file, made afresh for this download; only the user may touch it.
class PartialFile {
  public:
    explicit PartialFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
    ~PartialFile() { close(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= std::size_t(n);
        }
        return true;
    }
    bool finish() {
        const bool synced = ::fsync(fd_) == 0;
        return close() && synced;
    }

  private:
    bool close() {
        if (fd_ < 0) return true;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }
    int fd_;
};

struct Download {
    std::uint64_t size = 0;
    std::string hash;
};

// What one request brought: the file, a redirect to follow, or nothing.
struct Fetched {
    std::optional<Download> download;
    std::optional<std::string> redirect;
};

// One request for `url` into `file`, at most `limit` bytes, hashing on the way. A
// redirect is reported, not followed; its body is not read.
Fetched fetch(const std::string& url, PartialFile& file, std::uint64_t limit,
              const UpdateObserver& observer) {
    const std::optional<Address> address = splitAddress(url);
    if (!address) return {};
    httplib::Client client(address->origin);
    if (!client.is_valid()) return {};
    client.set_follow_location(false);
    client.set_connection_timeout(30);
    client.set_read_timeout(60);

    Sha256 sha;
    Download done;
    bool written = true;
    int status = 0;
    std::optional<std::string> location;
    std::uint64_t total = 0;
    const auto cancelled = [&] { return observer.cancelled && observer.cancelled(); };
    httplib::Result result = client.Get(
        address->target,
        [&](const httplib::Response& response) {
            status = response.status;
            if (status >= 300 && status <= 399 && response.has_header("Location")) {
                location = response.get_header_value("Location");
                return false;
            }
            if (response.has_header("Content-Length"))
                total =
                    std::strtoull(response.get_header_value("Content-Length").c_str(), nullptr, 10);
            // A declared size above the limit is refused before a byte is written.
            return status >= 200 && status <= 299 && total <= limit && !cancelled();
        },
        [&](const char* data, std::size_t size) {
            if (done.size + size > limit || !file.write(data, size)) {
                written = false;
                return false;
            }
            sha.add(data, size);
            done.size += size;
            if (observer.progress) observer.progress(done.size, total);
            return !cancelled();
        });
    if (location) return Fetched{std::nullopt, location};
    if (!result || !written || status < 200 || status > 299 || !file.finish()) return {};
    done.hash = sha.hex();
    return Fetched{done, std::nullopt};
}

// Fetches `url` into `partial`, following redirects that stay on `trustedOrigin` as
// plain addresses, at most `limit` bytes. Any failure gives nothing.
std::optional<Download> download(std::string url, const std::filesystem::path& partial,
                                 const std::string& trustedOrigin, std::uint64_t limit,
                                 const UpdateObserver& observer) {
    PartialFile file(partial);
    if (!file.isOpen()) return std::nullopt;
    for (int redirects = 0; redirects <= limits::kMaxRedirects; ++redirects) {
        Fetched fetched = fetch(url, file, limit, observer);
        if (!fetched.redirect) return fetched.download;
        std::optional<std::string> next = redirectTarget(url, *fetched.redirect);
        if (!next || !web::isPlainAddress(*next) || !web::sameOrigin(*next, trustedOrigin))
            return std::nullopt;
        url = std::move(*next);
    }
    return std::nullopt;
}

// Removes the partial file when it goes out of scope, unless it became the installer.
class PartialFileRemoval {
  public:
    explicit PartialFileRemoval(std::filesystem::path path) : path_(std::move(path)) {}
    ~PartialFileRemoval() {
        std::error_code ignored;
        if (!kept_) std::filesystem::remove(path_, ignored);
    }
    PartialFileRemoval(const PartialFileRemoval&) = delete;
    PartialFileRemoval& operator=(const PartialFileRemoval&) = delete;
    void keep() { kept_ = true; }

  private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace

std::unique_ptr<Updater> makePlatformUpdater(ProcessLauncher& launcher, std::string allowedPrefix) {
    return std::make_unique<AppImageUpdater>(launcher,
                                             AppImageUpdaterOptions{std::move(allowedPrefix), {}});
}

std::string appImageFileName(std::string_view versionDigits) {
    return "Kestrelbay_" + std::string(versionDigits) + "_x86_64.AppImage";
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.hex();
}

Result<SavedCapture> AppImageUpdater::downloadAndStartUpdate(const UpdateRequest& request,
                                                             const UpdateObserver& observer) {
    if (!isTrustedUpdateUrl(request.url, options_.allowedPrefix, ".AppImage"))
        return fail(std::string(kUntrustedUpdateUrl));

    const std::filesystem::path folder = options_.folder.value_or(platform::temporaryFolder());
    const std::filesystem::path installer =
        folder / platform::pathFromText(appImageFileName(versionDigits(request.version)));
    const std::filesystem::path partial =
        platform::pathFromText(partialDownloadPath(platform::pathText(installer)));
    const std::optional<std::string> expected = expectedHash(request.sha256);
    const auto failed = [] { return fail(std::string(kUpdateInstallerFailed)); };

    // Files left by an earlier attempt go first; a missing one is no error.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    std::filesystem::remove(installer, ignored);

    // Whatever ends the attempt (a failed check, an error, the program ending), no
    // partial download is left to fill a small temporary folder.
    PartialFileRemoval removal(partial);
    const std::uint64_t limit =
        std::min(request.size.value_or(limits::kUpdateDownloadBytes), limits::kUpdateDownloadBytes);
    const std::optional<Download> downloaded =
        download(request.url, partial, options_.allowedPrefix, limit, observer);
    if (!downloaded || downloaded->size < kMinimumInstallerSize) return failed();
    if (expected && downloaded->hash != *expected) return failed();

    std::error_code error;
    std::filesystem::rename(partial, installer, error);
    if (error) return failed();
    removal.keep();
    if (::chmod(installer.c_str(), 0700) != 0) return failed();
    if (!launcher_.startDetached(platform::pathText(installer), {})) return failed();
    return SavedCapture{platform::pathText(installer)};
}

}  // namespace kb::services

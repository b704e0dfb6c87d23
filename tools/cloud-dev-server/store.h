#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codec/result.h"

struct sqlite3;

namespace kb::cloud {

struct Screenshot {
    std::string id;
    std::string title;
    std::string filename;  // as the uploader named it
    std::int64_t fileSize = 0;
    std::string createdAt;  // ISO 8601, UTC
    std::string contentType;
    std::string storedName;  // file name inside the screenshots folder
};

struct StoredEvent {
    std::int64_t seq = 0;
    std::string kind;  // "desktop", "install" or "install-gif"
    std::string receivedAt;
    std::string data;  // the JSON body, or the query of the image request
};

struct NewScreenshot {
    std::string title;
    std::string filename;
    std::string contentType;
    std::string extension;
    const std::string* bytes = nullptr;
    const std::string* thumbnail = nullptr;
};

// Everything the service keeps between runs: one SQLite database plus the image files,
// all inside the data folder. Safe to call from several request threads.
class Store {
  public:
    static Result<std::unique_ptr<Store>> open(const std::filesystem::path& dataDir);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Result<Screenshot> addScreenshot(const NewScreenshot& shot);
    std::optional<Screenshot> screenshot(const std::string& id);
    // Newest first.
    std::vector<Screenshot> history(int limit);
    // In the order they arrived.
    std::vector<Screenshot> allScreenshots();
    // False when there is no such screenshot.
    Result<bool> removeScreenshot(const std::string& id);
    std::filesystem::path imagePath(const Screenshot& shot) const;
    std::filesystem::path thumbnailPath(const Screenshot& shot) const;

    Status addEvent(const std::string& kind, const std::string& data);
    std::vector<StoredEvent> events(const std::string& kind);  // all kinds when empty
    Status clearEvents();

    // Tokens are kept as SHA-256 digests only.
    Status addToken(const std::string& token);
    Result<bool> removeToken(const std::string& token);
    bool hasToken(const std::string& token);

    Status setRelease(const std::string& channel, const std::string& json);
    std::optional<std::string> release(const std::string& channel);
    Status clearRelease(const std::string& channel);

    std::filesystem::path downloadsDir() const { return dir_ / "downloads"; }

  private:
    Store(std::filesystem::path dir, sqlite3* db);
    Status exec(const char* sql);

    std::filesystem::path dir_;
    sqlite3* db_;
    std::mutex mutex_;
};

std::string tokenDigest(const std::string& token);
std::string isoTimeNow();

}  // namespace kb::cloud

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/result.h"

struct sqlite3;

namespace kb::views {

// The views' persistent key/value store of texts: one SQLite database per user in WAL
// mode. Every write replaces one whole value in its own transaction, so a crash leaves
// each value either as it was or as written, never half-written.
//
// A database that cannot be opened or written (a read-only file or folder, a file that
// another program keeps locked), or turns out to be damaged, is left on disk as it is
// (never deleted or overwritten); the store then keeps its values in memory until the
// program ends, starting from what it could still read of the file, and says so once
// through `warn` and in `notice()`.
class LocalStore {
  public:
    using Warn = std::function<void(const std::string& line)>;

    // Opens or creates the database file at `path`.
    static std::unique_ptr<LocalStore> open(const std::string& path, Warn warn = nullptr);
    // A store that never touches the disk.
    static std::unique_ptr<LocalStore> inMemory();

    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // nullopt when the key holds nothing.
    std::optional<std::string> get(std::string_view key);
    Status set(std::string_view key, std::string_view value);
    // Removing an absent key is no error.
    Status remove(std::string_view key);
    // Every key and its value, keys in ascending order.
    std::vector<std::pair<std::string, std::string>> entries();

    // Follows the writes to one key made through this store (every view of the program
    // shares one): `changed` runs after each successful set or remove of it, on the
    // writer's thread. The watch ends with the returned handle, or with the store.
    class KeyWatch {
      public:
        KeyWatch() = default;
        KeyWatch(KeyWatch&&) noexcept = default;
        KeyWatch& operator=(KeyWatch&& other) noexcept;
        ~KeyWatch();

      private:
        friend class LocalStore;
        struct Watcher;
        explicit KeyWatch(std::shared_ptr<Watcher> watcher) : watcher_(std::move(watcher)) {}
        void end();
        std::shared_ptr<Watcher> watcher_;
    };
    [[nodiscard]] KeyWatch watch(std::string key, std::function<void()> changed);

    // False while the values live only in memory.
    bool persistent() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    // For the user, when the values live only in memory although a file was asked for.
    const std::string& notice() const { return notice_; }
    // False when a file holds values that could not be read: what the user saved there
    // (the service address above all) is not known.
    bool contentsKnown() const { return contentsKnown_; }

  private:
    LocalStore(std::string path, Warn warn);
    Status openFile();
    // Leaves the file alone from here on and keeps values in memory.
    void fallBackToMemory(const std::string& why);
    // Copies what a read-only look at the file finds into memory.
    void readWhatCanBeRead();
    void reportFailure(const std::string& what, int code);
    Status write(std::string_view key, std::string_view value);
    Status erase(std::string_view key);
    void changed(std::string_view key);

    std::string path_;
    Warn warn_;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::string, std::less<>> memory_;
    bool warned_ = false;
    bool damaged_ = false;
    bool contentsKnown_ = true;
    std::string notice_;
    std::vector<std::weak_ptr<KeyWatch::Watcher>> watchers_;
};

}  // namespace kb::views

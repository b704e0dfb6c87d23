/*
 * Implements LocalStore on SQLite. open creates the folder, opens the file and checks it read-only
 * with quick_check, then switches to WAL and creates the kv table; if any step fails, the
 * connection is closed and the store runs from an in-memory map seeded by a read-only copy of the
 * file's rows. get, set, remove and entries use the database while db_ is set and the map
 * afterwards, and a corruption code from any of them drops the database mid-run. A single flag
 * keeps warnings to one. set and remove notify key watchers, which the store holds only weakly.
 */
#include "views/common/local_store.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kb::views {

namespace {

// This is the default warning sink: it writes the line exactly as given and flushes at once, so
// the line is not left sitting in a buffer.
void warnOnStandardError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// One prepared statement, finalized on every path out.
class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql) {
        // The prepare result is stored rather than checked; callers test prepared() before binding
        // or stepping.
        code_ = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr);
    }
    // If prepare failed, stmt_ stays null, and finalizing a null statement does nothing in SQLite.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepared() const { return code_; }
    void bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text does not need to
        // outlive the statement.
        sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        // The length comes from sqlite3_column_bytes, so a text holding NUL bytes keeps its full
        // length; an SQL NULL reads as an empty string.
        return bytes ? std::string(bytes, std::size_t(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

bool isDamage(int code) {
    // Extended result codes keep the primary code in the low byte, so any extended corruption or
    // not-a-database code still counts as damage.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// While opening, a file that another program keeps locked is given up on quickly: the
// program starts without waiting for it. Later writes wait longer for a passing lock.
constexpr int kOpenBusyMs = 250;
constexpr int kWriteBusyMs = 5000;

// Every key and value of the file's table, read without writing anything, or nothing.
std::optional<std::vector<std::pair<std::string, std::string>>> readOnly(const std::string& uri) {
    sqlite3* db = nullptr;
    // SQLite may hand back a connection even when opening fails, so the close below runs on both
    // paths; closing a null handle does nothing.
    int code = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::optional<std::vector<std::pair<std::string, std::string>>> out;
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, kOpenBusyMs);
        Statement all(db, "SELECT key, value FROM kv");
        code = all.prepared();
        std::vector<std::pair<std::string, std::string>> rows;
        if (code == SQLITE_OK) {
            while ((code = all.step()) == SQLITE_ROW) rows.emplace_back(all.text(0), all.text(1));
        }
        // Rows are returned only if the scan reaches SQLITE_DONE; an error midway throws away the
        // partial list, so a caller never takes part of the table for all of it.
        if (code == SQLITE_DONE) out = std::move(rows);
    }
    sqlite3_close_v2(db);
    return out;
}

// A path as an SQLite file URI: every byte outside the unreserved set percent-encoded.
std::string fileUri(const std::string& path, const char* query) {
    // Example: a space in the path becomes %20 and '#' becomes %23, while '/' stays literal so the
    // folders still separate.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri.push_back(char(c));
        } else {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri + "?" + query;
}

}  // namespace

// A null warn is replaced by the stderr writer, so warn_ can always be called.
LocalStore::LocalStore(std::string path, Warn warn)
    : path_(std::move(path)), warn_(warn ? std::move(warn) : Warn(warnOnStandardError)) {}

LocalStore::~LocalStore() {
    if (db_) sqlite3_close_v2(db_);
}

std::unique_ptr<LocalStore> LocalStore::open(const std::string& path, Warn warn) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<LocalStore> store(new LocalStore(path, std::move(warn)));
    // A store that failed to open is still returned, running from memory after seeding from the
    // file.
    if (Status opened = store->openFile(); !opened) {
        store->fallBackToMemory(opened.error());
        store->readWhatCanBeRead();
    }
    return store;
}

std::unique_ptr<LocalStore> LocalStore::inMemory() {
    // An empty path never opens anything: db_ stays null, readWhatCanBeRead is never run, and
    // contentsKnown stays true.
    return std::unique_ptr<LocalStore>(new LocalStore({}, nullptr));
}

Status LocalStore::openFile() {
    namespace fs = std::filesystem;
    const fs::path file = fs::u8path(path_);
    // A folder is created only when it is missing, and an existing folder's permissions are left
    // alone. Errors from the filesystem calls are ignored here; the open below then fails and
    // reports why.
    if (file.has_parent_path()) {
        std::error_code error;
        const fs::path folder = file.parent_path();
        if (!fs::exists(folder, error)) {
            // The history holds private share links: the folder is the user's alone.
            if (fs::create_directories(folder, error))
                fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
        }
    }

    int code =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        // The connection's own message is more specific than the generic text for the code, so it
        // is used whenever a handle was allocated.
        std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return fail(why);
    }
    // Extended codes must be on before the first statement so that isDamage sees them.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kOpenBusyMs);

    // Read-only checks first: nothing is written into a file that is not ours or damaged.
    {
        Statement check(db_, "PRAGMA quick_check");
        code = check.prepared();
        if (code == SQLITE_OK) code = check.step();
        // Any failure to run the check ends the open, but damaged_ is set only for corruption
        // codes, so a locked file can still be copied by readWhatCanBeRead.
        if (code != SQLITE_ROW) {
            damaged_ = isDamage(code);
            return fail(sqlite3_errmsg(db_));
        }
        // A healthy database answers with a single "ok" row; otherwise the first row describes the
        // first problem found.
        if (check.text(0) != "ok") {
            damaged_ = true;
            return fail("the database is damaged (" + check.text(0) + ")");
        }
    }
    // SQLite opens a file it cannot write in read-only mode without failing, so this check is what
    // stops writes that would later fail.
    if (sqlite3_db_readonly(db_, "main") == 1) return fail("the file cannot be written");

    // FULL makes each committed value survive a power cut too, not only a crash.
    constexpr const char* kSetup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"
        " WITHOUT ROWID;";
    char* message = nullptr;
    code = sqlite3_exec(db_, kSetup, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        return fail(why);
    }
    // The short wait is only for opening; after setup, writes wait the longer time for another
    // connection's lock.
    sqlite3_busy_timeout(db_, kWriteBusyMs);
    return {};
}

void LocalStore::readWhatCanBeRead() {
    std::error_code error;
    // A damaged file is not read at all, so the map starts empty and the saved values count as
    // unknown.
    if (damaged_) {
        contentsKnown_ = false;
        return;
    }
    // A missing file means nothing was saved, so an empty map is exactly the contents and they
    // stay known.
    if (!std::filesystem::exists(std::filesystem::u8path(path_), error)) return;  // nothing saved
    // A plain read-only look first; where that needs what it cannot have (a lock another
    // program holds, a folder it may not write its shared-memory file into), the file as
    // it stands on disk.
    auto rows = readOnly(fileUri(path_, "mode=ro"));
    if (!rows) rows = readOnly(fileUri(path_, "immutable=1"));
    if (!rows) {
        contentsKnown_ = false;
        return;
    }
    // The rows are only copied into memory; from here on, writes go to the map and never to the
    // file.
    for (auto& [key, value] : *rows) memory_[std::move(key)] = std::move(value);
}

void LocalStore::fallBackToMemory(const std::string& why) {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // The first reason is kept in the notice; later failures do not replace it.
    if (notice_.empty()) {
        notice_ = "Settings and history cannot be saved to " + path_ + " (" + why +
                  "). Changes are kept until Kestrelbay ends.";
    }
    // warned_ is shared with reportFailure, so the user gets one warning in total, whichever path
    // fails first.
    if (warned_) return;
    warned_ = true;
    warn_("Kestrelbay could not use its local store " + path_ + ": " + why +
          "; settings and history are kept in memory until it ends, and the file is left as "
          "it is\n");
}

void LocalStore::reportFailure(const std::string& what, int code) {
    // On damage in mid-run, memory_ does not hold what the file held, so the store marks its
    // contents unknown and moves to memory.
    if (isDamage(code)) {
        // What was read before is not in memory: the saved values are not known now.
        damaged_ = true;
        contentsKnown_ = false;
        fallBackToMemory(what + ": " + sqlite3_errstr(code));
        return;
    }
    // Other failures, such as a lock still held after the wait, keep the database open and are
    // only warned about once.
    if (warned_) return;
    warned_ = true;
    warn_("Kestrelbay could not " + what + " in its local store " + path_ + ": " +
          sqlite3_errstr(code) + "\n");
}

std::optional<std::string> LocalStore::get(std::string_view key) {
    if (db_) {
        Statement read(db_, "SELECT value FROM kv WHERE key = ?1");
        int code = read.prepared();
        if (code == SQLITE_OK) {
            read.bind(1, key);
            code = read.step();
            if (code == SQLITE_ROW) return read.text(0);
            if (code == SQLITE_DONE) return std::nullopt;
        }
        reportFailure("read a value", code);
        // If db_ is still set, the failure was not damage and reads as no value. After a damage
        // fallback the lookup goes on in the map, which holds only values written since.
        if (db_) return std::nullopt;
    }
    // memory_ is ordered with std::less<>, so it can be searched with a string_view without
    // building a string.
    auto it = memory_.find(key);
    if (it == memory_.end()) return std::nullopt;
    return it->second;
}

Status LocalStore::write(std::string_view key, std::string_view value) {
    if (db_) {
        // One statement, so one transaction: the value is replaced whole or not at all.
        Statement write(db_,
                        "INSERT INTO kv (key, value) VALUES (?1, ?2)"
                        " ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        int code = write.prepared();
        if (code == SQLITE_OK) {
            write.bind(1, key);
            write.bind(2, value);
            code = write.step();
            if (code == SQLITE_DONE) return {};
        }
        reportFailure("save a value", code);
        // A non-damage failure is an error for the caller. After a damage fallback, the value is
        // stored in memory and the write counts as done.
        if (db_) return fail(std::string("Could not save ") + std::string(key));
    }
    memory_[std::string(key)] = std::string(value);
    return {};
}

Status LocalStore::erase(std::string_view key) {
    if (db_) {
        Statement erase(db_, "DELETE FROM kv WHERE key = ?1");
        int code = erase.prepared();
        if (code == SQLITE_OK) {
            erase.bind(1, key);
            code = erase.step();
            if (code == SQLITE_DONE) return {};
        }
        reportFailure("delete a value", code);
        if (db_) return fail(std::string("Could not delete ") + std::string(key));
    }
    if (auto it = memory_.find(key); it != memory_.end()) memory_.erase(it);
    return {};
}

Status LocalStore::set(std::string_view key, std::string_view value) {
    Status written = write(key, value);
    // Watchers are told only after a successful change, so a failed set notifies no one.
    if (written) changed(key);
    return written;
}

Status LocalStore::remove(std::string_view key) {
    Status erased = erase(key);
    if (erased) changed(key);
    return erased;
}

struct LocalStore::KeyWatch::Watcher {
    std::string key;
    std::function<void()> changed;
};

LocalStore::KeyWatch& LocalStore::KeyWatch::operator=(KeyWatch&& other) noexcept {
    if (this != &other) {
        // The handle's current watch is ended before it takes over the other's, so no watch is
        // left running with nobody owning it.
        end();
        watcher_ = std::move(other.watcher_);
    }
    return *this;
}

LocalStore::KeyWatch::~KeyWatch() {
    end();
}

void LocalStore::KeyWatch::end() {
    // The store only holds weak references: dropping ours ends the watch, and a watch
    // ended from inside its own call is not called again.
    if (watcher_) watcher_->changed = nullptr;
    // Dropping the last shared owner destroys the Watcher, and the store's weak pointer to it
    // expires.
    watcher_.reset();
}

LocalStore::KeyWatch LocalStore::watch(std::string key, std::function<void()> changed) {
    auto watcher =
        std::make_shared<KeyWatch::Watcher>(KeyWatch::Watcher{std::move(key), std::move(changed)});
    // Expired weak pointers are pruned only here, when a new watch starts, so the list grows only
    // with watches that are still live plus those ended since.
    std::erase_if(watchers_, [](const auto& w) { return w.expired(); });
    watchers_.push_back(watcher);
    return KeyWatch(std::move(watcher));
}

void LocalStore::changed(std::string_view key) {
    // A copy: a watcher may start or end watches while it runs.
    const std::vector<std::weak_ptr<KeyWatch::Watcher>> watchers = watchers_;
    for (const auto& weak : watchers) {
        const std::shared_ptr<KeyWatch::Watcher> watcher = weak.lock();
        if (watcher && watcher->key == key && watcher->changed) {
            // The callable is copied before it runs, so it outlives its own reset when the watch
            // is ended from inside the call.
            const std::function<void()> call = watcher->changed;
            call();
        }
    }
}

std::vector<std::pair<std::string, std::string>> LocalStore::entries() {
    std::vector<std::pair<std::string, std::string>> out;
    if (db_) {
        Statement all(db_, "SELECT key, value FROM kv ORDER BY key");
        int code = all.prepared();
        if (code == SQLITE_OK) {
            while ((code = all.step()) == SQLITE_ROW) out.emplace_back(all.text(0), all.text(1));
            if (code == SQLITE_DONE) return out;
        }
        reportFailure("list its values", code);
        // A non-damage failure returns the rows gathered before it.
        if (db_) return out;
        // On damage the partial rows are discarded and the map is listed instead; std::map
        // iterates keys in ascending order, matching the ORDER BY key above.
        out.clear();
    }
    for (const auto& [key, value] : memory_) out.emplace_back(key, value);
    return out;
}

}  // namespace kb::views

/*
 * A persistent store in a data folder: an SQLite database holding screenshot records, received
 * events, token digests and release bodies, plus screenshot and thumbnail files beside it.
 * Store::open creates the folders, restricts permissions, removes unfinished files and applies the
 * schema before any other call. Each database method takes mutex_ around its statement, and Stmt
 * wraps one prepared statement with chained binds. Adding a screenshot writes both files first and
 * inserts the row last, removing the files if the insert fails. Removing one deletes the row
 * first, then the files.
 */
#include "store.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>

namespace kb::cloud {
namespace fs = std::filesystem;

namespace {

// One prepared statement; values are always bound, never pasted into the SQL.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) {
        // A failed prepare leaves stmt_ null; bind then does nothing, and next and run return
        // false, so callers see the failure as a false result.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    // sqlite3_finalize accepts a null statement, so a failed prepare needs no special case here.
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, const std::string& value) {
        if (stmt_)
            sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int index, std::int64_t value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // True while there is a row to read.
    bool next() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    // Runs a statement that returns no rows.
    bool run() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    std::string text(int column) const {
        // A NULL column gives an empty string; the length comes from sqlite3_column_bytes, so
        // embedded zero bytes are kept.
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// IF NOT EXISTS lets each start reuse an existing database; seq AUTOINCREMENT gives the arrival
// order used for sorting.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS screenshots (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  filename TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  content_type TEXT NOT NULL,
  stored_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  received_at TEXT NOT NULL,
  data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (digest TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS releases (channel TEXT PRIMARY KEY, body TEXT NOT NULL);
)sql";

// The column order must match the indexes readScreenshot reads.
constexpr const char* kScreenshotColumns =
    "id, title, filename, file_size, created_at, content_type, stored_name";

Screenshot readScreenshot(const Stmt& s) {
    return Screenshot{s.text(0), s.text(1), s.text(2), s.integer(3),
                      s.text(4), s.text(5), s.text(6)};
}

std::string newId() {
    std::random_device rd;
    // Two draws fill the high and low halves of 64 bits, printed as 16 zero-padded hex digits; n =
    // 0xab gives "00000000000000ab".
    const std::uint64_t n = (std::uint64_t{rd()} << 32) | rd();
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(n));
    return buf;
}

// Written beside the target and renamed, so a crash never leaves half a file.
Status writeFile(const fs::path& path, const std::string& bytes) {
    // A leftover ".partial" file from a killed run is deleted by Store::open.
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file that failed to open also fails here, because the stream is already in a failed
        // state.
        if (!out.flush()) return fail("Could not write " + partial.string());
    }
    std::error_code ec;
    // Renaming onto the target replaces it in one step, so readers see either the old file or the
    // whole new one.
    fs::rename(partial, path, ec);
    if (ec) return fail("Could not write " + path.string() + ": " + ec.message());
    return {};
}

}  // namespace

std::string tokenDigest(const std::string& token) {
    // SHA-256 as 64 lowercase hex characters; only these digests are stored or compared, never the
    // tokens themselves.
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string isoTimeNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Milliseconds past the whole second, 0 to 999, appended after the seconds to give the form
    // YYYY-MM-DDTHH:MM:SS.mmmZ in UTC.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(millis));
    return buf;
}

Result<std::unique_ptr<Store>> Store::open(const fs::path& dataDir) {
    std::error_code ec;
    for (const char* sub : {"screenshots", "thumbnails", "downloads"}) {
        fs::create_directories(dataDir / sub, ec);
        if (ec) return fail("Cannot create " + (dataDir / sub).string() + ": " + ec.message());
    }
    // Uploads and tokens are the user's alone, also what an older run left; files written
    // half when a run was killed are dropped.
    fs::permissions(dataDir, fs::perms::owner_all, ec);
    if (ec) return fail("Cannot protect " + dataDir.string() + ": " + ec.message());
    // Errors on single entries are ignored so one unreadable item does not stop opening.
    for (const auto& entry : fs::recursive_directory_iterator(dataDir, ec)) {
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, ignored);
        } else if (entry.path().extension() == ".partial") {
            fs::remove(entry.path(), ignored);
        } else if (entry.is_regular_file(ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, ignored);
        }
    }
    sqlite3* db = nullptr;
    const std::string dbPath = (dataDir / "cloud.sqlite3").string();
    if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) {
        std::string message = "Cannot open " + dbPath + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return fail(std::move(message));
    }
    // Another connection's lock is waited on for up to 5000 ms before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<Store> store(new Store(dataDir, db));
    // The schema runs on every open; its IF NOT EXISTS statements leave existing tables and rows
    // untouched.
    if (Status s = store->exec(kSchema); !s)
        return fail("Cannot set up " + dbPath + ": " + s.error());
    return store;
}

Store::Store(fs::path dir, sqlite3* db) : dir_(std::move(dir)), db_(db) {}

Store::~Store() {
    sqlite3_close(db_);
}

Status Store::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown database error";
        sqlite3_free(error);
        return fail(std::move(message));
    }
    return {};
}

fs::path Store::imagePath(const Screenshot& shot) const {
    return dir_ / "screenshots" / shot.storedName;
}

fs::path Store::thumbnailPath(const Screenshot& shot) const {
    return dir_ / "thumbnails" / (shot.id + ".png");
}

Result<Screenshot> Store::addScreenshot(const NewScreenshot& shot) {
    // The files are written without holding the lock; only the insert is serialized. shot.bytes
    // and shot.thumbnail are dereferenced, so both must be set.
    Screenshot row{newId(),
                   shot.title,
                   shot.filename,
                   static_cast<std::int64_t>(shot.bytes->size()),
                   isoTimeNow(),
                   shot.contentType,
                   ""};
    // The stored name is the id plus the detected extension, so "00000000000000ab" with "png"
    // becomes "00000000000000ab.png".
    row.storedName = row.id + "." + shot.extension;
    if (Status s = writeFile(imagePath(row), *shot.bytes); !s) return std::move(s).takeError();
    if (Status s = writeFile(thumbnailPath(row), *shot.thumbnail); !s) {
        // The image is removed when the thumbnail fails, so no file exists without its partner
        // before the row is written.
        fs::remove(imagePath(row));
        return std::move(s).takeError();
    }
    std::lock_guard lock(mutex_);
    Stmt insert(db_,
                "INSERT INTO screenshots (id, title, filename, file_size, created_at, "
                "content_type, stored_name) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, row.id).bind(2, row.title).bind(3, row.filename).bind(4, row.fileSize);
    insert.bind(5, row.createdAt).bind(6, row.contentType).bind(7, row.storedName);
    // Both files are removed when the row cannot be written, so no file is left without a record.
    if (!insert.run()) {
        std::error_code ec;
        fs::remove(imagePath(row), ec);
        fs::remove(thumbnailPath(row), ec);
        return fail(std::string("Could not record the screenshot: ") + sqlite3_errmsg(db_));
    }
    return row;
}

std::optional<Screenshot> Store::screenshot(const std::string& id) {
    std::lock_guard lock(mutex_);
    Stmt s(
        db_,
        (std::string("SELECT ") + kScreenshotColumns + " FROM screenshots WHERE id = ?").c_str());
    s.bind(1, id);
    if (!s.next()) return std::nullopt;
    return readScreenshot(s);
}

std::vector<Screenshot> Store::history(int limit) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, (std::string("SELECT ") + kScreenshotColumns +
                 " FROM screenshots ORDER BY seq DESC LIMIT ?")
                    .c_str());
    // Rows come newest first by seq, at most limit of them.
    s.bind(1, std::int64_t{limit});
    std::vector<Screenshot> rows;
    while (s.next()) rows.push_back(readScreenshot(s));
    return rows;
}

std::vector<Screenshot> Store::allScreenshots() {
    std::lock_guard lock(mutex_);
    Stmt s(
        db_,
        (std::string("SELECT ") + kScreenshotColumns + " FROM screenshots ORDER BY seq").c_str());
    std::vector<Screenshot> rows;
    while (s.next()) rows.push_back(readScreenshot(s));
    return rows;
}

Result<bool> Store::removeScreenshot(const std::string& id) {
    // The lookup takes and releases the lock itself; the delete below takes it again. A missing id
    // returns false, not an error.
    std::optional<Screenshot> shot = screenshot(id);
    if (!shot) return false;
    {
        std::lock_guard lock(mutex_);
        Stmt s(db_, "DELETE FROM screenshots WHERE id = ?");
        if (!s.bind(1, id).run())
            return fail(std::string("Could not delete the screenshot: ") + sqlite3_errmsg(db_));
    }
    // The row is the record; a file left behind is only wasted space.
    std::error_code ec;
    // Removal errors are ignored; a missing file counts as removed.
    fs::remove(imagePath(*shot), ec);
    fs::remove(thumbnailPath(*shot), ec);
    return true;
}

Status Store::addEvent(const std::string& kind, const std::string& data) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO events (kind, received_at, data) VALUES (?, ?, ?)");
    if (!s.bind(1, kind).bind(2, isoTimeNow()).bind(3, data).run())
        return fail(std::string("Could not record the event: ") + sqlite3_errmsg(db_));
    return {};
}

std::vector<StoredEvent> Store::events(const std::string& kind) {
    std::lock_guard lock(mutex_);
    // Parameter ?1 is used twice: an empty kind matches every row, any other kind only its own
    // rows, oldest first.
    Stmt s(db_,
           "SELECT seq, kind, received_at, data FROM events WHERE ?1 = '' OR kind = ?1 "
           "ORDER BY seq");
    s.bind(1, kind);
    std::vector<StoredEvent> rows;
    while (s.next()) rows.push_back({s.integer(0), s.text(1), s.text(2), s.text(3)});
    return rows;
}

Status Store::clearEvents() {
    std::lock_guard lock(mutex_);
    return exec("DELETE FROM events");
}

Status Store::addToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    // OR IGNORE makes adding a token that is already stored a success, not an error.
    Stmt s(db_, "INSERT OR IGNORE INTO tokens (digest) VALUES (?)");
    if (!s.bind(1, tokenDigest(token)).run())
        return fail(std::string("Could not store the token: ") + sqlite3_errmsg(db_));
    return {};
}

Result<bool> Store::removeToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM tokens WHERE digest = ?");
    if (!s.bind(1, tokenDigest(token)).run())
        return fail(std::string("Could not remove the token: ") + sqlite3_errmsg(db_));
    // True only when a row was deleted, so removing an unknown token returns false.
    return sqlite3_changes(db_) > 0;
}

bool Store::hasToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT 1 FROM tokens WHERE digest = ?");
    // Each lookup hashes the candidate and succeeds when any row matches.
    return s.bind(1, tokenDigest(token)).next();
}

Status Store::setRelease(const std::string& channel, const std::string& json) {
    std::lock_guard lock(mutex_);
    // OR REPLACE keeps one body per channel, with the newest write winning.
    Stmt s(db_, "INSERT OR REPLACE INTO releases (channel, body) VALUES (?, ?)");
    if (!s.bind(1, channel).bind(2, json).run())
        return fail(std::string("Could not store the release: ") + sqlite3_errmsg(db_));
    return {};
}

std::optional<std::string> Store::release(const std::string& channel) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT body FROM releases WHERE channel = ?");
    // A channel with no stored body gives nullopt; the body is returned as stored.
    if (!s.bind(1, channel).next()) return std::nullopt;
    return s.text(0);
}

Status Store::clearRelease(const std::string& channel) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM releases WHERE channel = ?");
    // Clearing a channel that has no body still succeeds.
    if (!s.bind(1, channel).run())
        return fail(std::string("Could not clear the release: ") + sqlite3_errmsg(db_));
    return {};
}

}  // namespace kb::cloud

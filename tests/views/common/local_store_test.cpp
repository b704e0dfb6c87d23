/*
 * Tests LocalStore, an SQLite-backed key-value store, against real files in a fresh temporary
 * folder per test. The fixture's open collects every warning the store reports through its
 * callback, so tests can check that each problem is reported once. Covered are writes kept across
 * reopening, the journal mode and folder rights, falling back to memory when the file is not a
 * database, cannot be created, cannot be written or is locked, key watches, and durability when a
 * child writer process is killed mid-burst. Immutable and LockHolder set up the read-only and
 * locked cases and undo them when destroyed.
 */
#include "views/common/local_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kb::views {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Must build the same text as valueFor in local_store_writer.cpp, since the durability test
// compares what that program wrote with values built here; each value repeats its number until it
// reaches at least 6000 bytes.
std::string valueFor(unsigned long n) {
    std::string value;
    while (value.size() < 6000) value += "value-" + std::to_string(n) + ";";
    return value;
}

class LocalStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/kb-store-test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = (folder / "local-store.sqlite3").string();
    }
    // Removes the folder along with every store file a test made in it.
    void TearDown() override { fs::remove_all(folder); }

    // Opens the store, collecting what it says on standard error.
    std::unique_ptr<LocalStore> open(const std::string& at) {
        // Each warning line lands in warnings; tests that open several stores clear it between
        // cases.
        return LocalStore::open(at, [this](const std::string& line) { warnings.push_back(line); });
    }

    fs::path folder;
    std::string path;
    std::vector<std::string> warnings;
};

TEST_F(LocalStoreTest, valuesAreReplacedWholeRemovedAndKeptAcrossReopening) {
    {
        auto store = open(path);
        // persistent() tells whether writes reach the file.
        ASSERT_TRUE(store->persistent());
        EXPECT_EQ(store->get("kestrelbay.desktop.apiUrl"), std::nullopt);
        ASSERT_TRUE(store->set("kestrelbay.desktop.apiUrl", "https://first.test"));
        ASSERT_TRUE(store->set("kestrelbay.desktop.apiUrl", "https://second.test"));
        // An empty value is stored as a value, not treated as a removal.
        ASSERT_TRUE(store->set("kestrelbay.desktop.installId", ""));
        // Quotes and SQL text must come back unchanged, as the reopened store checks below.
        ASSERT_TRUE(store->set("quotes", "it's \"x\"; DROP TABLE kv; --"));
        ASSERT_TRUE(store->set("kestrelbay.desktop.fileSequence", "7"));
        ASSERT_TRUE(store->remove("kestrelbay.desktop.fileSequence"));
        // Removing a key that was never set still succeeds.
        ASSERT_TRUE(store->remove("never.there"));
    }
    auto store = open(path);
    EXPECT_EQ(store->get("kestrelbay.desktop.apiUrl"), "https://second.test");
    EXPECT_EQ(store->get("kestrelbay.desktop.installId"), "") << "empty differs from absent";
    EXPECT_EQ(store->get("quotes"), "it's \"x\"; DROP TABLE kv; --");
    EXPECT_EQ(store->get("kestrelbay.desktop.fileSequence"), std::nullopt);
    // apiUrl, installId and quotes remain; the removed fileSequence is not listed.
    EXPECT_EQ(store->entries().size(), 3u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LocalStoreTest, theDatabaseIsInWriteAheadLogModeInAFolderOnlyTheUserCanOpen) {
    // Two of these folders do not exist yet, so open must create them.
    const std::string nested = (folder / "data" / "kestrelbay" / "store.sqlite3").string();
    auto store = open(nested);
    ASSERT_TRUE(store->set("k", "v"));
    const std::string header = readFile(nested).substr(0, 20);
    ASSERT_EQ(header.size(), 20u);
    // Bytes 18 and 19 of the header are 2 for a database in WAL mode.
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    // Only the permission bits are compared: the new folder gives its owner full rights and
    // everybody else none.
    EXPECT_EQ(fs::status(folder / "data" / "kestrelbay").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(LocalStoreTest, aFileThatIsNotADatabaseIsLeftAsItIsAndTheStoreRunsInMemory) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A real database cut short after its first pages.
    std::string truncated;
    {
        const std::string whole = (folder / "whole.sqlite3").string();
        {
            auto store = open(whole);
            // 200 values of at least 6000 bytes each, so the file grows far past the part kept
            // below.
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(store->set("k" + std::to_string(i), valueFor(i)));
        }
        // Keeps only the first 12288 bytes, so the start of the file is real but the rest is
        // missing.
        truncated = readFile(whole).substr(0, 4096 * 3);
        ASSERT_EQ(truncated.size(), 4096u * 3);
    }
    const Case cases[] = {
        {"text", std::string("these are my notes, not a database\n", 35)},
        {"zeros", std::string(8192, '\0')},
        {"truncated", truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string file = (folder / (std::string(c.name) + ".sqlite3")).string();
        { std::ofstream(file, std::ios::binary) << c.bytes; }
        {
            auto store = open(file);
            // Each broken file leaves the store running in memory, where set, get, remove and
            // entries still work.
            EXPECT_FALSE(store->persistent());
            EXPECT_EQ(store->get("kestrelbay.desktop.apiUrl"), std::nullopt);
            ASSERT_TRUE(store->set("kestrelbay.desktop.apiUrl", "https://memory.test"));
            EXPECT_EQ(store->get("kestrelbay.desktop.apiUrl"), "https://memory.test");
            ASSERT_TRUE(store->remove("kestrelbay.desktop.apiUrl"));
            ASSERT_TRUE(store->set("kestrelbay.desktop.installId", "x"));
            EXPECT_EQ(store->entries().size(), 1u);
        }
        // The warning is given when the store opens, not again for each write that stays in
        // memory.
        ASSERT_EQ(warnings.size(), 1u) << "said once";
        EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
        // The store must neither overwrite nor repair a file that is not a database.
        EXPECT_EQ(readFile(file), c.bytes) << "the file is left untouched";
    }
}

TEST_F(LocalStoreTest, aPathThatCannotBeOpenedLeavesTheStoreInMemory) {
    // The parent of this path is a plain file, so neither a folder nor a database can be made
    // there.
    const std::string inAFile = (folder / "plain-file" / "store.sqlite3").string();
    { std::ofstream(folder / "plain-file") << "x"; }
    auto store = open(inAFile);
    EXPECT_FALSE(store->persistent());
    ASSERT_TRUE(store->set("k", "v"));
    EXPECT_EQ(store->get("k"), "v");
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(LocalStoreTest, aKeyWatchHearsEachWriteOfItsKeyUntilItEnds) {
    // The same watch rules must hold whether the store is backed by a file or by memory.
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        std::unique_ptr<LocalStore> store = onDisk ? open(path) : LocalStore::inMemory();
        std::vector<std::string> heard;
        LocalStore::KeyWatch pending =
            store->watch("pending", [&] { heard.push_back(store->get("pending").value_or("-")); });
        ASSERT_TRUE(store->set("pending", "a"));
        ASSERT_TRUE(store->set("other", "x"));
        // Writing the same value again is still a write and is heard.
        ASSERT_TRUE(store->set("pending", "a"));
        ASSERT_TRUE(store->remove("pending"));
        // The write to "other" is not heard.
        EXPECT_EQ(heard, (std::vector<std::string>{"a", "a", "-"}));

        // Replacing the watch with an empty one ends it.
        pending = LocalStore::KeyWatch();
        ASSERT_TRUE(store->set("pending", "b"));
        EXPECT_EQ(heard.size(), 3u) << "an ended watch hears nothing";
        ASSERT_TRUE(store->remove("pending"));
    }
}

TEST_F(LocalStoreTest, aKeyWatchMayEndItselfAndMayOutliveItsStore) {
    auto store = LocalStore::inMemory();
    int calls = 0;
    LocalStore::KeyWatch watch;
    // The callback ends its own watch by assigning an empty one to it while it runs.
    watch = store->watch("k", [&] {
        ++calls;
        watch = LocalStore::KeyWatch();
    });
    ASSERT_TRUE(store->set("k", "1"));
    ASSERT_TRUE(store->set("k", "2"));
    // The second write is not heard because the watch ended inside the first callback.
    EXPECT_EQ(calls, 1);

    LocalStore::KeyWatch late = store->watch("k", [&] { ++calls; });
    // The store is destroyed while a watch on it still exists.
    store.reset();
}  // `late` ends after the store without touching it

TEST_F(LocalStoreTest, aWriterKilledInTheMiddleOfABurstLeavesEveryAcknowledgedValueWhole) {
    // The child writes its acknowledgements to the write end as its standard output, and the
    // parent reads them from the read end.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // In the child, the program at KB_LOCAL_STORE_WRITER is asked for 100000 values; _exit(127)
    // runs only if execl fails.
    if (writer == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::execl(KB_LOCAL_STORE_WRITER, KB_LOCAL_STORE_WRITER, path.c_str(), "100000", nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent's copy of the write end is closed above, so fscanf sees end of file once the
    // child is gone.
    FILE* acks = ::fdopen(pipeEnds[0], "r");
    ASSERT_NE(acks, nullptr);

    // Kill it well into the burst, while it writes as fast as it can.
    long acknowledged = -1;
    unsigned long n = 0;
    while (acknowledged < 150 && std::fscanf(acks, "%lu", &n) == 1) acknowledged = long(n);
    // The loop above stops once acknowledgement 150 has been read, so the kill comes while the
    // child is still writing.
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    while (std::fscanf(acks, "%lu", &n) == 1) acknowledged = long(n);
    // Numbers the child printed before it died were still in the pipe and were drained by the loop
    // above, so acknowledged holds the last number the child confirmed.
    std::fclose(acks);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Had the child finished all 100000 values, the kill would not have interrupted a write.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
    ASSERT_GE(acknowledged, 150);

    // Reopening after the kill must give a file-backed store without any warning.
    auto store = open(path);
    ASSERT_TRUE(store->persistent()) << (warnings.empty() ? "" : warnings[0]);
    // The writer prints a number only after both of its sets returned, so each acknowledged value
    // must be there in full.
    for (long i = 0; i <= acknowledged; ++i)
        ASSERT_EQ(store->get("burst." + std::to_string(i)), valueFor(i)) << i;
    // The value being written when the kill came is there whole, or not at all.
    const auto next = store->get("burst." + std::to_string(acknowledged + 1));
    if (next) {
        EXPECT_EQ(*next, valueFor(acknowledged + 1));
    }
    const auto last = store->get("burst.last");
    ASSERT_TRUE(last);
    // burst.last is written right after each numbered key, so it holds either the last
    // acknowledged value or the one whose write was cut off.
    EXPECT_TRUE(*last == valueFor(acknowledged) || *last == valueFor(acknowledged + 1));
    EXPECT_TRUE(warnings.empty());
}

// Makes a file or folder immutable (even for root) while it lives, where the file system
// and the user's rights allow it.
class Immutable {
  public:
    // The descriptor is opened read-only just for the flag ioctls; set_ becomes true only if both
    // reading and setting the flags work, and otherwise the path is left as it was.
    explicit Immutable(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_IMMUTABLE_FL;
        set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Clears the flag only if the constructor set it, reading the flags afresh, so TearDown can
    // then remove the folder.
    ~Immutable() {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return set_; }

  private:
    // Negative when open failed; the destructor closes it only when it is valid.
    int fd_;
    bool set_ = false;
};

// Holds the file's lock the way another program would (SQLite's locks are per process,
// but SQLite keeps connections of one process apart as well).
class LockHolder {
  public:
    // Opens the existing file read-write and, in one script, switches to exclusive locking mode,
    // begins an exclusive transaction and inserts a row; the transaction stays open and
    // uncommitted, so the lock is held until the destructor while the file's contents stay as they
    // were.
    explicit LockHolder(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        locked_ = sqlite3_exec(db_,
                               "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                               " INSERT INTO kv VALUES ('held', 'by another program');",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closing the connection rolls back the open transaction and releases the lock.
    ~LockHolder() { sqlite3_close_v2(db_); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return locked_; }

  private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// A store it may not write: it starts from what the file holds, keeps changes in memory,
// says so once, leaves the file as it is, and does not make the program wait for a lock.
TEST_F(LocalStoreTest, aFileItMayNotWriteIsReadAndChangesAreKeptInMemory) {
    enum class Obstacle { ReadOnlyFile, ReadOnlyFolder, LockedByAnotherProgram };
    for (Obstacle obstacle :
         {Obstacle::ReadOnlyFile, Obstacle::ReadOnlyFolder, Obstacle::LockedByAnotherProgram}) {
        SCOPED_TRACE(int(obstacle));
        // Each obstacle gets its own folder, so making one folder immutable leaves the other cases
        // alone.
        const fs::path place = folder / ("case" + std::to_string(int(obstacle)));
        fs::create_directories(place);
        const std::string file = (place / "local-store.sqlite3").string();
        {
            auto store = open(file);
            ASSERT_TRUE(store->set("kestrelbay.desktop.apiUrl", "https://saved.test"));
            ASSERT_TRUE(store->set("kestrelbay.desktop.installId", "id-1"));
        }
        // The file's bytes before any obstacle, to compare once everything is undone.
        const std::string bytes = readFile(file);
        warnings.clear();
        // std::optional lets each case build only the obstacle it needs and destroy it at a chosen
        // point.
        std::optional<Immutable> readOnly;
        std::optional<LockHolder> lock;
        if (obstacle == Obstacle::LockedByAnotherProgram) {
            lock.emplace(file);
            ASSERT_TRUE(lock->locked());
        } else {
            readOnly.emplace(obstacle == Obstacle::ReadOnlyFile ? fs::path(file) : place);
            // GTEST_SKIP returns from the whole test, so the remaining obstacles are not tried
            // either.
            if (!readOnly->set()) GTEST_SKIP() << "the file system keeps no immutable flag here";
        }

        const auto started = std::chrono::steady_clock::now();
        auto store = open(file);
        // Opening must not block on the held lock; two seconds is the bound.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
            << "start-up waited for the lock";
        EXPECT_FALSE(store->persistent());
        // The file could still be read, so what was saved is known even though nothing new will
        // reach it.
        EXPECT_TRUE(store->contentsKnown());
        EXPECT_EQ(store->get("kestrelbay.desktop.apiUrl"), "https://saved.test");
        EXPECT_EQ(store->get("kestrelbay.desktop.installId"), "id-1");
        ASSERT_TRUE(store->set("kestrelbay.desktop.apiUrl", "https://typed.test"));
        EXPECT_EQ(store->get("kestrelbay.desktop.apiUrl"), "https://typed.test");
        EXPECT_NE(store->notice().find(file), std::string::npos) << store->notice();
        EXPECT_EQ(warnings.size(), 1u) << "said once";
        // The store is closed while the obstacles still stand; only then are they removed and the
        // file compared.
        store.reset();
        lock.reset();
        readOnly.reset();
        EXPECT_EQ(readFile(file), bytes) << "the file is left as it was";
    }
}

TEST_F(LocalStoreTest, aDamagedFileLeavesWhatWasSavedUnknownAMissingOneDoesNot) {
    { std::ofstream(path, std::ios::binary) << "these are my notes, not a database\n"; }
    auto damaged = open(path);
    // A file that exists but is not a database may have held saved values, so what was saved
    // counts as unknown and a notice is given.
    EXPECT_FALSE(damaged->contentsKnown());
    EXPECT_FALSE(damaged->notice().empty());
    { std::ofstream(folder / "plain-file") << "x"; }
    // The parent is a plain file, so no database can exist at this path.
    auto nowhere = open((folder / "plain-file" / "store.sqlite3").string());
    EXPECT_FALSE(nowhere->persistent());
    EXPECT_TRUE(nowhere->contentsKnown()) << "no file, so nothing was ever saved";
}

}  // namespace
}  // namespace kb::views

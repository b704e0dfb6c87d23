/*
 * Tests the two ways a capture is saved. Quick save writes a data URL's decoded bytes into a fixed
 * folder under the home folder, naming the file after the given title. Save-to-disk asks a save
 * dialog for the path and writes there. Invalid data is refused before any dialog or disk access.
 * A shared parameterized suite runs both commands against the same folder and checks that
 * replacing a file keeps the old one on failure, does not follow symlinks and keeps permissions.
 */
#include "services/saving.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>

#include "codec/data_url.h"
#include "native_test_support.h"
#include "services/fakes/fake_save_dialog.h"
#include "services/platform.h"

namespace kb::services {
namespace {

using testing::readBytes;
using testing::sampleBytes;
using testing::ScopedEnv;
using testing::TempFolder;

// Sorted so tests can compare the folder's contents to an exact list regardless of directory
// order.
std::vector<std::string> sortedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class QuickSave : public ::testing::Test {
  protected:
    TempFolder home;
    // The platform's home variable points at the temporary folder, so saves land inside it and
    // disappear with it.
    ScopedEnv homeVariable{platform::kHomeVariable, platform::pathText(home.path())};
    std::filesystem::path folder = home.path() / "Pictures" / "Kestrelbay";
};

TEST_F(QuickSave, CreatesBothMissingFoldersAndWritesTheDecodedBytes) {
    const auto bytes = sampleBytes(1000);
    // The name is trimmed, its colon becomes a dash, the inner space stays and .png is appended,
    // so " shot: 1 " gives "shot- 1.png".
    auto saved = saveCaptureQuick(data_url::encodePng(bytes), " shot: 1 ");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->path, platform::pathText(folder / "shot- 1.png"));
    EXPECT_EQ(readBytes(folder / "shot- 1.png"), bytes);
}

TEST_F(QuickSave, ReplacesAFileOfTheSameNameAndAnswersTheSamePath) {
    auto first = saveCaptureQuick(data_url::encodePng(sampleBytes(5000, 1)), "same");
    ASSERT_TRUE(first.ok()) << first.error();
    // Shorter than the first file, so a file that is not truncated shows.
    const auto second = sampleBytes(300, 2);
    // A name already ending in .png gets no second extension, so it hits the first file.
    auto again = saveCaptureQuick(data_url::encodePng(second), "same.png");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(readBytes(folder / "same.png"), second);
}

TEST_F(QuickSave, AnswersThePathOfTheFileReallyWrittenWhenTheNameHoldsANul) {
    const auto bytes = sampleBytes(100);
    // The NUL becomes a dash, as the colon did above, so the only file created matches the path
    // answered.
    auto saved = saveCaptureQuick(data_url::encodePng(bytes), std::string("evil.sh\0", 8));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->path, platform::pathText(folder / "evil.sh-.png"));
    EXPECT_EQ(sortedNames(folder), std::vector<std::string>{"evil.sh-.png"});
    EXPECT_EQ(readBytes(folder / "evil.sh-.png"), bytes);
}

TEST_F(QuickSave, FailsWithoutAHomeFolderAndWritesNothing) {
    ScopedEnv noHome(platform::kHomeVariable, std::nullopt);
    auto saved = saveCaptureQuick(data_url::encodePng(sampleBytes(10)), "shot");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find(platform::kHomeVariable), std::string::npos) << saved.error();
    // Not even the Pictures folder is created when the home folder is unknown.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_F(QuickSave, RefusesDataThatIsNoDataUrlBeforeTouchingTheDisk) {
    auto saved = saveCaptureQuick("no comma here", "shot");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Invalid image data");
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(SaveToDisk, AsksWithTheDialogSettingsAndWritesToThePathExactlyAsChosen) {
    TempFolder target;
    // No extension: the program must not add one.
    const std::filesystem::path chosen = target.path() / "picked name";
    FakeSaveDialog dialog(chosen);
    const auto bytes = sampleBytes(777);

    // The suggested name "a/b" has its slash replaced and .png added, but the chosen path is used
    // exactly as it is.
    auto saved = saveCaptureToDisk(dialog, data_url::encodePng(bytes), "a/b");
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ((*saved)->path, platform::pathText(chosen));
    EXPECT_EQ(readBytes(chosen), bytes);
    EXPECT_FALSE(std::filesystem::exists(target.path() / "picked name.png"));

    ASSERT_EQ(dialog.requests().size(), 1u);
    const SaveDialogOptions& asked = dialog.requests().front();
    EXPECT_EQ(asked.title, "Save Kestrelbay capture");
    EXPECT_EQ(asked.filterName, "PNG image");
    EXPECT_EQ(asked.filterExtension, "png");
    EXPECT_EQ(asked.fileName, "a-b.png");
}

TEST(SaveToDisk, AnswersNothingAndWritesNothingWhenTheDialogIsCancelled) {
    FakeSaveDialog dialog(std::nullopt);
    // A cancelled dialog is a success carrying no saved file.
    auto saved = saveCaptureToDisk(dialog, data_url::encodePng(sampleBytes(10)), "shot");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_FALSE(saved->has_value());
}

TEST(SaveToDisk, ShowsNoDialogForInvalidImageData) {
    FakeSaveDialog dialog(std::filesystem::path("/nowhere/x.png"));
    auto saved = saveCaptureToDisk(dialog, "data:image/png;base64,!!!!", "shot");
    ASSERT_FALSE(saved.ok());
    // Decoding comes first, so bad data never opens the dialog.
    EXPECT_TRUE(dialog.requests().empty());
}

TEST(SaveToDisk, FailsWithTheFileSystemsMessageWhenThePathCannotBeWritten) {
    TempFolder target;
    FakeSaveDialog dialog(target.path() / "missing folder" / "x.png");
    auto saved = saveCaptureToDisk(dialog, data_url::encodePng(sampleBytes(10)), "shot");
    ASSERT_FALSE(saved.ok());
    // The error names the path, showing which folder was missing.
    EXPECT_NE(saved.error().find("missing folder"), std::string::npos) << saved.error();
}

// Files above this size cannot be written for as long as it lives, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Only the soft limit changes; the old limits and the SIGXFSZ handler come back in the
        // destructor so later tests write normally.
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
        // A write past the limit then fails with EFBIG instead of ending the process.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

enum class SaveCommand { Quick, Dialog };

// Both save commands writing a file of a given name into one folder: the quick save
// into its own folder, the dialog answering a path in that same folder.
class EverySave : public ::testing::TestWithParam<SaveCommand> {
  protected:
    // Maps both commands to one result, the saved path or an error, so one test body serves both;
    // a cancelled dialog counts as an error here.
    Result<std::string> save(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        if (GetParam() == SaveCommand::Quick) {
            auto saved = saveCaptureQuick(data_url::encodePng(bytes), name);
            if (!saved) return std::move(saved).takeError();
            return saved->path;
        }
        FakeSaveDialog dialog(folder / name);
        auto saved = saveCaptureToDisk(dialog, data_url::encodePng(bytes), name);
        if (!saved) return std::move(saved).takeError();
        if (!saved->has_value()) return fail("cancelled");
        return (*saved)->path;
    }

    TempFolder home;
    ScopedEnv homeVariable{platform::kHomeVariable, platform::pathText(home.path())};
    // This is the quick save's own folder, so the dialog's path lands in the same place; SetUp
    // creates it for the dialog case, which does not create folders.
    std::filesystem::path folder = quickSaveFolder(home.path());
    void SetUp() override { std::filesystem::create_directories(folder); }
};

TEST_P(EverySave, KeepsTheOldFileWholeAndLeavesNothingBehindWhenTheNewOneCannotBeWritten) {
    const auto old = sampleBytes(5000, 1);
    {
        std::ofstream out(folder / "shot.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(old.data()),
                  static_cast<std::streamsize>(old.size()));
    }
    Result<std::string> saved = fail("not run");
    Result<std::string> fresh = fail("not run");
    {
        // Both 10000-byte writes exceed the 2000-byte limit and fail partway; the old 5000-byte
        // file was written before the limit took effect, and the limit is lifted before the checks
        // read files.
        FileSizeLimit diskFull(2000);
        saved = save("shot.png", sampleBytes(10000, 2));
        fresh = save("new.png", sampleBytes(10000, 3));
    }
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("shot.png"), std::string::npos) << saved.error();
    EXPECT_EQ(readBytes(folder / "shot.png"), old);
    ASSERT_FALSE(fresh.ok());
    // No partly written file is left under either name.
    EXPECT_EQ(sortedNames(folder), std::vector<std::string>{"shot.png"});
}

TEST_P(EverySave, ReplacesASymlinkInTheFolderAndLeavesItsTargetAlone) {
    TempFolder elsewhere;
    const std::filesystem::path target = elsewhere.path() / "precious";
    const std::vector<std::uint8_t> precious = sampleBytes(64, 9);
    {
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(precious.data()),
                  static_cast<std::streamsize>(precious.size()));
    }
    // The symlink points outside the folder to a file that must keep its bytes.
    std::filesystem::create_symlink(target, folder / "shot.png");

    const auto bytes = sampleBytes(3000);
    auto saved = save("shot.png", bytes);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, platform::pathText(folder / "shot.png"));
    // The link itself is replaced by a regular file instead of being written through.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "shot.png"));
    EXPECT_EQ(readBytes(folder / "shot.png"), bytes);
    EXPECT_EQ(readBytes(target), precious);
    EXPECT_EQ(sortedNames(folder), std::vector<std::string>{"shot.png"});
}

TEST_P(EverySave, ReplacesAFileKeepingItsPermissions) {
    {
        std::ofstream out(folder / "shot.png", std::ios::binary);
        out << "old";
    }
    ASSERT_EQ(chmod((folder / "shot.png").c_str(), 0640), 0);
    const auto bytes = sampleBytes(300);
    auto saved = save("shot.png", bytes);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(readBytes(folder / "shot.png"), bytes);
    struct stat info {};
    ASSERT_EQ(stat((folder / "shot.png").c_str(), &info), 0);
    // The mask keeps the permission and special bits, so 0640 must come back exactly rather than
    // the default mode for new files.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(sortedNames(folder), std::vector<std::string>{"shot.png"});
}

// Names the instances so failures show which command ran.
INSTANTIATE_TEST_SUITE_P(Commands, EverySave,
                         ::testing::Values(SaveCommand::Quick, SaveCommand::Dialog),
                         [](const auto& info) {
                             return info.param == SaveCommand::Quick ? "QuickSave" : "SaveToDisk";
                         });

}  // namespace
}  // namespace kb::services

#include "services/saving.h"

#include <gtest/gtest.h>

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

class QuickSave : public ::testing::Test {
  protected:
    TempFolder home;
    ScopedEnv homeVariable{platform::kHomeVariable, platform::pathText(home.path())};
    std::filesystem::path folder = home.path() / "Pictures" / "Kestrelbay";
};

TEST_F(QuickSave, CreatesBothMissingFoldersAndWritesTheDecodedBytes) {
    const auto bytes = sampleBytes(1000);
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
    auto again = saveCaptureQuick(data_url::encodePng(second), "same.png");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(readBytes(folder / "same.png"), second);
}

TEST_F(QuickSave, FailsWithoutAHomeFolderAndWritesNothing) {
    ScopedEnv noHome(platform::kHomeVariable, std::nullopt);
    auto saved = saveCaptureQuick(data_url::encodePng(sampleBytes(10)), "shot");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find(platform::kHomeVariable), std::string::npos) << saved.error();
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
    auto saved = saveCaptureToDisk(dialog, data_url::encodePng(sampleBytes(10)), "shot");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_FALSE(saved->has_value());
}

TEST(SaveToDisk, ShowsNoDialogForInvalidImageData) {
    FakeSaveDialog dialog(std::filesystem::path("/nowhere/x.png"));
    auto saved = saveCaptureToDisk(dialog, "data:image/png;base64,!!!!", "shot");
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(dialog.requests().empty());
}

TEST(SaveToDisk, FailsWithTheFileSystemsMessageWhenThePathCannotBeWritten) {
    TempFolder target;
    FakeSaveDialog dialog(target.path() / "missing folder" / "x.png");
    auto saved = saveCaptureToDisk(dialog, data_url::encodePng(sampleBytes(10)), "shot");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("missing folder"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace kb::services

// The clipboard commands with the real launcher and xclip, against the X server in
// DISPLAY (run_with_xvfb.sh starts a private one). Reading back goes through xclip too,
// after the command has returned, so the content must outlive the command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "codec/data_url.h"
#include "codec/png_encoder.h"
#include "native_test_support.h"
#include "services/clipboard.h"
#include "services/platform.h"

namespace kb::services {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// The clipboard as another program sees it.
std::string readClipboard(const std::string& target) {
    std::string command = "timeout 10 xclip -o -selection clipboard";
    if (!target.empty()) command += " -t " + target;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::vector<std::uint8_t> samplePng() {
    const std::uint32_t width = 97, height = 61;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    auto png =
        png::encodeRgba(ImageView{rgba.data(), width, height, width * 4, PixelFormat::Rgba8});
    return png.ok() ? *png : std::vector<std::uint8_t>();
}

class X11Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    }
    std::unique_ptr<ProcessLauncher> launcher = makePlatformProcessLauncher();
};

TEST_F(X11Clipboard, HoldsTheSamePngBytesAfterTheImageCopyReturned) {
    const std::vector<std::uint8_t> png = samplePng();
    ASSERT_FALSE(png.empty());
    Status copied = copyImageToClipboard(*launcher, ClipboardTools::X11, data_url::encodePng(png));
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_FALSE(std::filesystem::exists(clipboardImageFile()));
    EXPECT_EQ(readClipboard("image/png"), std::string(png.begin(), png.end()));
}

TEST_F(X11Clipboard, HoldsTheTextExactlyAsGivenEmptyTextIncluded) {
    for (const std::string& value :
         {std::string("Grüße – 🚀 ✓ 日本\nno newline added"), std::string()}) {
        // Something else first, so that an empty copy that did nothing shows.
        ASSERT_TRUE(copyTextToClipboard(*launcher, ClipboardTools::X11, "before").ok());
        Status copied = copyTextToClipboard(*launcher, ClipboardTools::X11, value);
        ASSERT_TRUE(copied.ok()) << copied.error();
        EXPECT_EQ(readClipboard(""), value);
    }
}

TEST(MissingClipboardTool, FailsWithTheLaunchersMessageAndLeavesNoImageFile) {
    TempFolder emptyPath;
    ScopedEnv path("PATH", emptyPath.path().string());
    auto launcher = makePlatformProcessLauncher();
    Status copied =
        copyImageToClipboard(*launcher, ClipboardTools::X11, data_url::encodePng(samplePng()));
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), "Could not start xclip: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(clipboardImageFile()));

    Status text = copyTextToClipboard(*launcher, ClipboardTools::X11, "x");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "Could not start xclip: No such file or directory");
}

}  // namespace
}  // namespace kb::services

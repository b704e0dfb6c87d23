/*
 * Tests cutOutput, which finds the rectangle one output covers in a picture of the whole desktop
 * layout. The picture's size compared with the layout's logical bounds gives the scale, and the
 * cut is the output's logical rectangle moved so the layout starts at 0 and then scaled. Each
 * result also carries the output's mode size, and exact() is true in the cases where the cut's
 * size equals that pixel size. A picture that does not match the layout, a zero-sized picture and
 * an output of zero logical size are all refused.
 */
#include "services/wayland/desktop_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kb::services::wayland {
namespace {

// Builds an OutputDescription from its fields; transform defaults to 0, and the turned case passes
// 1.
OutputDescription output(const char* name, int x, int y, int logicalW, int logicalH, int modeW,
                         int modeH, int transform = 0) {
    OutputDescription d;
    d.name = name;
    d.x = x;
    d.y = y;
    d.logicalWidth = logicalW;
    d.logicalHeight = logicalH;
    d.modeWidth = modeW;
    d.modeHeight = modeH;
    d.transform = transform;
    return d;
}

TEST(DesktopPicture, EachOutputIsCutFromThePictureAtThePicturesScale) {
    // 1920x1080 at 1.5 (1280x720 logical) left of a plain 1920x1080: wlroots' portal
    // pictures the layout at the largest scale, 4800x1620.
    const auto scaled = output("HEADLESS-1", 0, 0, 1280, 720, 1920, 1080);
    const auto plain = output("HEADLESS-2", 1280, 0, 1920, 1080, 1920, 1080);
    struct Case {
        const char* what;
        std::vector<OutputDescription> layout;
        OutputDescription which;
        std::uint32_t pictureWidth, pictureHeight;
        OutputCut expected;
        bool exact;
    };
    // Worked numbers: the layout is 1280+1920 = 3200 wide and 1080 high, so a 4800x1620 picture
    // means scale 1.5. The scaled output becomes 0,0 at 1920x1080, exactly its mode. The plain
    // output starts at 1280*1.5 = 1920 and measures 2880x1620, larger than its 1920x1080 mode, so
    // it is not exact.
    const std::vector<Case> cases = {
        {"the scaled output, pixel for pixel",
         {scaled, plain},
         scaled,
         4800,
         1620,
         {0, 0, 1920, 1080, 1920, 1080},
         true},
        {"the plain output, larger than its pixels",
         {scaled, plain},
         plain,
         4800,
         1620,
         {1920, 0, 2880, 1620, 1920, 1080},
         false},
        {"one output alone", {plain}, plain, 1920, 1080, {0, 0, 1920, 1080, 1920, 1080}, true},
        {"a layout that starts left of 0",
         {output("L", -1920, 0, 1920, 1080, 1920, 1080), output("R", 0, 0, 1920, 1080, 1920, 1080)},
         output("R", 0, 0, 1920, 1080, 1920, 1080),
         3840,
         1080,
         {1920, 0, 1920, 1080, 1920, 1080},
         true},
        {"a turned output: portrait physical size",
         {output("T", 0, 0, 1080, 1920, 1920, 1080, 1)},
         output("T", 0, 0, 1080, 1920, 1920, 1080, 1),
         1080,
         1920,
         {0, 0, 1080, 1920, 1080, 1920},
         true},
        {"a layout in physical pixels (GNOME without fractional layout)",
         {output("A", 0, 0, 3840, 2160, 3840, 2160), output("B", 3840, 0, 1920, 1080, 1920, 1080)},
         output("B", 3840, 0, 1920, 1080, 1920, 1080),
         5760,
         2160,
         {3840, 0, 1920, 1080, 1920, 1080},
         true},
    };
    // Expected cuts for the other cases: when the layout starts at -1920, output R at 0 lands at
    // 1920 in the picture. The turned output's 1920x1080 mode is expected back as 1080x1920. A
    // layout given in physical pixels has scale 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cut = cutOutput(c.layout, c.which, c.pictureWidth, c.pictureHeight);
        ASSERT_TRUE(cut.ok()) << cut.error();
        EXPECT_EQ(*cut, c.expected)
            << cut->x << "," << cut->y << " " << cut->width << "x" << cut->height;
        EXPECT_EQ(cut->exact(), c.exact);
    }
}

TEST(DesktopPicture, APictureThatDoesNotFitTheLayoutFailsAndSaysBothSizes) {
    const auto left = output("A", 0, 0, 1920, 1080, 1920, 1080);
    const auto right = output("B", 1920, 0, 1920, 1080, 1920, 1080);
    // One output's picture where the layout has two: an output came in between.
    auto cut = cutOutput({left, right}, right, 1920, 1080);
    ASSERT_FALSE(cut.ok());
    // The message gives the picture's size first and the layout's logical size second.
    EXPECT_EQ(cut.error(),
              "the desktop picture (1920x1080) does not fit the layout of the outputs (3840x1080)");
    // A 0x0 picture is refused, and so is an output of zero logical size even though its mode is
    // 1920x1080.
    EXPECT_FALSE(cutOutput({left}, left, 0, 0).ok());
    EXPECT_FALSE(cutOutput({output("Z", 0, 0, 0, 0, 1920, 1080)},
                           output("Z", 0, 0, 0, 0, 1920, 1080), 1920, 1080)
                     .ok());
}

}  // namespace
}  // namespace kb::services::wayland

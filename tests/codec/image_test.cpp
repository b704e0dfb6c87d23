/*
 * Tests makeOpaque on CapturedFrame: for Bgrx8 only the fourth byte of each pixel becomes 255
 * while row padding stays as it was, other formats are left untouched, and frames with no pixels
 * or no rows are left alone.
 */
#include "codec/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two rows of two pixels with four bytes of row padding after each.
Bytes twoByTwo() {
    return {1, 2, 3,  0,    4,  5,  6,  7, 0xA0, 0xA1, 0xA2, 0xA3,  //
            8, 9, 10, 0x80, 11, 12, 13, 0, 0xB0, 0xB1, 0xB2, 0xB3};
}

TEST(MakeOpaque, SetsOnlyTheFourthByteOfEveryBgrxPixelAndLeavesOtherFormatsAlone) {
    struct Case {
        PixelFormat format;
        Bytes expected;
    };
    const Bytes untouched = twoByTwo();
    const Case cases[] = {
        {PixelFormat::Bgrx8, {1, 2, 3,  255, 4,  5,  6,  255, 0xA0, 0xA1, 0xA2, 0xA3,  //
                              8, 9, 10, 255, 11, 12, 13, 255, 0xB0, 0xB1, 0xB2, 0xB3}},
        {PixelFormat::Bgra8, untouched},
        {PixelFormat::Rgba8, untouched},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh buffer, since makeOpaque writes through the view into the shared
        // bytes.
        auto pixels = std::make_shared<Bytes>(twoByTwo());
        CapturedFrame frame{ImageView{pixels->data(), 2, 2, 12, c.format}, pixels};
        makeOpaque(frame);
        EXPECT_EQ(*pixels, c.expected) << int(c.format);
    }
}

TEST(MakeOpaque, LeavesAnEmptyFrameAlone) {
    CapturedFrame none;
    EXPECT_TRUE(none.empty());
    makeOpaque(none);
    auto pixels = std::make_shared<Bytes>(twoByTwo());
    // Zero rows makes the frame empty, so even a Bgrx8 view changes nothing in a buffer that still
    // holds pixels.
    CapturedFrame noRows{ImageView{pixels->data(), 2, 0, 12, PixelFormat::Bgrx8}, pixels};
    EXPECT_TRUE(noRows.empty());
    makeOpaque(noRows);
    EXPECT_EQ(*pixels, twoByTwo());
}

}  // namespace
}  // namespace kb

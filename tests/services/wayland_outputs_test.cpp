#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "services/wayland/output_transform.h"

namespace kb::services::wayland {
namespace {

OutputDescription output(const char* name, int x, int y, int w = 1920, int h = 1080,
                         int transform = 0) {
    OutputDescription d;
    d.name = name;
    d.x = x;
    d.y = y;
    d.modeWidth = w;
    d.modeHeight = h;
    d.transform = transform;
    return d;
}

TEST(WaylandOutputs, AreOrderedLeftToRightThenTopToBottomWhateverTheCompositorsOrder) {
    std::vector<OutputDescription> outputs = {output("DP-2", 1920, 0), output("HDMI-A-1", 0, 0),
                                              output("DP-1", 1920, -1080), output("eDP-1", 0, 0)};
    orderOutputs(outputs);
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_EQ(outputs[0].name, "HDMI-A-1");  // a tie in place goes by name
    EXPECT_EQ(outputs[1].name, "eDP-1");
    EXPECT_EQ(outputs[2].name, "DP-1");
    EXPECT_EQ(outputs[3].name, "DP-2");
}

TEST(WaylandOutputs, AMonitorHasItsLogicalPlaceAndItsPhysicalSizeTheWayUp) {
    struct Case {
        int transform;
        std::uint32_t width, height;
    };
    for (const Case& c :
         {Case{0, 2560, 1440}, Case{1, 1440, 2560}, Case{2, 2560, 1440}, Case{3, 1440, 2560},
          Case{4, 2560, 1440}, Case{5, 1440, 2560}, Case{6, 2560, 1440}, Case{7, 1440, 2560}}) {
        SCOPED_TRACE(c.transform);
        OutputDescription d = output("DP-1", 1280, 40, 2560, 1440, c.transform);
        d.logicalWidth = 1707;  // scale 1.5: the logical size plays no part
        const MonitorArea area = monitorAreaOf(d);
        EXPECT_EQ(area.x, 1280);
        EXPECT_EQ(area.y, 40);
        EXPECT_EQ(area.width, c.width);
        EXPECT_EQ(area.height, c.height);
    }
}

// A 3x2 buffer whose pixels are numbered 0..5 row by row (first byte of each pixel).
std::vector<std::uint8_t> turned(std::int32_t transform, bool yInvert) {
    std::vector<std::uint8_t> buffer(3 * 2 * 4 + 4);  // a stride of 16 bytes, one spare
    for (int i = 0; i < 6; ++i)
        buffer[std::size_t(i / 3) * 16 + std::size_t(i % 3) * 4] = std::uint8_t(i);
    std::vector<std::uint8_t> out(6 * 4);
    orientPixels(buffer.data(), 3, 2, 16, transform, yInvert, out.data());
    std::vector<std::uint8_t> order;
    for (std::size_t i = 0; i < 6; ++i) order.push_back(out[i * 4]);
    return order;
}

TEST(WaylandOutputs, PixelsAreTurnedAndMirroredIntoThePictureTheUserSees) {
    // The buffer 0 1 2 / 3 4 5 as each transform shows it, row by row: the way sway shows
    // its outputs, which the capture tests against grim hold every transform to.
    struct Case {
        std::int32_t transform;
        std::vector<std::uint8_t> shown;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5}}, {1, {3, 0, 4, 1, 5, 2}}, {2, {5, 4, 3, 2, 1, 0}},
        {3, {2, 5, 1, 4, 0, 3}}, {4, {2, 1, 0, 5, 4, 3}}, {5, {0, 3, 1, 4, 2, 5}},
        {6, {3, 4, 5, 0, 1, 2}}, {7, {5, 2, 4, 1, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        EXPECT_EQ(turned(c.transform, false), c.shown);
    }
}

TEST(WaylandOutputs, ABufferWithItsRowsFromTheBottomIsTurnedUpright) {
    EXPECT_EQ(turned(0, true), (std::vector<std::uint8_t>{3, 4, 5, 0, 1, 2}));
}

}  // namespace
}  // namespace kb::services::wayland

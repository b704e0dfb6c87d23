// Covers every output with a known picture, for compositors that draw no background of
// their own (KWin without Plasma): a layer surface per output, in the background layer,
// of four upright colour blocks; output N (in the compositor's order) gets colour set N
// (see kColours). Runs until killed; prints "ready" once every output shows its picture.
//   kb-wl-pattern
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "wlr-layer-shell-unstable-v1-client.h"

namespace {

// Four blocks each, left to right, as 0xRRGGBB.
constexpr std::array<std::array<std::uint32_t, 4>, 2> kColours = {{
    {0xc81e1e, 0x1ec81e, 0x1e1ec8, 0xc8c81e},
    {0x1ec8c8, 0xc81ec8, 0x643296, 0x966432},
}};

// Bound by the registry listener during the first roundtrip; main stops if any of them is missing.
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
zwlr_layer_shell_v1* layerShell = nullptr;
// Outputs in the order the compositor announced them; that order decides which colour set each
// output gets.
std::vector<wl_output*> outputs;

// One layer surface per output. index picks the colour set, and drawn turns true once a buffer has
// been committed.
struct Surface {
    std::size_t index = 0;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    bool drawn = false;
};

// Fills a shared-memory buffer of the configured size with four equal-width vertical blocks and
// commits it. e.g. at width 1920 the block is x*4/1920, so x 0-479 take block 0 and x 1440-1919
// take block 3.
void draw(Surface& s, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t stride = width * 4;
    const std::size_t size = std::size_t(stride) * height;
    const int fd = memfd_create("kb-pattern", MFD_CLOEXEC);
    // On failure nothing is drawn and drawn stays false, so "ready" is not printed.
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) return;
    auto* pixels =
        static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    // Outputs past the second reuse the sets in turn; e.g. output 2 gets set 0 again.
    const auto& colours = kColours[s.index % kColours.size()];
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = 0xff000000u | colours[x * 4 / width];
    // The pixels live in the memfd, not in this mapping, so the pool made from fd still sees them
    // after munmap.
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, std::int32_t(width), std::int32_t(height),
                                  std::int32_t(stride), WL_SHM_FORMAT_XRGB8888);
    // The protocol lets the pool be destroyed while buffers already made from it stay usable.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(s.surface, buffer, 0, 0);
    wl_surface_damage(s.surface, 0, 0, std::int32_t(width), std::int32_t(height));
    wl_surface_commit(s.surface);
    s.drawn = true;
}

// Each configure is acked before the commit that follows it and redraws at the size the compositor
// chose from the four anchors. The closed event is ignored.
const zwlr_layer_surface_v1_listener kLayerListener = {
    [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
       std::uint32_t height) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        draw(*static_cast<Surface*>(data), width, height);
    },
    [](void*, zwlr_layer_surface_v1*) {},
};

// Binds the globals this tool needs. The layer shell is bound at the advertised version, capped at
// 3.
void global(void*, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, name, &zwlr_layer_shell_v1_interface, version < 3 ? version : 3));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        outputs.push_back(
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_listener listener{};
    listener.global = global;
    listener.global_remove = globalRemove;
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !layerShell || outputs.empty()) {
        std::fprintf(stderr, "the compositor offers no layer shell or no output\n");
        return 1;
    }
    std::vector<std::unique_ptr<Surface>> surfaces;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        auto s = std::make_unique<Surface>();
        s->index = i;
        s->surface = wl_compositor_create_surface(compositor);
        s->layer = zwlr_layer_shell_v1_get_layer_surface(
            layerShell, s->surface, outputs[i], ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "kb-pattern");
        zwlr_layer_surface_v1_set_anchor(
            s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1 asks the compositor to ignore other surfaces' exclusive zones, so the pattern fills
        // the whole output even next to panels.
        zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
        zwlr_layer_surface_v1_add_listener(s->layer, &kLayerListener, s.get());
        // This first commit carries no buffer; it asks for the configure event that leads to draw.
        wl_surface_commit(s->surface);
        surfaces.push_back(std::move(s));
    }
    bool announced = false;
    // A dispatch may run configure callbacks, so every surface is checked again after each one.
    while (wl_display_dispatch(display) >= 0) {
        bool all = true;
        for (const auto& s : surfaces) all = all && s->drawn;
        if (all && !announced) {
            // The roundtrip waits until the compositor has processed the committed buffers before
            // "ready" is printed.
            wl_display_roundtrip(display);
            std::printf("ready\n");
            std::fflush(stdout);
            // "ready" is printed once; the loop keeps serving configure events until the
            // connection fails or the process is killed.
            announced = true;
        }
    }
    return 0;
}

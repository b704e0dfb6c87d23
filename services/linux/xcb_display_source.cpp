#include "services/linux/xcb_display_source.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kb::services {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::string connectionFailure(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "the connection failed or was refused";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name could not be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return "error " + std::to_string(code);
    }
}

std::string describeXError(const xcb_generic_error_t& error) {
    static constexpr const char* kNames[] = {
        nullptr,     "BadRequest", "BadValue",          "BadWindow",   "BadPixmap",
        "BadAtom",   "BadCursor",  "BadFont",           "BadMatch",    "BadDrawable",
        "BadAccess", "BadAlloc",   "BadColormap",       "BadGContext", "BadIDChoice",
        "BadName",   "BadLength",  "BadImplementation",
    };
    const unsigned code = error.error_code;
    if (code == XCB_MATCH) return "the area is not inside the screen (BadMatch)";
    if (code > 0 && code < std::size(kNames)) return std::string("X error ") + kNames[code];
    return "X error " + std::to_string(code);
}

// A reply that did not come: either the server refused the request or the link died.
std::string describeMissingReply(xcb_connection_t* conn, xcb_generic_error_t* error) {
    Reply<xcb_generic_error_t> owned(error);
    if (owned) return describeXError(*owned);
    if (xcb_connection_has_error(conn)) return "the connection to the X server was lost";
    return "the X server sent no reply";
}

// SysV shared memory only reaches a server on this machine; a TCP link (ssh forwarding
// included) may lead anywhere, so only a Unix socket counts as local.
bool isLocalConnection(xcb_connection_t* conn) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(xcb_get_file_descriptor(conn), reinterpret_cast<sockaddr*>(&address),
                    &length) != 0) {
        return false;
    }
    return address.ss_family == AF_UNIX;
}

const xcb_visualtype_t* findVisual(const xcb_screen_t& screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen.root_visual) return visuals.data;
        }
    }
    return nullptr;
}

// How the server lays out the pixels of the root window's depth.
struct PixelLayout {
    unsigned depth = 0;
    unsigned bitsPerPixel = 0;
    unsigned scanlinePad = 32;  // bits a row is padded to
    bool msbFirst = false;
    std::uint32_t masks[3] = {};  // red, green, blue

    std::size_t stride(std::uint32_t width) const {
        const std::size_t bits = std::size_t{width} * bitsPerPixel;
        return (bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    }
    // Already the bytes B, G, R, X that the encoder reads directly.
    bool isBgrx() const {
        return bitsPerPixel == 32 && !msbFirst && masks[0] == 0xff0000 && masks[1] == 0x00ff00 &&
               masks[2] == 0x0000ff;
    }
};

// One colour channel of a true-colour pixel: where it sits and its 8-bit values.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::vector<std::uint8_t> to8Bit;  // by the channel's own value

    static std::optional<Channel> of(std::uint32_t mask) {
        if (mask == 0) return std::nullopt;
        Channel c;
        c.mask = mask;
        while (!((mask >> c.shift) & 1u)) ++c.shift;
        const std::uint32_t values = mask >> c.shift;
        // Contiguous bits only, and no wider than 16.
        if ((values & (values + 1)) != 0 || values > 0xffff) return std::nullopt;
        c.to8Bit.resize(std::size_t{values} + 1);
        // Scaled to the nearest 8-bit value, so the darkest and brightest stay 0 and 255.
        for (std::uint32_t v = 0; v <= values; ++v) {
            c.to8Bit[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 255 + values / 2) / values);
        }
        return c;
    }
    std::uint8_t operator()(std::uint32_t pixel) const { return to8Bit[(pixel & mask) >> shift]; }
};

Result<PixelLayout> readPixelLayout(const xcb_setup_t& setup, const xcb_screen_t& screen) {
    PixelLayout layout;
    layout.depth = screen.root_depth;
    layout.msbFirst = setup.image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto formats = xcb_setup_pixmap_formats_iterator(&setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == layout.depth) {
            layout.bitsPerPixel = formats.data->bits_per_pixel;
            layout.scanlinePad = formats.data->scanline_pad;
        }
    }
    const xcb_visualtype_t* visual = findVisual(screen);
    const bool trueColour = visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                       visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
    if (trueColour) {
        layout.masks[0] = visual->red_mask;
        layout.masks[1] = visual->green_mask;
        layout.masks[2] = visual->blue_mask;
    }
    const bool sizeFits =
        layout.bitsPerPixel == 16 || layout.bitsPerPixel == 24 || layout.bitsPerPixel == 32;
    const bool padFits =
        layout.scanlinePad == 8 || layout.scanlinePad == 16 || layout.scanlinePad == 32;
    const bool masksFit = trueColour && Channel::of(layout.masks[0]) &&
                          Channel::of(layout.masks[1]) && Channel::of(layout.masks[2]);
    if (!sizeFits || !padFits || !masksFit) {
        return fail("the screen's pixel format is not supported (depth " +
                    std::to_string(layout.depth) + ", " + std::to_string(layout.bitsPerPixel) +
                    " bits per pixel" + (trueColour ? "" : ", not true colour") + ")");
    }
    return layout;
}

template <unsigned Bytes, bool MsbFirst>
std::uint32_t pixelAt(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < Bytes; ++i) {
        const unsigned byte = MsbFirst ? i : Bytes - 1 - i;
        value = (value << 8) | p[byte];
    }
    return value;
}

template <unsigned Bytes, bool MsbFirst>
void convertRows(const std::uint8_t* source, std::size_t sourceStride, std::uint32_t width,
                 std::uint32_t height, const Channel (&channels)[3], std::uint8_t* out) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = source + y * sourceStride;
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            const std::uint32_t pixel = pixelAt<Bytes, MsbFirst>(row + std::size_t{x} * Bytes);
            out[0] = channels[0](pixel);
            out[1] = channels[1](pixel);
            out[2] = channels[2](pixel);
            out[3] = 255;
        }
    }
}

// Pixels of any true-colour layout (RGB565 at depth 16, 10 bits a channel at depth 30,
// either byte order) as 8-bit RGBA.
std::shared_ptr<std::vector<std::uint8_t>> toRgba(const std::uint8_t* source,
                                                  const PixelLayout& layout, std::uint32_t width,
                                                  std::uint32_t height) {
    const Channel channels[3] = {*Channel::of(layout.masks[0]), *Channel::of(layout.masks[1]),
                                 *Channel::of(layout.masks[2])};
    auto rgba = std::make_shared<std::vector<std::uint8_t>>(std::size_t{width} * height * 4);
    const std::size_t stride = layout.stride(width);
    std::uint8_t* out = rgba->data();
    const auto convert = [&]<bool MsbFirst>() {
        if (layout.bitsPerPixel == 16) {
            convertRows<2, MsbFirst>(source, stride, width, height, channels, out);
        } else if (layout.bitsPerPixel == 24) {
            convertRows<3, MsbFirst>(source, stride, width, height, channels, out);
        } else {
            convertRows<4, MsbFirst>(source, stride, width, height, channels, out);
        }
    };
    if (layout.msbFirst) {
        convert.template operator()<true>();
    } else {
        convert.template operator()<false>();
    }
    return rgba;
}

constexpr std::string_view kCaptureFailed = "Could not capture the display: ";
constexpr std::string_view kListFailed = "Could not list the displays: ";

Error captureError(std::string_view why) {
    return fail(std::string(kCaptureFailed) + std::string(why));
}

}  // namespace

// A shared-memory segment attached on both sides.
struct ShmSegment {
    xcb_shm_seg_t id = 0;
    void* address = nullptr;
    std::size_t size = 0;
};

struct XcbDisplaySource::Connection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    bool randrMonitors = false;
    bool sharedMemory = false;
    Result<PixelLayout> pixelLayout = fail("not read yet");

    ~Connection() {
        // The server drops its attachments with the connection.
        if (idle_) shmdt(idle_->address);
        xcb_disconnect(conn);
    }
    bool broken() const { return xcb_connection_has_error(conn) != 0; }

    // A fresh segment costs a shmget, an attach round trip and page faults on both
    // sides, more than a plain GetImage; a reused one makes the capture several times
    // faster. So the last segment a frame gave back is kept for the next capture.
    std::optional<ShmSegment> takeIdle(std::size_t size) {
        std::optional<ShmSegment> taken;
        {
            std::lock_guard lock(idleMutex_);
            taken.swap(idle_);
        }
        if (taken && taken->size < size) {
            detach(*taken);
            taken.reset();
        }
        return taken;
    }

    std::size_t idleSize() {
        std::lock_guard lock(idleMutex_);
        return idle_ ? idle_->size : 0;
    }

    // Called when a frame lets go of its pixels, possibly on another thread.
    void giveBack(const ShmSegment& segment) {
        {
            std::lock_guard lock(idleMutex_);
            if (!idle_ && !broken()) {
                idle_ = segment;
                return;
            }
        }
        detach(segment);
    }

    void detach(const ShmSegment& segment) {
        if (!broken()) {
            xcb_shm_detach(conn, segment.id);
            xcb_flush(conn);
        }
        shmdt(segment.address);
    }

  private:
    std::mutex idleMutex_;
    std::optional<ShmSegment> idle_;
};

namespace {

using Connection = XcbDisplaySource::Connection;

// Lends a segment to one frame; keeps the connection alive as long as that frame.
struct LentSegment {
    std::shared_ptr<Connection> connection;
    ShmSegment segment;

    LentSegment(std::shared_ptr<Connection> c, ShmSegment s)
        : connection(std::move(c)), segment(s) {}
    LentSegment(const LentSegment&) = delete;
    LentSegment& operator=(const LentSegment&) = delete;
    ~LentSegment() { connection->giveBack(segment); }
};

// The frame for the server's pixels: those already BGRX are handed out as they are,
// kept alive by `storage`; any other layout is converted to RGBA first.
CapturedFrame frameOf(const std::uint8_t* pixels, std::shared_ptr<const void> storage,
                      const MonitorArea& area, const PixelLayout& layout) {
    ImageView view;
    view.width = area.width;
    view.height = area.height;
    if (layout.isBgrx()) {
        view.data = pixels;
        view.stride = layout.stride(area.width);
        view.format = PixelFormat::Bgrx8;
        return CapturedFrame{view, std::move(storage)};
    }
    auto rgba = toRgba(pixels, layout, area.width, area.height);
    view.data = rgba->data();
    view.stride = std::size_t{area.width} * 4;
    view.format = PixelFormat::Rgba8;
    return CapturedFrame{view, std::move(rgba)};
}

// A new segment of `size` bytes attached to the server; nothing when that cannot be
// done (and when the server refuses it, shared memory is off for this connection).
std::optional<ShmSegment> attachSegment(Connection& connection, std::size_t size) {
    xcb_connection_t* conn = connection.conn;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return std::nullopt;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(conn);
    Reply<xcb_generic_error_t> attachError(xcb_request_check(
        conn, xcb_shm_attach_checked(conn, segment, static_cast<std::uint32_t>(id), 0)));
    // The server holds its own attachment now; the segment goes away with the last one.
    shmctl(id, IPC_RMID, nullptr);
    if (attachError || connection.broken()) {
        shmdt(address);
        // Typically a server in another IPC namespace: it will refuse every segment.
        if (attachError) connection.sharedMemory = false;
        return std::nullopt;
    }
    return ShmSegment{segment, address, size};
}

// The server has written the pixels, but until our side touches a page it is not mapped
// here: the first pass over a fresh 4K segment would take ~8000 page faults, which cost
// tens of microseconds each on a virtual machine (~250 ms in all). Mapping them in one
// call costs a few percent of that, and nothing once they are mapped. Writable, because
// makeOpaque writes into every pixel next. Kernels before 5.14 refuse it; their faults
// are left as they were.
void mapPixelsAtOnce(void* address, std::size_t size) {
    (void)madvise(address, size, MADV_POPULATE_WRITE);
}

// Nothing when shared memory cannot be used this time; the caller then asks with GetImage.
std::optional<Result<CapturedFrame>> captureShared(const std::shared_ptr<Connection>& connection,
                                                   const MonitorArea& area) {
    const PixelLayout& layout = *connection->pixelLayout;
    const std::size_t size = layout.stride(area.width) * area.height;
    std::optional<ShmSegment> segment = connection->takeIdle(size);
    if (!segment) segment = attachSegment(*connection, size);
    if (!segment) {
        if (connection->broken()) return captureError("the connection to the X server was lost");
        return std::nullopt;
    }
    auto storage = std::make_shared<LentSegment>(connection, *segment);

    xcb_connection_t* conn = connection->conn;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        conn,
        xcb_shm_get_image(conn, connection->root, static_cast<std::int16_t>(area.x),
                          static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                          static_cast<std::uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment->id, 0),
        &error));
    if (!reply) return captureError(describeMissingReply(conn, error));
    if (reply->size < size) return captureError("the X server returned a short image");
    mapPixelsAtOnce(segment->address, size);
    return frameOf(static_cast<const std::uint8_t*>(segment->address), std::move(storage), area,
                   layout);
}

Result<CapturedFrame> captureWithGetImage(Connection& connection, const MonitorArea& area) {
    xcb_connection_t* conn = connection.conn;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root,
                      static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                      static_cast<std::uint16_t>(area.width),
                      static_cast<std::uint16_t>(area.height), ~0u),
        &error));
    if (!reply) return captureError(describeMissingReply(conn, error));
    const PixelLayout& layout = *connection.pixelLayout;
    const std::size_t size = layout.stride(area.width) * area.height;
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size) {
        return captureError("the X server returned a short image");
    }
    const std::uint8_t* pixels = xcb_get_image_data(reply.get());
    std::shared_ptr<const void> storage(reply.release(),
                                        [](const void* p) { std::free(const_cast<void*>(p)); });
    return frameOf(pixels, std::move(storage), area, layout);
}

}  // namespace

XcbDisplaySource::XcbDisplaySource(XcbDisplayOptions options) : options_(std::move(options)) {}

XcbDisplaySource::~XcbDisplaySource() = default;

Result<std::shared_ptr<XcbDisplaySource::Connection>> XcbDisplaySource::connection() {
    if (conn_ && !conn_->broken()) return conn_;
    conn_.reset();

    const char* name = options_.display.empty() ? nullptr : options_.display.c_str();
    if (!name) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env) return fail("Could not connect to the X server: DISPLAY is not set");
    }
    auto connection = std::make_shared<Connection>();
    int screenNumber = 0;
    connection->conn = xcb_connect(name, &screenNumber);
    if (const int code = xcb_connection_has_error(connection->conn)) {
        return fail("Could not connect to the X server: " + connectionFailure(code));
    }
    xcb_connection_t* conn = connection->conn;
    xcb_prefetch_extension_data(conn, &xcb_randr_id);
    xcb_prefetch_extension_data(conn, &xcb_shm_id);

    const xcb_setup_t* setup = xcb_get_setup(conn);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        return fail("Could not connect to the X server: " +
                    connectionFailure(XCB_CONN_CLOSED_INVALID_SCREEN));
    }
    connection->root = screens.data->root;
    connection->pixelLayout = readPixelLayout(*setup, *screens.data);

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn, &xcb_randr_id);
    if (randr && randr->present) {
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
        connection->randrMonitors =
            version && (version->major_version > 1 ||
                        (version->major_version == 1 && version->minor_version >= 5));
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(conn, &xcb_shm_id);
    if (options_.allowSharedMemory && shm && shm->present && isLocalConnection(conn)) {
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr));
        connection->sharedMemory = version != nullptr;
    }
    if (connection->broken()) {
        return fail("Could not connect to the X server: " +
                    connectionFailure(xcb_connection_has_error(conn)));
    }
    conn_ = std::move(connection);
    return conn_;
}

// A server that went away (restarted, or a new session) costs one more connection
// attempt rather than a failed call.
Result<std::vector<MonitorArea>> XcbDisplaySource::enumerate() {
    auto monitors = enumerateOnce();
    if (!monitors && conn_ && conn_->broken()) monitors = enumerateOnce();
    return monitors;
}

Result<CapturedFrame> XcbDisplaySource::capture(const MonitorArea& monitor) {
    auto frame = captureOnce(monitor);
    if (!frame && conn_ && conn_->broken()) frame = captureOnce(monitor);
    return frame;
}

Result<std::vector<MonitorArea>> XcbDisplaySource::enumerateOnce() {
    auto connected = connection();
    if (!connected) return std::move(connected).takeError();
    Connection& x = **connected;

    std::vector<MonitorArea> monitors;
    if (x.randrMonitors) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            x.conn, xcb_randr_get_monitors(x.conn, x.root, 1), &error));
        if (!reply) {
            std::string why = describeMissingReply(x.conn, error);
            if (x.broken()) return fail(std::string(kListFailed) + why);
        } else {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                if (m.width == 0 || m.height == 0) continue;
                monitors.push_back(MonitorArea{m.x, m.y, m.width, m.height});
            }
        }
    }
    if (!monitors.empty()) return monitors;

    // No monitor list (no RandR 1.5, or every output off): the root screen is the one
    // display. Its size is asked afresh, as RandR may have resized it since connecting.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.conn, xcb_get_geometry(x.conn, x.root), &error));
    if (!geometry) return fail(std::string(kListFailed) + describeMissingReply(x.conn, error));
    monitors.push_back(MonitorArea{0, 0, geometry->width, geometry->height});
    return monitors;
}

Result<CapturedFrame> XcbDisplaySource::captureOnce(const MonitorArea& monitor) {
    auto connected = connection();
    if (!connected) return std::move(connected).takeError();
    const std::shared_ptr<Connection>& connection = *connected;
    if (!connection->pixelLayout) return captureError(connection->pixelLayout.error());

    constexpr std::int64_t kMinCoord = std::numeric_limits<std::int16_t>::min();
    constexpr std::int64_t kMaxCoord = std::numeric_limits<std::int16_t>::max();
    constexpr std::uint32_t kMaxSize = std::numeric_limits<std::uint16_t>::max();
    if (monitor.width == 0 || monitor.height == 0) return captureError("the display has no area");
    if (monitor.x < kMinCoord || monitor.x > kMaxCoord || monitor.y < kMinCoord ||
        monitor.y > kMaxCoord || monitor.width > kMaxSize || monitor.height > kMaxSize) {
        return captureError("the area is not inside the screen");
    }

    if (connection->sharedMemory) {
        if (auto shared = captureShared(connection, monitor)) {
            lastUsedShm_ = shared->ok();
            return std::move(*shared);
        }
    }
    auto frame = captureWithGetImage(*connection, monitor);
    if (frame) lastUsedShm_ = false;
    return frame;
}

Status XcbDisplaySource::prepare() {
    auto monitors = enumerate();
    if (!monitors) return std::move(monitors).takeError();
    auto connected = connection();
    if (!connected) return std::move(connected).takeError();
    const std::shared_ptr<Connection>& connection = *connected;
    if (!connection->pixelLayout || !connection->sharedMemory) return {};

    std::size_t largest = 0;
    for (const MonitorArea& m : *monitors) {
        largest = std::max(largest, connection->pixelLayout->stride(m.width) * m.height);
    }
    if (largest == 0) return {};
    // A kept segment that is large enough stays; takeIdle lets go of a smaller one.
    if (auto kept = connection->takeIdle(largest)) {
        connection->giveBack(*kept);
        return {};
    }
    std::optional<ShmSegment> segment = attachSegment(*connection, largest);
    if (!segment) {
        if (connection->broken()) return fail("the connection to the X server was lost");
        return {};  // the server refused it: captures go through GetImage
    }
    connection->giveBack(*segment);
    return {};
}

std::size_t XcbDisplaySource::preparedSegmentSize() const {
    return conn_ ? conn_->idleSize() : 0;
}

std::unique_ptr<DisplaySource> makePlatformDisplaySource() {
    return std::make_unique<XcbDisplaySource>();
}

}  // namespace kb::services

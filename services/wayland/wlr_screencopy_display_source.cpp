/*
 * Lists and captures the outputs of a compositor offering wlr-screencopy, using shared memory. A
 * Session owns the connection, the registry, wl_shm, the screencopy manager and an OutputTracker.
 * session() makes a Session, settles its outputs and checks for screencopy, and enumerate and
 * capture reuse it until the connection breaks. A capture requests a frame, waits for the buffer
 * description and fills a reusable memfd buffer. It then either lends that memory to the caller or
 * copies it upright onto the heap. Buffers come back through giveBack under a mutex, possibly from
 * another thread. One is kept idle for reuse, and extras are destroyed on the session's thread.
 */
#include "services/wayland/wlr_screencopy_display_source.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "services/wayland/output_transform.h"
#include "services/wayland/wayland_connection.h"
#include "services/wayland/wayland_outputs.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace kb::services::wayland {

namespace {

// The prefix of every capture and listing failure message.
constexpr std::string_view kCaptureFailed = "Could not capture the display: ";
constexpr std::string_view kListFailed = "Could not list the displays: ";

Error captureError(std::string_view why) {
    return fail(std::string(kCaptureFailed) + std::string(why));
}

// The pixel formats a screencopy buffer may come in, as wl_shm names them.
namespace shm_format {
// The two 8-bit formats every wl_shm supports use wl_shm's own small enum values, and the rest use
// fourcc codes.
constexpr std::uint32_t kArgb8888 = 0;
constexpr std::uint32_t kXrgb8888 = 1;
// Packs four characters little-endian, with the first in the low byte, which is how fourcc codes
// are built.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t kXbgr8888 = fourcc('X', 'B', '2', '4');
constexpr std::uint32_t kAbgr8888 = fourcc('A', 'B', '2', '4');
constexpr std::uint32_t kXrgb2101010 = fourcc('X', 'R', '3', '0');
constexpr std::uint32_t kArgb2101010 = fourcc('A', 'R', '3', '0');
constexpr std::uint32_t kXbgr2101010 = fourcc('X', 'B', '3', '0');
constexpr std::uint32_t kAbgr2101010 = fourcc('A', 'B', '3', '0');
}  // namespace shm_format

// The byte order of each 4-byte pixel in memory, or, for the 10-bit layouts, where the channels
// sit in a 32-bit word.
enum class Layout { Bgrx, Rgbx, Rgb10, Bgr10 };

// The alpha and no-alpha variants map to the same layout because the alpha bits are never read. An
// unlisted format gives nullopt, and the capture then fails.
std::optional<Layout> layoutOf(std::uint32_t format) {
    using namespace shm_format;
    switch (format) {
        case kArgb8888:
        case kXrgb8888:
            return Layout::Bgrx;
        case kXbgr8888:
        case kAbgr8888:
            return Layout::Rgbx;
        case kXrgb2101010:
        case kArgb2101010:
            return Layout::Rgb10;
        case kXbgr2101010:
        case kAbgr2101010:
            return Layout::Bgr10;
        default:
            return std::nullopt;
    }
}

// Tightly packed 4-byte pixels of `layout` to RGBA with alpha 255, in place.
void toRgba(std::uint8_t* pixels, std::size_t count, Layout layout) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        // The bytes are already R, G, B in order, so only the fourth byte is replaced.
        if (layout == Layout::Rgbx) {
            p[3] = 255;
            continue;
        }
        // The 10-bit layouts are read as a little-endian 32-bit word, with 10 bits per channel and
        // the top 2 bits unused.
        const std::uint32_t word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        const auto channel = [word](int shift) {
            const std::uint32_t v = (word >> shift) & 0x3ff;
            // Rounds 0-1023 to 0-255: 1023 gives 255, 512 gives 128 and 0 gives 0.
            return std::uint8_t((v * 255 + 511) / 1023);
        };
        const bool rgb = layout == Layout::Rgb10;
        // Rgb10 has red at bit 20 and blue at bit 0, and Bgr10 the reverse.
        p[0] = channel(rgb ? 20 : 0);
        p[1] = channel(10);
        p[2] = channel(rgb ? 0 : 20);
        p[3] = 255;
    }
}

// One shared-memory file mapped here and known to the compositor as a pool.
struct ShmBuffer {
    // A plain value: copies refer to the same fd, mapping and proxies, and destroy() frees them.
    // The buffer moves between owners by copy: takeBuffer swaps it out of idle_, and giveBack
    // files it in idle_ or returned_.
    int fd = -1;
    void* data = nullptr;
    std::size_t size = 0;
    wl_shm_pool* pool = nullptr;
    // The wl_buffer over the pool for the frame layout it was last used with.
    wl_buffer* buffer = nullptr;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;

    // Frees everything in reverse order of making and resets every field, so a second destroy() on
    // the same object does nothing.
    void destroy() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pool) wl_shm_pool_destroy(pool);
        if (data) munmap(data, size);
        if (fd >= 0) close(fd);
        *this = ShmBuffer{};
    }
};

Result<ShmBuffer> createBuffer(wl_shm* shm, std::size_t size) {
    ShmBuffer made;
    // memfd_create gives an anonymous file that the compositor maps through the fd sent with the
    // pool.
    made.fd = memfd_create("kestrelbay-capture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (made.fd < 0) return fail(std::string("no shared memory: ") + std::strerror(errno));
    if (ftruncate(made.fd, off_t(size)) != 0) {
        const int error = errno;
        made.destroy();
        return fail(std::string("no shared memory: ") + std::strerror(error));
    }
    made.data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, made.fd, 0);
    if (made.data == MAP_FAILED) {
        const int error = errno;
        // MAP_FAILED is not null, and clearing it keeps destroy() from unmapping it.
        made.data = nullptr;
        made.destroy();
        return fail(std::string("no shared memory: ") + std::strerror(error));
    }
    made.size = size;
    // The pool spans the whole file. wl_buffers are made over it later, in fitBuffer, once the
    // frame's layout is known.
    made.pool = wl_shm_create_pool(shm, made.fd, std::int32_t(size));
    return made;
}

// What the compositor says about one frame.
struct FrameState {
    // Set by the buffer event, and empty until the compositor has offered a shared-memory buffer.
    std::optional<std::uint32_t> format;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    // Sent only from version 3, after all the buffer offers.
    bool bufferDone = false;
    bool yInvert = false;
    bool ready = false;
    bool failed = false;
};

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        // The shm buffer event; a later one overwrites an earlier one.
        auto* f = static_cast<FrameState*>(data);
        f->format = format;
        f->width = width;
        f->height = height;
        f->stride = stride;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        // With yInvert set, the rows come bottom first.
        static_cast<FrameState*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        // The ready event: the copy into our buffer is complete. Its timestamp is ignored.
        static_cast<FrameState*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) {
        // buffer_done: every buffer offer has been made, so the format seen is final.
        static_cast<FrameState*>(data)->bufferDone = true;
    },
};

}  // namespace

struct WlrScreencopyDisplaySource::Session {
    std::unique_ptr<WaylandConnection> connection;
    // Replaced by the source's option in session().
    std::chrono::milliseconds timeLimit{3000};
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    // Bound at version 3 at most, the highest whose events kFrameListener covers. captureOutput
    // reads it to know whether buffer_done will come.
    std::uint32_t screencopyVersion = 0;
    OutputTracker outputs;

    ~Session() {
        // Every LentBuffer holds the Session, so none is left when this runs.
        std::lock_guard lock(buffersMutex_);
        if (idle_) idle_->destroy();
        for (ShmBuffer& b : returned_) b.destroy();
        if (screencopy) zwlr_screencopy_manager_v1_destroy(screencopy);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        // The outputs go with the members, while the connection is still there.
    }

    // Each wait gets a fresh deadline from now, so a capture's two waits can together take up to
    // twice the limit.
    Clock::time_point deadline() const { return Clock::now() + timeLimit; }
    std::string noAnswer() const {
        return "the compositor did not answer within " + secondsText(timeLimit);
    }
    bool broken() const { return connection->broken(); }

    void addGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
        // The tracker takes the outputs and the xdg-output manager, and only the remaining globals
        // are looked at here.
        if (outputs.addGlobal(registry, name, interface, version)) return;
        const std::string_view which(interface);
        if (which == wl_shm_interface.name) {
            // Version 1 is enough for creating pools and buffers, the only requests used.
            shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (which == zwlr_screencopy_manager_v1_interface.name) {
            screencopyVersion = std::min(version, 3u);
            screencopy = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, screencopyVersion));
        }
    }

    void removeGlobal(std::uint32_t name) { outputs.removeGlobal(name); }

    // Handles what the compositor has said since the last call (outputs plugged in or
    // out), then waits until every output is fully described.
    Status refreshOutputs() {
        // Buffers given back since the last call are freed here, on the session's thread, before
        // any waiting.
        releaseReturned();
        return settleOutputs(*connection, outputs, deadline(), noAnswer());
    }

    std::vector<std::pair<OutputDescription, wl_output*>> describedOutputs() const {
        return outputs.described();
    }

    // A buffer of at least `size` bytes: the kept one when it is large enough.
    Result<ShmBuffer> takeBuffer(std::size_t size) {
        // idle_ is emptied under the lock, so a giveBack running meanwhile makes its buffer the
        // new idle one instead of touching the one taken.
        std::optional<ShmBuffer> kept;
        {
            std::lock_guard lock(buffersMutex_);
            kept.swap(idle_);
        }
        // A larger kept buffer is reused as it is, and fitBuffer covers its first stride x height
        // bytes. Example: with 8294400 bytes kept, a request for 8294400 reuses it, and one for
        // 33177600 destroys it and makes a new one.
        if (kept && kept->size >= size) return *kept;
        if (kept) kept->destroy();
        return createBuffer(shm, size);
    }

    // Called when a frame lets go of its pixels, possibly on another thread: the buffer
    // is kept for the next capture; any other is destroyed on the session's own thread.
    void giveBack(const ShmBuffer& buffer) {
        std::lock_guard lock(buffersMutex_);
        // The first buffer back becomes the idle one; while one is idle, the others go to
        // returned_.
        if (!idle_) {
            idle_ = buffer;
            return;
        }
        returned_.push_back(buffer);
    }

    std::size_t keptSize() {
        std::lock_guard lock(buffersMutex_);
        // idle_ is read under the lock because giveBack may be writing it from another thread.
        return idle_ ? idle_->size : 0;
    }

    void releaseReturned() {
        std::vector<ShmBuffer> done;
        {
            std::lock_guard lock(buffersMutex_);
            // Swapped out under the lock and destroyed outside it, so giveBack never waits on
            // munmap or close.
            done.swap(returned_);
        }
        for (ShmBuffer& b : done) b.destroy();
    }

  private:
    std::mutex buffersMutex_;
    std::optional<ShmBuffer> idle_;
    std::vector<ShmBuffer> returned_;
};

namespace {

using Session = WlrScreencopyDisplaySource::Session;

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
        static_cast<Session*>(data)->addGlobal(name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<Session*>(data)->removeGlobal(name);
    },
};

// Lends a buffer to one frame; keeps the session alive as long as that frame.
struct LentBuffer {
    // Holding the Session keeps the connection and pool alive while the caller still reads the
    // mapped pixels, even after session_ is reset.
    std::shared_ptr<Session> session;
    ShmBuffer buffer;

    LentBuffer(std::shared_ptr<Session> s, ShmBuffer b) : session(std::move(s)), buffer(b) {}
    LentBuffer(const LentBuffer&) = delete;
    LentBuffer& operator=(const LentBuffer&) = delete;
    // Runs when the frame's last holder lets go, on whatever thread that is; giveBack takes the
    // lock.
    ~LentBuffer() { session->giveBack(buffer); }
};

// The wl_buffer over `buffer` for this frame's layout, made again only when it changed.
void fitBuffer(ShmBuffer& buffer, const FrameState& frame) {
    // A buffer fresh from createBuffer has no wl_buffer yet, so it always gets one here.
    if (buffer.buffer && buffer.format == *frame.format && buffer.width == frame.width &&
        buffer.height == frame.height && buffer.stride == frame.stride) {
        return;
    }
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
    // Offset 0: each frame uses the start of the pool.
    buffer.buffer = wl_shm_pool_create_buffer(buffer.pool, 0, std::int32_t(frame.width),
                                              std::int32_t(frame.height),
                                              std::int32_t(frame.stride), *frame.format);
    buffer.format = *frame.format;
    buffer.width = frame.width;
    buffer.height = frame.height;
    buffer.stride = frame.stride;
}

// The frame in the form the encoder reads: the compositor's own BGRX pixels in place
// when they are the right way up, otherwise turned and converted on the heap.
CapturedFrame frameOf(const std::shared_ptr<Session>& session, ShmBuffer buffer,
                      const FrameState& frame, std::int32_t transform, Layout layout) {
    const auto* pixels = static_cast<const std::uint8_t*>(buffer.data);
    ImageView view;
    // The fast path: BGRX bytes, no transform and rows top first, so the mapped memory already is
    // the picture. It is lent rather than copied, and stays out of reuse until the frame is let
    // go.
    if (layout == Layout::Bgrx && (transform & 7) == 0 && !frame.yInvert) {
        view.data = pixels;
        view.width = frame.width;
        view.height = frame.height;
        view.stride = frame.stride;
        view.format = PixelFormat::Bgrx8;
        return CapturedFrame{view, std::make_shared<LentBuffer>(session, buffer)};
    }
    // Example: a 1920 x 1080 frame with transform 1 becomes 1080 x 1920, with a stride of 4320.
    const PictureSize size = orientedSize(frame.width, frame.height, transform);
    auto turned =
        std::make_shared<std::vector<std::uint8_t>>(std::size_t(size.width) * size.height * 4);
    orientPixels(pixels, frame.width, frame.height, frame.stride, transform, frame.yInvert,
                 turned->data());
    // The pixels have been copied out, so the buffer can go back at once.
    session->giveBack(buffer);
    view.width = size.width;
    view.height = size.height;
    view.stride = std::size_t(size.width) * 4;
    // BGRX only needed turning; the other layouts are converted to RGBA in the heap copy.
    if (layout == Layout::Bgrx) {
        view.format = PixelFormat::Bgrx8;
    } else {
        toRgba(turned->data(), std::size_t(size.width) * size.height, layout);
        view.format = PixelFormat::Rgba8;
    }
    view.data = turned->data();
    return CapturedFrame{view, std::move(turned)};
}

Result<CapturedFrame> captureOutput(const std::shared_ptr<Session>& session, wl_output* output,
                                    std::int32_t transform) {
    Session& s = *session;
    // Checked here because session() requires only screencopy, not wl_shm.
    if (!s.shm) return captureError("the compositor offers no shared memory (wl_shm)");
    FrameState frame;
    zwlr_screencopy_frame_v1* handle =
        zwlr_screencopy_manager_v1_capture_output(s.screencopy, 0, output);
    zwlr_screencopy_frame_v1_add_listener(handle, &kFrameListener, &frame);
    // Destroys the frame proxy on every return, including after a failed wait.
    struct FrameGuard {
        zwlr_screencopy_frame_v1* frame;
        ~FrameGuard() { zwlr_screencopy_frame_v1_destroy(frame); }
    } guard{handle};

    // From version 3, the compositor may offer several buffer types and ends with buffer_done.
    // Before that, the first shm buffer event is all there is.
    const bool announcesDone = s.screencopyVersion >= 3;
    Status described = s.connection->dispatchUntil(
        [&] {
            return frame.failed || (announcesDone ? frame.bufferDone : frame.format.has_value());
        },
        s.deadline(), s.noAnswer());
    // A timeout or a broken connection; the guard still destroys the frame.
    if (!described) return captureError(described.error());
    if (frame.failed) return captureError("the compositor refused to capture the output");
    if (!frame.format) return captureError("the compositor offers no shared-memory buffer");
    const std::optional<Layout> layout = layoutOf(*frame.format);
    if (!layout) {
        char hex[16];
        // Written as 0x and eight hex digits, which with the terminator fits in the 16 bytes.
        std::snprintf(hex, sizeof hex, "0x%08x", *frame.format);
        return captureError(std::string("the output's pixel format ") + hex + " is not supported");
    }
    // 32768 a side keeps width x 4 at no more than 131072, so the stride check below cannot wrap.
    constexpr std::uint32_t kMaxSide = 1u << 15;
    // Each row must hold width 4-byte pixels, so a 1920-wide frame needs a stride of at least
    // 7680.
    if (frame.width == 0 || frame.height == 0 || frame.width > kMaxSide ||
        frame.height > kMaxSide || frame.stride < frame.width * 4) {
        return captureError("the compositor described an impossible buffer");
    }
    // Example: a stride of 7680 and a height of 1080 need 8294400 bytes.
    const std::size_t size = std::size_t(frame.stride) * frame.height;
    auto buffer = s.takeBuffer(size);
    if (!buffer) return captureError(buffer.error());
    fitBuffer(*buffer, frame);
    // Asks the compositor to write the frame into our buffer; it answers with ready or failed.
    zwlr_screencopy_frame_v1_copy(handle, buffer->buffer);
    Status copied = s.connection->dispatchUntil(
        [&] { return frame.ready || frame.failed; }, s.deadline(),
        "the compositor did not deliver the picture within " + secondsText(s.timeLimit));
    if (!copied || frame.failed) {
        // Once the frame is destroyed (on return) the compositor no longer writes into
        // the buffer, so it can serve the next capture.
        s.giveBack(*buffer);
        if (!copied) return captureError(copied.error());
        return captureError("the compositor could not copy the output");
    }
    // On success, frameOf either lends the buffer or copies from it and gives it back.
    return frameOf(session, *buffer, frame, transform, *layout);
}

}  // namespace

Result<WaylandCaptureSupport> probeWaylandCaptureSupport(const std::string& display,
                                                         std::chrono::milliseconds timeLimit) {
    // The probe uses a connection of its own, closed on return, so it leaves no state in any
    // source.
    auto connection = WaylandConnection::connect(display);
    if (!connection) return std::move(connection).takeError();
    WaylandCaptureSupport support;
    wl_registry* registry = wl_display_get_registry((*connection)->display());
    // Flags are set by interface name; zwlr_layer_shell_v1 is matched by its string because no
    // header for it is included here.
    static const wl_registry_listener kProbe = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            auto* found = static_cast<WaylandCaptureSupport*>(data);
            const std::string_view which(interface);
            if (which == zwlr_screencopy_manager_v1_interface.name) found->screencopy = true;
            if (which == zxdg_output_manager_v1_interface.name) found->xdgOutput = true;
            if (which == "zwlr_layer_shell_v1") found->layerShell = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &kProbe, &support);
    // One round trip is enough, because the registry sends every existing global before answering
    // a sync requested after get_registry.
    Status answered =
        (*connection)
            ->roundtrip(Clock::now() + timeLimit,
                        "the compositor did not answer within " + secondsText(timeLimit));
    // Destroyed before the result is looked at, on success and failure alike.
    wl_registry_destroy(registry);
    if (!answered) return std::move(answered).takeError();
    return support;
}

WlrScreencopyDisplaySource::WlrScreencopyDisplaySource(WlrScreencopyOptions options)
    : options_(std::move(options)) {}

WlrScreencopyDisplaySource::~WlrScreencopyDisplaySource() = default;

Result<std::shared_ptr<WlrScreencopyDisplaySource::Session>> WlrScreencopyDisplaySource::session() {
    // A working session is shared and a broken one dropped. A failure below leaves session_ empty,
    // so the next call starts again.
    if (session_ && !session_->broken()) return session_;
    session_.reset();
    auto connection = WaylandConnection::connect(options_.display);
    if (!connection) return std::move(connection).takeError();
    auto made = std::make_shared<Session>();
    made->connection = std::move(*connection);
    made->timeLimit = options_.timeLimit;
    made->registry = wl_display_get_registry(made->connection->display());
    // The listener gets the Session itself, and the heap allocation keeps its address fixed.
    wl_registry_add_listener(made->registry, &kRegistryListener, made.get());
    // The round trips also bind the globals, so screencopy can only be checked afterwards. The
    // session is kept only once its outputs are settled.
    if (Status s = made->refreshOutputs(); !s)
        return fail("Could not reach the compositor: " + s.error());
    if (!made->screencopy) {
        return fail(
            "This compositor offers no screen capture to programs (the wlr-screencopy "
            "protocol is missing)");
    }
    session_ = std::move(made);
    return session_;
}

// A compositor that restarted costs one more connection attempt rather than a failed
// call.
Result<std::vector<MonitorArea>> WlrScreencopyDisplaySource::enumerate() {
    // As in WaylandOutputList::outputs, only a connection that broke during the refresh is
    // retried, and only once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto current = session();
        if (!current) return fail(std::string(kListFailed) + current.error());
        Session& s = **current;
        if (Status refreshed = s.refreshOutputs(); !refreshed) {
            if (s.broken() && attempt == 0) continue;
            return fail(std::string(kListFailed) + refreshed.error());
        }
        std::vector<OutputDescription> described;
        for (auto& [description, output] : s.describedOutputs()) described.push_back(description);
        orderOutputs(described);
        std::vector<MonitorArea> monitors;
        // monitorAreaOf turns each mode upright, so a turned output reports its visible width and
        // height.
        for (const OutputDescription& d : described) monitors.push_back(monitorAreaOf(d));
        return monitors;
    }
    return fail(std::string(kListFailed) + "the connection to the compositor was lost");
}

Result<CapturedFrame> WlrScreencopyDisplaySource::capture(const MonitorArea& monitor) {
    auto current = session();
    if (!current) return captureError(current.error());
    const std::shared_ptr<Session>& s = *current;
    // Frees buffers given back from other threads before this capture takes one.
    s->releaseReturned();
    if (monitor.width == 0 || monitor.height == 0) return captureError("the display has no area");
    // Matched by comparing whole areas with what the tracker knows now. The tracker is not
    // refreshed here, but events handled during earlier waits update it. A monitor whose position,
    // size or turn changed no longer matches.
    for (auto& [description, output] : s->describedOutputs()) {
        const MonitorArea area = monitorAreaOf(description);
        if (area.x == monitor.x && area.y == monitor.y && area.width == monitor.width &&
            area.height == monitor.height) {
            // The transform travels with the output so the frame can be turned upright.
            return captureOutput(s, output, description.transform);
        }
    }
    return captureError("the display is no longer there");
}

Status WlrScreencopyDisplaySource::prepare() {
    // enumerate also settles the outputs, so the sizes below are current.
    auto monitors = enumerate();
    if (!monitors) return std::move(monitors).takeError();
    auto current = session();
    if (!current) return std::move(current).takeError();
    Session& s = **current;
    // Without wl_shm there is nothing to allocate, and capture reports that itself.
    if (!s.shm) return {};
    std::size_t largest = 0;
    for (const MonitorArea& m : *monitors) {
        // The compositor gives the stride; 4 bytes a pixel is what every format here has.
        largest = std::max(largest, std::size_t(m.width) * m.height * 4);
    }
    // With no monitors, or none with any area, nothing is set aside.
    if (largest == 0) return {};
    auto buffer = s.takeBuffer(largest);
    if (!buffer) return std::move(buffer).takeError();
    // Taking and giving back at once leaves the buffer idle, so a first capture of up to `largest`
    // bytes makes no new memory. Example: a 3840 x 2160 monitor sets aside 33177600 bytes, but a
    // compositor stride above 15360 would still need a new buffer.
    s.giveBack(*buffer);
    return {};
}

std::size_t WlrScreencopyDisplaySource::preparedBufferSize() const {
    // Returns 0 when there is no session or no idle buffer, for instance while the only buffer is
    // lent to a frame.
    return session_ ? session_->keptSize() : 0;
}

}  // namespace kb::services::wayland

/*
 * Shows a Qt widget tree as a notification in the top-right corner, on a wlr-layer-shell surface
 * of its own Wayland connection, while Qt itself puts no window on screen. connect() binds the
 * globals and hooks the connection's socket into Qt's event loop through a notifier. readEvents
 * dispatches the events; the listeners only record them into the Wayland struct (configure and
 * close, output scales, the outputs the surface is on, and pointer activity). show() creates and
 * configures the surface and draws it. drawNow renders the widgets into a shared-memory buffer at
 * the highest scale among the outputs the surface is on, and commits only when the picture has
 * changed; a 100 ms timer polls for such changes. handlePointer turns the recorded pointer
 * activity into Qt enter, leave and mouse events, and hide() destroys the surface so that the next
 * show builds a fresh one.
 */
#include "shell/wayland/layer_shell_notify_control.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "services/wayland/wayland_connection.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace kb::shell {

namespace {

using services::wayland::Clock;
using services::wayland::WaylandConnection;

// These 3000 ms bound each wait on the compositor; the error messages that say "3 s" refer to this
// value.
constexpr std::chrono::milliseconds kTimeLimit{3000};
// The margin is in surface units, applied to the top and right edges only, which are the two the
// surface is anchored to.
constexpr int kMargin = 18;
// How often the widgets are looked at for a change while the notification shows; a
// change that input causes is drawn at once.
constexpr int kRedrawMs = 100;

// One shared-memory buffer. It owns the memfd, the mapping and the wl_buffer, and releases them in
// reverse order of creation.
struct Buffer {
    int fd = -1;
    void* data = nullptr;
    std::size_t size = 0;
    wl_buffer* buffer = nullptr;
    QSize pixels;
    bool busy = false;  // the compositor still reads it

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (data) munmap(data, size);
        if (fd >= 0) close(fd);
    }
};

// `name` is the registry global's name, which is what global_remove uses to identify an output
// that goes away.
struct OutputScale {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
};

}  // namespace

// All state of the notification's own connection. Each listener receives a pointer to this struct
// as its user data. The connection member is declared first, so it is destroyed last, after the
// destructor body has destroyed every proxy.
struct LayerShellNotifyControl::Wayland {
    std::unique_ptr<WaylandConnection> connection;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    std::vector<OutputScale> outputs;

    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    bool configured = false;
    bool closed = false;
    bool hasBuffer = false;
    // The outputs the surface currently overlaps, as reported by wl_surface enter and leave;
    // scale() reads this list.
    std::vector<wl_output*> entered;
    std::vector<std::unique_ptr<Buffer>> buffers;

    // What the pointer did since the last frame, in surface coordinates.
    struct PointerState {
        bool inside = false;
        QPointF position;
        // Button changes are kept in the order they arrived, so that a press and release within
        // one dispatch both reach the widgets.
        std::vector<std::pair<Qt::MouseButton, bool>> buttons;  // button, pressed
        bool moved = false;
        bool left = false;
    } pointerState;
    LayerShellNotifyControl* owner = nullptr;

    ~Wayland() {
        destroySurface();
        buffers.clear();
        if (pointer) wl_pointer_release(pointer);
        if (seat) wl_seat_destroy(seat);
        for (OutputScale& o : outputs) wl_output_destroy(o.output);
        if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
        if (shm) wl_shm_destroy(shm);
        if (compositor) wl_compositor_destroy(compositor);
        if (registry) wl_registry_destroy(registry);
    }

    // Resets every per-surface flag and the pointer state, so that the next show() starts from a
    // new, unconfigured surface.
    void destroySurface() {
        if (layer) zwlr_layer_surface_v1_destroy(layer);
        if (surface) wl_surface_destroy(surface);
        layer = nullptr;
        surface = nullptr;
        configured = false;
        closed = false;
        hasBuffer = false;
        entered.clear();
        pointerState = {};
        // Buffers the compositor still held are released with the surface.
        for (auto& b : buffers) b->busy = false;
    }

    // Returns the highest scale among the outputs the surface is on, or 1 before any enter event
    // has arrived. For example, a surface on outputs of scale 1 and 2 is drawn at 2.
    int scale() const {
        int best = 1;
        for (const OutputScale& o : outputs) {
            if (std::find(entered.begin(), entered.end(), o.output) != entered.end())
                best = std::max(best, o.scale);
        }
        return best;
    }

    // Reuses an idle buffer of the same size when there is one. Otherwise it drops the idle
    // buffers of other sizes and makes a new one; busy buffers stay until they are released. For
    // example, 720×240 pixels gives a stride of 2880 and a buffer of 691,200 bytes.
    Buffer* freeBuffer(const QSize& pixels) {
        for (auto& b : buffers) {
            if (!b->busy && b->pixels == pixels) return b.get();
        }
        // Buffers of another size are of no more use.
        std::erase_if(buffers, [&](const auto& b) { return !b->busy && b->pixels != pixels; });
        auto made = std::make_unique<Buffer>();
        const std::size_t stride = std::size_t(pixels.width()) * 4;
        made->size = stride * std::size_t(pixels.height());
        made->fd = memfd_create("kestrelbay-notification", MFD_CLOEXEC);
        // On failure, the partly built Buffer is destroyed on return, which closes the fd and,
        // after a failed mmap, leaves nothing mapped.
        if (made->fd < 0 || ftruncate(made->fd, off_t(made->size)) != 0) return nullptr;
        made->data = mmap(nullptr, made->size, PROT_READ | PROT_WRITE, MAP_SHARED, made->fd, 0);
        if (made->data == MAP_FAILED) {
            made->data = nullptr;
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, made->fd, std::int32_t(made->size));
        made->buffer = wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(),
                                                 std::int32_t(stride), WL_SHM_FORMAT_ARGB8888);
        // The pool is destroyed right away; the buffer made from it keeps using the memory.
        wl_shm_pool_destroy(pool);
        made->pixels = pixels;
        // The release event clears busy on the Buffer itself. Its address stays fixed inside the
        // unique_ptr even when the vector moves. A destroyed Buffer also destroys its wl_buffer,
        // so no release arrives for it afterwards.
        static const wl_buffer_listener kReleased = [] {
            wl_buffer_listener l{};
            l.release = [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; };
            return l;
        }();
        wl_buffer_add_listener(made->buffer, &kReleased, made.get());
        buffers.push_back(std::move(made));
        return buffers.back().get();
    }
};

namespace {

using Wayland = LayerShellNotifyControl::Wayland;

Qt::MouseButton qtButton(std::uint32_t button) {
    switch (button) {
        case BTN_LEFT:
            return Qt::LeftButton;
        case BTN_RIGHT:
            return Qt::RightButton;
        case BTN_MIDDLE:
            return Qt::MiddleButton;
        default:
            return Qt::NoButton;
    }
}

// These handlers only record what happened; handlePointer acts on it after the dispatch. Pointer
// events are counted only while the pointer is inside the notification's surface.
const wl_pointer_listener& pointerListener() {
    static const wl_pointer_listener listener = [] {
        wl_pointer_listener l{};
        l.enter = [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                     wl_fixed_t y) {
            auto* w = static_cast<Wayland*>(data);
            if (surface != w->surface) return;
            w->pointerState.inside = true;
            w->pointerState.position = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
            w->pointerState.moved = true;
        };
        l.leave = [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
            auto* w = static_cast<Wayland*>(data);
            if (!w->pointerState.inside) return;
            w->pointerState.inside = false;
            w->pointerState.left = true;
        };
        l.motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto* w = static_cast<Wayland*>(data);
            if (!w->pointerState.inside) return;
            w->pointerState.position = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
            w->pointerState.moved = true;
        };
        l.button = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                      std::uint32_t state) {
            auto* w = static_cast<Wayland*>(data);
            if (!w->pointerState.inside) return;
            const Qt::MouseButton which = qtButton(button);
            if (which == Qt::NoButton) return;
            w->pointerState.buttons.emplace_back(which, state == WL_POINTER_BUTTON_STATE_PRESSED);
        };
        // The scroll and frame events are filled in as no-ops, so that no event the bound seat
        // version can send reaches an empty slot.
        l.axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {};
        l.frame = [](void*, wl_pointer*) {};
        l.axis_source = [](void*, wl_pointer*, std::uint32_t) {};
        l.axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {};
        l.axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {};
        return l;
    }();
    return listener;
}

const wl_seat_listener& seatListener() {
    static const wl_seat_listener listener = [] {
        wl_seat_listener l{};
        // Takes a pointer when the seat gains one and releases it when the seat loses it.
        l.capabilities = [](void* data, wl_seat* seat, std::uint32_t capabilities) {
            auto* w = static_cast<Wayland*>(data);
            const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
            if (hasPointer && !w->pointer) {
                w->pointer = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(w->pointer, &pointerListener(), w);
            } else if (!hasPointer && w->pointer) {
                wl_pointer_release(w->pointer);
                w->pointer = nullptr;
            }
        };
        l.name = [](void*, wl_seat*, const char*) {};
        return l;
    }();
    return listener;
}

const wl_output_listener& outputListener() {
    static const wl_output_listener listener = [] {
        wl_output_listener l{};
        l.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, const char*, const char*, std::int32_t) {};
        l.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
        l.done = [](void*, wl_output*) {};
        l.scale = [](void* data, wl_output* output, std::int32_t factor) {
            auto* w = static_cast<Wayland*>(data);
            for (OutputScale& o : w->outputs) {
                // Factors below 1 are clamped to 1, so scale() never returns less than 1.
                if (o.output == output) o.scale = std::max(1, factor);
            }
        };
        l.name = [](void*, wl_output*, const char*) {};
        l.description = [](void*, wl_output*, const char*) {};
        return l;
    }();
    return listener;
}

const wl_registry_listener& registryListener() {
    static const wl_registry_listener listener = [] {
        wl_registry_listener l{};
        // Each version is capped at what this code uses and listens for: output version 2 for the
        // scale event, seat version 5, compositor version 4 (which includes set_buffer_scale), and
        // layer shell version 3.
        l.global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                      std::uint32_t version) {
            auto* w = static_cast<Wayland*>(data);
            const std::string_view which(interface);
            if (which == wl_compositor_interface.name) {
                w->compositor = static_cast<wl_compositor*>(wl_registry_bind(
                    registry, name, &wl_compositor_interface, std::min(version, 4u)));
            } else if (which == wl_shm_interface.name) {
                w->shm =
                    static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            } else if (which == zwlr_layer_shell_v1_interface.name) {
                w->layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
                    registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
            } else if (which == wl_seat_interface.name && !w->seat) {
                w->seat = static_cast<wl_seat*>(
                    wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
                wl_seat_add_listener(w->seat, &seatListener(), w);
            } else if (which == wl_output_interface.name) {
                auto* output = static_cast<wl_output*>(
                    wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
                w->outputs.push_back({output, name, 1});
                wl_output_add_listener(output, &outputListener(), w);
            }
        };
        // Only outputs are removed here. Dropping the output from `entered` as well means scale()
        // stops counting it.
        l.global_remove = [](void* data, wl_registry*, std::uint32_t name) {
            auto* w = static_cast<Wayland*>(data);
            std::erase_if(w->outputs, [&](const OutputScale& o) {
                if (o.name != name) return false;
                std::erase(w->entered, o.output);
                wl_output_destroy(o.output);
                return true;
            });
        };
        return l;
    }();
    return listener;
}

const wl_surface_listener& surfaceListener() {
    static const wl_surface_listener listener = [] {
        wl_surface_listener l{};
        l.enter = [](void* data, wl_surface*, wl_output* output) {
            auto* w = static_cast<Wayland*>(data);
            w->entered.push_back(output);
        };
        l.leave = [](void* data, wl_surface*, wl_output* output) {
            std::erase(static_cast<Wayland*>(data)->entered, output);
        };
        return l;
    }();
    return listener;
}

const zwlr_layer_surface_v1_listener& layerListener() {
    static const zwlr_layer_surface_v1_listener listener = [] {
        zwlr_layer_surface_v1_listener l{};
        l.configure = [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                         std::uint32_t, std::uint32_t) {
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            static_cast<Wayland*>(data)->configured = true;
        };
        l.closed = [](void* data, zwlr_layer_surface_v1*) {
            static_cast<Wayland*>(data)->closed = true;
        };
        return l;
    }();
    return listener;
}

// The widget under `point` of `root`, the deepest one.
QWidget* widgetAt(QWidget* root, const QPointF& point) {
    // childAt returns the deepest visible child at that point; when there is none, the root itself
    // is under the point.
    QWidget* child = root->childAt(point.toPoint());
    return child ? child : root;
}

bool isAncestorOrSelf(const QWidget* ancestor, const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor) return true;
    }
    return false;
}

}  // namespace

LayerShellNotifyControl::LayerShellNotifyControl(QWidget* window) : window_(window) {
    // The widgets count as shown, so they lay out, paint and take events, but Qt puts
    // no window of its own on the screen: the layer surface shows them.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    // The timer drives drawNow, which commits only when the rendered picture has changed.
    redraw_.setInterval(kRedrawMs);
    QObject::connect(&redraw_, &QTimer::timeout, this, [this] { drawNow(); });
}

LayerShellNotifyControl::~LayerShellNotifyControl() {
    // The notifier is destroyed first, before any member, because it watches the descriptor of the
    // connection that is about to close.
    notifier_.reset();
}

bool LayerShellNotifyControl::mapped() const {
    // True once a buffer has been committed on the current surface; destroySurface makes it false
    // again.
    return wayland_ && wayland_->hasBuffer;
}

Status LayerShellNotifyControl::connect() {
    // A working connection is kept as it is. Otherwise the notifier and all Wayland state are
    // discarded, and a surface is made again at the next show.
    if (wayland_ && !wayland_->connection->broken()) return {};
    notifier_.reset();
    wayland_.reset();
    auto connection = WaylandConnection::connect({});
    if (!connection) return std::move(connection).takeError();
    auto w = std::make_unique<Wayland>();
    w->connection = std::move(*connection);
    w->owner = this;
    w->registry = wl_display_get_registry(w->connection->display());
    wl_registry_add_listener(w->registry, &registryListener(), w.get());
    const std::string noAnswer = "the compositor did not answer within 3 s";
    // Globals, then what the bound ones say about themselves.
    for (int i = 0; i < 2; ++i) {
        if (Status s = w->connection->roundtrip(Clock::now() + kTimeLimit, noAnswer); !s) return s;
    }
    // A seat and outputs are optional; without a seat there is simply no pointer input.
    if (!w->compositor || !w->shm || !w->layerShell)
        return fail("The compositor offers no layer surfaces (wlr-layer-shell)");
    wayland_ = std::move(w);
    notifier_ = std::make_unique<QSocketNotifier>(
        wl_display_get_fd(wayland_->connection->display()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return {};
}

void LayerShellNotifyControl::readEvents() {
    if (!wayland_) return;
    wl_display* display = wayland_->connection->display();
    // prepare_read fails when events are already queued, and then only the dispatch below runs. On
    // any error the notifier is disabled, so a failing socket is not polled over and over.
    if (wl_display_prepare_read(display) == 0) {
        if (wl_display_read_events(display) < 0) {
            notifier_->setEnabled(false);
            return;
        }
    }
    if (wl_display_dispatch_pending(display) < 0) {
        notifier_->setEnabled(false);
        return;
    }
    if (wayland_->closed) {
        // The compositor will not show it again (its output went away): start afresh at
        // the next showing.
        wayland_->destroySurface();
        redraw_.stop();
    }
    handlePointer();
    // Entering an output of another scale needs a sharper or coarser picture.
    if (wayland_->hasBuffer && wayland_->scale() != int(lastDrawn_.devicePixelRatio()))
        scheduleDraw();
    // Sends the requests that the handlers queued, such as configure acknowledgements.
    wl_display_flush(display);
}

Status LayerShellNotifyControl::setSize(int width, int height) {
    if (width <= 0 || height <= 0) return fail("The notification size must be positive");
    size_ = QSize(width, height);
    // On an existing surface the new size takes effect at the next commit; drawNow uses size_ in
    // any case.
    if (wayland_ && wayland_->layer) {
        zwlr_layer_surface_v1_set_size(wayland_->layer, std::uint32_t(width),
                                       std::uint32_t(height));
    }
    return {};
}

Status LayerShellNotifyControl::show() {
    if (!window_) return fail("The window no longer exists");
    if (Status s = connect(); !s) return s;
    Wayland& w = *wayland_;
    // The widget is resized and shown so that it lays out and can render; WA_DontShowOnScreen
    // keeps it off the screen.
    window_->resize(size_);
    window_->show();
    // A surface is made only when there is none; showing again over an existing surface just
    // redraws it.
    if (!w.surface) {
        w.surface = wl_compositor_create_surface(w.compositor);
        wl_surface_add_listener(w.surface, &surfaceListener(), &w);
        // A null output lets the compositor pick the output; the top layer places the surface
        // above ordinary windows.
        w.layer = zwlr_layer_shell_v1_get_layer_surface(w.layerShell, w.surface, nullptr,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                        "kestrelbay-notification");
        zwlr_layer_surface_v1_add_listener(w.layer, &layerListener(), &w);
        zwlr_layer_surface_v1_set_size(w.layer, std::uint32_t(size_.width()),
                                       std::uint32_t(size_.height()));
        zwlr_layer_surface_v1_set_anchor(
            w.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_margin(w.layer, kMargin, kMargin, 0, 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            w.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // The first commit carries no buffer and asks the compositor for the configure that the
        // wait below expects.
        wl_surface_commit(w.surface);
        Status configured = w.connection->dispatchUntil(
            [&w] { return w.configured || w.closed; }, Clock::now() + kTimeLimit,
            "the compositor did not place the notification within 3 s");
        if (!configured || w.closed) {
            w.destroySurface();
            // A timeout returns the dispatch's own error. A close returns a new failure, and in
            // both cases the surface is discarded.
            return configured ? fail("The compositor closed the notification") : configured;
        }
    }
    // Clearing the last picture makes the first draw commit even if the widgets look the same as
    // before.
    lastDrawn_ = QImage();
    drawNow();
    redraw_.start();
    return {};
}

Status LayerShellNotifyControl::hide() {
    redraw_.stop();
    if (window_) window_->hide();
    if (wayland_) {
        wayland_->destroySurface();
        wl_display_flush(wayland_->connection->display());
    }
    // The hovered and pressed widgets are cleared without any events being sent, so the next
    // showing starts with no hover and no press.
    pressed_ = nullptr;
    hovered_ = nullptr;
    return {};
}

void LayerShellNotifyControl::scheduleDraw() {
    // The draw is deferred to the event loop, so the widgets finish handling the current events
    // before being rendered.
    QTimer::singleShot(0, this, [this] { drawNow(); });
}

void LayerShellNotifyControl::drawNow() {
    // Nothing is drawn before the compositor has configured the surface.
    if (!window_ || !wayland_ || !wayland_->surface || !wayland_->configured) return;
    Wayland& w = *wayland_;
    const int scale = w.scale();
    // The image is scale times the surface size, and its device pixel ratio lets the widgets paint
    // in surface units; for example, 360×120 at scale 2 becomes 720×240 pixels.
    QImage image(size_ * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    window_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Comparing the pixels skips the commit and the buffer when nothing visible has changed since
    // the last draw.
    if (image == lastDrawn_) return;
    Buffer* buffer = w.freeBuffer(image.size());
    if (!buffer) return;  // no memory this time; the next look tries again
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    // Copied row by row from the image's scanlines into the buffer, whose stride is exactly width
    // × 4.
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(static_cast<std::uint8_t*>(buffer->data) + std::size_t(y) * rowBytes,
                    image.constScanLine(y), rowBytes);
    }
    buffer->busy = true;
    // The buffer scale tells the compositor that the buffer is `scale` times the surface size; the
    // damage is given in surface units.
    wl_surface_set_buffer_scale(w.surface, scale);
    wl_surface_attach(w.surface, buffer->buffer, 0, 0);
    wl_surface_damage(w.surface, 0, 0, size_.width(), size_.height());
    wl_surface_commit(w.surface);
    wl_display_flush(w.connection->display());
    w.hasBuffer = true;
    lastDrawn_ = std::move(image);
}

// The pointer's doings on the surface become the mouse events of the widgets under it,
// as Qt would send them for a window of its own: enter and leave along the way, and the
// release to the widget that took the press.
void LayerShellNotifyControl::handlePointer() {
    if (!wayland_ || !window_) return;
    auto& state = wayland_->pointerState;
    // With no movement, no leave and no buttons, no events are sent and no redraw is scheduled.
    if (!state.moved && !state.left && state.buttons.empty()) return;
    QWidget* root = window_;
    QWidget* under = state.inside ? widgetAt(root, state.position) : nullptr;
    if (under != hovered_) {
        // Leave events go from the old widget upward and stop at the first ancestor that still
        // contains the new widget. For example, moving from a button to a label in the same frame
        // sends Leave to the button, leaves the frame alone, and sends Enter to the label.
        for (QWidget* old = hovered_; old; old = old->parentWidget()) {
            if (under && isAncestorOrSelf(old, under)) break;
            old->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(old, &leave);
        }
        std::vector<QWidget*> entering;
        for (QWidget* now = under; now; now = now->parentWidget()) {
            if (hovered_ && isAncestorOrSelf(now, hovered_)) break;
            entering.push_back(now);
        }
        // Enter events are sent from the outermost widget inward, the reverse of the collection
        // order.
        for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
            (*it)->setAttribute(Qt::WA_UnderMouse, true);
            const QPointF local = (*it)->mapFrom(root, state.position);
            QEnterEvent enter(local, state.position, state.position);
            QApplication::sendEvent(*it, &enter);
        }
        hovered_ = under;
    }
    const auto send = [&](QEvent::Type type, QWidget* target, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        if (!target) return;
        const QPointF local = target->mapFrom(root, state.position);
        QMouseEvent event(type, local, state.position, state.position, button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // While a button is held, moves go to the widget that took the press, which gives it the same
    // grab that Qt's own windows have. No move is sent while the pointer is outside.
    if (state.moved && under)
        send(QEvent::MouseMove, pressed_ ? pressed_.data() : under, Qt::NoButton, {});
    for (const auto& [button, pressed] : state.buttons) {
        if (pressed) {
            // The press target is recorded even when no widget is under the pointer; in that case
            // the send does nothing.
            pressed_ = under;
            send(QEvent::MouseButtonPress, under, button, button);
        } else {
            // The release goes to the widget that took the press when there is one, otherwise to
            // the widget under the pointer.
            QWidget* target = pressed_ ? pressed_.data() : under;
            pressed_ = nullptr;
            send(QEvent::MouseButtonRelease, target, button, Qt::NoButton);
        }
    }
    state.moved = false;
    state.left = false;
    state.buttons.clear();
    // A redraw is scheduled so that hover and press changes show at once, instead of waiting for
    // the next 100 ms look.
    scheduleDraw();
}

}  // namespace kb::shell

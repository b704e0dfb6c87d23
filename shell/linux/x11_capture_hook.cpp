#include <sys/socket.h>
#include <xcb/record.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "shell/capture_hook.h"
#include "shell/held_keys.h"
#include "shell/linux/x11_key_mapping.h"
#include "shell/linux/x11_keyboard.h"

namespace kb::shell {

namespace {

constexpr const char* kHookRefused = "Kestrelbay could not install the X11 capture keyboard hook\n";
constexpr std::uint8_t kFromServer = 0;  // XRecordFromServer: intercepted events
constexpr std::uint8_t kEndOfData = 5;   // XRecordEndOfData: the context was disabled

struct Connection {
    xcb_connection_t* c = nullptr;
    Connection() : c(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

bool hasRecord(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_record_id);
    if (!extension || !extension->present) return false;
    xcb_record_query_version_reply_t* version = xcb_record_query_version_reply(
        c, xcb_record_query_version(c, XCB_RECORD_MAJOR_VERSION, XCB_RECORD_MINOR_VERSION),
        nullptr);
    std::free(version);
    return version != nullptr;
}

// The X11 counterpart of a low-level keyboard hook: the RECORD extension reports every
// key event of every client, on two connections of our own (one to set the recording
// up, one that the server then streams the recorded events to). RECORD only observes,
// so Print Screen cannot be swallowed here; the root grab of Print Screen already keeps
// it from other clients.
class X11CaptureHook final : public PlatformCaptureHook {
  public:
    void run(const WriteError& writeError) override {
        Connection control;
        Connection data;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            data_ = data.c;
        }
        listen(control, data, writeError);
        std::lock_guard lock(mutex_);
        data_ = nullptr;
    }

    // Shutting the data connection's socket down ends the blocking wait for the next
    // batch of events, whatever state the recording is in.
    void stop() override {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (data_ && !xcb_connection_has_error(data_))
            ::shutdown(xcb_get_file_descriptor(data_), SHUT_RDWR);
    }

  private:
    void listen(Connection& control, Connection& data, const WriteError& writeError) {
        // A stop during the setup makes it fail; that is no refusal to report.
        auto refused = [&] {
            if (!stopped()) writeError(kHookRefused);
        };
        if (!control.ok() || !data.ok() || !hasRecord(control.c) || !hasRecord(data.c)) {
            refused();
            return;
        }
        const std::optional<x11::KeyboardMap> map = x11::KeyboardMap::read(control.c);
        if (!map) {
            refused();
            return;
        }
        const x11::ModifierMasks masks = x11::readModifierMasks(control.c, *map);

        const xcb_record_context_t context = xcb_generate_id(control.c);
        xcb_record_range_t range{};
        // Releases too: a key held down is one press until it is released.
        range.device_events.first = XCB_KEY_PRESS;
        range.device_events.last = XCB_KEY_RELEASE;
        xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        if (xcb_generic_error_t* error = xcb_request_check(
                control.c,
                xcb_record_create_context_checked(control.c, context, 0, 1, 1, &clients, &range))) {
            std::free(error);
            refused();
            return;
        }

        HeldKeys held;
        // One request, answered with a reply per batch of recorded events until disabled.
        const xcb_record_enable_context_cookie_t cookie =
            xcb_record_enable_context(data.c, context);
        while (xcb_record_enable_context_reply_t* reply =
                   xcb_record_enable_context_reply(data.c, cookie, nullptr)) {
            const std::uint8_t category = reply->category;
            if (category == kFromServer) {
                const std::uint8_t* bytes = xcb_record_enable_context_data(reply);
                const int length = xcb_record_enable_context_data_length(reply);
                for (int at = 0; at + int(sizeof(xcb_key_press_event_t)) <= length;
                     at += int(sizeof(xcb_key_press_event_t))) {
                    // Press and release events share one layout.
                    handle(*reinterpret_cast<const xcb_key_press_event_t*>(bytes + at), *map, masks,
                           held);
                }
            }
            std::free(reply);
            if (category == kEndOfData) break;
        }
        xcb_record_free_context(control.c, context);
        xcb_flush(control.c);
    }

    static void handle(const xcb_key_press_event_t& key, const x11::KeyboardMap& map,
                       const x11::ModifierMasks& masks, HeldKeys& held) {
        const std::uint8_t kind = key.response_type & 0x7f;
        if (kind == XCB_KEY_RELEASE) {
            held.release(key.detail, key.time);
            return;
        }
        if (kind != XCB_KEY_PRESS) return;
        const bool repeat = !held.press(key.detail, key.time);
        const bool numLock = masks.numLock && (key.state & masks.numLock);
        const bool shift = key.state & x11::mask::kShift;
        const std::uint32_t sym = x11::resolveKeysym(map.keysym(key.detail, 0),
                                                     map.keysym(key.detail, 1), numLock, shift);
        if (const auto virtualKey = x11::virtualKeyForKeysym(sym)) {
            (void)applyCaptureHookRules(*virtualKey, x11::hookModifiers(key.state, masks.alt), true,
                                        repeat, key.time);
        }
    }

    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    std::mutex mutex_;
    bool stopping_ = false;
    xcb_connection_t* data_ = nullptr;
};

}  // namespace

std::unique_ptr<PlatformCaptureHook> makePlatformCaptureHook() {
    return std::make_unique<X11CaptureHook>();
}

}  // namespace kb::shell

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "shell/global_shortcuts.h"
#include "shell/linux/x11_key_mapping.h"
#include "shell/linux/x11_keyboard.h"

namespace kb::shell {

namespace {

constexpr std::uint8_t kBadAccess = 10;

std::uint32_t keysymOf(ShortcutKey key) {
    switch (key) {
        case ShortcutKey::LetterD:
            return x11::keysym::kD;
        case ShortcutKey::PrintScreen:
            return x11::keysym::kPrint;
        case ShortcutKey::Numpad5:
            return x11::keysym::kKp5;
        case ShortcutKey::Digit5:
            return x11::keysym::k5;
    }
    return 0;
}

std::string grabErrorText(const xcb_generic_error_t& error) {
    if (error.error_code == kBadAccess)
        return "the key combination is held by another X client (BadAccess)";
    return "the X server refused the key grab (error " + std::to_string(error.error_code) + ")";
}

// Key grabs on the root windows of Qt's own X connection. The server sends the grabbed
// keys to this client only; they arrive through Qt's event reader on the main thread.
class X11GlobalShortcuts final : public GlobalShortcutService, public QAbstractNativeEventFilter {
  public:
    X11GlobalShortcuts() {
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11) return;
        connection_ = x11->connection();
        map_ = x11::KeyboardMap::read(connection_);
        if (!map_) return;
        masks_ = x11::readModifierMasks(connection_, *map_);
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem;
             xcb_screen_next(&it)) {
            roots_.push_back(it.data->root);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11GlobalShortcuts() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const Grab& grab : grabs_) ungrab(grab.keycode, grab.modifiers);
        if (connection_) xcb_flush(connection_);
    }

    Status registerShortcut(const CaptureShortcut& shortcut, ShortcutHandler handler) override {
        if (!connection_ || !map_) return fail("global shortcuts need an X11 display");
        const std::optional<xcb_keycode_t> keycode = map_->keycodeFor(keysymOf(shortcut.key));
        if (!keycode) return fail("the keyboard has no such key");
        std::uint16_t modifiers = 0;
        if (shortcut.modifiers.ctrl) modifiers |= XCB_MOD_MASK_CONTROL;
        if (shortcut.modifiers.shift) modifiers |= XCB_MOD_MASK_SHIFT;
        if (shortcut.modifiers.alt)
            modifiers |= masks_.alt ? masks_.alt : std::uint16_t(XCB_MOD_MASK_1);

        // A grab matches the exact modifier state, so each lock combination needs its own.
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t locks : lockVariants()) {
            for (xcb_window_t root : roots_) {
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root, modifiers | locks,
                                                       *keycode, XCB_GRAB_MODE_ASYNC,
                                                       XCB_GRAB_MODE_ASYNC));
            }
        }
        std::optional<std::string> refusal;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                if (!refusal) refusal = grabErrorText(*error);
                std::free(error);
            }
        }
        if (refusal) {
            ungrab(*keycode, modifiers);
            xcb_flush(connection_);
            return fail(*refusal);
        }
        grabs_.push_back({*keycode, modifiers, std::move(handler)});
        return {};
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        // Press and release events share one layout.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        const bool isGrabbedKey = std::any_of(
            grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.keycode == key->detail; });
        if (!isGrabbedKey) return false;
        // A release counts wherever it went (a keyboard grab of our own may have taken
        // it), so that the next press of the key is known to be a fresh one.
        if (kind == XCB_KEY_RELEASE) held_.release(key->detail, key->time);
        if (std::find(roots_.begin(), roots_.end(), key->event) == roots_.end()) return false;
        const std::uint16_t ignored = XCB_MOD_MASK_LOCK | masks_.numLock;
        const std::uint16_t modifiers = key->state & 0xff & ~ignored;
        for (const Grab& grab : grabs_) {
            if (grab.keycode != key->detail || grab.modifiers != modifiers) continue;
            if (kind == XCB_KEY_PRESS) {
                // An auto-repeat of a held key is no new press.
                if (held_.press(key->detail, key->time))
                    grab.handler(ShortcutState::Pressed, key->time);
            } else {
                grab.handler(ShortcutState::Released, key->time);
            }
            return true;
        }
        return false;
    }

  private:
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
        ShortcutHandler handler;
    };

    std::vector<std::uint16_t> lockVariants() const {
        std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
        if (masks_.numLock) {
            variants.push_back(masks_.numLock);
            variants.push_back(std::uint16_t(XCB_MOD_MASK_LOCK | masks_.numLock));
        }
        return variants;
    }

    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers) {
        for (std::uint16_t locks : lockVariants()) {
            for (xcb_window_t root : roots_)
                xcb_ungrab_key(connection_, keycode, root, modifiers | locks);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    std::optional<x11::KeyboardMap> map_;
    x11::ModifierMasks masks_;
    std::vector<xcb_window_t> roots_;
    std::vector<Grab> grabs_;
    HeldKeys held_;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> makePlatformShortcutService() {
    return std::make_unique<X11GlobalShortcuts>();
}

}  // namespace kb::shell

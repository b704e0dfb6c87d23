/*
 * Checks registerCaptureShortcuts against a recording GlobalShortcutService. The tests cover the
 * order in which the four capture shortcuts are tried, that a press fires the capture with its
 * time stamp while a release does not, that refused optional shortcuts are reported and skipped,
 * and that a refused Alt+Shift+D ends registration with an error. A second suite checks the list
 * of shortcuts offered to the desktop with their key strings.
 */
#include "shell/global_shortcuts.h"

#include <gtest/gtest.h>

#include <map>

#include "shell/desktop_shortcuts.h"

namespace kb::shell {
namespace {

// Records registrations and refuses the names it is told to.
class FakeShortcutService : public GlobalShortcutService {
  public:
    // Every name tried, whether refused or not, in the order tried.
    std::vector<std::string> registered;
    // Maps a shortcut name to the reason it is refused with.
    std::map<std::string, std::string> refusals;
    // Only accepted shortcuts get a handler here; tests call these to simulate key events.
    std::map<std::string, ShortcutHandler> handlers;

    // A refused shortcut is still recorded in registered but keeps no handler, and fail turns the
    // reason into a failed Status.
    Status registerShortcut(const CaptureShortcut& shortcut, ShortcutHandler handler) override {
        const std::string name(shortcut.name);
        registered.push_back(name);
        if (auto it = refusals.find(name); it != refusals.end()) return fail(it->second);
        handlers[name] = std::move(handler);
        return {};
    }
};

TEST(RegisterCaptureShortcuts, registersTheFourInOrderAndTriggersOnPressWithItsTimeStamp) {
    FakeShortcutService service;
    std::vector<KeyTime> triggers;
    std::vector<std::string> errors;
    ASSERT_TRUE(registerCaptureShortcuts(
                    service, [&](KeyTime time) { triggers.push_back(time); },
                    [&](const std::string& line) { errors.push_back(line); })
                    .ok());
    EXPECT_EQ(service.registered,
              (std::vector<std::string>{"Alt+Shift+D", "Print Screen", "Ctrl+Shift+Numpad 5",
                                        "Ctrl+Shift+5"}));
    EXPECT_TRUE(errors.empty());
    KeyTime time = 1000;
    // handlers is a std::map, so this runs in name order, not registration order. Each handler
    // gets a press and then a release 80 ms later, 1000 ms apart from the last, and only the four
    // press times may reach triggers.
    for (auto& [name, handler] : service.handlers) {
        handler(ShortcutState::Pressed, time);
        handler(ShortcutState::Released, time + 80);
        time += 1000;
    }
    EXPECT_EQ(triggers, (std::vector<KeyTime>{1000, 2000, 3000, 4000}));
}

TEST(RegisterCaptureShortcuts, reportsEachRefusedOptionalShortcutAndGoesOn) {
    FakeShortcutService service;
    // All three optional shortcuts are refused, yet registration still succeeds. One newline-ended
    // line per refusal goes to the error callback, in registration order.
    service.refusals = {
        {"Print Screen", "taken"}, {"Ctrl+Shift+Numpad 5", "no key"}, {"Ctrl+Shift+5", "busy"}};
    std::vector<std::string> errors;
    ASSERT_TRUE(
        registerCaptureShortcuts(
            service, [](KeyTime) {}, [&](const std::string& line) { errors.push_back(line); })
            .ok());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Kestrelbay could not register Print Screen: taken\n",
                          "Kestrelbay could not register Ctrl+Shift+Numpad 5: no key\n",
                          "Kestrelbay could not register Ctrl+Shift+5: busy\n"}));
}

TEST(RegisterCaptureShortcuts, aRefusedAltShiftDFailsBeforeTheOthersAreTried) {
    FakeShortcutService service;
    service.refusals = {{"Alt+Shift+D", "held by another client"}};
    std::vector<std::string> errors;
    // Alt+Shift+D is tried first and is required. Its refusal returns the error without trying the
    // other three and without writing to the error callback.
    const Status s = registerCaptureShortcuts(
        service, [](KeyTime) {}, [&](const std::string& line) { errors.push_back(line); });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "Alt+Shift+D could not be registered: held by another client");
    EXPECT_EQ(service.registered, (std::vector<std::string>{"Alt+Shift+D"}));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace kb::shell

namespace kb::shell {
namespace {

TEST(DesktopShortcuts, TheFourCaptureShortcutsAreOfferedToTheDesktopWithTheirKeys) {
    // Each entry holds an id, a description naming the key as the user sees it, and the key in the
    // desktop's own spelling, listed in the same order as registration.
    const std::vector<DesktopShortcutSpec> expected = {
        {"capture-alt-shift-d", "Capture a screenshot (Alt+Shift+D)", "ALT+SHIFT+d"},
        {"capture-print-screen", "Capture a screenshot (Print Screen)", "Print"},
        {"capture-ctrl-shift-numpad-5", "Capture a screenshot (Ctrl+Shift+Numpad 5)",
         "CTRL+SHIFT+KP_5"},
        {"capture-ctrl-shift-5", "Capture a screenshot (Ctrl+Shift+5)", "CTRL+SHIFT+5"},
    };
    EXPECT_EQ(captureShortcutsForDesktop(), expected);
}

}  // namespace
}  // namespace kb::shell

#include "shell/global_shortcuts.h"

#include <gtest/gtest.h>

#include <map>

namespace kb::shell {
namespace {

// Records registrations and refuses the names it is told to.
class FakeShortcutService : public GlobalShortcutService {
  public:
    std::vector<std::string> registered;
    std::map<std::string, std::string> refusals;
    std::map<std::string, std::function<void(ShortcutState)>> handlers;

    Status registerShortcut(const CaptureShortcut& shortcut,
                            std::function<void(ShortcutState)> handler) override {
        const std::string name(shortcut.name);
        registered.push_back(name);
        if (auto it = refusals.find(name); it != refusals.end()) return fail(it->second);
        handlers[name] = std::move(handler);
        return {};
    }
};

TEST(RegisterCaptureShortcuts, registersTheFourInOrderAndTriggersOnPressOnly) {
    FakeShortcutService service;
    int triggers = 0;
    std::vector<std::string> errors;
    ASSERT_TRUE(
        registerCaptureShortcuts(
            service, [&] { ++triggers; }, [&](const std::string& line) { errors.push_back(line); })
            .ok());
    EXPECT_EQ(service.registered,
              (std::vector<std::string>{"Alt+Shift+D", "Print Screen", "Ctrl+Shift+Numpad 5",
                                        "Ctrl+Shift+5"}));
    EXPECT_TRUE(errors.empty());
    for (auto& [name, handler] : service.handlers) {
        handler(ShortcutState::Pressed);
        handler(ShortcutState::Released);
    }
    EXPECT_EQ(triggers, 4);
}

TEST(RegisterCaptureShortcuts, reportsEachRefusedOptionalShortcutAndGoesOn) {
    FakeShortcutService service;
    service.refusals = {
        {"Print Screen", "taken"}, {"Ctrl+Shift+Numpad 5", "no key"}, {"Ctrl+Shift+5", "busy"}};
    std::vector<std::string> errors;
    ASSERT_TRUE(registerCaptureShortcuts(
                    service, [] {}, [&](const std::string& line) { errors.push_back(line); })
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
    const Status s = registerCaptureShortcuts(
        service, [] {}, [&](const std::string& line) { errors.push_back(line); });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "Alt+Shift+D could not be registered: held by another client");
    EXPECT_EQ(service.registered, (std::vector<std::string>{"Alt+Shift+D"}));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace kb::shell

/*
 * Test doubles for the view tests. NativeFakes runs the shell's real command table and bridge over
 * fake stores, plus handlers that record their calls. CloudRecorder hands out analytics, history
 * and update seams that log each request into one ordered list. A view gets its ShellClient from
 * NativeFakes::client and its seams from CloudRecorder::seams, and tests then read the recorded
 * vectors. Handlers capture this and seams keep a reference to the recorder, so both objects must
 * outlive what they were given.
 */
#pragma once

#include <QCoroTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "services/fakes/fake_credential_store.h"
#include "services/fakes/fake_login_item_store.h"
#include "shell/command_table.h"
#include "shell/event_bus.h"
#include "shell/shell_bridge.h"
#include "shell/shell_commands.h"
#include "shell_client/shell_client.h"
#include "views/common/analytics.h"
#include "views/common/cloud_seams.h"
#include "views/common/view_session.h"

namespace kb::views::testing {

// The shell as the views' settings see it: the real command table and dispatcher with
// the token and launch-at-login commands over the fake credential and login-item
// stores, plus display listing and link opening that record their calls.
class NativeFakes {
  public:
    // bridge is built from table and events, which are declared above it and so already exist when
    // it is constructed; moving those members below bridge would break this.
    NativeFakes() : login("/opt/kestrelbay/kestrelbay"), bridge(table, events) {
        shell::CommandServices services;
        services.credentials = &credentials;
        services.loginItems = &login;
        shell::registerNativeCommands(table, services);
        // The call is recorded before the failure check, so a failing listing still appears in
        // commands.
        table.add(commands::kListDisplays, {},
                  [this](const shell::CommandArgs&, const shell::CallContext&) {
                      commands.push_back("list_displays");
                      if (displaysFail) return CommandAnswer::failure("No display");
                      return CommandAnswer::success(json::Value::Array{json::Value::object(
                          {{"index", 2}, {"name", "Display 3"}, {"width", 64}, {"height", 48}})});
                  });
        table.add(commands::kOpenExternalUrl, {{"url", shell::ArgType::Text}},
                  [this](const shell::CommandArgs& args, const shell::CallContext&) {
                      openedUrls.push_back(args.text("url"));
                      return CommandAnswer::success();
                  });
        table.add(commands::kCopyTextToClipboard, {{"value", shell::ArgType::Text}},
                  [this](const shell::CommandArgs& args, const shell::CallContext&) {
                      // A failing copy records nothing, so copiedTexts holds only copies that
                      // succeeded.
                      if (clipboardFails) return CommandAnswer::failure("xclip failed");
                      copiedTexts.push_back(args.text("value"));
                      return CommandAnswer::success();
                  });
        // Both notification-window commands share one handler; name is captured per command so
        // each entry says which one ran.
        for (std::string_view name :
             {commands::kShowUploadNotificationWindow, commands::kHideUploadNotificationWindow})
            table.add(name, {},
                      [this, name](const shell::CommandArgs&, const shell::CallContext& call) {
                          windowCommands.push_back(call.windowLabel + " " + std::string(name));
                          return CommandAnswer::success();
                      });
    }

    // Each call makes a new client over the shared bridge, given this label.
    std::unique_ptr<ShellClient> client(const std::string& label) {
        return std::make_unique<ShellClient>(bridge, label);
    }

    services::FakeCredentialStore credentials;
    services::FakeLoginItemStore login;
    shell::CommandTable table;
    shell::EventBus events;
    shell::ShellBridge bridge;
    std::vector<std::string> commands;
    std::vector<std::string> openedUrls;
    std::vector<std::string> copiedTexts;
    // "label command" for the notification window commands, in call order.
    std::vector<std::string> windowCommands;
    bool displaysFail = false;
    bool clipboardFails = false;
};

// Cloud seams that write what they are asked into one log, in order. Each request is
// logged when it starts ("+name") and when it ends ("-name"), `delay` apart.
class CloudRecorder {
  public:
    std::vector<std::string> log;
    std::vector<std::string> reports;
    bool installAccepts = false;
    bool desktopAccepts = false;
    std::chrono::milliseconds delay{30};
    // Requests started and not yet ended; a test waits for none before it ends, since
    // they write into this recorder.
    int pending = 0;

    // Each call makes new seam objects, and all of them write to this recorder's log and counters.
    ViewSeams seams() {
        ViewSeams s;
        s.analytics = std::make_unique<RecordingAnalytics>(*this);
        s.history = std::make_unique<RecordingHistory>(*this);
        s.updates = std::make_unique<RecordingUpdates>(*this);
        return s;
    }
    // Counts exact matches only, so "+check x quiet" and "-check x quiet" are separate entries.
    int count(const std::string& entry) const {
        return int(std::count(log.begin(), log.end(), entry));
    }
    // Position of the first entry, or -1.
    int indexOf(const std::string& entry) const {
        auto it = std::find(log.begin(), log.end(), entry);
        return it == log.end() ? -1 : int(it - log.begin());
    }

  private:
    // The end entry is written only after delay, so two overlapping requests log both starts
    // before either end; tests can read from that order whether requests overlapped.
    QCoro::Task<bool> request(std::string name, bool accepted) {
        log.push_back("+" + name);
        ++pending;
        co_await QCoro::sleepFor(delay);
        log.push_back("-" + name);
        --pending;
        co_return accepted;
    }

    struct RecordingAnalytics final : Analytics {
        explicit RecordingAnalytics(CloudRecorder& r) : r(r) {}
        // Reports go only to reports and return at once, with no log entry.
        void report(std::string_view eventType) override { r.reports.emplace_back(eventType); }
        QCoro::Task<bool> sendDesktopEvent(std::string type, std::optional<Connection> connection,
                                           json::Value metadata) override {
            // Without a connection the entry says saved, so type app_started with no connection
            // and null metadata logs "+desktop app_started saved".
            std::string name =
                "desktop " + type + " " +
                (connection ? connection->baseUrl + " " + connection->token : std::string("saved"));
            // Metadata is appended as written JSON only when it is not null.
            if (!metadata.isNull()) name += " " + json::write(metadata);
            return r.request(name, r.desktopAccepts);
        }
        QCoro::Task<bool> sendInstallEvent(std::string type, std::optional<std::string> base,
                                           json::Value metadata) override {
            // Whether the request is accepted follows installAccepts, which the test sets.
            std::string name = "install " + type + " " + (base ? *base : std::string("saved"));
            if (!metadata.isNull()) name += " " + json::write(metadata);
            return r.request(name, r.installAccepts);
        }
        CloudRecorder& r;
    };
    struct RecordingHistory final : HistorySync {
        explicit RecordingHistory(CloudRecorder& r) : r(r) {}
        void loadStored() override { r.log.push_back("loadStored"); }
        // Refreshes are always accepted and log the connection's base and token.
        QCoro::Task<> refresh(Connection c) override {
            co_await r.request("refresh " + c.baseUrl + " " + c.token, true);
        }
        CloudRecorder& r;
    };
    struct RecordingUpdates final : UpdateChecker {
        explicit RecordingUpdates(CloudRecorder& r) : r(r) {}
        GuardedTask check(std::string base, UpdateCheckMode mode) override {
            co_await r.request(
                "check " + base + (mode == UpdateCheckMode::Quiet ? " quiet" : " announced"), true);
        }
        CloudRecorder& r;
    };
};

}  // namespace kb::views::testing

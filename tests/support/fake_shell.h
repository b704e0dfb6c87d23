/*
 * Test double for the shell side of the capture view. The constructor registers each command the
 * view calls on a real CommandTable, and the ShellBridge is built from that table and the
 * EventBus. Every synchronous command goes through the private add wrapper, and
 * prepare_capture_window goes through its own async handler. Each one appends a Call with its
 * recorded arguments and the time on a clock started at construction, runs any action set by
 * during, and answers with the failure set by failWith or with the handler's result, then stamps
 * answeredMs. Tests set the public fields before trigger and afterwards read calls, copiedTexts,
 * clipboard, saved and dialogNames.
 */
#pragma once

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/data_url.h"
#include "shell/command_table.h"
#include "shell/event_bus.h"
#include "shell/shell_bridge.h"

namespace kb::views::testing {

// A PNG data URL of the picture.
inline std::string pngDataUrl(const QImage& image) {
    // The QBuffer writes into png, so after save the byte array holds the whole encoded file; it
    // is then viewed as unsigned bytes for encodePng.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data_url::encodePng(
        {reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())});
}

// A PNG data URL of a plain picture of the given size.
inline std::string pngDataUrl(int width, int height, QColor color = QColor(0x1d4ed8)) {
    // Format_RGB32 with one fill gives an opaque picture in a single colour; the default colour is
    // the one the fake's image field uses for its 64 by 48 picture.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return pngDataUrl(image);
}

// The shell commands the capture view calls, on a real command table and bridge.
// Records each call with the time it ran; answers or fails on demand.
class FakeShell {
  public:
    // atMs is the elapsed time when the handler began and answeredMs is the time it answered;
    // answeredMs stays 0 until then, which for prepare_capture_window means until leaveTime has
    // passed.
    struct Call {
        std::string command;
        json::Value args;
        double atMs;
        double answeredMs = 0;
    };

    // bridge is declared after table and events, so both already exist when it is built from them;
    // the clock starts before any command can run, so every atMs counts from construction.
    FakeShell() : bridge(table, events) {
        clock_.start();
        // The index is read from displayIndex at call time, so a test may change it after
        // construction.
        add("list_displays", {}, [this](const shell::CommandArgs&) {
            return CommandAnswer::success(json::Value::Array{json::Value::object(
                {{"index", displayIndex}, {"name", "Display 1"}, {"width", 64}, {"height", 48}})});
        });
        // When pointerDisplay is unset the answer is an empty json::Value, not a number.
        add("pointer_display", {}, [this](const shell::CommandArgs&) {
            return CommandAnswer::success(pointerDisplay ? json::Value(*pointerDisplay)
                                                         : json::Value());
        });
        add("copy_text_to_clipboard", {{"value", shell::ArgType::Text}},
            [this](const shell::CommandArgs& args) {
                // Copies are appended, so repeated copies are all kept in order.
                copiedTexts.push_back(args.text("value"));
                return CommandAnswer::success();
            });
        // Like the shell's: answers once the capture window has left the screen, which
        // takes `leaveTime` (the event loop runs meanwhile).
        table.addAsync(
            "prepare_capture_window", {},
            [this](const shell::CommandArgs&, const shell::CallContext&, shell::AnswerSink sink) {
                // Registered with addAsync rather than through add, so it records its own Call
                // (with empty args) and runs the during action itself.
                calls.push_back(
                    {"prepare_capture_window", json::Value(json::Value::Object{}), elapsedMs()});
                // The index is kept, not a reference, because later calls push onto calls and may
                // move its elements before finish runs.
                const std::size_t index = calls.size() - 1;
                runDuring("prepare_capture_window");
                // The failure is read now, so a succeedAgain during the wait does not change this
                // answer.
                std::optional<std::string> error;
                if (failures_.count("prepare_capture_window"))
                    error = failures_["prepare_capture_window"];
                auto finish = [this, index, sink, error] {
                    // answeredMs is stamped only if the slot still holds this command, in case a
                    // test cleared or replaced calls before the timer fired.
                    if (index < calls.size() && calls[index].command == "prepare_capture_window")
                        calls[index].answeredMs = elapsedMs();
                    sink(error ? CommandAnswer::failure(*error) : CommandAnswer::success());
                };
                // With leaveTime above zero the answer comes from a single-shot timer, so the
                // caller sees it only after the event loop has run that long; at zero the sink is
                // called before the handler returns.
                if (leaveTime.count() > 0)
                    QTimer::singleShot(leaveTime, std::move(finish));
                else
                    finish();
            });
        // The sleep blocks the calling thread for captureTime, so timers and events wait too; the
        // answer echoes the requested index and carries whatever data URL image holds.
        add("capture_display", {{"displayIndex", shell::ArgType::NonNegativeInteger}},
            [this](const shell::CommandArgs& args) {
                // A native capture holds the main thread for as long as it takes.
                if (captureTime.count() > 0) std::this_thread::sleep_for(captureTime);
                return CommandAnswer::success(
                    json::Value::object({{"displayIndex", args.nonNegativeInteger("displayIndex")},
                                         {"width", 64},
                                         {"height", 48},
                                         {"dataUrl", image}}));
            });
        // Only the enabled flag matters: add records it, and names() appends it to the command
        // name.
        add("set_capture_overlay", {{"enabled", shell::ArgType::Boolean}},
            [](const shell::CommandArgs&) { return CommandAnswer::success(); });
        add("copy_image_to_clipboard", {{"dataUrl", shell::ArgType::Text}},
            [this](const shell::CommandArgs& args) {
                // Each copy overwrites the previous one; only the latest image is kept.
                clipboard = args.text("dataUrl");
                return CommandAnswer::success();
            });
        add("save_capture_quick",
            {{"dataUrl", shell::ArgType::Text}, {"suggestedName", shell::ArgType::Text}},
            [this](const shell::CommandArgs& args) {
                saved.push_back({args.text("suggestedName"), args.text("dataUrl")});
                return CommandAnswer::success(json::Value::object(
                    {{"path", "/home/user/Pictures/Kestrelbay/" + saved.back().name}}));
            });
        add("save_capture_to_disk",
            {{"dataUrl", shell::ArgType::Text}, {"suggestedName", shell::ArgType::Text}},
            [this](const shell::CommandArgs& args) {
                // The offered name is recorded even when the dialog is cancelled; a cancel answers
                // success with a null value and saves nothing.
                dialogNames.push_back(args.text("suggestedName"));
                if (dialogCancels) return CommandAnswer::success(nullptr);
                saved.push_back({args.text("suggestedName"), args.text("dataUrl")});
                return CommandAnswer::success(
                    json::Value::object({{"path", "/elsewhere/" + saved.back().name}}));
            });
        add("show_tray_message",
            {{"title", shell::ArgType::Text}, {"message", shell::ArgType::Text}},
            [](const shell::CommandArgs&) { return CommandAnswer::success(); });
    }

    // Runs inside the named command before it answers.
    void during(const std::string& command, std::function<void()> action) {
        // One action per command: a later call replaces the earlier action, and runDuring ignores
        // an empty function.
        during_[command] = std::move(action);
    }
    void failWith(const std::string& command, std::string error) {
        // The failure holds for every later call of that command until succeedAgain; for commands
        // registered through add, the handler is then not run, so nothing is saved or copied.
        failures_[command] = std::move(error);
    }
    // Clears the failures of all commands at once.
    void succeedAgain() { failures_.clear(); }

    // Both events go only to the capture target with a null payload.
    void trigger() { (void)events.emitTo("capture", "kestrelbay://capture-shortcut", nullptr); }
    void cancelEvent() { (void)events.emitTo("capture", "kestrelbay://cancel-capture", nullptr); }

    // Gives names in call order, with set_capture_overlay suffixed by its flag, e.g.
    // set_capture_overlay(true), so a test can compare a whole sequence at once.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) {
            out.push_back(c.command);
            if (c.command == "set_capture_overlay")
                out.back() += c.args["enabled"].asBool() ? "(true)" : "(false)";
        }
        return out;
    }
    // nth counts matching calls from zero, so find(cmd, 1) is the second call of cmd; it is
    // decremented only on a match. The pointer goes into calls and is invalidated once a later
    // call grows the vector.
    const Call* find(const std::string& command, std::size_t nth = 0) const {
        for (const Call& c : calls) {
            if (c.command == command && nth-- == 0) return &c;
        }
        return nullptr;
    }
    // Counts against names(), so set_capture_overlay must be given with its suffix; the bare name
    // counts 0.
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& s : names()) n += s == name;
        return n;
    }

    // Fractional milliseconds since construction, e.g. 1500000 ns gives 1.5.
    double elapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

    shell::CommandTable table;
    shell::EventBus events;
    shell::ShellBridge bridge;
    std::vector<Call> calls;
    std::uint64_t displayIndex = 0;
    // The display under the pointer; none: the shell does not know.
    std::optional<std::uint64_t> pointerDisplay;
    std::vector<std::string> copiedTexts;
    // Computed once at construction; a test may replace it with any data URL, and capture_display
    // sends it as is.
    std::string image = pngDataUrl(64, 48);
    // Both default to zero, so capture answers at once and prepare_capture_window answers
    // synchronously.
    std::chrono::milliseconds captureTime{0};
    std::chrono::milliseconds leaveTime{0};
    // What the copy and save commands were given.
    struct SavedFile {
        std::string name;
        std::string dataUrl;
    };
    std::string clipboard;
    std::vector<SavedFile> saved;
    std::vector<std::string> dialogNames;  // every name the save dialog was offered
    bool dialogCancels = false;

  private:
    // Gives every synchronous handler the same sequence: record, run during, fail or handle,
    // stamp. Only the arguments listed per name are copied into the record; other commands record
    // an empty object.
    void add(std::string name, std::vector<shell::ArgSpec> args,
             std::function<CommandAnswer(const shell::CommandArgs&)> handler) {
        table.add(name, std::move(args),
                  [this, name, handler](const shell::CommandArgs& args, const shell::CallContext&) {
                      json::Value recorded(json::Value::Object{});
                      if (name == "capture_display")
                          recorded.set("displayIndex", args.nonNegativeInteger("displayIndex"));
                      if (name == "set_capture_overlay")
                          recorded.set("enabled", args.boolean("enabled"));
                      if (name == "save_capture_quick" || name == "save_capture_to_disk") {
                          recorded.set("suggestedName", args.text("suggestedName"));
                          recorded.set("dataUrl", args.text("dataUrl"));
                      }
                      if (name == "show_tray_message") {
                          recorded.set("title", args.text("title"));
                          recorded.set("message", args.text("message"));
                      }
                      calls.push_back({name, std::move(recorded), elapsedMs()});
                      const std::size_t index = calls.size() - 1;
                      // The during action runs after the call is recorded but before the answer,
                      // so it can change fields or emit events mid-command; the failure check
                      // comes after it, so a failWith inside the action applies to this very call.
                      runDuring(name);
                      CommandAnswer answer = failures_.count(name)
                                                 ? CommandAnswer::failure(failures_[name])
                                                 : handler(args);
                      // Reached by index because the during action or handler may have grown
                      // calls.
                      calls[index].answeredMs = elapsedMs();
                      return answer;
                  });
    }
    void runDuring(const std::string& name) {
        if (auto it = during_.find(name); it != during_.end() && it->second) it->second();
    }

    QElapsedTimer clock_;
    std::map<std::string, std::function<void()>> during_;
    std::map<std::string, std::string> failures_;
};

}  // namespace kb::views::testing

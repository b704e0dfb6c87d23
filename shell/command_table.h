#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.h"
#include "protocol/command_answer.h"

namespace kb::shell {

enum class ArgType {
    Text,
    Boolean,
    NonNegativeInteger,
    OptionalText,                // text, null or absent
    OptionalNonNegativeInteger,  // a whole number from 0, null or absent
};

struct ArgSpec {
    std::string name;
    ArgType type;
};

// Arguments after decoding: every value has the JSON type its spec names.
class CommandArgs {
  public:
    explicit CommandArgs(const json::Value* object) : object_(object) {}
    const std::string& text(std::string_view name) const;
    bool boolean(std::string_view name) const;
    std::uint64_t nonNegativeInteger(std::string_view name) const;
    std::optional<std::string> optionalText(std::string_view name) const;
    std::optional<std::uint64_t> optionalNonNegativeInteger(std::string_view name) const;

  private:
    const json::Value* object_;
};

// Who is calling: the label of the window whose view made the call.
struct CallContext {
    std::string windowLabel;
};

using CommandHandler = std::function<CommandAnswer(const CommandArgs&, const CallContext&)>;
// Takes a command's one answer; may be called on any thread.
using AnswerSink = std::function<void(CommandAnswer)>;
// A command that answers later, from work it does off the calling thread. It must take
// what it needs from the arguments before it returns, and answer exactly once.
using AsyncCommandHandler = std::function<void(const CommandArgs&, const CallContext&, AnswerSink)>;

struct CommandSpec {
    std::vector<ArgSpec> args;
    CommandHandler handler;
    AsyncCommandHandler asyncHandler;
    bool onWorker = false;
};

// The one table of named commands. Looks a name up, decodes the arguments by their
// JSON types and runs the command; every call gets exactly one answer.
class CommandTable {
  public:
    void add(std::string_view name, std::vector<ArgSpec> args, CommandHandler handler);
    void addAsync(std::string_view name, std::vector<ArgSpec> args, AsyncCommandHandler handler);
    // A command that waits on a child process or the keyring: the dispatcher runs its
    // handler on the shell's worker thread, and the calls after it need not wait for it.
    void addOnWorker(std::string_view name, std::vector<ArgSpec> args, CommandHandler handler);
    bool contains(std::string_view name) const;
    // Whether the command answers later, from work it does off the calling thread.
    bool answersLater(std::string_view name) const;
    bool runsOnWorker(std::string_view name) const;
    std::vector<std::string> names() const;

    // A handler may answer with a deferred result; a JSON caller gets it written out
    // here, on this thread, before the answer leaves. A command that answers later fails
    // here.
    CommandAnswer call(std::string_view name, const json::Value& args, const CallContext& context,
                       AnswerForm form = AnswerForm::Json) const;
    // Runs any command; `answer` is called once, at once or later from another thread.
    void start(std::string_view name, const json::Value& args, const CallContext& context,
               AnswerSink answer) const;

  private:
    std::map<std::string, CommandSpec, std::less<>> commands_;
};

// Checks `args` against the specs; an error names the argument and the command.
std::optional<std::string> validateArgs(std::string_view command, const std::vector<ArgSpec>& specs,
                                        const json::Value& args);

}  // namespace kb::shell

/*
 * A table of named commands, each with an argument spec and either a synchronous, an asynchronous
 * or a worker-thread handler. call() and start() look a command up and check its JSON arguments
 * against the spec with validateArgs. Only then do they pass the arguments to the handler, wrapped
 * in CommandArgs. The CommandArgs accessors rely on that check: they read members without testing
 * types again and use a shared null value for absent members.
 */
#include "shell/command_table.h"

#include <cmath>

namespace kb::shell {

namespace {

// A null object or a missing member yields a static null value, so the accessors always have a
// reference to return.
const json::Value& member(const json::Value* object, std::string_view name) {
    static const json::Value null;
    const json::Value* v = object ? object->find(name) : nullptr;
    return v ? *v : null;
}

// JSON numbers are doubles; integers are exact up to 2^53.
constexpr double kLargestExactInteger = 9007199254740992.0;

bool isNonNegativeInteger(const json::Value& v) {
    if (!v.isNumber()) return false;
    const double n = v.asNumber();
    // NaN and infinities fail isfinite; 3.0 passes the floor test and 3.5 fails it; 2^53 itself is
    // allowed.
    return std::isfinite(n) && n >= 0 && n == std::floor(n) && n <= kLargestExactInteger;
}

const char* typeDescription(ArgType type) {
    switch (type) {
        case ArgType::Text:
            return "a string";
        case ArgType::Boolean:
            return "a boolean";
        case ArgType::NonNegativeInteger:
            return "a non-negative integer";
        case ArgType::OptionalText:
            return "a string or null";
        case ArgType::OptionalNonNegativeInteger:
            return "a non-negative integer or null";
    }
    // Reached only for a value outside the enum.
    return "";
}

}  // namespace

const std::string& CommandArgs::text(std::string_view name) const {
    return member(object_, name).asString();
}
bool CommandArgs::boolean(std::string_view name) const {
    return member(object_, name).asBool();
}
std::uint64_t CommandArgs::nonNegativeInteger(std::string_view name) const {
    // Validation limits the number to an integer from 0 to 2^53, so the cast is exact.
    return static_cast<std::uint64_t>(member(object_, name).asNumber());
}
std::optional<std::string> CommandArgs::optionalText(std::string_view name) const {
    const json::Value& v = member(object_, name);
    // An absent member and a JSON null both come back as nothing.
    if (v.isString()) return v.asString();
    return std::nullopt;
}
std::optional<std::uint64_t> CommandArgs::optionalNonNegativeInteger(std::string_view name) const {
    const json::Value& v = member(object_, name);
    if (v.isNumber()) return static_cast<std::uint64_t>(v.asNumber());
    return std::nullopt;
}

std::optional<std::string> validateArgs(std::string_view command, const std::vector<ArgSpec>& specs,
                                        const json::Value& args) {
    // A null args counts as no arguments, so a command whose arguments are all optional can be
    // called without an object. Any other value that is not an object is refused.
    if (!args.isNull() && !args.isObject()) {
        return "Command " + std::string(command) + " takes its arguments as a JSON object";
    }
    for (const ArgSpec& spec : specs) {
        const json::Value* v = args.find(spec.name);
        // A missing optional argument is allowed. A missing required one fails, and the error
        // names the first such argument in spec order.
        if (!v) {
            if (spec.type == ArgType::OptionalText ||
                spec.type == ArgType::OptionalNonNegativeInteger)
                continue;
            return "Command " + std::string(command) + " is missing the argument " + spec.name;
        }
        bool fits = false;
        switch (spec.type) {
            case ArgType::Text:
                fits = v->isString();
                break;
            case ArgType::Boolean:
                fits = v->isBool();
                break;
            case ArgType::NonNegativeInteger:
                fits = isNonNegativeInteger(*v);
                break;
            case ArgType::OptionalText:
                fits = v->isString() || v->isNull();
                break;
            case ArgType::OptionalNonNegativeInteger:
                fits = isNonNegativeInteger(*v) || v->isNull();
                break;
        }
        if (!fits) {
            return "Command " + std::string(command) + ": argument " + spec.name + " must be " +
                   typeDescription(spec.type);
        }
    }
    return std::nullopt;
}

void CommandTable::add(std::string_view name, std::vector<ArgSpec> args, CommandHandler handler) {
    // A name that already exists is replaced, whatever kind of command it was, since add, addAsync
    // and addOnWorker share one map.
    commands_[std::string(name)] = CommandSpec{std::move(args), std::move(handler), {}, false};
}

void CommandTable::addAsync(std::string_view name, std::vector<ArgSpec> args,
                            AsyncCommandHandler handler) {
    commands_[std::string(name)] = CommandSpec{std::move(args), {}, std::move(handler), false};
}

void CommandTable::addOnWorker(std::string_view name, std::vector<ArgSpec> args,
                               CommandHandler handler) {
    commands_[std::string(name)] = CommandSpec{std::move(args), std::move(handler), {}, true};
}

bool CommandTable::contains(std::string_view name) const {
    return commands_.find(name) != commands_.end();
}

// True exactly for commands added with addAsync.
bool CommandTable::answersLater(std::string_view name) const {
    auto it = commands_.find(name);
    return it != commands_.end() && it->second.asyncHandler != nullptr;
}

bool CommandTable::runsOnWorker(std::string_view name) const {
    auto it = commands_.find(name);
    return it != commands_.end() && it->second.onWorker;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, spec] : commands_) out.push_back(name);
    return out;
}

CommandAnswer CommandTable::call(std::string_view name, const json::Value& args,
                                 const CallContext& context, AnswerForm form) const {
    auto it = commands_.find(name);
    if (it == commands_.end())
        return CommandAnswer::failure("Unknown command: " + std::string(name));
    if (auto problem = validateArgs(name, it->second.args, args))
        return CommandAnswer::failure(*problem);
    // An asynchronous command has no synchronous handler, so calling it here is answered with an
    // error instead of being run.
    if (!it->second.handler)
        return CommandAnswer::failure("Command " + std::string(name) + " answers later");
    CommandAnswer answer =
        it->second.handler(CommandArgs(args.isObject() ? &args : nullptr), context);
    // Only the JSON form settles the answer before returning it.
    if (form == AnswerForm::Json) answer.settle();
    return answer;
}

void CommandTable::start(std::string_view name, const json::Value& args, const CallContext& context,
                         AnswerSink answer) const {
    auto it = commands_.find(name);
    // Unknown and synchronous commands go through call(), which reports the unknown name or runs
    // the handler, and its answer goes to the sink at once.
    if (it == commands_.end() || !it->second.asyncHandler) {
        answer(call(name, args, context));
        return;
    }
    if (auto problem = validateArgs(name, it->second.args, args)) {
        answer(CommandAnswer::failure(*problem));
        return;
    }
    // The sink moves into the handler, which answers through it; start() does not wait for that
    // answer.
    it->second.asyncHandler(CommandArgs(args.isObject() ? &args : nullptr), context,
                            std::move(answer));
}

}  // namespace kb::shell

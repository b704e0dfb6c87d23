#pragma once

#include <memory>
#include <string>
#include <utility>

#include "codec/json.h"
#include "codec/result.h"

namespace kb {

// A command's result kept in its in-process form until a caller needs it as JSON, for
// results whose JSON costs real work (a capture's PNG data URL).
class DeferredResult {
  public:
    virtual ~DeferredResult() = default;
    // The JSON every caller outside the process gets; a failure fails the call.
    virtual Result<json::Value> takeJson() = 0;
};

// A record with a wire form of its own (`wireForm`, in records.h).
template <class Record>
class DeferredRecord final : public DeferredResult {
  public:
    explicit DeferredRecord(Record record) : record_(std::move(record)) {}
    Record& record() { return record_; }
    Result<json::Value> takeJson() override { return wireForm(std::move(record_)); }

  private:
    Record record_;
};

// Who reads an answer: a caller that needs JSON (the control socket, a view's plain
// invoke), or a typed caller inside the process that takes a deferred result as it is.
enum class AnswerForm { Json, InProcess };

// The one answer of a command call: a JSON value, or one error string.
struct CommandAnswer {
    bool ok = true;
    json::Value value;
    std::string error;
    // When set, `value` is still to be made from it: see settle().
    std::unique_ptr<DeferredResult> deferred;

    static CommandAnswer success(json::Value value = {}) {
        return {true, std::move(value), {}, {}};
    }
    static CommandAnswer failure(std::string message) {
        return {false, {}, std::move(message), {}};
    }
    // Success without a value, or the status's error.
    static CommandAnswer of(const Status& status) {
        return status ? success() : failure(status.error());
    }
    static CommandAnswer deferredSuccess(std::unique_ptr<DeferredResult> result) {
        return {true, {}, {}, std::move(result)};
    }

    // Writes a deferred result into `value`; one that cannot be written turns the answer
    // into that failure. An answer without one is left as it is.
    void settle() {
        if (!deferred) return;
        auto json = deferred->takeJson();
        deferred.reset();
        if (json) {
            value = std::move(*json);
        } else {
            ok = false;
            error = json.error();
        }
    }
};

}  // namespace kb

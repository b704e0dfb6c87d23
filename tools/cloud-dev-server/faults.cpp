/*
 * Defines the faults a test can set on a route, and holds them for the server to apply. Tests send
 * faults as JSON objects. `faultFromJson` validates each member against its range and rejects
 * combinations that make no sense, and `faultToJson` reports a fault back. `FaultTable` keeps at
 * most one fault per route under a mutex; each request to a route calls `take` and uses up one of
 * that fault's times. `Sleeper` is the delay a fault asks for: `stop` ends every current and later
 * wait at once.
 */
#include "faults.h"

#include <array>
#include <cmath>

namespace kb::cloud {

namespace {

// Route names that tests use in JSON. Lookups in both directions scan this table and compare names
// exactly, with case.
constexpr std::array<std::pair<Route, std::string_view>, 10> kRouteNames{{
    {Route::Upload, "upload"},
    {Route::Share, "share"},
    {Route::History, "history"},
    {Route::Thumbnail, "thumbnail"},
    {Route::Delete, "delete"},
    {Route::DesktopEvent, "desktop-event"},
    {Route::InstallEvent, "install-event"},
    {Route::InstallEventGif, "install-event-gif"},
    {Route::Release, "release"},
    {Route::Download, "download"},
}};

constexpr int kMaxDelayMs = 600000;

// A whole number within [low, high], or an error naming the member.
Result<int> wholeNumber(const json::Value& value, const char* name, int low, int high) {
    // For example, 2.5 fails the floor test, and a delayMs of 600001 is above the limit.
    const double n = value.asNumber();
    if (!value.isNumber() || n != std::floor(n) || n < low || n > high)
        return fail(std::string(name) + " must be a whole number from " + std::to_string(low) +
                    " to " + std::to_string(high));
    return static_cast<int>(n);
}

}  // namespace

std::string_view routeName(Route route) {
    for (const auto& [r, name] : kRouteNames)
        if (r == route) return name;
    // Only a Route value that is not in the table gets this empty name.
    return "";
}

std::optional<Route> routeFromName(std::string_view name) {
    for (const auto& [r, n] : kRouteNames)
        if (n == name) return r;
    return std::nullopt;
}

std::string allRouteNames() {
    std::string names;
    for (const auto& [r, name] : kRouteNames) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

// Members may come in any order, and a repeated member overwrites the earlier one. The first
// member that is wrong ends parsing with its error.
Result<Fault> faultFromJson(const json::Value& value) {
    if (!value.isObject()) return fail("A fault must be a JSON object");
    Fault fault;
    for (const json::Member& m : value.asObject()) {
        if (m.key == "status") {
            auto n = wholeNumber(m.value, "status", 100, 599);
            if (!n) return std::move(n).takeError();
            fault.status = *n;
        } else if (m.key == "delayMs") {
            auto n = wholeNumber(m.value, "delayMs", 0, kMaxDelayMs);
            if (!n) return std::move(n).takeError();
            fault.delayMs = *n;
        } else if (m.key == "times") {
            auto n = wholeNumber(m.value, "times", 0, 1000000);
            if (!n) return std::move(n).takeError();
            fault.times = *n;
        } else if (m.key == "body" || m.key == "contentType") {
            if (!m.value.isString()) return fail(m.key + " must be a string");
            (m.key == "body" ? fault.body : fault.contentType) = m.value.asString();
        } else if (m.key == "drop") {
            if (!m.value.isBool()) return fail("drop must be true or false");
            fault.drop = m.value.asBool();
        } else {
            return fail("Unknown fault member " + m.key);
        }
    }
    // A delayMs of 0 counts as absent, so a fault with only times, body or contentType is refused.
    if (fault.status == 0 && fault.delayMs == 0 && !fault.drop)
        return fail("A fault needs a status, a delayMs or drop");
    if (fault.status != 0 && fault.drop) return fail("A fault cannot both answer and drop");
    return fault;
}

json::Value faultToJson(Route route, const Fault& fault) {
    json::Value v = json::Value::object({{"route", routeName(route)}});
    // body and contentType are written only with a status, because without one they are never
    // sent.
    if (fault.status) {
        v.set("status", fault.status);
        v.set("body", fault.body);
        v.set("contentType", fault.contentType);
    }
    v.set("delayMs", fault.delayMs);
    v.set("drop", fault.drop);
    v.set("times", fault.times);
    return v;
}

void FaultTable::set(Route route, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[route] = std::move(fault);
}

void FaultTable::clear(Route route) {
    std::lock_guard lock(mutex_);
    faults_.erase(route);
}

void FaultTable::clearAll() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(Route route) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(route);
    if (it == faults_.end()) return std::nullopt;
    Fault fault = it->second;
    // A times of 0 never counts down, so the fault stays until it is cleared. With times 2, the
    // first take leaves 1 and the second erases the entry. Each call returns the fault as it was
    // before the count went down.
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
}

std::vector<std::pair<Route, Fault>> FaultTable::list() const {
    std::lock_guard lock(mutex_);
    return {faults_.begin(), faults_.end()};
}

bool Sleeper::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The predicate returns true as soon as stopping_ is set, which makes the result false. A wait
    // that starts after stop() returns false at once.
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void Sleeper::stop() {
    {
        // The flag is set under the mutex, so a waiter that is between its check and its wait
        // cannot miss the notify.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace kb::cloud

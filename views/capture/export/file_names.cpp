/*
 * Builds capture file names of the form
 * kestrelbay_<kind>_<year>-<month>-<day>_<hour>-<minute>-<second>_<number>.<extension> from the
 * local time and a sequence number kept in the local store. Both the kind and the extension are
 * cleaned to lowercase letters, digits and hyphens.
 */
#include "views/capture/export/file_names.h"

#include <QDateTime>
#include <cstdio>

#include "views/common/local_state.h"
#include "views/common/local_store.h"

namespace kb::views::capture {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Only lowercase ASCII letters, digits and the hyphen survive; capitals are lowered before this
// test, and every other byte counts as a separator.
bool isKept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

LocalDateTime localNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

// White space is trimmed from both ends, and each run of other characters becomes one hyphen. For
// example, "  My Shot!! 2 " becomes "my-shot-2". An existing hyphen is kept as it is, so "a--b"
// stays "a--b".
std::string cleanNamePart(std::string_view part) {
    while (!part.empty() && isSpace(part.front())) part.remove_prefix(1);
    while (!part.empty() && isSpace(part.back())) part.remove_suffix(1);
    std::string out;
    bool inRun = false;
    for (char c : part) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (isKept(c)) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    const auto first = out.find_first_not_of('-');
    // If nothing but hyphens remains, the part becomes "screen", and this holds for an extension
    // too.
    if (first == std::string::npos) return "screen";
    const auto last = out.find_last_not_of('-');
    return out.substr(first, last - first + 1);
}

std::string fileName(std::optional<std::string_view> kind,
                     std::optional<std::string_view> extension, const LocalDateTime& at,
                     std::uint64_t sequence) {
    std::string number = std::to_string(sequence);
    // Padded to at least three digits: 7 becomes "007", while 1234 stays as it is.
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    // The kind defaults to "screenshot" and the extension to "png". The year is not padded.
    return "kestrelbay_" + cleanNamePart(kind.value_or("screenshot")) + "_" +
           std::to_string(at.year) + "-" + twoDigits(at.month) + "-" + twoDigits(at.day) + "_" +
           twoDigits(at.hour) + "-" + twoDigits(at.minute) + "-" + twoDigits(at.second) + "_" +
           number + "." + cleanNamePart(extension.value_or("png"));
}

std::uint64_t nextFileSequence(LocalStore& store) {
    // readFileSequence takes anything that is not a count as 0, so it restarts at 1.
    const std::uint64_t last = readFileSequence(store);
    // After the largest value the count restarts at 1 instead of wrapping to 0.
    const std::uint64_t next = last == UINT64_MAX ? 1 : last + 1;
    // If the new count cannot be written, 1 is returned, so names from failed writes can share a
    // number.
    if (!writeFileSequence(store, next)) return 1;
    return next;
}

std::string suggestFileName(LocalStore& store, std::optional<std::string_view> kind,
                            std::optional<std::string_view> extension) {
    const LocalDateTime now = localNow();
    // Each call uses up a sequence number.
    return fileName(kind, extension, now, nextFileSequence(store));
}

}  // namespace kb::views::capture

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb::views {
class LocalStore;
}

namespace kb::views::capture {

// A local calendar date and wall-clock time, as file names show them.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
LocalDateTime localNow();

// One part of a file name: trimmed, lower-cased, every run of characters other than
// a-z, 0-9 and "-" turned into one "-", no "-" at either end; "screen" when nothing is left.
std::string cleanNamePart(std::string_view part);

// kestrelbay_KIND_YYYY-MM-DD_HH-MM-SS_NNN.EXT. A missing kind is "screenshot", a missing
// extension "png"; the number has at least three digits.
std::string fileName(std::optional<std::string_view> kind,
                     std::optional<std::string_view> extension, const LocalDateTime& at,
                     std::uint64_t sequence);

// The next number of the file sequence, written back at once: the counter counts up from
// the last number used (0 when none), and restarts at 1 when it does not hold a number.
// When the store cannot keep the new value, 1 is answered and nothing is stored.
std::uint64_t nextFileSequence(LocalStore& store);

// A fresh name for a file made now; it uses up one number of the sequence whether or
// not the file is then written.
std::string suggestFileName(LocalStore& store, std::optional<std::string_view> kind = "screenshot",
                            std::optional<std::string_view> extension = "png");

}  // namespace kb::views::capture

#pragma once

// How much the program takes from the network, one definition each. An answer is read
// up to its kind's limit and no further; an answer above it is refused as too large.
#include <chrono>
#include <cstdint>

namespace kb::limits {

inline constexpr std::uint64_t kKiB = 1024;
inline constexpr std::uint64_t kMiB = 1024 * kKiB;

// The upload history asks for 20 entries of a few hundred bytes each; a MiB leaves room
// for long titles and links.
inline constexpr std::uint64_t kHistoryAnswerBytes = 1 * kMiB;
// The upload's answer: one screenshot record and its link.
inline constexpr std::uint64_t kUploadAnswerBytes = 64 * kKiB;
// The latest release: version, address, hash and its notes.
inline constexpr std::uint64_t kReleaseAnswerBytes = 256 * kKiB;
// A thumbnail is a small picture; a few MiB allow a generous one.
inline constexpr std::uint64_t kThumbnailBytes = 2 * kMiB;
// Event answers are ignored, and the event image is a pixel.
inline constexpr std::uint64_t kEventAnswerBytes = 64 * kKiB;
// What is kept of an error answer; the status line shows its start only.
inline constexpr std::uint64_t kErrorAnswerBytes = 64 * kKiB;

// Pixels a decoded thumbnail may take before it is scaled down (4096 x 4096 at 32 bits).
inline constexpr int kThumbnailDecodeMiB = 64;

// A text from outside shown in the status line: one line of at most this many characters.
inline constexpr int kShownTextCharacters = 200;

// Redirects a request follows before it gives up.
inline constexpr int kMaxRedirects = 3;

// The longest a request may take in all, besides the limit on a transfer that stalls.
inline constexpr std::chrono::seconds kRequestTimeLimit{60};
// An upload carries a capture of several MB over what may be a slow line.
inline constexpr std::chrono::seconds kUploadTimeLimit{600};

// An update download without a size in its release: far above any installer.
inline constexpr std::uint64_t kUpdateDownloadBytes = 512 * kMiB;

}  // namespace kb::limits

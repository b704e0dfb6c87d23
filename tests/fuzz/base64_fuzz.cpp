#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/base64.h"
#include "fuzz_check.h"

// Strict decoding accepts the canonical encoding of some bytes and nothing else: what it
// accepts encodes back to the very same text, and any bytes survive the round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = kb::base64::decode(text);
    if (decoded) KB_FUZZ_CHECK(kb::base64::encode(*decoded) == text);

    auto again = kb::base64::decode(kb::base64::encode({data, size}));
    KB_FUZZ_CHECK(again.ok());
    KB_FUZZ_CHECK(std::equal(again->begin(), again->end(), data, data + size));
    return 0;
}

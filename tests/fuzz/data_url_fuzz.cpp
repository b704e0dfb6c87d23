#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/base64.h"
#include "codec/data_url.h"
#include "fuzz_check.h"

// A data URL is decoded from what follows its first comma; a PNG's bytes survive the
// round trip through encodePng.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = kb::data_url::decode(text);
    if (decoded) {
        const std::size_t comma = text.find(',');
        KB_FUZZ_CHECK(comma != std::string_view::npos);
        KB_FUZZ_CHECK(kb::base64::encode(*decoded) == text.substr(comma + 1));
    }

    auto again = kb::data_url::decode(kb::data_url::encodePng({data, size}));
    KB_FUZZ_CHECK(again.ok());
    KB_FUZZ_CHECK(std::equal(again->begin(), again->end(), data, data + size));
    return 0;
}

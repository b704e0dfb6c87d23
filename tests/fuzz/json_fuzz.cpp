#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/json.h"
#include "fuzz_check.h"

// Whatever the parser accepts, the writer writes as JSON the parser reads back as the
// same value, and writing that again gives the same text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = kb::json::parse(text);
    if (!value) {
        KB_FUZZ_CHECK(!value.error().empty());
        return 0;
    }
    const std::string written = kb::json::write(*value);
    auto reread = kb::json::parse(written);
    KB_FUZZ_CHECK(reread.ok());
    KB_FUZZ_CHECK(*reread == *value);
    KB_FUZZ_CHECK(kb::json::write(*reread) == written);
    return 0;
}

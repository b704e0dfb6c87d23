#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "services/clean_file_name.h"

// Any suggested name becomes a usable file name: not empty, ending in ".png" in some
// letter case, without the characters Windows forbids or NUL, and not starting with a
// dot or a space.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name =
        kb::services::cleanFileName(std::string_view(reinterpret_cast<const char*>(data), size));
    KB_FUZZ_CHECK(name.size() > 4);
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    KB_FUZZ_CHECK(suffix == ".png");
    KB_FUZZ_CHECK(name.find_first_of(std::string_view("\"*/:<>?\\|\0", 10)) == std::string::npos);
    KB_FUZZ_CHECK(name.front() != '.' && name.front() != ' ');
    return 0;
}

#include "services/clean_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kb::services {
namespace {

struct NameCase {
    std::string suggested;
    std::string expected;
};

class CleanFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanFileName, TurnsTheSuggestedNameIntoTheSavedFileName) {
    EXPECT_EQ(cleanFileName(GetParam().suggested), GetParam().expected)
        << "suggested: [" << GetParam().suggested << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanFileName,
    ::testing::Values(NameCase{"  report: final?  ", "report- final-.png"},
                      NameCase{"Shot.PNG", "Shot.PNG"}, NameCase{"x.pNg", "x.pNg"},
                      NameCase{"a/b\\c", "a-b-c.png"}, NameCase{"...", "kestrelbay-capture.png"},
                      NameCase{"", "kestrelbay-capture.png"},
                      NameCase{"    ", "kestrelbay-capture.png"}, NameCase{"notes.", "notes.png"},
                      NameCase{"\"*/:<>?\\|", "---------.png"},
                      // White_Space beyond ASCII is trimmed; a zero-width space is not white space.
                      NameCase{"\u3000\u00a0\u2003shot\u2029\u0085\t", "shot.png"},
                      NameCase{"\u200bshot", "\u200bshot.png"},
                      // Control characters and inner dots and spaces stay.
                      NameCase{"a\x01"
                               "b",
                               "a\x01"
                               "b.png"},
                      NameCase{". .my shot.v2. .", "my shot.v2.png"},
                      // The white-space trim comes first; dots and spaces behind it still go.
                      NameCase{"\u00a0. name .\u00a0", "name.png"}, NameCase{" .png ", "png.png"},
                      NameCase{"photo.pngx", "photo.pngx.png"}, NameCase{"Größe.PNG", "Größe.PNG"},
                      NameCase{"??", "--.png"},
                      // A NUL would end the name at the file system: it is cleaned too.
                      NameCase{std::string("evil.sh\0", 8), "evil.sh-.png"},
                      NameCase{std::string("a\0b.png", 7), "a-b.png"},
                      NameCase{std::string("\0", 1), "-.png"}));

}  // namespace
}  // namespace kb::services

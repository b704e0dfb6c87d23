/*
 * Checks shownText against a table of raw inputs. Runs of white space and control characters
 * collapse to one space and the ends are trimmed. Text over 200 characters becomes its first 199
 * plus an ellipsis, even for a 5 MiB input.
 */
#include "views/common/shown_text.h"

#include <gtest/gtest.h>

#include <QString>

namespace kb::views {
namespace {

TEST(ShownText, aTextFromOutsideIsOneTrimmedLineCutWithAnEllipsis) {
    const std::string ellipsis = "\u2026";
    const std::pair<std::string, std::string> cases[] = {
        {"Token expired", "Token expired"},
        {"  Line one\r\n\r\n\tline two  ", "Line one line two"},
        {"a\x01\x02"
         "b",
         "a b"},
        {" \r\n\t ", ""},
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(201, 'x'), std::string(199, 'x') + ellipsis},
        {std::string(5 << 20, 'y'), std::string(199, 'y') + ellipsis},
        {std::string(198, 'x') + " \xf0\x9f\x98\x80tail", std::string(198, 'x') + ellipsis},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(shownText(text), shown);
        // The 200 limit is also checked in QString units.
        EXPECT_LE(QString::fromStdString(shownText(text)).size(), 200);
    }
}

}  // namespace
}  // namespace kb::views

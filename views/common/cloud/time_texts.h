#pragma once

#include <QLocale>
#include <QString>
#include <string_view>

namespace kb::views::cloud {

// A service date-time as the user reads it: local date and time in the locale's short
// form. Empty when the text is not an ISO 8601 date-time.
QString localDateTimeText(std::string_view isoDateTime, const QLocale& locale = QLocale());

// The local time of day, hour without a leading zero and two-digit minutes in the
// locale's order and marks ("3:07 PM", "15:07"). Empty when not a date-time.
QString localTimeOfDayText(std::string_view isoDateTime, const QLocale& locale = QLocale());

}  // namespace kb::views::cloud

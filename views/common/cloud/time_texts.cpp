/*
 * Turns the service's ISO 8601 date-times into local, locale-formatted text. Any text that does
 * not parse gives an empty string.
 */
#include "views/common/cloud/time_texts.h"

#include <QDateTime>

namespace kb::views::cloud {

namespace {
QDateTime parseLocal(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QDateTime at = QDateTime::fromString(s, Qt::ISODateWithMs);
    // A first parse with milliseconds; if it fails, a second try with plain ISODate.
    if (!at.isValid()) at = QDateTime::fromString(s, Qt::ISODate);
    // The result is converted to local time. An unparsable text gives a null QDateTime, which both
    // callers turn into empty text.
    return at.isValid() ? at.toLocalTime() : QDateTime();
}
}  // namespace

QString localDateTimeText(std::string_view isoDateTime, const QLocale& locale) {
    const QDateTime at = parseLocal(isoDateTime);
    return at.isValid() ? locale.toString(at, QLocale::ShortFormat) : QString();
}

QString localTimeOfDayText(std::string_view isoDateTime, const QLocale& locale) {
    const QDateTime at = parseLocal(isoDateTime);
    if (!at.isValid()) return {};
    // Hours and minutes only, with the day-half marks where the locale writes them.
    const QString localeFormat = locale.timeFormat(QLocale::ShortFormat);
    // A locale whose short format contains "ap" (e.g. "h:mm AP") gets twelve-hour text. Others get
    // "H:mm".
    const bool twelveHour = localeFormat.contains("ap", Qt::CaseInsensitive);
    return locale.toString(at.time(), twelveHour ? "h:mm AP" : "H:mm");
}

}  // namespace kb::views::cloud

/*
 * Turns outside text into one trimmed line of at most maxCharacters UTF-16 code units, with an
 * ellipsis at the end when it had to be cut.
 */
#include "views/common/shown_text.h"

#include <QString>

namespace kb::views {

std::string shownText(std::string_view text, int maxCharacters) {
    const QString source = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString line;
    line.reserve(std::min<qsizetype>(source.size(), maxCharacters + 1));
    bool pendingSpace = false;
    // Reading stops once the line holds one character more than fits, which is enough to know a
    // cut is needed. A space is inserted only between kept characters, so leading and trailing
    // runs leave none.
    for (qsizetype i = 0; i < source.size() && line.size() <= maxCharacters; ++i) {
        const QChar c = source[i];
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            pendingSpace = !line.isEmpty();
            continue;
        }
        if (pendingSpace) line += ' ';
        pendingSpace = false;
        line += c;
    }
    if (line.size() > maxCharacters) {
        // Cuts one below the limit to leave room for the ellipsis: with a limit of 5, "abcdefg"
        // becomes "abcd…". trimmed drops a space that would end up just before the ellipsis.
        line.truncate(maxCharacters - 1);
        // A cut between the halves of a surrogate pair would leave half a character.
        if (!line.isEmpty() && line.back().isHighSurrogate()) line.chop(1);
        line = line.trimmed() + QChar(0x2026);
    }
    return line.toStdString();
}

}  // namespace kb::views

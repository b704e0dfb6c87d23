/*
 * Turns locale names and saved settings into Tesseract language lists, finds which languages have
 * data installed, and words the status lines shown after reading text. chooseLanguages prefers the
 * split setting, then the locale's language from tesseractLanguageOfLocale when installedLanguages
 * lists it, then "eng". missingLanguages compares that choice with the installed list, and
 * missingLanguagesStatus turns the gap into package names. tidyRecognizedText cleans the engine's
 * output, and countTextLines counts its non-blank lines for copiedStatus. Every function here is
 * free-standing and keeps no state between calls.
 */
#include "views/capture/ocr/text_languages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kb::views::capture::ocr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDataSuffix = ".traineddata";

// ISO 639-1 codes of locales and Tesseract's names of their languages.
struct LocaleLanguage {
    std::string_view iso;
    std::string_view tesseract;
};
// Searched in order by tesseractLanguageOfLocale. "nb", "nn" and "no" all map to "nor", and "zh"
// gives simplified Chinese unless the locale holds TW or HK.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ar", "ara"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"},     {"da", "dan"}, {"de", "deu"},
    {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"},     {"fa", "fas"}, {"fi", "fin"},
    {"fr", "fra"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"},     {"hu", "hun"}, {"id", "ind"},
    {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"}, {"lt", "lit"},     {"lv", "lav"}, {"nb", "nor"},
    {"nl", "nld"}, {"nn", "nor"}, {"no", "nor"}, {"pl", "pol"},     {"pt", "por"}, {"ro", "ron"},
    {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"}, {"sr", "srp"},     {"sv", "swe"}, {"th", "tha"},
    {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"}, {"zh", "chi_sim"},
};

// Accepts 1 to 32 ASCII letters, digits, '_' or '-'. A data file such as "eng.old.traineddata"
// gives "eng.old", which is rejected.
bool validLanguageName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::string defaultDataFolder() {
    // A TESSDATA_PREFIX that is set but empty counts as unset. The folders are tried in order, the
    // first directory wins, and an is_directory error counts as absent.
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    for (const char* folder :
         {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
          "/usr/share/tessdata", "/usr/local/share/tessdata"}) {
        std::error_code error;
        if (fs::is_directory(folder, error)) return folder;
    }
    // When none exists, the first candidate is still returned; installedLanguages then fails to
    // open it and lists nothing.
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> installedLanguages(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing. An error on
    // opening or on any step ends the loop, and what was found so far is sorted and returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the suffix, so a file named only ".traineddata" is skipped
        // rather than giving an empty language.
        if (name.size() <= kDataSuffix.size() || !name.ends_with(kDataSuffix)) continue;
        const std::string language = name.substr(0, name.size() - kDataSuffix.size());
        // "osd" only finds the script and orientation, it reads no text.
        if (language == "osd" || !validLanguageName(language)) continue;
        out.push_back(language);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string tesseractLanguageOfLocale(std::string_view locale) {
    // The language part ends at the first '_', '.', '@' or '-'. "de_DE.UTF-8" gives "de", "C"
    // gives "C" with no match, and an empty locale gives no match.
    const std::size_t end = locale.find_first_of("_.@-");
    const std::string_view iso = locale.substr(0, end);
    // Only "zh" followed by more characters can give traditional Chinese. "zh_TW.UTF-8" or "zh_HK"
    // yield "chi_tra", while "zh" alone or "zh_CN" fall through to "chi_sim".
    if (iso == "zh" && locale.size() > 2 &&
        (locale.find("TW") != std::string_view::npos ||
         locale.find("HK") != std::string_view::npos))
        return "chi_tra";
    for (const LocaleLanguage& l : kLocaleLanguages) {
        if (l.iso == iso) return std::string(l.tesseract);
    }
    return {};
}

// Splits on '+', trims spaces (not tabs) from each part, and drops empty and repeated parts while
// keeping first-seen order. " eng + deu++eng" gives {"eng", "deu"}, and an empty string gives an
// empty list.
std::vector<std::string> splitLanguages(std::string_view joined) {
    std::vector<std::string> out;
    while (!joined.empty()) {
        const std::size_t plus = joined.find('+');
        std::string_view part = joined.substr(0, plus);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty() && !contains(out, part)) out.emplace_back(part);
        if (plus == std::string_view::npos) break;
        joined.remove_prefix(plus + 1);
    }
    return out;
}

std::string joinLanguages(const std::vector<std::string>& languages) {
    std::string out;
    // '+' goes only between items. An empty list gives an empty string, which splitLanguages turns
    // back into an empty list.
    for (const std::string& l : languages) out += (out.empty() ? "" : "+") + l;
    return out;
}

std::vector<std::string> chooseLanguages(std::string_view setting, std::string_view locale,
                                         const std::vector<std::string>& installed) {
    // A setting of only spaces or '+' splits to nothing and counts as no setting. The setting's
    // languages are not checked against installed; missingLanguages reports those that lack data.
    std::vector<std::string> chosen = splitLanguages(setting);
    if (!chosen.empty()) return chosen;
    const std::string own = tesseractLanguageOfLocale(locale);
    // The locale's language is used only when installed. Otherwise "eng" is returned even when it
    // is not installed.
    if (!own.empty() && contains(installed, own)) return {own};
    return {"eng"};
}

// Keeps the order of chosen, so a language listed twice in chosen is reported twice.
std::vector<std::string> missingLanguages(const std::vector<std::string>& chosen,
                                          const std::vector<std::string>& installed) {
    std::vector<std::string> out;
    for (const std::string& l : chosen) {
        if (!contains(installed, l)) out.push_back(l);
    }
    return out;
}

std::string debianPackageOf(std::string_view language) {
    std::string name(language);
    // Lowercases and turns '_' into '-': "chi_sim" gives "tesseract-ocr-chi-sim".
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    });
    return "tesseract-ocr-" + name;
}

// The singular is used only for exactly 1; 0 gives "Copied 0 lines of text".
std::string copiedStatus(int lines) {
    return lines == 1 ? "Copied 1 line of text"
                      : "Copied " + std::to_string(lines) + " lines of text";
}

// {"deu", "a/b", "fra"} gives "No text recognition data for deu, ?, fra: install the Debian
// packages tesseract-ocr-deu tesseract-ocr-fra". When every name is invalid, the install advice is
// left out.
std::string missingLanguagesStatus(const std::vector<std::string>& missing) {
    std::string names, packages;
    for (const std::string& l : missing) {
        // A name that cannot be a language is not offered as a package to install.
        const std::string shown = validLanguageName(l) ? l : "?";
        names += (names.empty() ? "" : ", ") + shown;
        if (validLanguageName(l)) packages += (packages.empty() ? "" : " ") + debianPackageOf(l);
    }
    if (packages.empty()) return "No text recognition data for " + names;
    // Package names hold no spaces, so a space means at least two packages, which calls for the
    // plural.
    const bool several = packages.find(' ') != std::string::npos;
    return "No text recognition data for " + names + ": install the Debian package" +
           (several ? "s " : " ") + packages;
}

std::string tidyRecognizedText(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    // Trims trailing spaces, tabs and CRs from the line. A blank line is dropped when it would
    // start the text or follow another blank, so runs of blank lines shrink to one.
    const auto endLine = [&] {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        const bool blank = line.empty();
        if (!(blank && (lines.empty() || lines.back().empty()))) lines.push_back(line);
        line.clear();
    };
    for (char c : text) {
        // Form feeds are dropped anywhere in a line, not only at its ends.
        if (c == '\f') continue;
        if (c == '\n')
            endLine();
        else
            line += c;
    }
    // Flushes the last line, which has no closing newline. Trailing blanks are popped next: "a
    // \n\n\n b\n\f" ends as "a\n\n b", with the leading space kept.
    endLine();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Counts the lines that hold any character other than space, tab, CR or form feed. The last line
// counts even without a trailing newline: "a\n \nb" gives 2, and "" gives 0.
int countTextLines(std::string_view text) {
    int count = 0;
    bool filled = false;
    for (char c : text) {
        if (c == '\n') {
            count += filled ? 1 : 0;
            filled = false;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f') {
            filled = true;
        }
    }
    return count + (filled ? 1 : 0);
}

}  // namespace kb::views::capture::ocr

/*
 * Decides whether text is an http or https address, and hands addresses to the link opener as a
 * detached process; openExternalUrl checks first, while startBrowser passes any text through
 * unchecked.
 */
#include "services/links.h"

namespace kb::services {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool isWebAddress(std::string_view url) {
    std::string_view rest;
    if (startsWithNoCase(url, "https://"))
        rest = url.substr(8);
    else if (startsWithNoCase(url, "http://"))
        rest = url.substr(7);
    else
        return false;
    // A host must follow; control characters and spaces never belong in an address.
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;
    // The whole address, scheme included, is scanned; a tab, newline, space or DEL anywhere
    // refuses it.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

Status startBrowser(ProcessLauncher& launcher, const std::string& url) {
    return launcher.startDetached(std::string(kLinkOpener), {url});
}

Status openExternalUrl(ProcessLauncher& launcher, const std::string& url) {
    if (!isWebAddress(url)) return fail("Only http and https addresses can be opened");
    return startBrowser(launcher, url);
}

}  // namespace kb::services

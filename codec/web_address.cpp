#include "codec/web_address.h"

#include <algorithm>
#include <cctype>

namespace kb::web {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

struct Parts {
    std::string_view scheme;
    std::string_view authority;
    std::string_view path;  // up to the query or fragment
    std::string_view rest;  // the query and fragment, with their marks
};

// The authority ends at the first "/", "?" or "#". When it ends at "?" or "#", path is empty and
// that mark starts rest.
std::optional<Parts> split(std::string_view url) {
    const std::size_t mark = url.find("://");
    if (mark == std::string_view::npos) return std::nullopt;
    Parts parts;
    parts.scheme = url.substr(0, mark);
    std::string_view after = url.substr(mark + 3);
    const std::size_t authorityEnd = after.find_first_of("/?#");
    parts.authority = after.substr(0, authorityEnd);
    if (authorityEnd == std::string_view::npos) return parts;
    after.remove_prefix(authorityEnd);
    const std::size_t pathEnd = after.find_first_of("?#");
    parts.path = after.substr(0, pathEnd);
    if (pathEnd != std::string_view::npos) parts.rest = after.substr(pathEnd);
    return parts;
}

}  // namespace

std::optional<Origin> originOf(std::string_view url) {
    const std::optional<Parts> parts = split(url);
    if (!parts) return std::nullopt;
    Origin origin;
    origin.scheme = lowered(parts->scheme);
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    std::string_view authority = parts->authority;
    // User info belongs to no origin of its own; the host follows the last "@".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host keeps its colons out of the rfind split below. "[::1]:8443" gives host
    // "[::1]" and port 8443, while "[::1]x" is refused.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        // "a.b:" leaves the port empty, so it takes the scheme's default below.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    origin.host = lowered(host);
    if (port.empty()) {
        origin.port = origin.scheme == "https" ? 443 : 80;
    } else {
        // The length cap keeps std::stoi within int. "99999" is then refused as above 65535, and
        // "0" as below 1.
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        origin.port = std::stoi(std::string(port));
        if (origin.port < 1 || origin.port > 65535) return std::nullopt;
    }
    return origin;
}

bool sameOrigin(std::string_view a, std::string_view b) {
    const std::optional<Origin> first = originOf(a);
    const std::optional<Origin> second = originOf(b);
    return first && second && *first == *second;
}

bool redirectAllowed(std::string_view from, std::string_view to, bool carriesCredentials) {
    const std::optional<Origin> source = originOf(from);
    const std::optional<Origin> target = originOf(to);
    if (!source || !target) return false;
    if (source->scheme == "https" && target->scheme != "https") return false;
    return !carriesCredentials || *source == *target;
}

bool isPlainAddress(std::string_view url) {
    // Text beyond ASCII is left as it is: no parser makes a dot or a slash of it in a path.
    if (!std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c != 0x7f; }))
        return false;
    if (url.find('\\') != std::string_view::npos || url.find('#') != std::string_view::npos)
        return false;
    const std::optional<Parts> parts = split(url);
    // The origin check limits the scheme to http or https, which split alone does not do.
    if (!parts || !originOf(url)) return false;
    if (parts->authority.find('@') != std::string_view::npos) return false;
    if (parts->path.find('%') != std::string_view::npos) return false;
    std::string_view path = parts->path;
    // Each pass drops one slash, checks the segment up to the next slash and keeps that slash for
    // the next pass. "/a/../b" fails at "..", while "/a/" ends on an empty segment and passes.
    while (!path.empty()) {
        path.remove_prefix(1);  // the slash
        const std::size_t end = path.find('/');
        const std::string_view segment = path.substr(0, end);
        if (segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) break;
        path.remove_prefix(end);
    }
    return true;
}

}  // namespace kb::web

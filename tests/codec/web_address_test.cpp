/*
 * Table tests for three kb::web address checks. originOf must reduce a URL to a lower-case scheme,
 * host and port, filling in the default port, or give nothing. redirectAllowed decides whether a
 * redirect may be followed, with or without credentials. isPlainAddress must accept the plain
 * https download URLs in its table and refuse the rest. Each case runs under SCOPED_TRACE, so a
 * failure names its URL.
 */
#include "codec/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kb::web::Origin;

TEST(WebAddress, anOriginIsTheSchemeHostAndPortWithDefaultsAndLowerCase) {
    struct Case {
        const char* url;
        // Empty where the URL must be refused.
        std::optional<Origin> origin;
    };
    // The table pins down these rules. Scheme and host are lower-cased, and 443 or 80 fill in a
    // missing port. Path, query, fragment and userinfo are dropped. IPv6 hosts keep their
    // brackets. A port of 0, a port above 65535, a port with trailing text, an empty host, an
    // unclosed bracket, a missing scheme or a scheme other than http and https give no origin.
    const Case cases[] = {
        {"https://API.Example.test/api", Origin{"https", "api.example.test", 443}},
        {"HTTP://example.test", Origin{"http", "example.test", 80}},
        {"http://127.0.0.1:8787/x?y#z", Origin{"http", "127.0.0.1", 8787}},
        {"http://user:pw@host.test:81/", Origin{"http", "host.test", 81}},
        {"http://[::1]:9000/", Origin{"http", "[::1]", 9000}},
        {"https://[::1]/", Origin{"https", "[::1]", 443}},
        {"ftp://example.test/", std::nullopt},
        {"example.test/path", std::nullopt},
        {"http:///path", std::nullopt},
        {"http://host:0/", std::nullopt},
        {"http://host:65536/", std::nullopt},
        {"http://host:80x/", std::nullopt},
        {"http://[::1/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(kb::web::originOf(c.url), c.origin);
    }
}

TEST(WebAddress, aRedirectKeepsCredentialsAtHomeAndNeverLeavesHttps) {
    struct Case {
        const char* from;
        const char* to;
        bool withCredentials;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.test/a", "https://api.test/b", true, true},
        {"https://api.test/a", "https://API.test:443/b", true, true},
        {"https://api.test/a", "https://cdn.test/b", true, false},
        {"https://api.test/a", "https://cdn.test/b", false, true},
        {"https://api.test/a", "https://api.test:8443/b", true, false},
        {"https://api.test/a", "http://api.test/b", true, false},
        {"https://api.test/a", "http://api.test/b", false, false},
        {"http://api.test/a", "https://api.test/b", true, false},
        {"http://api.test/a", "https://api.test/b", false, true},
        {"http://api.test/a", "http://evil.test@api.test/b", true, true},
        {"http://api.test/a", "http://api.test@evil.test/b", true, false},
        {"http://api.test/a", "file:///etc/passwd", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(kb::web::redirectAllowed(c.from, c.to, c.withCredentials), c.allowed);
    }
}

TEST(WebAddress, aPlainAddressHasNothingThatParsersReadDifferently) {
    // Dot segments are refused whether written plainly, percent-encoded or double-encoded; one
    // decoding pass turns %252e into %2e. Encoded slashes and backslashes are refused as well. A
    // raw UTF-8 apostrophe is accepted while tab, space and DEL (0x7f) are refused, so bytes above
    // ASCII alone do not make an address unplain. A query holding %2F is still plain.
    const std::pair<const char*, bool> cases[] = {
        {"https://dl.example.test/downloads/Kestrelbay_0.5.0_x86_64.AppImage", true},
        {"https://dl.example.test/downloads/a.AppImage?sig=abc%2F", true},
        {"https://dl.example.test", true},
        {"https://dl.example.test/downloads/../x.AppImage", false},
        {"https://dl.example.test/downloads/./x.AppImage", false},
        {"https://dl.example.test/downloads/..", false},
        {"https://dl.example.test/downloads/%2e%2e/x.AppImage", false},
        {"https://dl.example.test/downloads/..%2Fx.AppImage", false},
        {"https://dl.example.test/downloads%2F..%2Fx.AppImage", false},
        {"https://dl.example.test/downloads/%252e%252e/x.AppImage", false},
        {"https://dl.example.test/downloads\\..\\x.AppImage", false},
        {"https://dl.example.test@evil.test/downloads/x.AppImage", false},
        {"https://dl.example.test/downloads/x.AppImage#frag", false},
        {"https://dl.example.test/downloads/x y.AppImage", false},
        {"https://dl.example.test/downloads/x\t.AppImage", false},
        {"https://dl.example.test/downloads/it\xe2\x80\x99s.AppImage", true},
        {"https://dl.example.test/downloads/x\x7f.AppImage", false},
        {"ftp://dl.example.test/downloads/x.AppImage", false},
    };
    for (const auto& [url, plain] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(kb::web::isPlainAddress(url), plain);
    }
}

}  // namespace

/*
 * Checks normaliseBaseUrl and isReplacedBaseUrl. Normalising trims white space, including
 * non-ASCII spaces, drops trailing slashes and then one final "/api" segment in any case, and
 * keeps the rest as typed. Anything that is not an absolute URL with a host and a valid port gives
 * config::kDefaultServiceUrl instead, and so does any service web host. isReplacedBaseUrl matches
 * the listed old bases only as whole strings.
 */
#include "views/common/base_url.h"

#include <gtest/gtest.h>

#include "kestrelbay/build_config.h"

namespace kb::views {
namespace {

// The default is copied into a std::string so that cases can compare against it and append to it.
const std::string kDefault(config::kDefaultServiceUrl);

TEST(NormaliseBaseUrl, givesABaseWithoutTrailingSlashesOrApiAndTheDefaultForWhatIsNoBase) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // "/api" must be the whole last segment, so "/api/v2" and "/apis" stay. Slashes are stripped
    // before "/api" goes and not again, so "//api" keeps one slash and "/api/api" keeps one
    // "/api". Host case is kept, and port 99999 is out of range.
    const Case cases[] = {
        {"", kDefault},
        {"   \t ", kDefault},
        {"https://files.example.test", "https://files.example.test"},
        {"  https://files.example.test/api///  ", "https://files.example.test"},
        {"https://files.example.test/API", "https://files.example.test"},
        {"https://files.example.test/Api/", "https://files.example.test"},
        {"https://files.example.test/api/v2", "https://files.example.test/api/v2"},
        {"https://files.example.test/api/v2/", "https://files.example.test/api/v2"},
        {"https://files.example.test/tenant/api", "https://files.example.test/tenant"},
        // "/api" goes once; the slashes in front of it stay.
        {"https://files.example.test//api", "https://files.example.test/"},
        {"https://files.example.test/api/api", "https://files.example.test/api"},
        {"https://files.example.test/apis", "https://files.example.test/apis"},
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000"},
        {"HTTPS://Files.Example.Test:8443/Base", "HTTPS://Files.Example.Test:8443/Base"},
        {"http://[::1]:8080/api", "http://[::1]:8080"},
        {"\u00a0https://files.example.test/\u2003", "https://files.example.test"},
        // Not an absolute URL with a host.
        {"files.example.test", kDefault},
        {"files.example.test:8080", kDefault},
        {"localhost:4000/api", kDefault},
        {"/api", kDefault},
        {"https://", kDefault},
        {"file:///home/me/api", kDefault},
        {"https://exa mple.test", kDefault},
        {"https://files.example.test:99999", kDefault},
    };
    for (const Case& c : cases) EXPECT_EQ(normaliseBaseUrl(c.input), c.expected) << c.input;
}

// Each web host is tried plain, upper-cased with a port and "/api/", and with a deeper path, and
// all give the default. A host that only contains a web host's name, with "api-" in front, is
// kept.
TEST(NormaliseBaseUrl, givesTheDefaultForEveryServiceWebHostInAnyCaseAndWithAnyPort) {
    ASSERT_EQ(config::kWebHosts.size(), 5u);
    for (std::string_view host : config::kWebHosts) {
        std::string upper(host);
        // The cast to unsigned char keeps std::toupper defined for bytes above 127.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& url :
             {"https://" + std::string(host), "http://" + upper + ":8443/api/",
              "https://" + std::string(host) + "/dashboard/api"}) {
            EXPECT_EQ(normaliseBaseUrl(url), kDefault) << url;
        }
    }
    EXPECT_EQ(normaliseBaseUrl("https://api-" + std::string(config::kWebHosts[0])),
              "https://api-" + std::string(config::kWebHosts[0]))
        << "only the web hosts themselves";
}

TEST(NormaliseBaseUrl, leavesTheDefaultAsItIs) {
    EXPECT_EQ(normaliseBaseUrl(kDefault), kDefault);
    EXPECT_EQ(normaliseBaseUrl(kDefault + "/api/"), kDefault);
}

// Each old base matches as listed and after a trailing slash is normalised away, but not with
// "/v2" added. The default never matches.
TEST(ReplacedBaseUrl, matchesTheFiveOldAddressesExactlyOnce) {
    ASSERT_EQ(config::kReplacedServiceBases.size(), 5u);
    for (std::string_view replaced : config::kReplacedServiceBases) {
        EXPECT_TRUE(isReplacedBaseUrl(replaced)) << replaced;
        EXPECT_TRUE(isReplacedBaseUrl(normaliseBaseUrl(std::string(replaced) + "/"))) << replaced;
        EXPECT_FALSE(isReplacedBaseUrl(std::string(replaced) + "/v2")) << replaced;
    }
    EXPECT_FALSE(isReplacedBaseUrl(kDefault));
}

}  // namespace
}  // namespace kb::views

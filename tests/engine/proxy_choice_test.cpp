// The proxy a job takes from the environment: the variables libcurl reads, in its order, and
// the hosts no_proxy exempts.

#include "engine/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace djfetch {
namespace {

// Each case gives an environment, a URL and the proxy expected for it; an empty expected proxy
// means no proxy applies, as in "none", which sets no variable.
TEST(ProxyChoiceTest, EnvironmentAsLibcurlReadsIt) {
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* url;
        const char* proxy;
    } cases[] = {
        {"none", {}, "http://media.example/a.mp4", ""},
        {"http", {{"http_proxy", "http://p:1"}}, "http://media.example/a.mp4", "http://p:1"},
        // Upper-case HTTP_PROXY is what a CGI program gets from a request's Proxy header.
        {"httpUpperIgnored", {{"HTTP_PROXY", "http://p:1"}}, "http://media.example/a.mp4", ""},
        {"httpsUpper",
         {{"HTTPS_PROXY", "http://p:2"}},
         "https://media.example/a.mp4",
         "http://p:2"},
        {"httpsLowerFirst",
         {{"https_proxy", "http://p:3"}, {"HTTPS_PROXY", "http://p:2"}},
         "https://media.example/a.mp4",
         "http://p:3"},
        {"httpOnlyForHttp", {{"http_proxy", "http://p:1"}}, "https://media.example/a.mp4", ""},
        {"all", {{"ALL_PROXY", "http://p:4"}}, "https://media.example/a.mp4", "http://p:4"},
        {"schemeBeforeAll",
         {{"all_proxy", "http://p:4"}, {"http_proxy", "http://p:1"}},
         "http://media.example/a.mp4",
         "http://p:1"},
        {"noProxyStar",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "*"}},
         "http://media.example/a.mp4",
         ""},
        {"noProxyDomain",
         {{"http_proxy", "http://p:1"}, {"NO_PROXY", "localhost, .Example"}},
         "http://media.example:8080/a.mp4",
         ""},
        {"noProxyOnlyWholeLabels",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "ample"}},
         "http://media.example/a.mp4",
         "http://p:1"},
        {"noProxyHost",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "127.0.0.1"}},
         "http://user@127.0.0.1:9/a.mp4",
         ""},
        {"noProxyOtherHost",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "other.example"}},
         "http://media.example/a.mp4",
         "http://p:1"},
        {"noProxyRange",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "media.example,10.0.0.0/8"}},
         "http://10.20.30.40/a.mp4",
         ""},
        {"noProxyOutsideRange",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}},
         "http://11.0.0.1/a.mp4",
         "http://p:1"},
        {"noProxyNarrowRange",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "192.168.1.128/25"}},
         "http://192.168.1.127/a.mp4",
         "http://p:1"},
        {"noProxyV6Range",
         {{"https_proxy", "http://p:3"}, {"no_proxy", "fd00::/8"}},
         "https://[fd12::1]:8443/a.mp4",
         ""},
        {"noProxyV4RangeNotV6",
         {{"https_proxy", "http://p:3"}, {"no_proxy", "0.0.0.0/0"}},
         "https://[::1]/a.mp4",
         "http://p:3"},
        // An address is no name: "0.1" is no domain suffix of it.
        {"noProxyAddressNoSuffix",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "0.1"}},
         "http://10.0.0.1/a.mp4",
         "http://p:1"},
        {"noProxyBadRange",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/33,10.0.0.0/x"}},
         "http://10.0.0.1/a.mp4",
         "http://p:1"},
        {"emptyIsUnset",
         {{"https_proxy", ""}, {"all_proxy", "http://p:4"}},
         "https://media.example/a.mp4",
         "http://p:4"},
    };
    // The cases share nothing, so each one sees only its own variables.
    for (const auto& c : cases) {
        // The reader answers from the case's map, not the process environment, so no case leaks
        // into another or into the real environment; an absent name gives nullptr, as getenv does.
        const auto read = [&c](const char* name) -> const char* {
            auto it = c.environment.find(name);
            // The pointer points into c.environment, which outlives the ProxyFromEnvironment call.
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        // The case's name is streamed into the failure message, so a failing row can be told apart
        // from the rest.
        EXPECT_EQ(ProxyFromEnvironment(c.url, read), c.proxy) << c.name;
    }
}

}  // namespace
}  // namespace djfetch

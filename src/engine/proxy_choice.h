#pragma once
// Which proxy a job's connections go through: the one its record names, else the one the
// environment names for the URL's scheme, as libcurl reads it. The engine sets it itself, so it
// knows when a failure was the proxy's rather than the server's.

#include <functional>
#include <string>

namespace djfetch {

// Reads one environment variable; nullptr when it is not set.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The proxy for `url` from the environment: http_proxy (lower case only) for http,
// https_proxy or HTTPS_PROXY for https, else all_proxy or ALL_PROXY; none when no_proxy (or
// NO_PROXY) names the host ("*", the host, or a domain it is in) or, for a host given as an
// address, the address or a range holding it (10.0.0.0/8, fd00::/8). Empty: no proxy.
std::string ProxyFromEnvironment(const std::string& url, const EnvironmentReader& read);

}  // namespace djfetch

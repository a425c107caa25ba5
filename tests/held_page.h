#pragma once
// Pages the demo site holds back until a test has looked: the answer's headers go out, its body
// waits on a gate the test opens.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "demo_site.h"

namespace djfetch {

// Every answer to `path` (with its leading '/') sends its headers, then waits for the gate.
inline std::shared_ptr<demo::Gate> HoldPage(demo::DemoSite& site, const std::string& path) {
    auto gate = std::make_shared<demo::Gate>();
    demo::Fault hold;
    hold.holdAfterBytes = 0;
    hold.gate = gate;
    site.SetFault(path, hold);
    return gate;
}

// True once the site has seen a request for `target` (as sent, e.g. "/xc/"); false after 20 s.
inline bool WaitForRequest(const demo::DemoSite& site, const std::string& target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const demo::RecordedRequest& request : site.Requests()) {
            if (request.target == target)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace djfetch

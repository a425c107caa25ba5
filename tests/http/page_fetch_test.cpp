// A page fetched on a thread of its own: its body, its end when abandoned, its done call.

#include "http/page_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "held_lookup.h"
#include "held_page.h"
#include "loopback_port.h"
#include "recording_request_object.h"

namespace djfetch {
namespace {

using Clock = std::chrono::steady_clock;

// Far below the 15 s a held page would take to time out: an abort, not a time-out, ended it.
constexpr auto kPromptly = std::chrono::seconds(5);

class PageFetchTest : public ::testing::Test {
protected:
    std::string Url(const std::string& path) const { return site.SiteBaseUrl() + path; }
    demo::DemoSite site;
};

TEST_F(PageFetchTest, BringsThePageAndCallsBackOnce) {
    std::atomic<int> calls{0};
    PageFetch fetch(Url("xc/"));
    fetch.NotifyWhenDone([&calls] { ++calls; });
    fetch.Wait();

    EXPECT_TRUE(fetch.Done());
    EXPECT_FALSE(fetch.Aborted());
    EXPECT_NE(fetch.Body().find("target=\"play\""), std::string::npos);
    EXPECT_EQ(calls.load(), 1);
    // Asked once done, the call comes at once, here.
    fetch.NotifyWhenDone([&calls] { ++calls; });
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(PageFetchTest, FailedRequestEndsWithAnEmptyBody) {
    PageFetch fetch("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/xc/");
    fetch.Wait();
    EXPECT_TRUE(fetch.Done());
    EXPECT_EQ(fetch.Body(), "");
}

TEST_F(PageFetchTest, NoRequestObjectIsADoneFailedFetch) {
    PageFetch fetch(Url("xc/"), [] { return std::shared_ptr<RequestObject>(); });
    EXPECT_TRUE(fetch.Done());
    EXPECT_EQ(fetch.Body(), "");
    fetch.Abort();  // nothing left to stop
    EXPECT_FALSE(fetch.Aborted());
}

// The page is held back by the site: only the abort can end the request this soon.
TEST_F(PageFetchTest, AbortEndsAHeldRequestAtOnce) {
    const auto gate = HoldPage(site, "/xc/");
    PageFetch fetch(Url("xc/"));
    ASSERT_TRUE(WaitForRequest(site, "/xc/"));
    ASSERT_FALSE(fetch.Done());

    const auto start = Clock::now();
    fetch.Abort();
    fetch.Wait();

    EXPECT_LT(Clock::now() - start, kPromptly);
    EXPECT_TRUE(fetch.Aborted());
    EXPECT_EQ(fetch.Body(), "");
    gate->Open();
}

TEST_F(PageFetchTest, DestroyingARunningFetchStopsIt) {
    const auto gate = HoldPage(site, "/zw/");
    const auto start = Clock::now();
    {
        PageFetch fetch(Url("zw/"));
        ASSERT_TRUE(WaitForRequest(site, "/zw/"));
    }
    EXPECT_LT(Clock::now() - start, kPromptly);
    gate->Open();
}

// The host's lookup never ends until released: only an abort that skips waiting for libcurl's
// resolver thread ends the fetch (or its destruction) while the lookup is still held.
TEST_F(PageFetchTest, AbortAndDestroyEndAtOnceDuringAHeldHostLookup) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "abort");
        HeldLookup lookup("held-lookup.invalid");
        auto fetch = std::make_unique<PageFetch>("http://held-lookup.invalid/xc/");
        ASSERT_TRUE(lookup.WaitUntilHeld());
        if (destroy) {
            fetch.reset();
        } else {
            fetch->Abort();
            fetch->Wait();
            EXPECT_TRUE(fetch->Aborted());
            EXPECT_EQ(fetch->Body(), "");
        }
        // Still held here: had the fetch waited for the lookup, it would wait still.
        EXPECT_TRUE(lookup.StillHeld());
    }
}

TEST_F(PageFetchTest, ReplacedCallbackIsNeverCalled) {
    const auto gate = HoldPage(site, "/jy/");
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    PageFetch fetch(Url("jy/"));
    fetch.NotifyWhenDone([&first] { ++first; });
    fetch.NotifyWhenDone([&second] { ++second; });
    gate->Open();
    fetch.Wait();
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 1);
    EXPECT_FALSE(fetch.Body().empty());
}

}  // namespace
}  // namespace djfetch

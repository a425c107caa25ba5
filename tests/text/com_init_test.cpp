/*
 * Checks that ComInit and ComUninit keep a balance that is counted per thread, and that a CURL
 * easy handle can be created while one ComInit is held.
 */
#include "text/com_init.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace djfetch {
namespace {

TEST(ComInitTest, KeepsAPerThreadBalance) {
    const int before = ComInitBalance();
    ComInit();
    ComInit();
    EXPECT_EQ(ComInitBalance(), before + 2);

    int otherThread = -1;
    // The lambda undoes its own ComInit before it ends, so the main thread's balance stays at
    // before + 2 throughout.
    std::thread([&] {
        ComInit();
        otherThread = ComInitBalance();
        ComUninit();
    }).join();
    EXPECT_EQ(otherThread, 1);  // another thread starts from its own zero

    ComUninit();
    ComUninit();
    EXPECT_EQ(ComInitBalance(), before);
}

TEST(ComInitTest, PreparesLibcurl) {
    ComInit();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                     &curl_easy_cleanup);
    EXPECT_NE(handle, nullptr);
    ComUninit();
}

}  // namespace
}  // namespace djfetch

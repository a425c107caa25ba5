// Start-up and release of the process-wide state.

#include <gtest/gtest.h>

#include "app/app_state.h"

namespace djfetch {
namespace {

// The fields are checked one by one after `InitGlobals`: empty strings, zero counters, no engine,
// and a parameter block whose thread count matches a default-built `DownloadParams` and whose
// login name is `kDefaultLoginName`.
TEST(AppStateTest, InitGlobalsGivesTheStartValues) {
    AppState state;
    InitGlobals(state);
    EXPECT_EQ(state.fileSizeOnDisk, 0);
    EXPECT_EQ(state.downloadFileName, "");
    EXPECT_EQ(state.downloadEngine, nullptr);
    EXPECT_EQ(state.lastAddedRow, 0);
    EXPECT_EQ(state.downloadUrl, "");
    ASSERT_NE(state.downloadParams, nullptr);
    EXPECT_EQ(state.downloadParams->threadCount, DownloadParams{}.threadCount);
    EXPECT_EQ(state.downloadParams->loginName, kDefaultLoginName);
    EXPECT_EQ(state.mediaUrl, "");
    ReleaseGlobals(state);
}

TEST(AppStateTest, ReleaseRunsOnceAlsoWhenNoJobEverRan) {
    AppState state;
    InitGlobals(state);
    // The strings are made non-empty first, so the test can see that the release empties them.
    state.downloadFileName = "a.mp4";
    state.downloadUrl = "http://127.0.0.1:2/djmusic/a.mp4";
    state.mediaUrl = "http://127.0.0.1:2/djmusic/a.mp4";

    ReleaseGlobals(state);
    EXPECT_EQ(state.releaseCount, 1);
    EXPECT_EQ(state.downloadEngine, nullptr);
    EXPECT_EQ(state.downloadParams, nullptr);
    EXPECT_EQ(state.downloadFileName, "");
    EXPECT_EQ(state.downloadUrl, "");
    EXPECT_EQ(state.mediaUrl, "");

    // After the first release, the state should stay unchanged, the parameter block still null,
    // while `releaseCount` keeps counting.
    ReleaseGlobals(state);
    EXPECT_EQ(state.releaseCount, 2);  // counted, but the second call does nothing
    EXPECT_EQ(state.downloadParams, nullptr);
}

}  // namespace
}  // namespace djfetch

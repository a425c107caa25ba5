// Category selection against the demo site on loopback: the page fetched, the rows it gives,
// and what a newer selection does to a fill still in progress.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/handler_fixture.h"
#include "catalogue/category_table.h"
#include "held_page.h"

namespace djfetch {
namespace {

constexpr char kNoMatch[] = "匹配失败，请检检查正则语句是否有误，数量：0";

using Row = std::vector<Text>;

class CategorySelectionTest : public HandlerFixture {
protected:
    void Select(int index) {
        controls.categorySelection = index;
        OnCategorySelected(context);
    }

    // The rows the demo site's page for `index` should give.
    std::vector<Row> RowsOfCategory(int index) const {
        std::vector<Row> rows;
        for (const demo::DemoTrack& track : demo::CategoryTracks(index)) {
            rows.push_back({Utf8ToGbk(track.name),
                            config.siteBaseUrl + "m/" + std::to_string(track.id) + "/"});
        }
        return rows;
    }

    std::vector<std::string> SitePagesFetched() const {
        std::vector<std::string> targets;
        for (const demo::RecordedRequest& request : site.Requests()) {
            if (request.host == "site") {
                targets.push_back(request.target);
            }
        }
        return targets;
    }
};

TEST_F(CategorySelectionTest, TableHoldsTheSitesTenListPages) {
    const std::vector<std::string>& paths = demo::CategoryPaths();
    ASSERT_EQ(paths.size(), static_cast<size_t>(kCategoryCount));
    for (int index = 0; index < kCategoryCount; ++index) {
        EXPECT_EQ(CategoryPageUrl(config, index), config.siteBaseUrl + paths[index]) << index;
    }
    EXPECT_EQ(CategoryPageUrl(config, -1), "");
    EXPECT_EQ(CategoryPageUrl(config, kCategoryCount), "");
}

TEST_F(CategorySelectionTest, DianyinFetchesItsPageAndFillsTheList) {
    ASSERT_EQ(CategoryTable[3].name, "电音嗨曲");

    Select(3);

    EXPECT_EQ(SitePagesFetched(), std::vector<std::string>{"/top/dianyindj/"});
    ASSERT_FALSE(controls.rows.empty());
    EXPECT_EQ(controls.rows, RowsOfCategory(3));
    EXPECT_TRUE(controls.messages.empty());
}

TEST_F(CategorySelectionTest, NoItemOrOutOfRangeIndexDoesNothing) {
    const std::vector<Row> before = {{"keep", "me"}};
    for (int index : {-1, kCategoryCount, 1000}) {
        SCOPED_TRACE(index);
        controls.rows = before;
        Select(index);
        EXPECT_EQ(controls.rows, before);
    }
    EXPECT_TRUE(SitePagesFetched().empty());
    EXPECT_TRUE(controls.messages.empty());
}

TEST_F(CategorySelectionTest, SameCategoryAgainRefetchesAndReplacesTheRows) {
    Select(0);
    Select(0);
    EXPECT_EQ(SitePagesFetched(), (std::vector<std::string>{"/myxc/", "/myxc/"}));
    EXPECT_EQ(controls.rows, RowsOfCategory(0));
}

// The user picks A, and while A fills picks B, and while B fills picks A again: each newer
// selection empties the list and fills it; the older fills must not append after it.
TEST_F(CategorySelectionTest, NewerSelectionStopsTheOlderFill) {
    ASSERT_GT(RowsOfCategory(0).size(), 1u);
    ASSERT_GT(RowsOfCategory(1).size(), 1u);
    controls.onPendingEvents = [this] {
        controls.onPendingEvents = [this] { Select(0); };
        Select(1);
    };

    Select(0);

    EXPECT_EQ(SitePagesFetched(), (std::vector<std::string>{"/myxc/", "/xc/", "/myxc/"}));
    EXPECT_EQ(controls.rows, RowsOfCategory(0));
    EXPECT_EQ(state.lastAddedRow, static_cast<int>(controls.rows.size()) - 1);
}

// The page is fetched while the window goes on; a selection made during that wait owns the
// list, whichever of the two pages arrives last.
TEST_F(CategorySelectionTest, NewerSelectionDuringTheWaitWins) {
    const struct {
        const char* name;
        bool holdOlder;  // else the newer page is held, and the older one is in first
    } cases[] = {{"older page arrives last", true}, {"newer page arrives last", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearFaults();
        controls.RemoveAllRows();
        const auto olderGate = c.holdOlder ? HoldPage(site, "/zw/") : nullptr;
        const auto newerGate = c.holdOlder ? nullptr : HoldPage(site, "/jy/");
        bool olderAborted = false;
        controls.onWait.push_back([&](PageFetch& older) {
            if (!c.holdOlder) {
                older.Wait();  // in before the newer selection is even made
            }
            controls.onWait.push_back([&](PageFetch&) {
                if (newerGate) {
                    newerGate->Open();
                }
            });
            Select(9);
            olderAborted = older.Aborted();
            if (olderGate) {
                olderGate->Open();
            }
        });

        Select(2);

        EXPECT_EQ(controls.waitedUrls.size(), 2u);
        EXPECT_EQ(controls.rows, RowsOfCategory(9));
        EXPECT_EQ(olderAborted, c.holdOlder);  // a page still on its way is given up
        EXPECT_TRUE(controls.messages.empty());
        controls.waitedUrls.clear();
    }
}

TEST_F(CategorySelectionTest, WindowClosingDuringTheWaitFillsNothing) {
    controls.onWait.push_back([this](PageFetch&) { controls.closing = true; });
    Select(1);
    EXPECT_TRUE(controls.rows.empty());
    EXPECT_TRUE(controls.messages.empty());
}

TEST_F(CategorySelectionTest, EventsBetweenRowsThatSelectNothingLeaveTheFillRunning) {
    controls.onPendingEvents = [this] { Select(-1); };
    Select(2);
    EXPECT_EQ(controls.rows, RowsOfCategory(2));
}

TEST_F(CategorySelectionTest, UnreachableSiteEmptiesTheListAndSaysNothingMatched) {
    {
        demo::DemoSite gone;
        config.siteBaseUrl = gone.SiteBaseUrl();
    }  // stopped: its port now refuses connections
    controls.rows = {{"old", "row"}};

    Select(5);

    EXPECT_TRUE(controls.rows.empty());
    EXPECT_EQ(controls.messages, std::vector<Text>{kNoMatch});
}

TEST_F(CategorySelectionTest, ErrorPageIsSearchedLikeAnyOther) {
    demo::Fault fault;
    fault.status = 500;
    site.SetFault("/jy/", fault);
    controls.rows = {{"old", "row"}};

    Select(9);

    EXPECT_TRUE(controls.rows.empty());
    EXPECT_EQ(controls.messages, std::vector<Text>{kNoMatch});
}

// Pages past the body cap, or that stop half-way, end as failed fetches: the window is held no
// longer than the cap's transfer or the 15-second time-out plus a second.
TEST_F(CategorySelectionTest, OversizedOrStalledPageEndsAsAFailedFetch) {
    const std::string link =
        "<table><tr><td><a href=\"m/42/\" id=\"42\" target=\"play\">one</a></td></tr></table>";
    std::string huge = link;
    huge.resize((size_t{32} << 20) + 1, ' ');  // a real link, then padding past 32 MiB
    site.SetPage("yw/", huge);
    demo::Fault stall;
    stall.silentAfterBytes = 200;
    site.SetFault("/jy/", stall);

    const struct {
        const char* name;
        int category;
        double atMostSeconds;
    } cases[] = {
        {"page past the cap", 8, 15.0},
        {"page that stops half-way", 9, 15.0 + 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controls.rows = {{"old", "row"}};
        controls.messages.clear();
        const auto start = std::chrono::steady_clock::now();

        Select(c.category);

        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, c.atMostSeconds);
        EXPECT_TRUE(controls.rows.empty());
        EXPECT_EQ(controls.messages, std::vector<Text>{kNoMatch});
    }
}

TEST_F(CategorySelectionTest, PageWithChineseNamesArrivesAsGbk) {
    site.SetPage("yw/", GbkToUtf8("<table><tr><td><a href=\"m/42/\" id=\"42\" target=\"play\">"
                                  "英文disco 一号</a></td></tr></table>"));
    Select(8);
    EXPECT_EQ(controls.rows, (std::vector<Row>{{"英文disco 一号", config.siteBaseUrl + "m/42/"}}));
}

}  // namespace
}  // namespace djfetch

// Track-link parsing and list filling, on pages given as GBK text.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/event_handlers.h"
#include "app/in_memory_controls.h"
#include "catalogue/track_list.h"

namespace djfetch {
namespace {

constexpr char kSite[] = "http://site.test/";
// The only message expected when a page yields no rows; every empty case in the table checks that
// exactly this one message was reported.
constexpr char kNoMatch[] = "匹配失败，请检检查正则语句是否有误，数量：0";

using Row = std::vector<Text>;

class FillTrackListTest : public ::testing::Test {
protected:
    // The base URL is set after InitGlobals, so the value the tests rely on is kSite whatever
    // InitGlobals leaves in the config.
    FillTrackListTest() {
        InitGlobals(state);
        config.siteBaseUrl = kSite;
    }

    AppState state;
    InMemoryControls controls;
    SiteConfig config;
    // Declared after state, controls and config, so it is initialized only once the three objects
    // it is built from exist.
    AppContext context{state, controls, config};
};

// One table row: a label for the failure trace, the page text, and the rows FillTrackList is
// expected to append.
struct LinkCase {
    const char* what;
    Text page;
    std::vector<Row> rows;
};

TEST_F(FillTrackListTest, RowsForEachFormOfLink) {
    const std::string link = R"(<td><a href="m/1.html" id="7" target="play">Song A</a>)";
    // Only the exact form <td><a href="…" id="…" target="play">name</a> yields a row, in any
    // letter case; a different target, attribute order, quote style, spacing or cell attribute
    // yields none, and a name broken by a newline is skipped without stopping the lines after it.
    const std::vector<LinkCase> cases = {
        {"plain link", link, {{"Song A", "http://site.test/m/1.html"}}},
        {"upper-case tags and attributes",
         R"(<TD><A HREF="m/1.html" ID="7" TARGET="PLAY">Song A</A>)",
         {{"Song A", "http://site.test/m/1.html"}}},
        {"another target", R"(<td><a href="m/1.html" id="7" target="_blank">Song A</a>)", {}},
        {"attributes in another order", R"(<td><a id="7" href="m/1.html" target="play">A</a>)", {}},
        {"single quotes", R"(<td><a href='m/1.html' id='7' target='play'>Song A</a>)", {}},
        {"two blanks between attributes",
         R"(<td><a href="m/1.html"  id="7" target="play">Song A</a>)",
         {}},
        {"blank after the cell tag", R"(<td> <a href="m/1.html" id="7" target="play">A</a>)", {}},
        {"cell tag with attributes",
         R"(<td class="x"><a href="m/1.html" id="7" target="play">A</a>)",
         {}},
        {"name split by a line break, next line still read",
         "<td><a href=\"m/1.html\" id=\"7\" target=\"play\">Song\nA</a>\n"
         "<td><a href=\"m/2.html\" id=\"8\" target=\"play\">Song B</a>",
         {{"Song B", "http://site.test/m/2.html"}}},
        {"markup in the name is kept",
         R"(<td><a href="m/1.html" id="7" target="play"><b>Song A</b></a>)",
         {{"<b>Song A</b>", "http://site.test/m/1.html"}}},
        {"two links on one line, in page order",
         R"(<tr><td><a href="m/2/" id="2" target="play">Two</a></td>)"
         R"(<td><a href="m/1/" id="1" target="play">One</a></td></tr>)",
         {{"Two", "http://site.test/m/2/"}, {"One", "http://site.test/m/1/"}}},
        {"same link twice gives two rows",
         link + link,
         {{"Song A", "http://site.test/m/1.html"}, {"Song A", "http://site.test/m/1.html"}}},
        {"empty name",
         R"(<td><a href="m/1/" id="1" target="play"></a>)",
         {{"", "http://site.test/m/1/"}}},
        {"href appended unchanged",
         R"(<td><a href="/m/1/ " id="1" target="play">A</a>)",
         {{"A", "http://site.test//m/1/ "}}},
        {"Chinese name stays GBK",
         R"(<td><a href="m/3/" id="3" target="play">慢摇串烧</a>)",
         {{"慢摇串烧", "http://site.test/m/3/"}}},
        {"empty page", "", {}},
    };
    // All cases share one fixture, so the recorded rows, messages and event count are reset before
    // each case.
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        controls.rows.clear();
        controls.messages.clear();
        controls.pendingEventCalls = 0;

        // The returned count must equal the number of rows appended, which is zero when nothing
        // matched.
        const int added = FillTrackList(context, c.page);

        EXPECT_EQ(added, static_cast<int>(c.rows.size()));
        EXPECT_EQ(controls.rows, c.rows);
        if (c.rows.empty()) {
            EXPECT_EQ(controls.messages, std::vector<Text>{kNoMatch});
        } else {
            EXPECT_TRUE(controls.messages.empty());
            // lastAddedRow holds the index of the final appended row, e.g. 1 after the two-row
            // cases.
            EXPECT_EQ(state.lastAddedRow, static_cast<int>(c.rows.size()) - 1);
        }
        // The window gets to handle its events after every row.
        EXPECT_EQ(controls.pendingEventCalls, static_cast<int>(c.rows.size()));
    }
}

TEST_F(FillTrackListTest, RejectedPatternSaysSoAndAddsNothing) {
    const Text page = R"(<td><a href="m/1/" id="1" target="play">A</a>)";
    // The third argument replaces the default pattern; one that cannot be built must report its
    // own message, add no rows and never pump events.
    const int added = FillTrackList(context, page, "<td><a href=#引号(.*?#引号");
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(controls.rows.empty());
    EXPECT_EQ(controls.messages, std::vector<Text>{"正则创建失败，请检查正则表达式语句是否有误！"});
    EXPECT_EQ(controls.pendingEventCalls, 0);
}

TEST_F(FillTrackListTest, AppendsAfterRowsAlreadyThere) {
    controls.rows = {{"old", "old-url"}};
    const int added = FillTrackList(context, R"(<td><a href="m/1/" id="1" target="play">A</a>)");
    EXPECT_EQ(added, 1);
    EXPECT_EQ(controls.rows,
              (std::vector<Row>{{"old", "old-url"}, {"A", "http://site.test/m/1/"}}));
    // The index counts rows already in the list: one old row plus one new gives 1, not 0.
    EXPECT_EQ(state.lastAddedRow, 1);
}

}  // namespace
}  // namespace djfetch

// A category page of many tracks, from the click to the last row shown: the demo site serves
// the page on loopback, the category handler fetches, converts and matches it and fills the
// real window's list, handling pending events after every row.
// Runs offscreen unless a platform is given:  category_fill_bench [TRACKS]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "demo_site.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"
#include "window_bench.h"

namespace {

std::string CategoryPage(int tracks) {
    std::string page = "<html><body><table>\n";
    for (int i = 0; i < tracks; ++i) {
        const std::string id = std::to_string(200000 + i);
        page += "<tr><td><a href=\"m/" + id + "/\" id=\"s" + id +
                "\" target=\"play\">DJ慢摇串烧 舞曲名称 第" + std::to_string(i) +
                "首</a></td></tr>\n";
    }
    return page + "</table></body></html>\n";
}

}  // namespace

int main(int argc, char** argv) {
    djfetch::PrepareBenchEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    const int tracks = argc > 1 ? std::stoi(argv[1]) : 10000;

    djfetch::demo::DemoSite site;
    site.SetPage("myxc/", CategoryPage(tracks));
    djfetch::AppState state;
    djfetch::InitGlobals(state);
    {
        djfetch::MainWindow window(
            state, djfetch::SiteConfig{site.SiteBaseUrl(), site.MediaBaseUrl(), "/tmp"});
        window.Open();
        auto* view = window.findChild<QTableView*>("trackList");
        window.findChild<QComboBox*>("categoryCombo")->setCurrentIndex(0);

        // Stands for the user's input: a 10 ms timer that only gets through while the filler
        // lets the window handle its events.
        int ticks = 0;
        QTimer input;
        QObject::connect(&input, &QTimer::timeout, [&ticks] { ++ticks; });
        input.start(10);

        QElapsedTimer clock;
        clock.start();
        djfetch::OnCategorySelected(window.Context());
        const qint64 filledMs = clock.elapsed();
        const qint64 shownMs = djfetch::WaitUntilShown(*view, tracks, clock);
        input.stop();

        std::printf(
            "platform %s: %d tracks fetched, matched and appended in %lld ms, all shown "
            "after %lld ms; %d input ticks of 10 ms handled meanwhile\n",
            qPrintable(QGuiApplication::platformName()), window.TrackList().TotalRows(),
            static_cast<long long>(filledMs), static_cast<long long>(shownMs), ticks);
    }
    djfetch::ReleaseGlobals(state);
    return 0;
}

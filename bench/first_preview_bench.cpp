// The first previews of a run: from a left click on a row to the media request reaching the
// media host, for the first preview after start and for the one after it. The demo site serves
// on loopback; the category is chosen as the user would before the first click, and the clicks
// come a user's reaction time after the list is shown. One process is one sample of each.
// Runs offscreen unless a platform is given:  first_preview_bench [REACTION_MS]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "demo_site.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"
#include "window_bench.h"

namespace {

size_t MediaRequests(const djfetch::demo::DemoSite& site) {
    size_t count = 0;
    for (const auto& request : site.Requests()) {
        count += request.host == "media" ? 1 : 0;
    }
    return count;
}

// Handles events for `ms` milliseconds, as the window does while the user looks.
void Idle(int ms) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Milliseconds from a left click on `row` to the next media request.
double ClickToMediaRequest(QTableView& view, const djfetch::demo::DemoSite& site, int row) {
    const size_t before = MediaRequests(site);
    const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    while (MediaRequests(site) == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    djfetch::PrepareBenchEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    const int reactionMs = argc > 1 ? std::stoi(argv[1]) : 500;

    djfetch::demo::DemoSite site;
    djfetch::AppState state;
    djfetch::InitGlobals(state);
    {
        djfetch::MainWindow window(
            state, djfetch::SiteConfig{site.SiteBaseUrl(), site.MediaBaseUrl(), "/tmp"});
        window.Open();
        Idle(reactionMs);
        auto* view = window.findChild<QTableView*>("trackList");
        auto* combo = window.findChild<QComboBox*>("categoryCombo");
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        while (view->model()->rowCount() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        Idle(reactionMs);
        const double firstMs = ClickToMediaRequest(*view, site, 0);
        Idle(reactionMs);
        const double secondMs = ClickToMediaRequest(*view, site, 1);
        std::printf("platform %s: first preview %.1f ms, second %.1f ms\n",
                    qPrintable(QGuiApplication::platformName()), firstMs, secondMs);
    }
    djfetch::ReleaseGlobals(state);
    return 0;
}

// The previews of a run: from a left click on a row to the media request reaching the media
// host, for the first preview after start, the one after it, and one right after a file that
// could not be decoded (with the time the click's handler took); then SWITCHES row switches,
// half of them 0.2 s apart and half 1 s apart (median and worst). The demo site serves on
// loopback; the category is chosen as the user would before the first click, and the clicks come
// a user's reaction time after the list is shown. One process is one sample of the first three.
// Runs offscreen unless a platform is given:  first_preview_bench [REACTION_MS] [SWITCHES]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "demo_site.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/player_widget.h"
#include "ui/main_window/track_list_model.h"
#include "window_bench.h"

namespace {

// Whether the media host has been asked for row `row`'s file of category 0 since `from`.
bool MediaHostAsked(const djfetch::demo::DemoSite& site, int row, size_t from) {
    const djfetch::demo::DemoTrack track =
        djfetch::demo::CategoryTracks(0)[static_cast<size_t>(row)];
    const QByteArray wanted = QByteArray::fromStdString(
        djfetch::Utf8ToGbk("/djmusic/" + djfetch::demo::MediaPathOfSong(track.id) + ".mp4"));
    const std::vector<djfetch::demo::RecordedRequest> requests = site.Requests();
    for (size_t i = from; i < requests.size(); ++i) {
        if (requests[i].host == "media" &&
            QByteArray::fromPercentEncoding(QByteArray::fromStdString(requests[i].target)) ==
                wanted) {
            return true;
        }
    }
    return false;
}

// Handles events for `ms` milliseconds, as the window does while the user looks.
void Idle(int ms) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Milliseconds from a left click on `row` to the next media request; `handlerMs`, when given,
// gets the time the click took to return.
double ClickToMediaRequest(QTableView& view, const djfetch::demo::DemoSite& site, int row,
                           double* handlerMs = nullptr) {
    const size_t before = site.Requests().size();
    const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    if (handlerMs != nullptr) {
        *handlerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    while (!MediaHostAsked(site, row, before)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    djfetch::PrepareBenchEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    const int reactionMs = argc > 1 ? std::stoi(argv[1]) : 500;
    const int switches = argc > 2 ? std::stoi(argv[2]) : 0;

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
        // Bytes that are no media file, then the next click.
        Idle(reactionMs);
        auto* player = window.findChild<djfetch::PlayerWidget*>("player");
        window.SetPlayerUrl(site.MediaBaseUrl() + "djmusic/gen/65536.bin");
        while (!player->InErrorState()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        Idle(reactionMs);
        double handlerMs = 0;
        const double afterFailureMs = ClickToMediaRequest(*view, site, 2, &handlerMs);
        std::printf(
            "platform %s: first preview %.1f ms, second %.1f ms, after an undecodable file %.1f "
            "ms (handler %.1f ms)\n",
            qPrintable(QGuiApplication::platformName()), firstMs, secondMs, afterFailureMs,
            handlerMs);
        for (const int apartMs : {200, 1000}) {
            std::vector<double> times;
            for (int i = 0; i < switches / 2; ++i) {
                Idle(apartMs);
                times.push_back(ClickToMediaRequest(*view, site, 3 + i % 8));
            }
            if (!times.empty()) {
                std::vector<double> sorted = times;
                std::sort(sorted.begin(), sorted.end());
                const size_t over50 = static_cast<size_t>(
                    std::count_if(times.begin(), times.end(), [](double ms) { return ms > 50; }));
                std::printf(
                    "%zu switches %d ms apart: median %.1f ms, 95th percentile %.1f ms, worst "
                    "%.1f ms, over 50 ms: %zu\n",
                    times.size(), apartMs, Median(times), sorted[sorted.size() * 95 / 100],
                    sorted.back(), over50);
            }
        }
        std::fflush(stdout);
    }
    djfetch::ReleaseGlobals(state);
    return 0;
}

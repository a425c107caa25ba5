// How fast the real window's track list takes a large category page: 10,000 rows through the
// Controls operations, with pending events handled after every row as the list filler does.
// Runs offscreen unless a platform is given:  list_fill_bench [ROWS]

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"
#include "window_bench.h"

int main(int argc, char** argv) {
    djfetch::PrepareBenchEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    const int rows = argc > 1 ? std::stoi(argv[1]) : 10000;

    djfetch::AppState state;
    djfetch::InitGlobals(state);
    {
        djfetch::MainWindow window(
            state, djfetch::SiteConfig{"http://127.0.0.1:1/", "http://127.0.0.1:2/", "/tmp"});
        window.Open();
        djfetch::Controls& controls = window;
        const djfetch::Text name = djfetch::Utf8ToGbk("慢摇串烧 舞曲名称 第");
        auto* view = window.findChild<QTableView*>("trackList");

        QElapsedTimer clock;
        clock.start();
        controls.RemoveAllRows();
        for (int i = 0; i < rows; ++i) {
            const int row = controls.AppendRow();
            controls.SetCellText(row, 0, name + std::to_string(i));
            controls.SetCellText(row, 1, "http://127.0.0.1:18917/m/" + std::to_string(i) + "/");
            controls.ProcessPendingEvents();
        }
        const qint64 filledMs = clock.elapsed();
        const qint64 shownMs = djfetch::WaitUntilShown(*view, rows, clock);

        std::printf("platform %s: %d rows appended in %lld ms, all shown after %lld ms\n",
                    qPrintable(QGuiApplication::platformName()), rows,
                    static_cast<long long>(filledMs), static_cast<long long>(shownMs));
    }
    djfetch::ReleaseGlobals(state);
    return 0;
}

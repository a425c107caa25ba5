// What the track list's marks (已下载) cost: a category page of ROWS tracks filled into the real
// window beside a download folder of FILES files (a quarter of the rows' tracks among them), by
// the list filler as it is and by the same loop without the marks, the filler as it was before
// them; a warm-up pair, then RUNS alternating pairs, medians and the per-pair differences. Then
// what a change of the folder costs (reading it and marking every row again) and how long a file
// added or deleted takes to show in the list, through the window's own folder watch.
// Runs offscreen unless a platform is given:  list_marks_bench [ROWS] [FILES] [RUNS]

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "catalogue/track_list.h"
#include "download/track_in_folder.h"
#include "download/track_marks.h"
#include "text/charset.h"
#include "text/regex_object.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"
#include "window_bench.h"

namespace {

namespace fs = std::filesystem;

std::string TrackName(int i) {
    return "DJ慢摇串烧 - 舞曲名称 第" + std::to_string(i) + "首（车载版）";
}

// The page as the site sends it, converted to GBK as the category handler does.
djfetch::Text CategoryPage(int rows) {
    std::string page = "<html><body><table>\n";
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(200000 + i);
        page += "<tr><td><a href=\"m/" + id + "/\" id=\"s" + id + "\" target=\"play\">" +
                TrackName(i) + "</a></td></tr>\n";
    }
    return djfetch::Utf8ToGbk(page + "</table></body></html>\n");
}

// The list filler's loop as it was before the marks: the same pattern, rows and event handling.
int FillWithoutMarks(djfetch::AppContext& context, const djfetch::Text& page) {
    djfetch::RegexObject regex;
    if (!regex.Create(djfetch::TrackLinkPattern, page, false, false, true, true)) {
        return 0;
    }
    int appended = 0;
    for (int match = 1; match <= regex.MatchCount(); ++match) {
        const int row = context.controls.AppendRow();
        context.controls.SetCellText(row, djfetch::kNameColumn, regex.SubMatchText(match, 3));
        context.controls.SetCellText(row, djfetch::kPlayPageColumn,
                                     context.config.siteBaseUrl + regex.SubMatchText(match, 1));
        ++appended;
        context.controls.ProcessPendingEvents();
    }
    return appended;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Touch(const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "x";
}

int CountMarked(djfetch::TrackListModel& model) {
    int marked = 0;
    for (int row = 0; row < model.TotalRows(); ++row) {
        marked += model.Marked(row) ? 1 : 0;
    }
    return marked;
}

}  // namespace

int main(int argc, char** argv) {
    djfetch::PrepareBenchEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    const int rows = argc > 1 ? std::stoi(argv[1]) : 2000;
    const int files = argc > 2 ? std::stoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::stoi(argv[3]) : 7;

    QTemporaryDir program;
    const fs::path folder = fs::path(program.path().toStdString()) / "下载";
    fs::create_directories(folder);
    const int matching = std::min(rows / 4, files);
    for (int i = 0; i < files; ++i) {
        // A quarter of the rows' tracks, named as naming names them; the rest other tracks.
        Touch(folder / (i < matching
                            ? djfetch::TrackFileName(djfetch::Utf8ToGbk(TrackName(i * 4)), ".mp4")
                            : std::to_string(100000 + i) + ".mp4"));
    }
    const djfetch::Text page = CategoryPage(rows);

    djfetch::AppState state;
    djfetch::InitGlobals(state);
    {
        djfetch::MainWindow window(state,
                                   djfetch::SiteConfig{"http://127.0.0.1:1/", "http://127.0.0.1:2/",
                                                       djfetch::Utf8ToGb18030(folder.string())});
        bool started = false;
        QObject::connect(&window, &djfetch::MainWindow::Started, [&started] { started = true; });
        window.Open();
        while (!started) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        djfetch::AppContext& context = window.Context();
        djfetch::TrackListModel& model = window.TrackList();
        auto* view = window.findChild<QTableView*>("trackList");

        // One fill from an empty list: milliseconds until the filler returns, and until the last
        // row is shown (the view is told of new rows once a display frame, so this one moves in
        // steps of about 16 ms).
        struct Fill {
            double appended = 0;
            double shown = 0;
        };
        auto fill = [&](bool marks) {
            context.controls.RemoveAllRows();
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            if (marks) {
                djfetch::FillTrackList(context, page);
            } else {
                FillWithoutMarks(context, page);
            }
            Fill result;
            result.appended = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            result.shown = static_cast<double>(djfetch::WaitUntilShown(*view, rows, clock));
            return result;
        };

        fill(false);
        fill(true);
        std::vector<double> before;
        std::vector<double> after;
        std::vector<double> differences;
        std::vector<double> shownBefore;
        std::vector<double> shownAfter;
        std::vector<double> shownDifferences;
        for (int run = 0; run < runs; ++run) {
            // Alternating which goes first, so neither always meets a warmer cache.
            Fill unmarked;
            Fill marked;
            if (run % 2 == 0) {
                unmarked = fill(false);
                marked = fill(true);
            } else {
                marked = fill(true);
                unmarked = fill(false);
            }
            before.push_back(unmarked.appended);
            after.push_back(marked.appended);
            differences.push_back(marked.appended - unmarked.appended);
            shownBefore.push_back(unmarked.shown);
            shownAfter.push_back(marked.shown);
            shownDifferences.push_back(marked.shown - unmarked.shown);
        }
        const int marked = CountMarked(model);

        // A change of the folder and its two parts: reading the folder, marking the rows.
        std::vector<double> changes;
        std::vector<double> reads;
        std::vector<double> marks;
        std::vector<double> names;
        const std::string folderName = folder.string();
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            djfetch::OnDownloadFolderChanged(context);
            changes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            state.folderFiles.Read(folderName);
            reads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            djfetch::MarkTrackRows(context);
            marks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            size_t length = 0;
            for (int i = 0; i < rows; ++i) {
                length += djfetch::TrackFileName(context.controls.CellText(i, 0), ".mp4").size();
            }
            names.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            static_cast<void>(length);
        }

        // A file added and deleted beside the window: until the row's mark follows.
        const int row = 1;  // not among the marked ones
        const fs::path file =
            folder / djfetch::TrackFileName(djfetch::Utf8ToGbk(TrackName(row)), ".mp4");
        std::vector<double> follows;
        for (int run = 0; run < runs; ++run) {
            for (const bool add : {true, false}) {
                QElapsedTimer clock;
                clock.start();
                if (add) {
                    Touch(file);
                } else {
                    fs::remove(file);
                }
                while (model.Marked(row) != add && clock.elapsed() < 5000) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                }
                follows.push_back(static_cast<double>(clock.elapsed()));
            }
        }

        std::printf("platform %s: %d rows beside a folder of %d files, %d of the rows marked\n",
                    qPrintable(QGuiApplication::platformName()), rows, files, marked);
        std::printf(
            "medians of %d alternating pairs, without marks (the filler before them) and "
            "with them:\n",
            runs);
        std::printf(
            "  filler returns: %.1f ms and %.1f ms, per-pair difference median %+.1f ms, "
            "largest %+.1f ms\n",
            Median(before), Median(after), Median(differences),
            *std::max_element(differences.begin(), differences.end()));
        std::printf(
            "  last row shown: %.1f ms and %.1f ms, per-pair difference median %+.1f ms, "
            "largest %+.1f ms\n",
            Median(shownBefore), Median(shownAfter), Median(shownDifferences),
            *std::max_element(shownDifferences.begin(), shownDifferences.end()));
        std::printf("a change of the folder (read %d files, mark %d rows): median %.1f ms\n", files,
                    rows, Median(changes));
        std::printf(
            "  reading the folder %.1f ms, marking the rows %.1f ms (of which the rows'\n"
            "  names read back and turned into file names %.1f ms)\n",
            Median(reads), Median(marks), Median(names));
        std::printf(
            "a file added or deleted until its row follows: median %.0f ms, worst %.0f ms\n",
            Median(follows), *std::max_element(follows.begin(), follows.end()));
    }
    djfetch::ReleaseGlobals(state);
    return 0;
}

// Developer tool beside the program: draws the icon images for installation and takes the
// README screenshot of the real window. Not installed.
//
//   djfetch-ui-tool icons DIR                  DIR/<n>x<n>/apps/djfetch.png for every icon size
//   djfetch-ui-tool screenshot FILE [INDEX [ROW]]
//       the window, after choosing category INDEX and starting the download of ROW
//   djfetch-ui-tool downloads-screenshot FILE INDEX COUNT
//       the downloads window, after choosing category INDEX and downloading its first COUNT rows
//   djfetch-ui-tool naming-screenshot FILE INDEX COUNT
//       the same into a fresh folder, once the rows are complete and named after their tracks,
//       with the line under the list saying so

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "app/app_state.h"
#include "app/site_config.h"
#include "text/charset.h"
#include "ui/application.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/main_window.h"
#include "ui/skin/artwork.h"

namespace {

int WriteIcons(const QString& directory) {
    for (int size : djfetch::IconSizes()) {
        const QString folder = QString("%1/%2x%2/apps").arg(directory).arg(size);
        if (!QDir().mkpath(folder) ||
            !djfetch::IconImage(size).save(folder + "/djfetch.png", "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}

void Wait(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Shows the window and, for a category other than -1, lets it fill the list with that category.
void OpenOnCategory(djfetch::MainWindow& window, int category) {
    window.Open();
    Wait(300);
    if (category >= 0) {
        window.findChild<QComboBox*>("categoryCombo")->setCurrentIndex(category);
        djfetch::OnCategorySelected(window.Context());
        Wait(500);
    }
}

// Downloads the first `count` rows of `category`, as a right click on them all does.
void DownloadFirstRows(djfetch::MainWindow& window, int category, int count) {
    OpenOnCategory(window, category);
    auto* list = window.findChild<QTableView*>("trackList");
    list->setCurrentIndex(list->model()->index(0, 0));
    for (int row = 1; row < count; ++row) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    djfetch::OnTrackRightClicked(window.Context());
}

int TakeScreenshot(const QString& file, int category, int row) {
    djfetch::AppState state;
    djfetch::InitGlobals(state);
    int result = 0;
    {
        djfetch::MainWindow window(state, djfetch::DefaultSiteConfig());
        OpenOnCategory(window, category);
        if (row >= 0) {
            window.findChild<QTableView*>("trackList")->selectRow(row);
            djfetch::OnTrackRightClicked(window.Context());
            Wait(1500);
        }
        if (!window.grab().save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            result = 1;
        }
    }
    djfetch::ReleaseGlobals(state);
    return result;
}

int TakeDownloadsScreenshot(const QString& file, int category, int count) {
    djfetch::AppState state;
    djfetch::InitGlobals(state);
    int result = 0;
    {
        djfetch::MainWindow window(state, djfetch::DefaultSiteConfig());
        DownloadFirstRows(window, category, count);
        window.Downloads().ShowRow(-1, /*activate=*/true);
        Wait(2500);
        if (!window.Downloads().grab().save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            result = 1;
        }
    }
    djfetch::ReleaseGlobals(state);
    return result;
}

// Downloads the first `count` rows of `category` into a fresh folder, waits until they are
// complete, names them all after their tracks (as 按曲名命名 does) and shows what it did.
int TakeNamingScreenshot(const QString& file, int category, int count) {
    QTemporaryDir folder;
    djfetch::SiteConfig config = djfetch::DefaultSiteConfig();
    config.downloadFolder = djfetch::Utf8ToGb18030(folder.path().toStdString() + "/下载");
    djfetch::AppState state;
    djfetch::InitGlobals(state);
    int result = 0;
    {
        djfetch::MainWindow window(state, config);
        DownloadFirstRows(window, category, count);
        djfetch::DownloadsWindow& downloads = window.Downloads();
        downloads.ShowRow(-1, /*activate=*/true);
        Wait(2500);
        auto* view = downloads.findChild<QTableView*>("downloadsView");
        view->selectAll();
        downloads.NameSelected();
        Wait(1000);  // the line under the list says what was done, the rows read as named
        if (!downloads.grab().save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            result = 1;
        }
    }
    djfetch::ReleaseGlobals(state);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    djfetch::PrepareEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == "icons") {
        return WriteIcons(args[2]);
    }
    if (args.size() >= 3 && args[1] == "screenshot") {
        return TakeScreenshot(args[2], args.size() >= 4 ? args[3].toInt() : -1,
                              args.size() >= 5 ? args[4].toInt() : -1);
    }
    if (args.size() >= 5 && args[1] == "downloads-screenshot") {
        return TakeDownloadsScreenshot(args[2], args[3].toInt(), args[4].toInt());
    }
    if (args.size() >= 5 && args[1] == "naming-screenshot") {
        return TakeNamingScreenshot(args[2], args[3].toInt(), args[4].toInt());
    }
    std::fprintf(stderr,
                 "usage: djfetch-ui-tool icons DIR | screenshot FILE [INDEX [ROW]] | "
                 "downloads-screenshot FILE INDEX COUNT | naming-screenshot FILE INDEX COUNT\n");
    return 2;
}

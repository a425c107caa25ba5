#include "ui/downloads/track_namer.h"

#include <QMetaObject>
#include <utility>

#include "download/tag_copies.h"

namespace djfetch {

TrackNamer::TrackNamer(QObject* parent) : QObject(parent) {}

TrackNamer::~TrackNamer() {
    stopping_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool TrackNamer::Start(std::vector<NamingRow> rows,
                       std::function<void(std::vector<NamedRow>)> done) {
    if (busy_) {
        return false;
    }
    if (worker_.joinable()) {
        worker_.join();  // the last batch has handed its outcomes back: it is ending, if not gone
    }
    busy_ = true;
    worker_ = std::thread([this, rows = std::move(rows), done = std::move(done)]() mutable {
        std::vector<NamedRow> named;
        named.reserve(rows.size());
        FolderNames names;  // read once per folder: the batch's own renames are added as made
        for (const NamingRow& row : rows) {
            if (stopping_) {
                return;  // the window is going: nobody to hand the rest to
            }
            named.push_back(NamedRow{row.jobId, NameFile(row.task, names), row.task.tagsOnly});
        }
        // Dropped by Qt when the namer is gone first; its destructor waits for this thread.
        QMetaObject::invokeMethod(
            this,
            [this, named = std::move(named), done = std::move(done)]() mutable {
                busy_ = false;
                done(std::move(named));
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TrackNamer::RemoveLeftovers(std::string folder) {
    if (busy_) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    // Off the GUI thread: the folder may be large, or on a slow disk. A batch asked for meanwhile
    // waits for it.
    worker_ = std::thread([folder = std::move(folder)] { RemoveLeftoverTagCopies(folder); });
}

}  // namespace djfetch

#pragma once
// Runs the naming of finished files (renames and tags) on a thread of its own, so that the
// downloads window keeps answering while many files are named, and hands the outcomes back on
// the GUI thread.

#include <QObject>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_naming.h"

namespace djfetch {

struct NamedRow {
    JobId jobId = kNoJob;
    NamingOutcome outcome;
    bool tagsOnly = false;  // named before: only its tags were written
};

class TrackNamer : public QObject {
    Q_OBJECT

public:
    explicit TrackNamer(QObject* parent = nullptr);
    // Stops a batch still being named after the file at hand: a file is never left half done.
    ~TrackNamer() override;

    bool Busy() const { return busy_; }

    // Names `rows` in order; `done` then runs on the GUI thread with every row's outcome. One
    // batch at a time: false, and nothing done, while one runs.
    bool Start(std::vector<NamingRow> rows, std::function<void(std::vector<NamedRow>)> done);

    // Removes the hidden copies a program that no longer runs left in `folder` (the file system's
    // form) while tagging, on the namer's thread; nothing while a batch runs.
    void RemoveLeftovers(std::string folder);

private:
    std::thread worker_;
    std::atomic<bool> stopping_{false};
    bool busy_ = false;
};

}  // namespace djfetch

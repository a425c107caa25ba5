#pragma once
// Counts the media files the demo site serves at once, so tests can see how many files a
// client fetches side by side. A file counts while an answer to its path is under way, up to
// the moment the answer hands out its last body byte (the client may act on the whole file
// only after that).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace djfetch::demo {

class ServedFiles {
public:
    // One answer's share in the count: ends at Leave or with the last copy.
    class Visit {
    public:
        Visit(ServedFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
        ~Visit() { Leave(); }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;
        void Leave();

    private:
        ServedFiles& files_;
        const std::string path_;
        std::atomic<bool> left_{false};
    };

    std::shared_ptr<Visit> Enter(const std::string& path);
    int Peak() const;  // the most files under way at once so far

private:
    void Leave(const std::string& path);

    mutable std::mutex mutex_;
    std::map<std::string, int> answers_;  // answers under way per path
    int peak_ = 0;
};

}  // namespace djfetch::demo

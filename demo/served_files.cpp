/*
 * Enter counts one answer to a path and returns a Visit. The Visit's Leave lowers that count once,
 * whether called by hand or from the destructor. Peak records the most distinct paths that were
 * under way at once.
 */
#include "served_files.h"

#include <algorithm>

namespace djfetch::demo {

void ServedFiles::Visit::Leave() {
    if (!left_.exchange(true))
        files_.Leave(path_);
}

std::shared_ptr<ServedFiles::Visit> ServedFiles::Enter(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++answers_[path];
    peak_ = std::max(peak_, static_cast<int>(answers_.size()));
    return std::make_shared<Visit>(*this, path);
}

void ServedFiles::Leave(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(path);
    if (it != answers_.end() && --it->second == 0)
        answers_.erase(it);
}

int ServedFiles::Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

}  // namespace djfetch::demo

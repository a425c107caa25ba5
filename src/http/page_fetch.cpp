/*
 * Runs one WebRequest on a worker thread and hands its body over under one mutex. Finish is the
 * one place a fetch ends: under the mutex it stores the body, or nothing when aborted, sets done,
 * wakes Wait and calls the pending onDone once. Abort only sets the flag and wakes the request
 * object; the destructor aborts, then joins.
 */
#include "http/page_fetch.h"

#include <system_error>
#include <utility>

#include "http/curl_request_object.h"
#include "http/web_request.h"

namespace djfetch {

PageFetch::PageFetch(Text url, RequestObjectFactory createRequestObject)
    : url_(std::move(url)),
      object_(createRequestObject ? createRequestObject() : CreateCurlRequestObject()) {
    if (!object_) {
        Finish(ByteString());
        return;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Finish(ByteString());  // no thread to run on: a failed request
    }
}

PageFetch::~PageFetch() {
    Abort();
    if (thread_.joinable())
        thread_.join();
}

void PageFetch::Run() {
    WebRequestOptions options;
    options.requestObject = object_;
    Finish(WebRequest(url_, options));
}

void PageFetch::Finish(ByteString body) {
    std::lock_guard lock(mutex_);
    body_ = aborted_ ? ByteString() : std::move(body);
    done_ = true;
    finished_.notify_all();
    // The callback runs with mutex_ held, so it must not call Done, Body or any other locking
    // member of this fetch.
    if (onDone_)
        std::exchange(onDone_, nullptr)();
}

bool PageFetch::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void PageFetch::Wait() const {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
}

void PageFetch::Abort() {
    {
        std::lock_guard lock(mutex_);
        // Once done there is nothing to wake; this also keeps a fetch without object_, done in the
        // constructor, from reaching object_->Abort.
        if (done_)
            return;
        aborted_ = true;
    }
    object_->Abort();
}

bool PageFetch::Aborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

void PageFetch::NotifyWhenDone(std::function<void()> onDone) {
    std::unique_lock lock(mutex_);
    if (done_) {
        onDone_ = nullptr;
        lock.unlock();
        if (onDone)
            onDone();
        return;
    }
    onDone_ = std::move(onDone);
}

ByteString PageFetch::Body() const {
    std::lock_guard lock(mutex_);
    return done_ ? body_ : ByteString();
}

}  // namespace djfetch

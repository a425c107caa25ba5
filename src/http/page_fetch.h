#pragma once
// One page request (a GET with the web request's defaults) on a thread of its own, so that the
// window can go on while the page is on its way, and can walk away from it at any moment.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "http/request_object.h"
#include "text/text.h"

namespace djfetch {

class PageFetch {
public:
    // Starts the request at once. `createRequestObject` makes the object (empty: libcurl); with
    // no object or no thread the fetch is done at once with an empty body, as a failed request.
    explicit PageFetch(Text url, RequestObjectFactory createRequestObject = {});
    ~PageFetch();  // aborts what still runs and joins the thread
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    const Text& Url() const { return url_; }
    bool Done() const;
    // Blocks until done.
    void Wait() const;
    // Makes the running request give up soon (its body then is empty); nothing once done.
    void Abort();
    bool Aborted() const;

    // `onDone` runs once when the fetch ends, on the fetch's thread, or here and now when it has
    // ended already. Replacing it (or passing nothing) waits for a call in progress, so the old
    // one is never called after this returns.
    void NotifyWhenDone(std::function<void()> onDone);

    // The response body once done; empty before, and after a failed or aborted request.
    ByteString Body() const;

private:
    void Run();
    void Finish(ByteString body);

    Text url_;
    std::shared_ptr<RequestObject> object_;
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    bool done_ = false;
    bool aborted_ = false;
    ByteString body_;
    std::function<void()> onDone_;
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace djfetch

/*
 * Starts a page fetch, aborts the older fetch it replaces, and waits for its body through the
 * window's event loop.
 */
#include "app/page_wait.h"

namespace djfetch {

std::optional<ByteString> FetchPage(Controls& controls, const Text& url,
                                    std::weak_ptr<PageFetch>* newest) {
    if (newest != nullptr) {
        if (const std::shared_ptr<PageFetch> older = newest->lock())
            older->Abort();
    }
    const auto fetch = std::make_shared<PageFetch>(url);
    // Stored before waiting, so a newer call made during the wait can abort this fetch.
    if (newest != nullptr)
        *newest = fetch;
    if (!controls.WaitForPage(*fetch))
        return std::nullopt;
    return fetch->Body();
}

}  // namespace djfetch

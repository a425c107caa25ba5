#pragma once
// Fetching a page from a handler without freezing the window: the request runs on a thread of
// its own while the window handles its events.

#include <memory>
#include <optional>

#include "app/controls.h"
#include "http/page_fetch.h"
#include "text/text.h"

namespace djfetch {

// Fetches `url` while the window goes on and returns the body (empty after a failed request).
// Nothing when the window closed meanwhile. With `newest`, the fetch that `newest` still names
// is aborted first (an older action's page that no one will show) and `newest` names this one.
std::optional<ByteString> FetchPage(Controls& controls, const Text& url,
                                    std::weak_ptr<PageFetch>* newest = nullptr);

}  // namespace djfetch

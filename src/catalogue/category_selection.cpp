#include "app/event_handlers.h"
#include "catalogue/category_table.h"
#include "catalogue/track_list.h"
#include "http/web_request.h"
#include "text/charset.h"

namespace djfetch {

void OnCategorySelected(AppContext& context) {
    const int index = context.controls.CategorySelection();
    if (index < 0 || index >= kCategoryCount) {
        return;
    }
    // Emptied before the fetch, so a page that cannot be fetched still clears the old rows.
    ++context.state.fillGeneration;
    context.controls.RemoveAllRows();
    const Text page = Utf8ToGbk(WebRequest(CategoryPageUrl(context.config, index)));
    FillTrackList(context, page);
}

}  // namespace djfetch

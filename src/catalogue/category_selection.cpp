#include "app/event_handlers.h"
#include "app/page_wait.h"
#include "catalogue/category_table.h"
#include "catalogue/track_list.h"
#include "text/charset.h"

namespace djfetch {

void OnCategorySelected(AppContext& context) {
    const int index = context.controls.CategorySelection();
    if (index < 0 || index >= kCategoryCount) {
        return;
    }
    // Emptied before the fetch, so a page that cannot be fetched still clears the old rows.
    const uint64_t generation = ++context.state.fillGeneration;
    context.controls.RemoveAllRows();
    const std::optional<ByteString> body = FetchPage(
        context.controls, CategoryPageUrl(context.config, index), &context.state.categoryFetch);
    // A selection made while the page was on its way owns the list now: this page is dropped.
    if (!body || context.state.fillGeneration != generation) {
        return;
    }
    // The rows about to come were listed under this category: their downloads carry it.
    context.state.listedCategory = Text(CategoryTable[static_cast<size_t>(index)].name);
    FillTrackList(context, Utf8ToGbk(*body));
}

}  // namespace djfetch

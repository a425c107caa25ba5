#include "app/event_handlers.h"

namespace djfetch {

void OnCategorySelected(AppContext&) {}

}  // namespace djfetch

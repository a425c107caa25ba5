#include "app/event_handlers.h"

namespace djfetch {

void OnProgressTick(AppContext&) {}

}  // namespace djfetch

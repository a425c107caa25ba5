#include "app/event_handlers.h"

namespace djfetch {

void OnTrackLeftClicked(AppContext&) {}
void OnPlayClicked(AppContext&) {}

}  // namespace djfetch

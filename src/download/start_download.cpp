#include "app/event_handlers.h"

namespace djfetch {

void OnTrackRightClicked(AppContext&) {}
void OnDownloadClicked(AppContext&) {}

}  // namespace djfetch

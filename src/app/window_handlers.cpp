#include "app/event_handlers.h"

namespace djfetch {

void OnWindowCreated(AppContext&) {}
void OnSongIdBoxPressed(AppContext&, int, int) {}

}  // namespace djfetch

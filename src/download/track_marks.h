#pragma once
// The track list's marks: which rows' tracks are already in the download folder (已下载).

#include "app/event_handlers.h"

namespace djfetch {

// Marks every row of the track list whose track is in the download folder as it was last read,
// and clears the mark of every other row.
void MarkTrackRows(AppContext& context);

}  // namespace djfetch

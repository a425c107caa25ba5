#pragma once
// Every event handler of the main window. The window only dispatches to these; they run on the
// GUI thread, one at a time, and touch the window only through Controls.

#include "app/app_state.h"
#include "app/controls.h"
#include "app/site_config.h"

namespace djfetch {

// What every handler works on: the process-wide state, the window's controls, the site.
struct AppContext {
    AppState& state;
    Controls& controls;
    const SiteConfig& config;
};

void OnWindowCreated(AppContext& context);                 // title and caption (app/)
void OnSongIdBoxPressed(AppContext& context, int x, int y);  // empties the song-ID box (app/)
void OnCategorySelected(AppContext& context);              // fills the track list (catalogue/)
void OnTrackLeftClicked(AppContext& context);              // previews the current row (playback/)
void OnPlayClicked(AppContext& context);                   // previews the song ID (playback/)
void OnTrackRightClicked(AppContext& context);             // downloads the current row (download/)
void OnDownloadClicked(AppContext& context);               // downloads the song ID (download/)
void OnProgressTick(AppContext& context);                  // progress monitor (download/)

// The download folder changed, or is to be read for the first time: reads it again and marks
// the track list's rows whose tracks are in it (download/).
void OnDownloadFolderChanged(AppContext& context);

}  // namespace djfetch

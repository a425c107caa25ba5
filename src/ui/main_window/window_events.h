#pragma once
// Which handler each window event runs. The program uses the handlers of the core; tests put
// recorders in their place to see what the window dispatches, and when.

#include <functional>

#include "app/event_handlers.h"

namespace djfetch {

struct WindowEvents {
    using Handler = std::function<void(AppContext&)>;

    Handler windowCreated = OnWindowCreated;
    Handler categorySelected = OnCategorySelected;
    Handler trackLeftClicked = OnTrackLeftClicked;
    Handler trackRightClicked = OnTrackRightClicked;
    std::function<void(AppContext&, int, int)> songIdBoxPressed = OnSongIdBoxPressed;
    Handler playClicked = OnPlayClicked;
    Handler downloadClicked = OnDownloadClicked;
    Handler progressTick = OnProgressTick;
    Handler downloadFolderChanged = OnDownloadFolderChanged;
};

}  // namespace djfetch

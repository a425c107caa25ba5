/*
 * Sets up the process-wide state and releases it, with a counter that lets only the first release
 * do anything.
 */
#include "app/app_state.h"

namespace djfetch {

void InitGlobals(AppState& state) {
    state.downloadEngine.reset();
    state.downloadParams = std::make_unique<DownloadParams>();
}

void ReleaseGlobals(AppState& state) {
    // The counter is bumped on every call, including the ones that return here.
    if (state.releaseCount++ > 0) {
        return;
    }
    state.downloadFileName.clear();
    Destroy(state.downloadEngine);
    state.downloadUrl.clear();
    state.downloadParams.reset();
    state.mediaUrl.clear();
}

}  // namespace djfetch

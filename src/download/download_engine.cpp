/*
 * Gives the slot an engine type with no members behind the four operations: StartTransfer refuses
 * every job, speed and byte counts read 0, and Destroy empties the slot through the deleter.
 */
#include "download/download_engine.h"

namespace djfetch {

class DownloadEngine {};

void DownloadEngineDeleter::operator()(DownloadEngine* engine) const {
    std::default_delete<DownloadEngine>()(engine);
}

bool StartTransfer(DownloadEngineSlot&, const DownloadParams&) { return false; }
int64_t GetSpeed(const DownloadEngineSlot&) { return 0; }
int64_t GetReceivedBytes(const DownloadEngineSlot&) { return 0; }
void Destroy(DownloadEngineSlot& slot) { slot.reset(); }

}  // namespace djfetch

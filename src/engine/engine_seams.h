#pragma once
// The places where tests look into or replace a part of an engine: how a job's thread starts,
// what is told when a CA store is loaded, and whether each TLS connection resumed a session.

#include "engine/download_engine.h"
#include "engine/thread_starter.h"
#include "engine/tls_share.h"

namespace djfetch {

struct EngineSeams {
    ThreadStarter startThread;  // empty: std::thread
    TlsShare::StoreLoaded storeLoaded;
    TlsShare::Handshaken handshaken;
};

// An engine in `slot` (replacing any there) with these seams.
void InstallEngine(DownloadEngineSlot& slot, EngineSeams seams);

}  // namespace djfetch

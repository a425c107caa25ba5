#pragma once
// The places where tests look into or replace a part of an engine: how a job's thread starts,
// what is told when a CA store is loaded, whether each TLS connection resumed a session, the
// clock the jobs read, and whether a connection may connect at all (a network that is away).

#include <memory>

#include "engine/download_engine.h"
#include "engine/engine_clock.h"
#include "engine/network_watch.h"
#include "engine/thread_starter.h"
#include "engine/tls_share.h"

namespace djfetch {

struct EngineSeams {
    ThreadStarter startThread;  // empty: std::thread
    TlsShare::StoreLoaded storeLoaded;
    TlsShare::Handshaken handshaken;
    std::shared_ptr<const EngineClock> clock;  // empty: the steady clock
    SocketGate socketGate;                     // empty: every connection connects
};

// An engine in `slot` (replacing any there) with these seams.
void InstallEngine(DownloadEngineSlot& slot, EngineSeams seams);

}  // namespace djfetch

#pragma once
// How the engine starts the thread of each job: std::thread by default, replaceable so that a
// system out of threads can be played (the starter then throws std::system_error, as
// std::thread does).

#include <functional>
#include <thread>

#include "engine/download_engine.h"

namespace djfetch {

using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// An engine in `slot` (replacing any there) whose jobs get their threads from `starter`.
void InstallEngine(DownloadEngineSlot& slot, ThreadStarter starter);

}  // namespace djfetch

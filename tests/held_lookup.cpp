/*
 * Replaces getaddrinfo at link time so a test can hold lookups of one host name. Such a lookup
 * counts itself as waiting, blocks on a shared condition variable until Release or 30 s, then
 * fails with EAI_NONAME; any other name goes on to the next getaddrinfo, found through dlsym.
 * HeldLookup sets the name, WaitUntilHeld and StillHeld read the waiting count, and the destructor
 * releases, then waits until no lookup is still waiting before clearing the name. Every change is
 * made under the one mutex and announced with notify_all, so both test and resolver threads wake.
 */
#include "held_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace djfetch {
namespace {

// getaddrinfo has no context argument: its hold lives in the program, guarded by one mutex.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    // Compared exactly with the looked-up name.
    std::string host;  // empty: nothing held
    // Also set when a lookup gives up, so later lookups pass at once.
    bool released = false;
    // How many resolver threads are blocked inside getaddrinfo now.
    int waiting = 0;
};

// A function-local static, made on first use, so it exists whenever getaddrinfo is first called.
Hold& TheHold() {
    static Hold hold;
    return hold;
}

constexpr auto kGiveUpAfter = std::chrono::seconds(30);

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

HeldLookup::HeldLookup(std::string host) {
    Hold& hold = TheHold();
    std::lock_guard lock(hold.mutex);
    hold.host = std::move(host);
    // Resets released so that a new hold blocks again.
    hold.released = false;
}

HeldLookup::~HeldLookup() {
    Release();
    // The lookups it held are gone before the next hold begins.
    Hold& hold = TheHold();
    std::unique_lock lock(hold.mutex);
    // Clearing the name only after the last waiter has left keeps the next hold from seeing
    // leftover waiters.
    hold.changed.wait(lock, [&] { return hold.waiting == 0; });
    hold.host.clear();
}

bool HeldLookup::WaitUntilHeld(std::chrono::milliseconds limit) {
    Hold& hold = TheHold();
    std::unique_lock lock(hold.mutex);
    return hold.changed.wait_for(lock, limit, [&] { return hold.waiting > 0; });
}

bool HeldLookup::StillHeld() {
    Hold& hold = TheHold();
    std::lock_guard lock(hold.mutex);
    return hold.waiting > 0 && !hold.released;
}

void HeldLookup::Release() {
    Hold& hold = TheHold();
    {
        std::lock_guard lock(hold.mutex);
        hold.released = true;
    }
    hold.changed.notify_all();
}

}  // namespace djfetch

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    djfetch::Hold& hold = djfetch::TheHold();
    {
        std::unique_lock lock(hold.mutex);
        if (node != nullptr && !hold.host.empty() && hold.host == node) {
            ++hold.waiting;
            hold.changed.notify_all();
            // On timeout the hold counts as released, so StillHeld turns false.
            if (!hold.changed.wait_for(lock, djfetch::kGiveUpAfter,
                                       [&] { return hold.released; })) {
                hold.released = true;
            }
            --hold.waiting;
            hold.changed.notify_all();
            return EAI_NONAME;
        }
    }
    // Resolved once; the static initialisation is thread-safe.
    static const auto next =
        reinterpret_cast<djfetch::GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
}

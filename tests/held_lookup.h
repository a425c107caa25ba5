#pragma once
// Host lookups a test holds: while a HeldLookup lives, every lookup of its host name (libcurl's
// resolver thread calls getaddrinfo) waits until the test releases it (or 30 s pass, so that a
// fault fails its test instead of hanging it), then fails as an unknown name. Link held_lookup.cpp
// into the test program: it puts a getaddrinfo of its own before the C library's.

#include <chrono>
#include <string>

namespace djfetch {

class HeldLookup {
public:
    // One at a time per program. `host` should not exist (".invalid").
    explicit HeldLookup(std::string host);
    ~HeldLookup();  // releases what still waits and waits until it has gone
    HeldLookup(const HeldLookup&) = delete;
    HeldLookup& operator=(const HeldLookup&) = delete;

    // Waits until a lookup of the host is being held; false after `limit`.
    bool WaitUntilHeld(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // A lookup is being held now: neither released nor given up.
    bool StillHeld();
    // Lets every held lookup go (and every later one pass at once).
    void Release();
};

}  // namespace djfetch

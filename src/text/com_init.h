#pragma once
// Per-thread set-up around each web request and regular-expression object. On Linux it only
// keeps a balance that tests can check (and makes sure libcurl's global set-up ran).

namespace djfetch {

void ComInit();
void ComUninit();

// ComInit calls minus ComUninit calls on the calling thread.
int ComInitBalance();

}  // namespace djfetch

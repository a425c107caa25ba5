#pragma once
// The program's life: set-up of the application object, then the window from start-up to
// release. main, the tests and the tools share these so they all see the same window.

#include <functional>

#include "app/app_state.h"
#include "app/site_config.h"
#include "ui/main_window/window_events.h"

namespace djfetch {

// Before the application object exists: picks the GStreamer media backend unless the
// environment names another.
void PrepareEnvironment();

// Right after the application object exists: style and font substitution.
void PrepareApplication();

class DesktopServices;

// Gives the desktop services the window tells about downloads; made once the window's first
// frame is on the screen, as connecting to the session bus can wait until then.
using MakeDesktop = std::function<DesktopServices&()>;

// InitGlobals, the window with its created handler, the message loop until the window closes,
// ReleaseGlobals. Returns the exit code, 0. `makeDesktop`, when given, gives the desktop
// services that hear about the downloads.
int RunWindow(AppState& state, const SiteConfig& config, const WindowEvents& events = {},
              const MakeDesktop& makeDesktop = {});

// The whole program, as main runs it: the application object, the desktop services on the
// session bus, the window against the configured site. Returns the exit code.
int RunProgram(int argc, char** argv);

}  // namespace djfetch

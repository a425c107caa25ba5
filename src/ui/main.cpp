// The program: one window against the configured site; exits with 0 when it is closed.

#include <QApplication>
#include <QDBusConnection>

#include "app/app_state.h"
#include "app/site_config.h"
#include "ui/application.h"
#include "ui/desktop/dbus_desktop_services.h"

int main(int argc, char** argv) {
    djfetch::PrepareEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    djfetch::AppState state;
    // Without a session bus every call to the desktop does nothing.
    djfetch::DbusDesktopServices desktop(QDBusConnection::sessionBus());
    return djfetch::RunWindow(state, djfetch::DefaultSiteConfig(), {}, &desktop);
}

#include "ui/application.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <optional>

#include "ui/desktop/dbus_desktop_services.h"
#include "ui/main_window/main_window.h"
#include "ui/skin/accessible_names.h"
#include "ui/skin/skin_style.h"
#include "ui/skin/window_fonts.h"

namespace djfetch {

void PrepareEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    }
}

void PrepareApplication() {
    InstallFontSubstitutions();
    // One look on every desktop, close to the flat skin the layout was drawn for; the
    // application owns the style.
    QApplication::setStyle(new SkinStyle);
    QApplication::setApplicationName("djfetch");
    // The desktop entry and the AppStream metadata share this id.
    QGuiApplication::setDesktopFileName("io.github.djfetch.djfetch");
    QAccessible::installFactory(&AccessibleWithRole);
}

int RunWindow(AppState& state, const SiteConfig& config, const WindowEvents& events,
              const MakeDesktop& makeDesktop) {
    InitGlobals(state);
    {
        MainWindow window(state, config, events);
        if (makeDesktop) {
            QObject::connect(&window, &MainWindow::Started, &window,
                             [&] { window.SetDesktop(makeDesktop()); });
        }
        window.Open();
        // For the package test, which starts the installed program where no one can close it:
        // DJFETCH_QUIT_AFTER_MS=N closes the window N ms after it shows, as its close button does.
        bool quitAfterSet = false;
        const int quitAfterMs =
            qEnvironmentVariableIntValue("DJFETCH_QUIT_AFTER_MS", &quitAfterSet);
        if (quitAfterSet) {
            QTimer::singleShot(quitAfterMs, &window, &QWidget::close);
        }
        QApplication::exec();
    }
    // After the last handler: the window and its controls are gone, nothing can run any more.
    ReleaseGlobals(state);
    return 0;
}

int RunProgram(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    PrepareApplication();
    AppState state;
    // Outlives the window. Without a session bus every call to the desktop does nothing.
    std::optional<DbusDesktopServices> desktop;
    return RunWindow(state, DefaultSiteConfig(), {}, [&desktop]() -> DesktopServices& {
        return desktop.emplace(QDBusConnection::sessionBus());
    });
}

}  // namespace djfetch

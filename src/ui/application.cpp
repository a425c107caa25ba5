#include "ui/application.h"

#include <QApplication>
#include <QStyleFactory>

#include "ui/main_window.h"
#include "ui/window_fonts.h"

namespace djfetch {

void PrepareEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    }
}

void PrepareApplication() {
    InstallFontSubstitutions();
    // One look on every desktop, close to the flat skin the layout was drawn for.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setApplicationName("djfetch");
    QGuiApplication::setDesktopFileName("djfetch");
}

int RunWindow(AppState& state, const SiteConfig& config, const WindowEvents& events) {
    InitGlobals(state);
    {
        MainWindow window(state, config, events);
        window.Open();
        QApplication::exec();
    }
    // After the last handler: the window and its controls are gone, nothing can run any more.
    ReleaseGlobals(state);
    return 0;
}

}  // namespace djfetch

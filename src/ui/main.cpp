// The program: one window against the configured site; exits with 0 when it is closed.

#include <QApplication>

#include "app/app_state.h"
#include "app/site_config.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    djfetch::PrepareEnvironment();
    QApplication app(argc, argv);
    djfetch::PrepareApplication();
    djfetch::AppState state;
    return djfetch::RunWindow(state, djfetch::DefaultSiteConfig());
}

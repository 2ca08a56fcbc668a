#include "startup.h"

#include "frmSplash.h"
#include "frmtavrin.h"
#include "tavrin_config.h"

#include <QGuiApplication>

namespace tavrin {

void showSplashThenMainWindow()
{
    // Ties the windows to the installed menu entry, so the desktop shows its name and icon for
    // them (on Wayland this is the windows' application id).
    QGuiApplication::setDesktopFileName(QStringLiteral(TAVRIN_APP_ID));
    auto *splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(splash, &frmSplash::ended, [] {
        auto *window = new frmtavrin;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    });
    splash->show();
}

} // namespace tavrin

#include "startup.h"

#include "frmSplash.h"
#include "frmtavrin.h"

namespace tavrin {

void showSplashThenMainWindow()
{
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

#include "picturewindow.h"
#include "startup.h"
#include "tavrin_config.h"

#include "system.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
    QApplication::setWindowIcon(tavrin::programIcon());
    tavrin::showSplashThenMainWindow();
    // Asked to end (SIGTERM, SIGHUP, Ctrl-C in the terminal that started it): the windows close
    // as if the user closed them, so a running split or join stops through its failure path
    // and leaves nothing behind.
    tavrin::catchStopRequests();
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, [] {
        if (tavrin::stopRequested())
            QApplication::closeAllWindows();
    });
    stopWatch.start(200);
    return app.exec();
}

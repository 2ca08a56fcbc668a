#include "picturewindow.h"
#include "startup.h"
#include "tavrin_config.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
    QApplication::setWindowIcon(tavrin::programIcon());
    tavrin::showSplashThenMainWindow();
    return app.exec();
}

// tavrin-cli: Tavrin's split and join for scripts and terminals.

#include "commandline.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return tavrin::cli::run(app.arguments().mid(1));
}

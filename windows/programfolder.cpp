#include "programfolder.h"

#include "tavrin_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin {

namespace {

// Installed under a prefix with its menu entry beside it, or, on Windows, under Program Files.
bool isInstalled(const QString &executableFolder)
{
    // Only Windows sets these.
    for (const char *variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString root = QDir::fromNativeSeparators(qEnvironmentVariable(variable));
        if (!root.isEmpty() && executableFolder.startsWith(root + u'/', Qt::CaseInsensitive))
            return true;
    }
    return QFileInfo::exists(executableFolder + QStringLiteral("/../share/applications/") +
                             QStringLiteral(TAVRIN_APP_ID) + QStringLiteral(".desktop"));
}

} // namespace

QString programFolder()
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // An installed program lives in a system folder, which is no place to write: its pictures
    // go to the user's application data.
    if (!isInstalled(executableFolder))
        return executableFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

QByteArray carriedResource(const QString &type, const QString &name)
{
    QFile resource(QStringLiteral(":/") + type + u'/' + name);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    return resource.readAll();
}

} // namespace tavrin

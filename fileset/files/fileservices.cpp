#include "fileservices.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

QString reasonOf(const QFile &file)
{
    return clause(file.errorString());
}

} // namespace

QString clause(QString reason)
{
    while (reason.endsWith(u'.') || reason.endsWith(u' '))
        reason.chop(1);
    return reason;
}

QString displayName(const QString &name)
{
    return u'"' + QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()) + u'"';
}

bool fileExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QFileInfo info(name);
    return info.isFile() && !info.isHidden() && !isSystemFile(name);
}

qint64 fileLength(const QString &name)
{
    QFile file(name);
    openForReading(file);
    const qint64 length = file.size();
    file.close();
    return length;
}

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError{QStringLiteral("Cannot open %1 for reading: %2.")
                            .arg(displayName(file.fileName()), reasonOf(file))};
}

void createForWriting(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError{QStringLiteral("Cannot create %1: %2.")
                            .arg(displayName(file.fileName()), reasonOf(file))};
}

void createForWriting(QFile &file, const FileIdentity &keep)
{
    // Opened without truncating, so that nothing is lost before the file is known.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw FileError{QStringLiteral("Cannot create %1: %2.")
                            .arg(displayName(file.fileName()), reasonOf(file))};
    if (platform::identityOf(file) == keep) {
        file.close();
        throw FileError{QStringLiteral("Cannot create %1: it is the source file, reached by "
                                       "another name, and it would be destroyed.")
                            .arg(displayName(file.fileName()))};
    }
    // Devices and pipes have nothing to cut.
    if (QFileInfo(file.fileName()).isFile() && !file.resize(0)) {
        const QString reason = reasonOf(file);
        file.close();
        throw FileError{
            QStringLiteral("Cannot create %1: %2.").arg(displayName(file.fileName()), reason)};
    }
}

bool openHeld(QFile &file, platform::Hold how)
{
    const bool writing = how == platform::Hold::Writing;
    if (!file.open((writing ? QIODevice::ReadWrite : QIODevice::ReadOnly) | QIODevice::Unbuffered))
        throw FileError{QStringLiteral("Cannot %1 %2: %3.")
                            .arg(writing ? QStringLiteral("create") : QStringLiteral("open"),
                                 displayName(file.fileName()), reasonOf(file))};
    if (platform::tryHold(file, how))
        return true;
    file.close();
    return false;
}

QString closeFile(QFile &file)
{
    if (!file.isOpen())
        return {};
    file.unsetError();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : reasonOf(file);
}

void closeChecked(QFile &file)
{
    const QString reason = closeFile(file);
    if (!reason.isEmpty())
        throw FileError{
            QStringLiteral("Cannot write %1: %2.").arg(displayName(file.fileName()), reason)};
}

} // namespace tavrin

#include "replacingwriter.h"

#include "fileservices.h"
#include "filesyncer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Temporary files of targets of this name that earlier versions left, named after the whole
// target (".movie.avi.tavrin-k3j9x"); nothing held them, so a killed run left them for good.
void removeEarlierTemporaries(const QFileInfo &final)
{
    const QString prefix = u'.' + final.fileName() + QStringLiteral(".tavrin-");
    const QDir folder = final.absoluteDir();
    for (const QString &name :
         folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(prefix))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace

ReplacingWriter::ReplacingWriter(const QString &target)
    : m_target(target)
{}

ReplacingWriter::~ReplacingWriter()
{
    discard();
}

QString ReplacingWriter::temporaryName(const QString &targetFileName)
{
    const QByteArray hash =
        QCryptographicHash::hash(targetFileName.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral(".tavrin-") + QString::fromLatin1(hash.left(8).toHex()) +
           QStringLiteral(".tmp");
}

bool ReplacingWriter::tryOpen()
{
    const QFileInfo info(m_target);
    if (info.isDir())
        throw FileError{
            QStringLiteral("Cannot create %1: it is a folder.").arg(displayName(m_target))};
    if (info.exists() && !info.isFile()) {
        // A device or a pipe: there is nothing to replace, and no temporary file belongs there.
        m_direct = true;
        m_file.setFileName(m_target);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw FileError{QStringLiteral("Cannot open %1 for writing: %2.")
                                .arg(displayName(m_target), clause(m_file.errorString()))};
        return true;
    }
    // Replace the file a link points to, not the link.
    m_finalPath = info.exists() ? info.canonicalFilePath() : m_target;
    const QFileInfo final(m_finalPath);
    m_file.setFileName(final.absoluteDir().filePath(temporaryName(final.fileName())));
    // Created private: nobody else may read what is being written until it is in place.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered, ownerOnly)) {
        const QString reason = clause(m_file.errorString());
        m_file.setFileName(QString());
        throw FileError{QStringLiteral("Cannot create %1: %2.").arg(displayName(m_target), reason)};
    }
    if (!platform::tryHold(m_file, platform::Hold::Writing)) {
        m_file.close();
        m_file.setFileName(QString());
        return false;
    }
    // What a killed run left is taken over: cut, and private until it is in place.
    if (!m_file.resize(0) || !m_file.setPermissions(ownerOnly)) {
        const QString reason = clause(m_file.errorString());
        discard();
        throw FileError{QStringLiteral("Cannot create %1: %2.").arg(displayName(m_target), reason)};
    }
    removeEarlierTemporaries(final);
    return true;
}

void ReplacingWriter::open()
{
    if (!tryOpen())
        throw FileError{QStringLiteral("Cannot write %1: another run of Tavrin is writing it now.")
                            .arg(displayName(m_target))};
}

void ReplacingWriter::commit(FileSyncer *syncer)
{
    if (m_direct) {
        closeChecked(m_file);
        return;
    }
    FileSyncer ownSyncer;
    FileSyncer &sync = syncer ? *syncer : ownSyncer;
    const QString temporary = m_file.fileName();
    // The new content is on the device before it takes the target's place, and the hold lasts
    // until then.
    sync.syncData(m_file, m_target);
    sync.finish();
    const bool existed = QFileInfo::exists(m_finalPath);
    if (existed) {
        // The owner first: a change of owner may clear permission bits.
        platform::keepOwner(m_file, m_finalPath);
        QFile::setPermissions(temporary, QFile::permissions(m_finalPath));
    } else {
        QFile::setPermissions(temporary, platform::newFilePermissions());
    }
    const QString closeReason = closeFile(m_file);
    if (!closeReason.isEmpty()) {
        discard();
        throw FileError{
            QStringLiteral("Cannot write %1: %2.").arg(displayName(m_target), closeReason)};
    }
    const QString reason = platform::renameOver(temporary, m_finalPath);
    if (!reason.isEmpty()) {
        // It took the target's permissions, and Windows deletes no read-only file.
        QFile::setPermissions(temporary, ownerOnly);
        QFile::remove(temporary);
        m_file.setFileName(QString());
        throw FileError{
            QStringLiteral("Cannot replace %1: %2.").arg(displayName(m_target), clause(reason))};
    }
    m_file.setFileName(QString());
    sync.syncFolder(QFileInfo(m_finalPath).absolutePath());
    sync.finish();
}

void ReplacingWriter::discard()
{
    if (m_direct) {
        m_file.close();
        return;
    }
    if (m_file.fileName().isEmpty())
        return;
    const QString temporary = m_file.fileName();
    // Removed while still held, so that no other run takes it over in between (Windows cannot
    // remove an open file, so there it goes after the close).
    if (!QFile::remove(temporary)) {
        m_file.close();
        QFile::setPermissions(temporary, ownerOnly);
        QFile::remove(temporary);
    }
    m_file.close();
    m_file.setFileName(QString());
}

} // namespace tavrin

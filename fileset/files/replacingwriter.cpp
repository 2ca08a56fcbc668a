#include "replacingwriter.h"

#include "fileservices.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace tavrin {

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

ReplacingWriter::ReplacingWriter(const QString &target)
    : m_target(target)
{}

ReplacingWriter::~ReplacingWriter()
{
    discard();
}

void ReplacingWriter::open()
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
        return;
    }
    // Replace the file a link points to, not the link.
    m_finalPath = info.exists() ? info.canonicalFilePath() : m_target;
    const QFileInfo final(m_finalPath);
    const QString folder = final.absolutePath();
    for (int attempt = 0;; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        m_file.setFileName(folder + QStringLiteral("/.") + final.fileName() +
                           QStringLiteral(".tavrin-") + suffix);
        // Nobody else may read what is being written until it is put in place.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        ownerOnly))
            return;
        // Only a name that is taken already is worth another try.
        if (attempt == 100 || !QFileInfo::exists(m_file.fileName()))
            throw FileError{QStringLiteral("Cannot create %1: %2.")
                                .arg(displayName(m_target), clause(m_file.errorString()))};
    }
}

void ReplacingWriter::commit()
{
    if (m_direct) {
        closeChecked(m_file);
        return;
    }
    const QString temporary = m_file.fileName();
    const QString closeReason = closeFile(m_file);
    if (!closeReason.isEmpty())
        throw FileError{
            QStringLiteral("Cannot write %1: %2.").arg(displayName(m_target), closeReason)};
    // The file keeps the permissions of the one it replaces; a new one gets those a new file
    // gets here.
    if (QFileInfo::exists(m_finalPath))
        QFile::setPermissions(temporary, QFile::permissions(m_finalPath));
    else
        QFile::setPermissions(temporary, platform::newFilePermissions());
    const QString reason = platform::renameOver(temporary, m_finalPath);
    if (!reason.isEmpty()) {
        // It took the target's permissions, and Windows deletes no read-only file.
        QFile::setPermissions(temporary, ownerOnly);
        QFile::remove(temporary);
        throw FileError{
            QStringLiteral("Cannot replace %1: %2.").arg(displayName(m_target), clause(reason))};
    }
    m_file.setFileName(QString());
}

void ReplacingWriter::discard()
{
    if (m_direct) {
        m_file.close();
        return;
    }
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}

} // namespace tavrin

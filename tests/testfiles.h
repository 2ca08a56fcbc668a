#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

namespace testfiles {

// Bytes that differ from their neighbours, so a shifted or repeated range shows.
inline QByteArray pattern(qint64 length, int seed = 0)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + seed + i / 251) % 256);
    return bytes;
}

inline QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

inline QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file of a folder with its contents, to show that nothing changed.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = QFileInfo(dir.filePath(name)).isSymLink()
                          ? "-> " + QFile::symLinkTarget(dir.filePath(name)).toUtf8()
                          : read(dir.filePath(name));
    return files;
}

// The checksum file a split writes for the parts its part list names, computed here on its own:
// one sha256sum binary-mode line a part, in list order.
inline QByteArray expectedChecksums(const QString &folder, const QByteArray &partList)
{
    QByteArray lines;
    for (const QByteArray &entry : partList.split('\n')) {
        const QByteArray name = entry.chopped(entry.isEmpty() ? 0 : 1);
        if (name.isEmpty())
            continue;
        const QByteArray bytes = read(folder + u'/' + QString::fromUtf8(name));
        lines += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + " *" + name +
                 '\n';
    }
    return lines;
}

// The files this process has open, to show that an operation closed all of its own.
inline int openFileCount()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

} // namespace testfiles

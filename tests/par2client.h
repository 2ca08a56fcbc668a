#pragma once

// What the PAR2 tests share: random parts, Debian's par2 (par2cmdline) as the client our files
// must satisfy, and the damage done to a set before it is repaired.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

namespace par2client {

inline QByteArray randomBytes(qint64 length, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

inline bool hasPar2()
{
    return !QStandardPaths::findExecutable(QStringLiteral("par2")).isEmpty();
}

struct Run
{
    int exitCode = -1;
    QString output;
};

inline Run runPar2(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("par2"), arguments);
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("par2 did not finish")};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// A damage done to a set: a file deleted, bytes overwritten, a file cut short.
struct Damage
{
    enum Kind { Delete, Overwrite, Truncate };
    Kind kind;
    QString name;
    qint64 offset = 0;
    qint64 length = 0;
};

inline void apply(const QString &folder, const QList<Damage> &damages)
{
    for (const Damage &damage : damages) {
        const QString path = QDir(folder).filePath(damage.name);
        QFile file(path);
        switch (damage.kind) {
        case Damage::Delete:
            QVERIFY2(QFile::remove(path), qPrintable(path));
            break;
        case Damage::Overwrite:
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(damage.offset));
            QCOMPARE(file.write(QByteArray(damage.length, '\xa5')), damage.length);
            break;
        case Damage::Truncate:
            QVERIFY(file.resize(damage.offset));
            break;
        }
    }
}

} // namespace par2client

#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace testfiles;

// Offsets and lengths past 2 GiB and 4 GiB, shown on a sparse source whose only real bytes are
// markers around those boundaries, so nothing near 5 GiB is ever written.
class tst_largefiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();

private:
    QTemporaryDir m_dir;
};

static constexpr qint64 GiB = qint64(1) << 30;
static constexpr qint64 sourceLength = 5 * GiB + 7;
static const QList<qint64> markerOffsets = {0,           2 * GiB - 1, 2 * GiB,
                                            4 * GiB - 1, 4 * GiB,     sourceLength - 1};

static char markerAt(qint64 offset)
{
    return char('A' + markerOffsets.indexOf(offset));
}

static char byteAt(const QString &path, qint64 offset)
{
    QFile file(path);
    char c = 0;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset) || !file.getChar(&c))
        return '?';
    return c;
}

void tst_largefiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Without holes in the copies this would take real space; the file system might not keep
    // them, so make sure a full copy would still fit.
    const qint64 free = QStorageInfo(m_dir.path()).bytesAvailable();
    if (free < 3 * sourceLength)
        QSKIP(qPrintable(QStringLiteral("needs %1 GiB free in %2 in case holes are not kept; "
                                        "only %3 GiB are free")
                             .arg(3 * sourceLength / GiB + 1)
                             .arg(m_dir.path())
                             .arg(free / GiB)));
    QFile source(m_dir.filePath("big.img"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    QVERIFY(source.resize(sourceLength));
    for (const qint64 offset : markerOffsets) {
        QVERIFY(source.seek(offset));
        QVERIFY(source.putChar(markerAt(offset)));
    }
}

void tst_largefiles::roundTrip_data()
{
    QTest::addColumn<Control>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QList<qint64>>("partLengths");

    // Tavrin keeps holes on Linux only: elsewhere every row copies and hashes 10 GiB, which
    // takes minutes under Wine. There the last row, whose parts cross 2 GiB and whose second
    // part starts past 2 GiB and crosses 4 GiB, stands for all, and without checksums (below).
#ifndef Q_OS_WIN
    QTest::newRow("parts just under 2 GiB") << Control::Optbytes << QString::number(2 * GiB - 1)
                                            << QList<qint64>{2 * GiB - 1, 2 * GiB - 1, GiB + 9};
    QTest::newRow("parts just over 2 GiB")
        << Control::optkb << QString::number((2 * GiB + 1024) / 1024)
        << QList<qint64>{2 * GiB + 1024, 2 * GiB + 1024, GiB + 7 - 2048};
#endif
    QTest::newRow("two parts past 4 GiB in all")
        << Control::OptFile << "2"
        << QList<qint64>{sourceLength / 2, sourceLength - sourceLength / 2};
}

Q_DECLARE_METATYPE(tavrin::Control)

void tst_largefiles::roundTrip()
{
    QFETCH(Control, mode);
    QFETCH(QString, number);
    QFETCH(QList<qint64>, partLengths);

    QTemporaryDir work(m_dir.filePath("set-XXXXXX"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    RecordingWindow splitWindow;
    splitWindow.setUp(m_dir.filePath("big.img"), work.filePath("big.img"), mode, number);
    FileSetOperations splitter(splitWindow);
#ifdef Q_OS_WIN
    // Hashing 10 GiB with Wine's SHA-256 takes four times as long as copying them, and what is
    // Windows' own here, the positions past 2 and 4 GiB in its file calls, the copy shows alone:
    // the split writes no checksum file, so the join checks none.
    splitter.writeChecksums = false;
#endif
    QCOMPARE(splitter.split(), Outcome::Completed);

    qint64 start = 0;
    for (qsizetype k = 0; k < partLengths.size(); ++k) {
        const QString part = work.filePath(QStringLiteral("big.%1").arg(k, 3, 10, QChar('0')));
        QCOMPARE(QFileInfo(part).size(), partLengths[k]);
        for (const qint64 offset : markerOffsets) {
            if (offset >= start && offset < start + partLengths[k])
                QCOMPARE(byteAt(part, offset - start), markerAt(offset));
        }
        start += partLengths[k];
    }
    QCOMPARE(start, sourceLength);

    RecordingWindow joinWindow;
    joinWindow.setUp(work.filePath("big.$$$"), work.filePath("joined.img"), Control::optmb);
    QCOMPARE(FileSetOperations(joinWindow).join(), Outcome::Completed);
    const QString joined = work.filePath("joined.img");
    QCOMPARE(QFileInfo(joined).size(), sourceLength);
    for (const qint64 offset : markerOffsets)
        QCOMPARE(byteAt(joined, offset), markerAt(offset));
    for (const qint64 offset : {qint64(1), 3 * GiB, 4 * GiB + 1, sourceLength - 2})
        QCOMPARE(byteAt(joined, offset), '\0');
}

QTEST_GUILESS_MAIN(tst_largefiles)
#include "tst_largefiles.moc"

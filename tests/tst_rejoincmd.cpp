#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace testfiles;

// The rejoin script as the Windows command interpreter runs it: Tavrin splits a file, the set
// keeps nothing but its parts and the script, and cmd.exe must rebuild the file byte for byte.
// Under Wine this is Wine's cmd.exe, which reads batch files in the OEM code page; the names here
// are ASCII, so the code page does not matter.
class tst_rejoincmd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rebuildsTheFile_data();
    void rebuildsTheFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString m_previousDir;
    QTemporaryDir *m_dir = nullptr;
};

void tst_rejoincmd::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath("in"));
    QVERIFY(QDir(m_dir->path()).mkpath("set"));
    m_previousDir = QDir::currentPath();
}

void tst_rejoincmd::cleanup()
{
    QDir::setCurrent(m_previousDir);
    delete m_dir;
}

void tst_rejoincmd::rebuildsTheFile_data()
{
    QTest::addColumn<QString>("target"); // the destination's file name
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("partSize"); // bytes
    QTest::addColumn<qint64>(
        "existing"); // length of a file already named like the target; -1: none

    QTest::newRow("three parts") << "movie.avi" << qint64(1000) << "400" << qint64(-1);
    QTest::newRow("one part") << "whole.bin" << qint64(10) << "9" << qint64(-1);
    QTest::newRow("spaces and a comma") << "my movie, 2.avi" << qint64(1000) << "300" << qint64(-1);
    QTest::newRow("percent signs") << "100% %PATH% %1.avi" << qint64(1000) << "300" << qint64(-1);
    QTest::newRow("ampersand and caret")
        << "Tom & Jerry ^2^.avi" << qint64(1000) << "300" << qint64(-1);
    QTest::newRow("exclamation marks") << "Hey!you!.avi" << qint64(1000) << "300" << qint64(-1);
    QTest::newRow("parentheses") << "film (1999) [cut].avi" << qint64(1000) << "300" << qint64(-1);
    QTest::newRow("all of them") << "a %b% & c^ !d! (e);f=g.bin" << qint64(1000) << "300"
                                 << qint64(-1);
    QTest::newRow("no extension") << "movie" << qint64(1000) << "300" << qint64(-1);
    // Numbers pass .999 and the copy /B line goes on in further lines.
    QTest::newRow("1,200 parts") << "many parts.bin" << qint64(1200 * 3) << "3" << qint64(-1);
    QTest::newRow("existing longer target") << "movie.avi" << qint64(1000) << "300" << qint64(5000);
    QTest::newRow("existing shorter target") << "movie.avi" << qint64(1000) << "300" << qint64(10);
}

void tst_rejoincmd::rebuildsTheFile()
{
    QFETCH(QString, target);
    QFETCH(qint64, length);
    QFETCH(QString, partSize);
    QFETCH(qint64, existing);

    const QByteArray original = pattern(length, 3);
    const QString source = write(path("in/source.bin"), original);
    // The destination's Open button makes its folder the current one, so the script lands there.
    QDir::setCurrent(path("set"));
    RecordingWindow window;
    window.setUp(source, QDir::toNativeSeparators(path("set/" + target)), Control::Optbytes,
                 partSize);
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{"File Split Complete"});
    QVERIFY(QFile::exists(path("set/Tavrin.bat")));
    QVERIFY(QFile::remove(path("set/" + QFileInfo(operations.listPath).fileName())));
    if (existing >= 0)
        write(path("set/" + target), pattern(existing, 7));

    QProcess cmd;
    cmd.setWorkingDirectory(path("set"));
    cmd.setProcessChannelMode(QProcess::MergedChannels);
    cmd.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("Tavrin.bat")});
    QVERIFY2(cmd.waitForFinished(600000), qPrintable(cmd.errorString()));
    const QByteArray said = cmd.readAll();
    QVERIFY2(cmd.exitStatus() == QProcess::NormalExit, said.constData());
    QVERIFY2(read(path("set/" + target)) == original, said.right(2000).constData());
    // The first part is still there, untouched.
    const QStringList first = QDir(path("set")).entryList({QStringLiteral("*.000")});
    QCOMPARE(first.size(), 1);
    QCOMPARE(read(path("set/" + first[0])), original.left(partSize.toLongLong()));
}

QTEST_GUILESS_MAIN(tst_rejoincmd)
#include "tst_rejoincmd.moc"

#include "fileservices.h"
#include "operations.h"
#include "recordingwindow.h"
#include "rejoinscript.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;

class tst_rejoinscript : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void longSetsContinueOnFurtherLines();
    void createbatch_data();
    void createbatch();

private:
    QString m_previousDir;
    QTemporaryDir *m_dir = nullptr;
};

static QByteArray script(const QString &target, const QStringList &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RejoinScriptWriter writer(buffer, target, QStringLiteral("Ann Author"),
                              QStringLiteral("ann@example.org"));
    for (const QString &e : entries)
        writer.addEntry(e);
    writer.finish();
    return bytes;
}

static QStringList parts(const QString &stem, int count)
{
    QStringList list;
    for (int k = 0; k < count; ++k)
        list << stem + QStringLiteral(".%1").arg(k, 3, 10, QLatin1Char('0'));
    return list;
}

void tst_rejoinscript::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

void tst_rejoinscript::cleanup()
{
    QDir::setCurrent(m_previousDir);
    delete m_dir;
}

void tst_rejoinscript::layout_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("lines5to7");

    QTest::newRow("three parts") << "movie.avi" << parts("movie", 3)
                                 << QByteArray(
                                        "IF EXIST \"movie.avi\" DEL \"movie.avi\"\r\n"
                                        "copy \"movie.000\"  \"movie.avi\" \r\n"
                                        "copy /B \"movie.avi\" +\"movie.001\"+\"movie.002\"\r\n");
    QTest::newRow("one part copies the target onto itself")
        << "a.bin" << parts("a", 1)
        << QByteArray("IF EXIST \"a.bin\" DEL \"a.bin\"\r\n"
                      "copy \"a.000\"  \"a.bin\" \r\n"
                      "copy /B \"a.bin\" \r\n");
    QTest::newRow("spaces and commas stay whole")
        << "my movie, 2.avi" << parts("my movie, 2", 2)
        << QByteArray("IF EXIST \"my movie, 2.avi\" DEL \"my movie, 2.avi\"\r\n"
                      "copy \"my movie, 2.000\"  \"my movie, 2.avi\" \r\n"
                      "copy /B \"my movie, 2.avi\" +\"my movie, 2.001\"\r\n");
    QTest::newRow("percent is doubled") << "100%.avi" << parts("100%", 2)
                                        << QByteArray("IF EXIST \"100%%.avi\" DEL \"100%%.avi\"\r\n"
                                                      "copy \"100%%.000\"  \"100%%.avi\" \r\n"
                                                      "copy /B \"100%%.avi\" +\"100%%.001\"\r\n");
    QStringList twelve = parts("m", 12);
    QByteArray line7 = "copy /B \"m\" ";
    for (int k = 1; k < 12; ++k)
        line7 += QStringLiteral("+\"m.%1\"").arg(k, 3, 10, QLatin1Char('0')).toLatin1();
    QTest::newRow("twelve parts, eleven items")
        << "m" << twelve
        << QByteArray("IF EXIST \"m\" DEL \"m\"\r\ncopy \"m.000\"  \"m\" \r\n") + line7 + "\r\n";
}

void tst_rejoinscript::layout()
{
    QFETCH(QString, target);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, lines5to7);

    const QByteArray expected = "@ECHO OFF\r\n"
                                "ECHO Tavrin By Ann Author\r\n"
                                "ECHO Contact: ANN@EXAMPLE.ORG\r\n"
                                "ECHO Joining Files...\r\n" +
                                lines5to7;
    QCOMPARE(script(target, entries), expected);
}

void tst_rejoinscript::longSetsContinueOnFurtherLines()
{
    const QStringList entries = parts("a rather long movie name", 5000);
    const QList<QByteArray> lines = script("a rather long movie name.mkv", entries).split('\n');
    QCOMPARE(lines.last(), QByteArray()); // every line ends with CR LF
    QStringList appended;
    for (qsizetype i = 6; i < lines.size() - 1; ++i) {
        QByteArray line = lines[i];
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        QVERIFY2(line.size() <= RejoinScriptWriter::maxLineLength, line.left(40).constData());
        QVERIFY(line.startsWith("copy /B \"a rather long movie name.mkv\" +\""));
        QVERIFY(!line.endsWith(' '));
        for (const QByteArray &item : line.mid(line.indexOf('+') + 1).split('+'))
            appended << QString::fromLatin1(item.mid(1, item.size() - 2));
    }
    QVERIFY(lines.size() - 7 > 1);
    QCOMPARE(appended, entries.mid(1));
}

void tst_rejoinscript::createbatch_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("noted");

    QTest::newRow("ordinary set") << QByteArray("m.000\r\nm.001\r\n") << "m.avi" << true << false;
    QTest::newRow("last line without end")
        << QByteArray("m.000\r\nm.001") << "m.avi" << true << false;
    QTest::newRow("empty list") << QByteArray() << "m.avi" << false << false;
    QTest::newRow("no list") << QByteArray("<none>") << "m.avi" << false << false;
    QTest::newRow("quote in an entry")
        << QByteArray("m.000\r\nm\".001\r\n") << "m.avi" << false << true;
    QTest::newRow("control character in the target")
        << QByteArray("m.000\r\n") << "m\tx.avi" << false << true;
}

void tst_rejoinscript::createbatch()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, target);
    QFETCH(bool, written);
    QFETCH(bool, noted);

    const QByteArray earlier = "REM an earlier script\r\n";
    QFile old(QStringLiteral("Tavrin.bat"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(earlier);
    old.close();

    RecordingWindow window;
    FileSetOperations operations(window);
    operations.listPath = m_dir->filePath("sub/m.$$$");
    operations.targetName = target;
    QDir(m_dir->path()).mkdir("sub");
    if (list != "<none>") {
        QFile file(operations.listPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
    }

    const QString note = operations.createbatch();
    QCOMPARE(!note.isEmpty(), noted);
    QFile result(QStringLiteral("Tavrin.bat"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    if (!written) {
        QCOMPARE(bytes, earlier);
        return;
    }
    QVERIFY(bytes.endsWith("copy /B \"m.avi\" +\"m.001\"\r\n"));
    QCOMPARE(bytes.count("\r\n"), 7);
    QCOMPARE(operations.listEntries, 2);
    // Nothing but the script is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Tavrin.bat"});
}

QTEST_GUILESS_MAIN(tst_rejoinscript)
#include "tst_rejoinscript.moc"

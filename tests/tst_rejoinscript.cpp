#include "fileservices.h"
#include "operations.h"
#include "recordingwindow.h"
#include "rejoinscript.h"
#include "testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tavrin;
using testfiles::ScratchFolder;

class tst_rejoinscript : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void longSetsContinueOnFurtherLines_data();
    void longSetsContinueOnFurtherLines();
    void namesTheInterpreterCannotTake_data();
    void namesTheInterpreterCannotTake();
    void writtenInTheInterpretersCodePage();
    void createbatch_data();
    void createbatch();

private:
    std::optional<ScratchFolder> m_dir;
};

static QByteArray script(const QString &target, const QStringList &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RejoinScriptWriter writer(buffer, target, QStringLiteral("Ann Author"),
                              QStringLiteral("ann@example.org"));
    for (const QString &e : entries)
        writer.checkPart(e);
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
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void tst_rejoinscript::cleanup()
{
    m_dir.reset();
}

// The lines that check the parts, each name as the script writes it, before anything changes.
static QByteArray checks(const QList<QByteArray> &names)
{
    QByteArray lines;
    for (const QByteArray &name : names)
        lines += "IF NOT EXIST " + name + " ECHO Missing part: " + name + "\r\nIF NOT EXIST " +
                 name + " SET TAVRIN_MISSING=1\r\n";
    return lines + "IF DEFINED TAVRIN_MISSING GOTO missing\r\n";
}

void tst_rejoinscript::layout_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("entries");
    // From the part checks to the line that puts the target in place.
    QTest::addColumn<QByteArray>("body");

    const QByteArray failed = "IF ERRORLEVEL 1 GOTO failed\r\n";
    QTest::newRow("three parts") << "movie.avi" << parts("movie", 3)
                                 << checks({"\"movie.000\"", "\"movie.001\"", "\"movie.002\""}) +
                                        "copy \"movie.000\"  \"Tavrin.tmp\" \r\n" + failed +
                                        "copy /B \"Tavrin.tmp\" +\"movie.001\"+\"movie.002\"\r\n" +
                                        failed + "MOVE /Y \"Tavrin.tmp\" \"movie.avi\" >NUL\r\n";
    QTest::newRow("one part has nothing to append")
        << "a.bin" << parts("a", 1)
        << checks({"\"a.000\""}) + "copy \"a.000\"  \"Tavrin.tmp\" \r\n" + failed +
               "MOVE /Y \"Tavrin.tmp\" \"a.bin\" >NUL\r\n";
    QTest::newRow("spaces and commas stay whole")
        << "my movie, 2.avi" << parts("my movie, 2", 2)
        << checks({"\"my movie, 2.000\"", "\"my movie, 2.001\""}) +
               "copy \"my movie, 2.000\"  \"Tavrin.tmp\" \r\n" + failed +
               "copy /B \"Tavrin.tmp\" +\"my movie, 2.001\"\r\n" + failed +
               "MOVE /Y \"Tavrin.tmp\" \"my movie, 2.avi\" >NUL\r\n";
    QTest::newRow("percent is doubled")
        << "100%.avi" << parts("100%", 2)
        << checks({"\"100%%.000\"", "\"100%%.001\""}) + "copy \"100%%.000\"  \"Tavrin.tmp\" \r\n" +
               failed + "copy /B \"Tavrin.tmp\" +\"100%%.001\"\r\n" + failed +
               "MOVE /Y \"Tavrin.tmp\" \"100%%.avi\" >NUL\r\n";
    QStringList twelve = parts("m", 12);
    QList<QByteArray> names;
    QByteArray appended;
    for (int k = 0; k < 12; ++k) {
        const QByteArray name =
            QStringLiteral("\"m.%1\"").arg(k, 3, 10, QLatin1Char('0')).toLatin1();
        names << name;
        if (k)
            appended += '+' + name;
    }
    QTest::newRow("twelve parts, eleven items")
        << "m" << twelve
        << checks(names) + "copy \"m.000\"  \"Tavrin.tmp\" \r\n" + failed +
               "copy /B \"Tavrin.tmp\" " + appended + "\r\n" + failed +
               "MOVE /Y \"Tavrin.tmp\" \"m\" >NUL\r\n";
}

void tst_rejoinscript::layout()
{
    QFETCH(QString, target);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, body);

    const QByteArray expected =
        "@ECHO OFF\r\n"
        "ECHO Tavrin By Ann Author\r\n"
        "ECHO Contact: ANN@EXAMPLE.ORG\r\n"
        "ECHO Joining Files...\r\n"
        "SETLOCAL\r\n"
        "PUSHD \"%~dp0\"\r\n"
        "SET TAVRIN_MISSING=\r\n" +
        body +
        "IF ERRORLEVEL 1 GOTO failed\r\n"
        "POPD\r\n"
        "ECHO Done.\r\n"
        "EXIT /B 0\r\n"
        ":missing\r\n"
        "ECHO Nothing was changed: every part must lie beside Tavrin.bat.\r\n"
        "POPD\r\n"
        "EXIT /B 1\r\n"
        ":failed\r\n"
        "IF EXIST \"Tavrin.tmp\" DEL \"Tavrin.tmp\"\r\n"
        "ECHO Joining failed: nothing was changed.\r\n"
        "POPD\r\n"
        "EXIT /B 1\r\n";
    QCOMPARE(script(target, entries), expected);
}

void tst_rejoinscript::longSetsContinueOnFurtherLines_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("5,000 parts") << "a rather long movie name.mkv"
                                 << parts("a rather long movie name", 5000);
    // "copy /B "Tavrin.tmp" " and items that add up to exactly 8,191 characters, which the
    // interpreter (Wine's at least) no longer takes whole.
    QStringList exact{QStringLiteral("first")};
    for (int i = 0; i < 204; ++i)
        exact << QStringLiteral("%1").arg(i, 37, 10, QLatin1Char('0'));
    exact << QString(7, u'x') << QStringLiteral("last");
    QTest::newRow("a line of exactly 8,191 characters") << "t" << exact;
}

void tst_rejoinscript::longSetsContinueOnFurtherLines()
{
    QFETCH(QString, target);
    QFETCH(QStringList, entries);

    const QList<QByteArray> lines = script(target, entries).split('\n');
    QCOMPARE(lines.last(), QByteArray()); // every line ends with CR LF
    const QByteArray joinCommand = "copy /B \"Tavrin.tmp\" +\"";
    const QByteArray checkCommand = "IF NOT EXIST \"";
    const QByteArray noteMissing = "\" SET TAVRIN_MISSING=1";
    QStringList appended;
    QStringList checked;
    int copyLines = 0;
    for (qsizetype i = 0; i < lines.size() - 1; ++i) {
        QByteArray line = lines[i];
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        QVERIFY2(line.size() < 8191 - 100, QByteArray::number(line.size()).constData());
        if (line.startsWith(joinCommand)) {
            ++copyLines;
            QVERIFY(!line.endsWith(' '));
            // Each copy is followed by its check.
            QCOMPARE(lines[i + 1], QByteArray("IF ERRORLEVEL 1 GOTO failed\r"));
            for (const QByteArray &item : line.mid(line.indexOf('+') + 1).split('+'))
                appended << QString::fromLatin1(item.mid(1, item.size() - 2));
        } else if (line.startsWith(checkCommand) && line.endsWith(noteMissing)) {
            checked << QString::fromLatin1(line.mid(
                checkCommand.size(), line.size() - checkCommand.size() - noteMissing.size()));
        }
    }
    QVERIFY(copyLines > 1);
    QCOMPARE(appended, entries.mid(1));
    QCOMPARE(checked, entries);
}

void tst_rejoinscript::namesTheInterpreterCannotTake_data()
{
    using Problem = RejoinScriptWriter::NameProblem;
    QTest::addColumn<QString>("name");
    QTest::addColumn<Problem>("problem");

    QTest::newRow("plain") << "movie.000" << Problem::None;
    QTest::newRow("what quotes protect") << "a b,c;d %e &f ^g !h (i).000" << Problem::None;
    QTest::newRow("a device name inside a longer one") << "console.avi" << Problem::None;
    QTest::newRow("quote") << "a\"b.000" << Problem::Unquotable;
    QTest::newRow("tab") << "a\tb.000" << Problem::Unquotable;
    QTest::newRow("question mark") << "why?.avi" << Problem::NotAWindowsName;
    QTest::newRow("star") << "*.avi" << Problem::NotAWindowsName;
    QTest::newRow("colon") << "c:movie.avi" << Problem::NotAWindowsName;
    QTest::newRow("backslash") << "a\\b.000" << Problem::NotAWindowsName;
    QTest::newRow("slash") << "a/b.000" << Problem::NotAWindowsName;
    QTest::newRow("less") << "a<b.000" << Problem::NotAWindowsName;
    QTest::newRow("greater") << "a>b.000" << Problem::NotAWindowsName;
    QTest::newRow("bar") << "a|b.000" << Problem::NotAWindowsName;
    QTest::newRow("NUL") << "nul.avi" << Problem::NotAWindowsName;
    QTest::newRow("NUL as a part") << "NUL.000" << Problem::NotAWindowsName;
    QTest::newRow("COM1") << "com1" << Problem::NotAWindowsName;
    QTest::newRow("LPT9 with a space") << "lpt9 .txt" << Problem::NotAWindowsName;
    QTest::newRow("COM0 is no device") << "com0.txt" << Problem::None;
    // Off Windows only ASCII is sure to be read right; Windows writes the OEM code page, and
    // this test assumes one of the Western ones (437, as Wine's, or 850), which hold "é".
#ifdef Q_OS_WIN
    QTest::newRow("accent") << QStringLiteral("café.000") << Problem::None;
#else
    QTest::newRow("accent") << QStringLiteral("café.000") << Problem::Unreadable;
#endif
    QTest::newRow("outside every Western code page")
        << QStringLiteral("映画.000") << Problem::Unreadable;
}

void tst_rejoinscript::namesTheInterpreterCannotTake()
{
    QFETCH(QString, name);
    QFETCH(RejoinScriptWriter::NameProblem, problem);

    QCOMPARE(RejoinScriptWriter::problemWith(name), problem);
}

void tst_rejoinscript::writtenInTheInterpretersCodePage()
{
#ifdef Q_OS_WIN
    // The interpreter reads "é" as byte 0x82 in code pages 437 and 850, not as 0xE9 (ANSI) or
    // as two UTF-8 bytes.
    const uint codePage = GetOEMCP();
    if (codePage != 437 && codePage != 850)
        QSKIP("The console's code page is neither 437 nor 850");
    const QByteArray bytes = script(QStringLiteral("café.avi"), {QStringLiteral("café.000")});
    QVERIFY(bytes.contains("copy \"caf\x82.000\"  \"Tavrin.tmp\" \r\n"));
    QVERIFY(bytes.contains("MOVE /Y \"Tavrin.tmp\" \"caf\x82.avi\" >NUL\r\n"));
#else
    // ASCII only; the author, which is only shown, keeps its place with "?".
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RejoinScriptWriter writer(buffer, QStringLiteral("m.avi"), QStringLiteral("Zoë & Co <1>"),
                              QStringLiteral("zoë@example.org"));
    writer.addEntry(QStringLiteral("m.000"));
    writer.finish();
    QVERIFY(bytes.startsWith("@ECHO OFF\r\nECHO Tavrin By Zo? ^& Co ^<1^>\r\n"
                             "ECHO Contact: ZO?@EXAMPLE.ORG\r\n"));
#endif
}

void tst_rejoinscript::createbatch_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("written");
    // A text the note shows when the script is left out.
    QTest::addColumn<QString>("note");

    const QByteArray set = "m.000\r\nm.001\r\n";
    QTest::newRow("ordinary set") << set << "m.avi" << true << QString();
    QTest::newRow("last line without end")
        << QByteArray("m.000\r\nm.001") << "m.avi" << true << QString();
    QTest::newRow("empty list") << QByteArray() << "m.avi" << false << QString();
    QTest::newRow("no list") << QByteArray("<none>") << "m.avi" << false << QString();
    QTest::newRow("quote in an entry")
        << QByteArray("m.000\r\nm\".001\r\n") << "m.avi" << false << "inside quotes";
    QTest::newRow("control character in the target")
        << set << "m\tx.avi" << false << "inside quotes";
    QTest::newRow("pattern in the target") << set << "why?.avi" << false << "\"why?.avi\"";
    QTest::newRow("pattern in a part")
        << QByteArray("m.000\r\n*.001\r\n") << "m.avi" << false << "\"*.001\"";
    QTest::newRow("device as target") << set << "nul.avi" << false << "names a device";
    QTest::newRow("target named like a part") << set << "m.001" << false << "(m.001)";
    QTest::newRow("target named like a part in other case") << set << "M.001" << false << "(m.001)";
    QTest::newRow("target named like a part but for a final dot")
        << set << "m.001." << false << "(m.001)";
    QTest::newRow("target named like the part list") << set << "M.$$$" << false << "(m.$$$)";
    QTest::newRow("target named like the checksum file")
        << set << "M.sha256" << false << "(m.sha256)";
    QTest::newRow("target named like the script") << set << "tavrin.bat" << false << "(Tavrin.bat)";
    QTest::newRow("target named like the script's temporary file")
        << set << "TAVRIN.TMP" << false << "(Tavrin.tmp)";
#ifndef Q_OS_WIN
    QTest::newRow("accent in a part")
        << QByteArray("m.000\r\nm\xc3\xa9.001\r\n") << "m.avi" << false << "outside ASCII";
#endif
}

void tst_rejoinscript::createbatch()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, target);
    QFETCH(bool, written);
    QFETCH(QString, note);

    // The current folder is another one than the set's: the script is written beside the list.
    const QByteArray earlier = "REM an earlier script\r\n";
    QDir(m_dir->path()).mkdir("sub");
    QFile old(m_dir->path("sub/Tavrin.bat"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(earlier);
    old.close();

    RecordingWindow window;
    FileSetOperations operations(window);
    operations.listPath = m_dir->path("sub/m.$$$");
    operations.targetName = target;
    if (list != "<none>") {
        QFile file(operations.listPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        QFile checksums(m_dir->path("sub/m.sha256"));
        QVERIFY(checksums.open(QIODevice::WriteOnly));
    }

    const QString shown = operations.createbatch();
    QVERIFY2(note.isEmpty() ? shown.isEmpty() : shown.contains(note), qPrintable(shown));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QFile result(m_dir->path("sub/Tavrin.bat"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    if (!written) {
        QCOMPARE(bytes, earlier);
        return;
    }
    QVERIFY(bytes.contains("IF NOT EXIST \"m.001\" SET TAVRIN_MISSING=1\r\n"));
    QVERIFY(bytes.contains("copy /B \"Tavrin.tmp\" +\"m.001\"\r\n"));
    QVERIFY(bytes.contains("MOVE /Y \"Tavrin.tmp\" \"m.avi\" >NUL\r\n"));
    QCOMPARE(operations.listEntries, 2);
    // Nothing but the script is added to the set's folder.
    QStringList expected{"Tavrin.bat", "m.$$$", "m.sha256"};
    QCOMPARE(QDir(m_dir->path("sub")).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

QTEST_GUILESS_MAIN(tst_rejoinscript)
#include "tst_rejoinscript.moc"

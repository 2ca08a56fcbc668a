#include "bytecopier.h"
#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace tavrin;
using namespace testfiles;

Q_DECLARE_METATYPE(tavrin::Control)

class tst_join : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrips_data();
    void roundTrips();
    void stepsInOrder();
    void progressEnds_data();
    void progressEnds();
    void refusals_data();
    void refusals();
    void failures_data();
    void failures();
    void correctedSecondJoinWorks();
    void lineEndsChangedInTransfer_data();
    void lineEndsChangedInTransfer();
    void emptyPartJoinsAsNothing();
    void replacesLongerTarget();
    void closingStopsAtNextYield();
    void checkedJoins_data();
    void checkedJoins();
    void checksumRefusals_data();
    void checksumRefusals();
    void damagedPartIsNamed_data();
    void damagedPartIsNamed();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    // Writes a set movie.000 … with its list into folder "set" and returns the joined bytes.
    QByteArray makeSet(int parts, int partLength = 10);
    std::optional<ScratchFolder> m_dir;
};

void tst_join::init()
{
    m_dir.emplace(QStringList{"set"});
    QVERIFY(m_dir->isValid());
}

void tst_join::cleanup()
{
    ByteCopier::setMethod(ByteCopier::Method::Fastest);
    m_dir.reset();
}

QByteArray tst_join::makeSet(int parts, int partLength)
{
    QByteArray all;
    QByteArray list;
    for (int k = 0; k < parts; ++k) {
        const QString name = QStringLiteral("movie.%1").arg(k, 3, 10, QChar('0'));
        const QByteArray bytes = pattern(partLength, k);
        write(path("set/" + name), bytes);
        all += bytes;
        list += name.toLatin1() + "\r\n";
    }
    write(path("set/movie.$$$"), list);
    return all;
}

void tst_join::roundTrips_data()
{
    QTest::addColumn<Control>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<bool>("readWrite");

    const struct
    {
        Control mode;
        const char *number;
        const char *name;
    } modes[] = {{Control::OptFile, "7", "count"},
                 {Control::Optbytes, "1000", "bytes"},
                 {Control::optkb, "1.5", "kilobytes"},
                 {Control::optmb, "0.002", "megabytes"}};
    for (const auto &m : modes) {
        for (const char *source : {"movie.$$$", "movie.002", "movie.avi"})
            QTest::addRow("%s from %s", m.name, source) << m.mode << m.number << source << false;
    }
    QTest::newRow("bytes from the list, read/write loop") << Control::Optbytes << "999"
                                                          << "movie.$$$" << true;
}

void tst_join::roundTrips()
{
    QFETCH(Control, mode);
    QFETCH(QString, number);
    QFETCH(QString, sourceName);
    QFETCH(bool, readWrite);

    if (readWrite)
        ByteCopier::setMethod(ByteCopier::Method::ReadWrite);
    const QByteArray original = pattern(20000);
    RecordingWindow splitWindow;
    splitWindow.setUp(write(path("original.bin"), original), path("set/movie.avi"), mode, number);
    QCOMPARE(FileSetOperations(splitWindow).split(), Outcome::Completed);
    if (sourceName == "movie.avi")
        write(path("set/movie.avi"), "a file named like the destination");

    RecordingWindow window;
    window.setUp(path("set/" + sourceName), path("joined.bin"), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{"File Join Complete"});
    QCOMPARE(read(path("joined.bin")), original);
    QCOMPARE(window.text(Control::txtSrc), path("set/movie"));
    QCOMPARE(window.lockChanges(), lockSteps("disable"));
    QCOMPARE(window.progressValue, 100.0f);
}

void tst_join::stepsInOrder()
{
    const QByteArray all = makeSet(3);
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), Outcome::Completed);
    const QStringList expected =
        QStringList{"background Y", "show Pb", "text txtSrc " + path("set/movie")} +
        lockSteps("disable") +
        QStringList{"yield", "yield", "yield", "message " + uncertifiedJoin()};
    QCOMPARE(window.log, expected);
    QCOMPARE(read(path("joined.bin")), all);
}

void tst_join::progressEnds_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<float>("end");
    QTest::newRow("3 parts") << 3 << 100.0f;
    QTest::newRow("4 parts") << 4 << 100.0f;
    QTest::newRow("6 parts") << 6 << 99.99999237060547f;
    QTest::newRow("1 part") << 1 << 100.0f;
}

void tst_join::progressEnds()
{
    QFETCH(int, parts);
    QFETCH(float, end);
    makeSet(parts);
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(window.progressValue, end);
    QCOMPARE(double(window.progressValue), double(end));
    QCOMPARE(window.progressValues.size(), parts + 1);
}

void tst_join::refusals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("change"); // what is done to the set before the join
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QList<Control>>("focus");

    const QString list = "set/movie.$$$";
    const QString target = "joined.bin";
    using F = QList<Control>;
    QTest::newRow("empty target") << list << "  "
                                  << ""
                                  << "Target file cannot be empty!" << false << F{Control::txtDest};
    QTest::newRow("empty source") << "" << target << ""
                                  << "Source file cannot be empty!" << false << F{Control::txtSrc};
    QTest::newRow("base name that does not exist")
        << "set/movie" << target << ""
        << "Source file not found at location!" << false << F{Control::txtSrc};
    // A part without its list would join as numbered volumes; a file named like the split's
    // destination leads nowhere without the list.
    QTest::newRow("missing list") << "set/movie.avi" << target << "remove list"
                                  << "Split information missing! Cannot continue." << true << F{};
    QTest::newRow("missing part") << list << target << "remove part"
                                  << "Split file missing! Cannot continue." << false << F{};
    QTest::newRow("missing part is named")
        << list << target << "remove part"
        << QDir::toNativeSeparators("set/movie.001\" is not there.") << false << F{};
#ifndef Q_OS_WIN // QFile::link makes a shortcut on Windows, which is a file of its own
    // Nothing outside the set's folder is read through a link among its parts.
    QTest::newRow("part links outside the set")
        << list << target << "part link"
        << QDir::toNativeSeparators("set/movie.001\" is a link to another file") << true << F{};
#endif
    QTest::newRow("blank entry") << list << target << "entry:"
                                 << "which is not the name of a file in its folder" << true << F{};
    QTest::newRow("entry leading out")
        << list << target << "entry:../original.bin"
        << "which is not the name of a file in its folder" << true << F{};
    QTest::newRow("absolute entry")
        << list << target << "entry:/etc/hostname"
        << "which is not the name of a file in its folder" << true << F{};
    QTest::newRow("target is the list")
        << list << list << ""
        << "The target file is the part list" << false << F{Control::txtDest};
    QTest::newRow("target is a part")
        << list << "set/movie.001"
        << ""
        << "The target file is one of the parts" << false << F{Control::txtDest};
#ifndef Q_OS_WIN // QFile::link makes a shortcut on Windows, which the system does not follow
    QTest::newRow("target links to a part")
        << list << "link.bin"
        << "link"
        << "The target file is one of the parts" << false << F{Control::txtDest};
#endif
    // A pipe would hold the join until someone read it; a folder or a device cannot be replaced.
    QTest::newRow("target is a folder")
        << list << "set"
        << ""
        << "The target file is a folder, not a regular file." << false << F{Control::txtDest};
#ifndef Q_OS_WIN
    QTest::newRow("target is a named pipe")
        << list << "pipe"
        << "fifo"
        << "The target file is a named pipe (FIFO), not a regular file." << false
        << F{Control::txtDest};
    QTest::newRow("target links to a device")
        << list << "full.bin"
        << "devfull"
        << "The target file is a device, not a regular file." << false << F{Control::txtDest};
#endif
    QTest::newRow("target is a hard link to the list")
        << list << "hard.bin"
        << "hardlink"
        << "The target file is the part list" << false << F{Control::txtDest};
}

void tst_join::refusals()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, critical);
    QFETCH(QList<Control>, focus);

    makeSet(3);
    write(path("joined.bin"), "an existing target");
    if (change == "remove list") {
        QFile::remove(path("set/movie.$$$"));
        write(path("set/movie.avi"), "not a part");
    }
    if (change == "remove part")
        QFile::remove(path("set/movie.001"));
    if (change == "part link") {
        QFile::remove(path("set/movie.001"));
        QVERIFY(
            QFile::link(write(path("secret.bin"), "not for the target"), path("set/movie.001")));
    }
    if (change.startsWith("entry:"))
        write(path("set/movie.$$$"),
              "movie.000\r\n" + change.mid(6).toUtf8() + "\r\nmovie.001\r\n");
    if (change == "link")
        QVERIFY(QFile::link(path("set/movie.002"), path("link.bin")));
    if (change == "hardlink")
        QVERIFY(hardLink(path("set/movie.$$$"), path("hard.bin")));
#ifndef Q_OS_WIN
    if (change == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    if (change == "devfull")
        QVERIFY(QFile::link("/dev/full", path("full.bin")));
#endif
    const FolderSnapshot before({m_dir->path(), path("set")});

    RecordingWindow window;
    window.setUp(source.isEmpty() ? QString() : path(source),
                 target.trimmed().isEmpty() ? target : path(target), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), Outcome::Refused);
    expectOneMessage(window, {message},
                     critical ? MessageIcon::Critical : MessageIcon::Information);
    QCOMPARE(window.focusMoves, focus);
    QCOMPARE(window.lockChanges(), QStringList());
    QCOMPARE(window.backgrounds, QStringList{"Y"});
    QVERIFY(window.progressVisible);
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_join::failures_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("messageParts");
    QTest::addColumn<bool>("locked"); // whether the lock was taken before the failure

    QTest::newRow("target in a missing folder")
        << "set/movie.$$$"
        << "nowhere/joined.bin"
        << "" << QStringList{"Join failed: Cannot create", "nowhere", missingFileReason()} << true;
    QTest::newRow("empty list") << "set/movie.$$$"
                                << "joined.bin"
                                << "empty list" << QStringList{"Join failed:", "names no parts"}
                                << false;
    QTest::newRow("part removed after the count")
        << "set/movie.$$$"
        << "joined.bin"
        << "remove after count"
        << QStringList{"Join failed: Cannot open", "movie.002", missingFileReason(),
                       "The target file was left as it was."}
        << true;
    QTest::newRow("part truncated after the count")
        << "set/movie.$$$"
        << "joined.bin"
        << "truncate after count"
        << QStringList{"Join failed: Cannot join", "movie.002", "10 bytes", "4 bytes now"} << true;
    QTest::newRow("list grown after the count")
        << "set/movie.$$$"
        << "joined.bin"
        << "grow list after count" << QStringList{"Join failed:", "movie.$$$", "was changed"}
        << true;
#ifdef Q_OS_WIN
    QTest::newRow("target held open by another program")
        << "set/movie.$$$"
        << "joined.bin"
        << "held"
        << QStringList{"Join failed: Cannot replace", "joined.bin",
                       "The target file was left as it was."}
        << true;
    // The temporary file takes the target's attributes, and Windows deletes no read-only file.
    QTest::newRow("read-only target held open")
        << "set/movie.$$$"
        << "joined.bin"
        << "held read-only"
        << QStringList{"Join failed: Cannot replace", "joined.bin",
                       "The target file was left as it was."}
        << true;
#endif
}

void tst_join::failures()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, change);
    QFETCH(QStringList, messageParts);
    QFETCH(bool, locked);

    makeSet(3);
    write(path("joined.bin"), "an existing target");
    if (change == "empty list")
        write(path("set/movie.$$$"), "");
#ifdef Q_OS_WIN
    std::optional<HeldFile> held;
    if (change.startsWith("held")) {
        if (change.endsWith("read-only"))
            QVERIFY(setAttributes(path("joined.bin"), FILE_ATTRIBUTE_READONLY));
        held.emplace(path("joined.bin"));
        QVERIFY(held->isHeld());
    }
#endif
    if (change.endsWith("checked"))
        write(path("set/movie.sha256"),
              expectedChecksums(path("set"), read(path("set/movie.$$$"))));

    RecordingWindow window;
    window.setUp(path(source), path(target), Control::optmb);
    FileSetOperations operations(window);
    operations.afterCountPass = [&] {
        if (change == "remove after count")
            QFile::remove(path("set/movie.002"));
        if (change == "truncate after count")
            QFile::resize(path("set/movie.002"), 4);
        if (change == "grow list after count")
            write(path("set/movie.$$$"), "movie.000\r\nmovie.001\r\nmovie.002\r\nmovie.000\r\n");
    };
    const auto setBefore = snapshot(path("set"));
    const int filesBefore = openFileCount();

    QCOMPARE(operations.join(), Outcome::Failed);
    QCOMPARE(openFileCount(), filesBefore);
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages[0].icon, MessageIcon::Critical);
    for (const QString &part : messageParts)
        QVERIFY2(window.messages[0].text.contains(part), qPrintable(window.messages[0].text));
    // The failure path releases the lock in the order it was taken.
    QCOMPARE(window.lockChanges(),
             (locked ? lockSteps("disable") : QStringList()) + lockSteps("enable"));
    QCOMPARE(read(path("joined.bin")), QByteArray("an existing target"));
    if (!change.contains("after count"))
        QCOMPARE(snapshot(path("set")), setBefore);
    // No temporary file is left anywhere.
    for (const QString &folder : {m_dir->path(), path("set")}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.contains(".tavrin-"), qPrintable(name));
    }
}

void tst_join::correctedSecondJoinWorks()
{
    const QByteArray all = makeSet(3);
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("nowhere/joined.bin"), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), Outcome::Failed);
    QCOMPARE(window.text(Control::txtSrc), path("set/movie"));
    // The box holds the cut text now, so the user chooses the source again and fixes the target.
    window.texts[Control::txtSrc] = path("set/movie.$$$");
    window.texts[Control::txtDest] = path("joined.bin");
    window.messages.clear();
    QCOMPARE(operations.join(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{uncertifiedJoin()});
    QCOMPARE(read(path("joined.bin")), all);
}

void tst_join::lineEndsChangedInTransfer_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF alone (dos2unix)") << QByteArray("\n");
    QTest::newRow("CR alone") << QByteArray("\r");
}

void tst_join::lineEndsChangedInTransfer()
{
    QFETCH(QByteArray, lineEnd);
    const QByteArray all = makeSet(3);
    write(path("set/movie.$$$"), read(path("set/movie.$$$")).replace("\r\n", lineEnd));
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path("joined.bin")), all);
}

void tst_join::emptyPartJoinsAsNothing()
{
    const QByteArray all = makeSet(3);
    write(path("set/movie.001"), "");
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path("joined.bin")), all.left(10) + all.mid(20));
}

void tst_join::replacesLongerTarget()
{
    const QByteArray all = makeSet(2);
    write(path("joined.bin"), QByteArray(1000, 'L'));
    RecordingWindow window;
    window.setUp(path("set/movie.001"), path("joined.bin"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path("joined.bin")), all);
}

void tst_join::closingStopsAtNextYield()
{
    makeSet(5);
    write(path("joined.bin"), "an existing target");
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    window.onYield = [&window](int n) {
        if (n == 2)
            window.closing = true;
    };
    QCOMPARE(FileSetOperations(window).join(), Outcome::Failed);
    QCOMPARE(window.yields, 2);
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages[0].text.contains("closed"), qPrintable(window.messages[0].text));
    QCOMPARE(read(path("joined.bin")), QByteArray("an existing target"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"joined.bin"});
}

void tst_join::checkedJoins_data()
{
    QTest::addColumn<int>("partLength");
    QTest::addColumn<QString>("form"); // how the checksum file was written

    for (const int length : {10, 300000}) {
        for (const char *form : {"binary", "text mode", "upper case, CR LF", "reversed order"})
            QTest::addRow("%s, parts of %d bytes", form, length) << length << form;
    }
}

void tst_join::checkedJoins()
{
    QFETCH(int, partLength);
    QFETCH(QString, form);

    const QByteArray all = makeSet(4, partLength);
    QByteArray sums = expectedChecksums(path("set"), read(path("set/movie.$$$")));
    QList<QByteArray> lines = sums.split('\n');
    lines.removeLast();
    if (form == "text mode")
        sums = sums.replace(" *", "  ");
    if (form == "upper case, CR LF") {
        sums.clear();
        for (const QByteArray &line : std::as_const(lines))
            sums += line.left(64).toUpper() + line.mid(64) + "\r\n";
    }
    if (form == "reversed order") {
        sums.clear();
        for (auto line = lines.crbegin(); line != lines.crend(); ++line)
            sums += *line + '\n';
    }
    write(path("set/movie.sha256"), sums);

    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{"File Join Complete"});
    QCOMPARE(read(path("joined.bin")), all);
}

void tst_join::checksumRefusals_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    const QString target = "joined.bin";
    QTest::newRow("a listed part without a line")
        << QByteArray("drop line 2") << target
        << QString("The checksum file \"%1\" has no line for movie.001, which the part list names. "
                   "Cannot continue.");
    QTest::newRow("a line for a file the list does not name")
        << QByteArray("add movie.009") << target
        << "The checksum file \"%1\" names movie.009 on line 4, but the part list does not name "
           "that file. Cannot continue.";
    QTest::newRow("a malformed digest")
        << QByteArray("replace:0123 *movie.001") << target
        << "Cannot use the checksum file \"%1\": line 2 does not start with 64 hexadecimal "
           "digits. Cannot continue.";
    QTest::newRow("a bad escape")
        << "replace:\\" + QByteArray(64, 'a') + " *movie\\q001" << target
        << "Cannot use the checksum file \"%1\": line 2 holds an unknown escape";
    QTest::newRow("binary bytes") << "replace:" + QByteArray(64, 'a') + " *movie\x01.001" << target
                                  << "line 2 holds the control character 0x01";
    QTest::newRow("a line over 8 KiB")
        << "replace:" + QByteArray(64, 'a') + " *" + QByteArray(8 * 1024, 'm') << target
        << "line 2 is longer than 8192 bytes";
    // 70 lines of 8 KiB at most for 3 parts: two a part and 64 more.
    QTest::newRow("longer than three parts can need")
        << QByteArray("add comments") << target
        << "Cannot use the checksum file \"%1\": it is longer than a checksum file of a set of 3 "
           "parts can be (573510 bytes). Cannot continue.";
    QTest::newRow("a duplicate") << "replace:" + QByteArray(64, 'a') + " *movie.000" << target
                                 << "line 2 names movie.000 again, as line 1 did";
    QTest::newRow("target is the checksum file")
        << QByteArray() << QString("set/movie.sha256")
        << "The target file is the checksum file of the set being joined. Choose another target "
           "file.";
}

void tst_join::checksumRefusals()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, target);
    QFETCH(QString, message);

    makeSet(3);
    QList<QByteArray> lines =
        expectedChecksums(path("set"), read(path("set/movie.$$$"))).split('\n');
    lines.removeLast();
    if (change == "drop line 2")
        lines.removeAt(1);
    if (change == "add movie.009")
        lines << QByteArray(64, 'b') + " *movie.009";
    if (change == "add comments")
        lines << QByteArray("# a comment, line after line, of nothing\n").repeated(20000);
    if (change.startsWith("replace:"))
        lines[1] = change.mid(8);
    write(path("set/movie.sha256"), lines.join('\n') + '\n');
    write(path("joined.bin"), "an existing target");
    const FolderSnapshot before({m_dir->path(), path("set")});

    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path(target), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Refused);
    const QString expected = message.contains("%1")
                                 ? message.arg(QDir::toNativeSeparators(path("set/movie.sha256")))
                                 : message;
    expectOneMessage(window, {expected},
                     target == "joined.bin" ? MessageIcon::Critical : MessageIcon::Information);
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_join::damagedPartIsNamed_data()
{
    QTest::addColumn<int>("partLength");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<bool>("readWrite");

    // Small parts are hashed as they are copied, large ones on the workers.
    for (const int length : {10, 300000}) {
        for (const int part : {0, 2, 4})
            QTest::addRow("part %d of 5, parts of %d bytes", part, length)
                << length << part << false;
    }
    QTest::newRow("last part, read/write loop") << 300000 << 4 << true;
}

void tst_join::damagedPartIsNamed()
{
    QFETCH(int, partLength);
    QFETCH(int, damaged);
    QFETCH(bool, readWrite);

    if (readWrite)
        ByteCopier::setMethod(ByteCopier::Method::ReadWrite);
    makeSet(5, partLength);
    write(path("set/movie.sha256"), expectedChecksums(path("set"), read(path("set/movie.$$$"))));
    const QString name = QStringLiteral("movie.%1").arg(damaged, 3, 10, QChar('0'));
    QByteArray bytes = read(path("set/" + name));
    bytes[partLength / 2] = char(bytes[partLength / 2] ^ 1);
    write(path("set/" + name), bytes);
    write(path("joined.bin"), "an existing target");

    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    const int filesBefore = openFileCount();
    QCOMPARE(FileSetOperations(window).join(), Outcome::Failed);
    QCOMPARE(openFileCount(), filesBefore);
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages[0].icon, MessageIcon::Critical);
    QCOMPARE(window.messages[0].text,
             "Join failed: " + name +
                 " is damaged: its SHA-256 checksum does not match movie.sha256. The target file "
                 "was left as it was.");
    QCOMPARE(window.lockChanges(), lockSteps("disable") + lockSteps("enable"));
    QCOMPARE(read(path("joined.bin")), QByteArray("an existing target"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"joined.bin"});
}

QTEST_GUILESS_MAIN(tst_join)
#include "tst_join.moc"

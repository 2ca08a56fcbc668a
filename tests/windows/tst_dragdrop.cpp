#include "frmtavrin.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

using namespace tavrin;
using namespace tavrin::probe;

namespace {

struct DropAnswer
{
    bool entered = false; // the box took the drag when it came in
    bool moved = false;   // and while it moved over it
    bool dropped = false; // and the drop itself
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags the data onto the box and lets go, as the window system would deliver it. The drop is
// sent even when the box turned the drag away, to show that the drop alone changes nothing
// either.
DropAnswer dropOn(QWidget *box, const QMimeData &data, Qt::DropActions possible)
{
    const QPoint at = box->rect().center();
    DropAnswer answer;
    QDragEnterEvent enter(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    answer.entered = enter.isAccepted();
    QDragMoveEvent move(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    answer.moved = move.isAccepted();
    QDropEvent drop(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    answer.dropped = drop.isAccepted();
    answer.action = drop.dropAction();
    return answer;
}

QList<QUrl> localFiles(const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(name));
    return urls;
}

const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;

} // namespace

class DragDropTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dropActsAsOpenButton_data();
    void dropActsAsOpenButton();
    void refusedDrops_data();
    void refusedDrops();
    void lockedBoxesRefuseDrops();
};

void DragDropTest::init()
{
    enterScratchFolder();
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkpath(QStringLiteral("in")));
    QVERIFY(dir.mkpath(QStringLiteral("out")));
    QVERIFY(dir.mkpath(QStringLiteral("a folder")));
    testfiles::write(path("in/movie.avi"), testfiles::pattern(345));
    testfiles::write(path("in/empty"), {});
    testfiles::write(path("in/.hidden"), testfiles::pattern(7));
    testfiles::write(path("out/movie.avi"), testfiles::pattern(10));
    QVERIFY(QFile::link(path("in/movie.avi"), path("out/link to movie")));
}

void DragDropTest::cleanup()
{
    closeWindowsAndLeave();
}

void DragDropTest::dropActsAsOpenButton_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file"); // inside the temporary folder
    QTest::addColumn<Qt::DropActions>("possible");
    QTest::addColumn<bool>("alsoText"); // the drag carries the name as text too
    QTest::addColumn<Qt::DropAction>("action");
    QTest::addColumn<QString>("labText");

    const auto both = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("source") << "txtSrc"
                            << "in/movie.avi" << both << false << Qt::CopyAction
                            << "Source File is : 345 Bytes";
    QTest::newRow("empty source") << "txtSrc"
                                  << "in/empty" << both << false << Qt::CopyAction
                                  << "Source File is : 0 Bytes";
    QTest::newRow("hidden source")
        << "txtSrc"
        << "in/.hidden" << both << false << Qt::CopyAction << "Source File is : 7 Bytes";
#ifndef Q_OS_WIN // QFile::link makes a shortcut file on Windows, which is a file of its own
    QTest::newRow("source through a link")
        << "txtSrc"
        << "out/link to movie" << both << false << Qt::CopyAction << "Source File is : 345 Bytes";
#endif
    // File managers offer the name as text beside the address.
    QTest::newRow("source from a file manager")
        << "txtSrc"
        << "in/movie.avi" << both << true << Qt::CopyAction << "Source File is : 345 Bytes";
    QTest::newRow("source offered as a link")
        << "txtSrc"
        << "in/movie.avi" << Qt::DropActions(Qt::LinkAction) << false << Qt::LinkAction
        << "Source File is : 345 Bytes";
    QTest::newRow("destination") << "txtDest"
                                 << "out/movie.avi" << both << false << Qt::CopyAction
                                 << "Select Source File";
    QTest::newRow("destination from a file manager")
        << "txtDest"
        << "out/movie.avi" << both << true << Qt::CopyAction << "Select Source File";
    QTest::newRow("destination offered to copy only")
        << "txtDest"
        << "in/movie.avi" << Qt::DropActions(Qt::CopyAction) << false << Qt::CopyAction
        << "Select Source File";
}

// One window takes the file by a drop, another by its "Open" button: they must end up alike,
// down to the picture and the current directory.
void DragDropTest::dropActsAsOpenButton()
{
    QFETCH(QString, box);
    QFETCH(QString, file);
    QFETCH(Qt::DropActions, possible);
    QFETCH(bool, alsoText);
    QFETCH(Qt::DropAction, action);
    QFETCH(QString, labText);

    const bool source = box == QLatin1String("txtSrc");
    frmtavrin byOpen;
    showWindow(byOpen);
    m_dialogs.setNextFileName(path(file));
    QTest::mouseClick(child(byOpen, source ? "CmdSrc" : "CmdBase"), Qt::LeftButton);
    const QString openFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));

    const auto filesBefore =
        std::make_pair(testfiles::snapshot(path("in")), testfiles::snapshot(path("out")));
    frmtavrin byDrop;
    showWindow(byDrop);
    QMimeData data;
    data.setUrls(localFiles({path(file)}));
    if (alsoText)
        data.setText(path(file));
    const DropAnswer answer = dropOn(child(byDrop, box), data, possible);

    QVERIFY(answer.entered);
    QVERIFY(answer.moved);
    QVERIFY(answer.dropped);
    // Tavrin only reads the file: a move would have the other program delete it.
    QCOMPARE(answer.action, action);
    QCOMPARE(stateOf(byDrop), stateOf(byOpen));
    QCOMPARE(QDir::currentPath(), openFolder);
    QCOMPARE(textOf(child(byDrop, box)), QDir::toNativeSeparators(path(file)));
    QCOMPARE(textOf(child(byDrop, "lab")), labText);
    QCOMPARE(byDrop.backgroundName(), source ? QStringLiteral("B") : QStringLiteral("R"));
    QCOMPARE(QDir(QDir::currentPath()).canonicalPath(),
             QFileInfo(path(file)).absoluteDir().canonicalPath());
    QCOMPARE(m_dialogs.dialogsShown.size(), 1); // the drop showed no dialog
    QVERIFY(m_dialogs.messages.isEmpty());
    QCOMPARE(std::make_pair(testfiles::snapshot(path("in")), testfiles::snapshot(path("out"))),
             filesBefore);
}

void DragDropTest::refusedDrops_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("files"); // inside the temporary folder
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::DropActions>("possible");

    for (const char *box : {"txtSrc", "txtDest"}) {
        const auto row = [box](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(box, name)))
                   << QString::fromLatin1(box);
        };
        row("two files") << QStringList{"in/movie.avi", "out/movie.avi"} << QStringList{}
                         << QString() << copyOrMove;
        row("a folder") << QStringList{"a folder"} << QStringList{} << QString() << copyOrMove;
        row("a file that is not there")
            << QStringList{"in/gone.avi"} << QStringList{} << QString() << copyOrMove;
        row("a device") << QStringList{} << QStringList{"file:///dev/null"} << QString()
                        << copyOrMove;
        row("a web address") << QStringList{} << QStringList{"https://example.org/movie.avi"}
                             << QString() << copyOrMove;
        row("a file and a web address")
            << QStringList{"in/movie.avi"} << QStringList{"https://example.org/movie.avi"}
            << QString() << copyOrMove;
        // A name typed somewhere else and dragged over is text, not a file.
        row("text naming a file") << QStringList{} << QStringList{} << "in/movie.avi" << copyOrMove;
        row("a file only to be moved") << QStringList{"in/movie.avi"} << QStringList{} << QString()
                                       << Qt::DropActions(Qt::MoveAction);
    }
}

void DragDropTest::refusedDrops()
{
    QFETCH(QString, box);
    QFETCH(QStringList, files);
    QFETCH(QStringList, addresses);
    QFETCH(QString, text);
    QFETCH(Qt::DropActions, possible);

    frmtavrin window;
    showWindow(window);
    child<QLineEdit>(window, "txtSrc")->setText(QStringLiteral("typed source"));
    child<QLineEdit>(window, "txtDest")->setText(QStringLiteral("typed destination"));
    const QStringList before = stateOf(window);
    const auto filesBefore = testfiles::snapshot(path("in"));

    QMimeData data;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(path(file)));
    for (const QString &address : addresses)
        urls.append(QUrl(address));
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(path(text));
    const DropAnswer answer = dropOn(child(window, box), data, possible);

    QVERIFY(!answer.entered);
    QVERIFY(!answer.moved);
    QVERIFY(!answer.dropped);
    QCOMPARE(stateOf(window), before);
    QCOMPARE(QDir::currentPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(testfiles::snapshot(path("in")), filesBefore);
    QVERIFY(m_dialogs.dialogsShown.isEmpty());
    QVERIFY(m_dialogs.messages.isEmpty());
}

// While a split holds the lock, the path boxes take no file, as their buttons take no click.
void DragDropTest::lockedBoxesRefuseDrops()
{
    frmtavrin window;
    showWindow(window);
    m_dialogs.setNextFileName(path("in/movie.avi"));
    QTest::mouseClick(child(window, "CmdSrc"), Qt::LeftButton);
    child<QLineEdit>(window, "txtDest")->setText(path("out/parts.avi"));
    QTest::mouseClick(child(window, "OptFile"), Qt::LeftButton);
    child<QLineEdit>(window, "txtFileNo")->setText(QStringLiteral("3"));
    QTest::mouseClick(child(window, "CmdStart"), Qt::LeftButton);
    QCOMPARE(m_dialogs.messageTexts(), QStringList{"File Split Complete"});
    QVERIFY(!child(window, "txtSrc")->isEnabled());
    const QStringList before = stateOf(window);
    const QString folder = QDir::currentPath();

    QMimeData data;
    data.setUrls(localFiles({path("out/movie.avi")}));
    for (const char *box : {"txtSrc", "txtDest"}) {
        const DropAnswer answer = dropOn(child(window, QLatin1String(box)), data, copyOrMove);
        QVERIFY2(!answer.dropped, box);
    }
    QCOMPARE(stateOf(window), before);
    QCOMPARE(QDir::currentPath(), folder);
}

QTEST_MAIN(DragDropTest)
#include "tst_dragdrop.moc"

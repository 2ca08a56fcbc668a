// The file dialogs keep nothing: run in a HOME of its own, made fresh before the application
// starts, the test opens and closes both dialogs and shows that HOME (and, on Windows, the
// registry key Qt keeps its dialog state under) is as it was.

#include "dialogservice.h"
#include "frmtavrin.h"
#include "testfiles.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace tavrin;

namespace {

QTemporaryDir *home = nullptr;

// Every file and folder under HOME with the contents of each file.
QMap<QString, QByteArray> homeTree()
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(home->path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        tree[it.filePath()] = it.fileInfo().isDir() ? "<folder>" : testfiles::read(it.filePath());
    }
    return tree;
}

// Whether Qt's registry key for its dialogs is there; looked up without QSettings, which would
// create it.
bool qtKeyExists()
{
#ifdef Q_OS_WIN
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
#else
    return false;
#endif
}

// Answers the modal dialog that is about to run, as soon as it runs: it chooses the name, or
// cancels when the name is empty.
void answerNextDialog(const QString &name)
{
    auto *poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll->start();
}

} // namespace

class FileDialogTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init() { enterScratchFolder(); }
    void cleanup() { closeWindowsAndLeave(); }

    void bothDialogsLeaveHomeAsItWas_data();
    void bothDialogsLeaveHomeAsItWas();
    void opensInTheCurrentFolder_data();
    void opensInTheCurrentFolder();
};

void FileDialogTest::bothDialogsLeaveHomeAsItWas_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cancelled") << QString();
    QTest::newRow("a file chosen") << QStringLiteral("movie.avi");
}

void FileDialogTest::bothDialogsLeaveHomeAsItWas()
{
    QFETCH(QString, chosen);
    testfiles::write(path("movie.avi"), "12345");
    const QMap<QString, QByteArray> before = homeTree();
    const bool keyBefore = qtKeyExists();

    // The real dialogs, opened by the "Open" buttons.
    DialogService::replace(nullptr);
    frmtavrin window;
    probe::showWindow(window);
    for (const char *button : {"CmdSrc", "CmdBase"}) {
        answerNextDialog(chosen);
        QTest::mouseClick(probe::child(window, QLatin1String(button)), Qt::LeftButton);
    }
    if (!chosen.isEmpty()) {
        QCOMPARE(QFileInfo(probe::child<QLineEdit>(window, "txtSrc")->text()).fileName(), chosen);
        QCOMPARE(QFileInfo(probe::child<QLineEdit>(window, "txtDest")->text()).fileName(), chosen);
    }

    QCOMPARE(homeTree(), before);
    QCOMPARE(qtKeyExists(), keyBefore);
}

void FileDialogTest::opensInTheCurrentFolder_data()
{
    QTest::addColumn<QFileDialog::AcceptMode>("mode");
    QTest::newRow("open") << QFileDialog::AcceptOpen;
    QTest::newRow("save") << QFileDialog::AcceptSave;
}

void FileDialogTest::opensInTheCurrentFolder()
{
    QFETCH(QFileDialog::AcceptMode, mode);
#ifdef Q_OS_WIN
    QSKIP("Qt keeps its dialog state in the registry there, which this test does not fill");
#endif
    // Another Qt program's state, with another last folder, as Qt writes it.
    QTemporaryDir elsewhere;
    QDir(home->path()).mkpath(QStringLiteral(".config"));
    const QString state = home->filePath(QStringLiteral(".config/QtProject.conf"));
    testfiles::write(
        state, "[FileDialog]\nlastVisited=" + QUrl::fromLocalFile(elsewhere.path()).toEncoded() +
                   "\nviewMode=Detail\n");
    const QMap<QString, QByteArray> before = homeTree();

    {
        FileDialog file(nullptr, mode);
        QCOMPARE(file.dialog().directory(), QDir::current());
        file.dialog().show();
        file.dialog().selectFile(path(QStringLiteral("chosen.bin")));
        QMetaObject::invokeMethod(&file.dialog(), "accept");
        QCOMPARE(file.dialog().result(), int(QDialog::Accepted));
    }
    QCOMPARE(homeTree(), before);
    QFile::remove(state);
}

int main(int argc, char *argv[])
{
    // Qt finds the user's folders when it first needs them, so HOME is set before it starts.
    QTemporaryDir freshHome;
    home = &freshHome;
    qputenv("HOME", QFile::encodeName(freshHome.path()));
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_CONFIG_DIRS"})
        qunsetenv(variable);
    QApplication app(argc, argv);
    FileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filedialogs.moc"

// The file dialogs keep nothing: run in a HOME of its own, made fresh before the application
// starts, the test opens and closes both dialogs and shows that HOME (and, on Windows, the whole
// of the current user's registry and of the machine's software keys) is as it was.

#include "dialogservice.h"
#include "frmtavrin.h"
#include "testfiles.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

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

#ifdef Q_OS_WIN
// Adds the key NAME under PARENT, shown as SHOWNAS, with its values and all its subkeys, read
// without writing anything: "KEY" maps to "<key>", "KEY\\[VALUE]" to its type and data.
void readKey(HKEY parent, const QString &name, const QString &shownAs,
             QMap<QString, QByteArray> &into)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, reinterpret_cast<const wchar_t *>(name.utf16()), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        into[shownAs] = "<unreadable>";
        return;
    }
    into[shownAs] = "<key>";
    DWORD subKeys = 0, longestSubKey = 0, values = 0, longestValueName = 0, longestValue = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values,
                     &longestValueName, &longestValue, nullptr, nullptr);
    std::vector<wchar_t> valueName(longestValueName + 2);
    QByteArray data(int(longestValue) + 2, 0);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameLength = DWORD(valueName.size());
        DWORD type = 0;
        DWORD dataLength = DWORD(data.size());
        if (RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE *>(data.data()), &dataLength) != ERROR_SUCCESS)
            continue;
        into[shownAs + QStringLiteral("\\[") +
             QString::fromWCharArray(valueName.data(), nameLength) + u']'] =
            QByteArray::number(qulonglong(type)) + ':' + data.left(int(dataLength));
    }
    std::vector<wchar_t> subKeyName(longestSubKey + 2);
    QStringList children;
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD nameLength = DWORD(subKeyName.size());
        if (RegEnumKeyExW(key, i, subKeyName.data(), &nameLength, nullptr, nullptr, nullptr,
                          nullptr) == ERROR_SUCCESS)
            children << QString::fromWCharArray(subKeyName.data(), nameLength);
    }
    for (const QString &child : children)
        readKey(key, child, shownAs + u'\\' + child, into);
    RegCloseKey(key);
}
#endif

enum class Trees { User, UserAndMachineSoftware };

// The whole of HKEY_CURRENT_USER, and of HKEY_LOCAL_MACHINE\Software too if asked (many times
// larger); empty elsewhere. Left out is one volatile key of Wine's own, where its desktop keeps
// the system parameters of the running session: it fills the key when it starts, which the first
// window of any program of the prefix may make it do.
QMap<QString, QByteArray> registry(Trees trees = Trees::UserAndMachineSoftware)
{
    QMap<QString, QByteArray> keys;
#ifdef Q_OS_WIN
    readKey(HKEY_CURRENT_USER, QString(), QStringLiteral("HKEY_CURRENT_USER"), keys);
    if (trees == Trees::UserAndMachineSoftware)
        readKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software"),
                QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), keys);
    const QString wineSession =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters");
    keys.removeIf([&](const auto &entry) {
        return entry.key() == wineSession || entry.key().startsWith(wineSession + u'\\');
    });
#else
    Q_UNUSED(trees)
#endif
    return keys;
}

// What is in AFTER and not in BEFORE or the other way round, one line each.
QStringList differences(const QMap<QString, QByteArray> &before,
                        const QMap<QString, QByteArray> &after)
{
    QStringList lines;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines << QStringLiteral("added ") + it.key();
        else if (before.value(it.key()) != it.value())
            lines << QStringLiteral("changed ") + it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("removed ") + it.key();
    }
    return lines;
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

    void bothDialogsLeaveNothingBehind_data();
    void bothDialogsLeaveNothingBehind();
    void opensInTheCurrentFolder_data();
    void opensInTheCurrentFolder();
};

void FileDialogTest::bothDialogsLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cancelled") << QString();
    QTest::newRow("a file chosen") << QStringLiteral("movie.avi");
}

void FileDialogTest::bothDialogsLeaveNothingBehind()
{
    QFETCH(QString, chosen);
    testfiles::write(path("movie.avi"), "12345");
    const QMap<QString, QByteArray> before = homeTree();
    const QMap<QString, QByteArray> registryBefore = registry();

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
    const QStringList changed = differences(registryBefore, registry());
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(u'\n')));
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
    // Another Qt program's state, with another last folder and view, as Qt keeps it: in the
    // registry on Windows, in a file of HOME elsewhere.
    QTemporaryDir elsewhere;
    const QByteArray lastVisited = QUrl::fromLocalFile(elsewhere.path()).toEncoded();
#ifdef Q_OS_WIN
    // On a machine of its own the test may meet the real state of the user's Qt programs: it
    // puts that back as it was.
    HKEY existing = nullptr;
    const bool hadState = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ,
                                        &existing) == ERROR_SUCCESS;
    if (hadState)
        RegCloseKey(existing);
    const QStringList keys = {QStringLiteral("FileDialog/lastVisited"),
                              QStringLiteral("FileDialog/viewMode")};
    QVariantList saved;
    {
        QSettings other(QSettings::UserScope, QStringLiteral("QtProject"));
        for (const QString &key : keys)
            saved << other.value(key);
        other.setValue(keys[0], QString::fromUtf8(lastVisited));
        other.setValue(keys[1], QStringLiteral("List"));
    }
    const auto removeState = qScopeGuard([&] {
        if (!hadState) {
            RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QtProject");
            return;
        }
        QSettings other(QSettings::UserScope, QStringLiteral("QtProject"));
        for (int i = 0; i < keys.size(); ++i) {
            if (saved[i].isValid())
                other.setValue(keys[i], saved[i]);
            else
                other.remove(keys[i]);
        }
    });
#else
    QDir(home->path()).mkpath(QStringLiteral(".config"));
    const QString state = home->filePath(QStringLiteral(".config/QtProject.conf"));
    testfiles::write(state, "[FileDialog]\nlastVisited=" + lastVisited + "\nviewMode=List\n");
    const auto removeState = qScopeGuard([state] { QFile::remove(state); });
#endif
    const QMap<QString, QByteArray> before = homeTree();
    // The user's keys, where the state is: the whole registry is the business of the test above.
    const QMap<QString, QByteArray> registryBefore = registry(Trees::User);

    {
        FileDialog file(nullptr, mode);
        QCOMPARE(file.dialog().directory(), QDir::current());
        QCOMPARE(file.dialog().viewMode(), QFileDialog::Detail);
        file.dialog().show();
        file.dialog().selectFile(path(QStringLiteral("chosen.bin")));
        QMetaObject::invokeMethod(&file.dialog(), "accept");
        QCOMPARE(file.dialog().result(), int(QDialog::Accepted));
    }
    QCOMPARE(homeTree(), before);
    const QStringList changed = differences(registryBefore, registry(Trees::User));
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(u'\n')));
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

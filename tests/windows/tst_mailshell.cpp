#include "dialogservice.h"
#include "tavrin_config.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tavrin;

// The help window's mail link through the real service: Windows' shell starts the program
// registered for mailto: links. Here that program is the command interpreter, writing down what
// it was given. Only the windows platform hands addresses to the shell, so this test runs on it,
// without showing a window.
class MailShellTest : public QObject
{
    Q_OBJECT

private slots:
    void mailLinkReachesTheMailProgram();
};

void MailShellTest::mailLinkReachesTheMailProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString received = QDir::toNativeSeparators(dir.filePath("received.txt"));
    // Wine looks up the machine's classes only; Windows writes there for an administrator and
    // into the user's classes otherwise. The handler is put back as it was.
    QSettings handler(QStringLiteral("HKEY_CLASSES_ROOT\\mailto\\shell\\open\\command"),
                      QSettings::NativeFormat);
    const QVariant before = handler.value(QStringLiteral("Default"));
    // "%1" is the shell's place for the address.
    handler.setValue(QStringLiteral("Default"),
                     QStringLiteral("cmd.exe /c echo %1> \"") + received + u'"');
    handler.sync();
    if (handler.status() != QSettings::NoError)
        QSKIP("cannot register a mail program here");
    const auto restore = qScopeGuard([&] {
        if (before.isValid())
            handler.setValue(QStringLiteral("Default"), before);
        else
            handler.remove(QStringLiteral("Default"));
    });

    QtDialogService real;
    QVERIFY(real.openUrl(QUrl(QStringLiteral("mailto:") + QStringLiteral(TAVRIN_CONTACT))));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(received).size() > 0, 120000);
    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().trimmed(), QByteArray("mailto:" TAVRIN_CONTACT));
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    MailShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailshell.moc"

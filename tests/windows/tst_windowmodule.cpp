#include "fileservices.h"
#include "module1.h"
#include "picturewindow.h"
#include "programfolder.h"
#include "testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace tavrin;

namespace {

const QStringList pictureNames = {QStringLiteral("B"), QStringLiteral("G"), QStringLiteral("R"),
                                  QStringLiteral("Y")};

QByteArray carried(const QString &name)
{
    return carriedResource(QStringLiteral("CUSTOM"), name);
}

QByteArray pngOf(const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage imageOf(const QPixmap &picture)
{
    return picture.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class WindowModuleTest : public QObject
{
    Q_OBJECT

private slots:
    void carriedPictures_data();
    void carriedPictures();
    void extractionWritesMissingPictures();
    void extractionKeepsExistingFiles();
    void fallsBackToCarriedPicture_data();
    void fallsBackToCarriedPicture();
#ifdef Q_OS_LINUX
    void extractionLeavesNoHalfPicture();
#endif
    void closingSteps_data();
    void closingSteps();
    void closingEffect_data();
    void closingEffect();
};

void WindowModuleTest::carriedPictures_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : pictureNames)
        QTest::newRow(qPrintable(name)) << name;
}

void WindowModuleTest::carriedPictures()
{
    QFETCH(QString, name);
    const QByteArray bytes = carried(name);
    QVERIFY(bytes.startsWith("GIF89a"));
    QCOMPARE(QImage::fromData(bytes).size(), QSize(600, 400));
}

void WindowModuleTest::extractionWritesMissingPictures()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Module1::extractPictures(folder.path());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"B.aaa", "G.aaa", "R.aaa", "Y.aaa"}));
    for (const QString &name : pictureNames)
        QCOMPARE(testfiles::read(folder.filePath(name + QStringLiteral(".aaa"))), carried(name));
}

void WindowModuleTest::extractionKeepsExistingFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray usersPicture = pngOf(QSize(10, 10), Qt::red);
    testfiles::write(folder.filePath("B.aaa"), usersPicture);
    testfiles::write(folder.filePath("G.aaa"), "not a picture");

    Module1::extractPictures(folder.path());
    Module1::extractPictures(folder.path()); // as the main window does after the splash

    QCOMPARE(testfiles::read(folder.filePath("B.aaa")), usersPicture);
    QCOMPARE(testfiles::read(folder.filePath("G.aaa")), QByteArray("not a picture"));
    QCOMPARE(testfiles::read(folder.filePath("R.aaa")), carried("R"));
    QCOMPARE(testfiles::read(folder.filePath("Y.aaa")), carried("Y"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // The user's own picture is shown as it is.
    const QImage shown = imageOf(backgroundPicture(QStringLiteral("B"), folder.path()));
    QCOMPARE(shown.size(), QSize(10, 10));
    QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::red));
}

void WindowModuleTest::fallsBackToCarriedPicture_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("folder missing") << "folder missing";
    QTest::newRow("name taken by a folder") << "name taken by a folder";
    QTest::newRow("file holds no picture") << "file holds no picture";
    QTest::newRow("empty file") << "empty file";
    QTest::newRow("file cut short") << "file cut short";
}

void WindowModuleTest::fallsBackToCarriedPicture()
{
    QFETCH(QString, fault);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QString folder = temporary.path();
    const QString file = folder + QStringLiteral("/G.aaa");
    if (fault == QLatin1String("folder missing"))
        folder = temporary.filePath("no such folder");
    else if (fault == QLatin1String("name taken by a folder"))
        QVERIFY(QDir().mkdir(file));
    else if (fault == QLatin1String("file holds no picture"))
        testfiles::write(file, "GIF89a, or so it says");
    else if (fault == QLatin1String("empty file"))
        testfiles::write(file, {});
    else
        testfiles::write(file, carried("G").left(13));

    Module1::extractPictures(folder);

    const QImage expected = QImage::fromData(carried("G")).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(imageOf(backgroundPicture(QStringLiteral("G"), folder)), expected);
    QVERIFY(!QFileInfo::exists(temporary.filePath("no such folder")));
}

#ifdef Q_OS_LINUX
// A full disk in the middle of a picture: the next start must not take half a picture for the
// user's own.
void WindowModuleTest::extractionLeavesNoHalfPicture()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    struct FileSizeLimit
    {
        rlimit before{};
        FileSizeLimit(rlim_t bytes)
        {
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &before);
            rlimit limited = before;
            limited.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
    };
    {
        FileSizeLimit limit(1000);
        Module1::extractPictures(folder.path());
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    Module1::extractPictures(folder.path());
    for (const QString &name : pictureNames)
        QCOMPARE(testfiles::read(folder.filePath(name + QStringLiteral(".aaa"))), carried(name));
}
#endif

void WindowModuleTest::closingSteps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("steps");

    // Each step adds 80 twips, 5.33 pixels, kept as 5.
    QTest::newRow("screen narrower than the window") << 419 << 300 << 1;
    QTest::newRow("screen as wide as the window") << 419 << 419 << 1;
    QTest::newRow("one step reaches the screen's width") << 419 << 424 << 1;
    QTest::newRow("one pixel more takes two") << 419 << 425 << 2;
    QTest::newRow("main window on 800 pixels") << 419 << 800 << 77;
    QTest::newRow("main window with frame on 1920 pixels") << 427 << 1920 << 299;
}

void WindowModuleTest::closingSteps()
{
    QFETCH(int, width);
    QFETCH(int, screenWidth);
    QFETCH(int, steps);
    QCOMPARE(Module1::closingEffectSteps(width, screenWidth), steps);
    QCOMPARE(Module1::widthAfterClosingStep(width), width + 5);
    QCOMPARE(Module1::heightAfterClosingStep(254), 251);
}

void WindowModuleTest::closingEffect_data()
{
    QTest::addColumn<int>("widthFromScreen"); // the window's width less the screen's
    QTest::addColumn<int>("steps");

    QTest::newRow("wider than the screen") << 100 << 1;
    QTest::newRow("as wide as the screen") << 0 << 1;
    QTest::newRow("one step short") << -5 << 1;
    QTest::newRow("a pixel more than one step short") << -6 << 2;
    QTest::newRow("fifty steps short") << -250 << 50;
}

void WindowModuleTest::closingEffect()
{
    QFETCH(int, widthFromScreen);
    QFETCH(int, steps);

    QWidget window;
    const QRect screen = window.screen()->geometry();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize frame = window.frameGeometry().size() - window.size();
    window.resize(screen.width() + widthFromScreen - frame.width(), 254);
    QCoreApplication::processEvents();
    const QSize outerBefore = window.frameGeometry().size();
    QCOMPARE(outerBefore.width(), screen.width() + widthFromScreen);

    QCOMPARE(Module1::closingEffect(window), steps);

    const QRect outer = window.frameGeometry();
    QCOMPARE(outer.width(), outerBefore.width() + 5 * steps);
    QCOMPARE(outer.height(), qMax(outerBefore.height() - 3 * steps, frame.height() + 1));
    // Centred; some window systems place the frame a margin off what was asked.
    QVERIFY(qAbs(outer.x() - (screen.x() + (screen.width() - outer.width()) / 2)) <= frame.width());
    QVERIFY(qAbs(outer.y() - (screen.y() + (screen.height() - outer.height()) / 2)) <=
            frame.height());
}

QTEST_MAIN(WindowModuleTest)
#include "tst_windowmodule.moc"

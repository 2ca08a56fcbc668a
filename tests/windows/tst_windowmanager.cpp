// The windows under a real window manager, which frames them and answers every change of size or
// place only after a round trip: run by CTest on a virtual X server with openbox.

#include "frmhelp.h"
#include "frmtavrin.h"
#include "module1.h"
#include "windowprobe.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace tavrin;

class WindowManagerTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { closeWindowsAndLeave(); }

    void centredByTheirFrame_data();
    void centredByTheirFrame();
    void closingEffectReachesTheScreensWidth();
};

namespace {

bool framed(const QWidget &window)
{
    return window.frameGeometry().top() < window.geometry().top() - 2;
}

} // namespace

void WindowManagerTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X server with a window manager");
    // The window manager starts beside the test, and takes in only the windows mapped once it
    // runs: a first window is shown again until it is framed.
    QWidget first;
    const auto framedOnceShown = [&first] {
        if (framed(first))
            return true;
        first.hide();
        first.show();
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(framedOnceShown(), 30000);
}

void WindowManagerTest::init()
{
    enterScratchFolder();
}

void WindowManagerTest::centredByTheirFrame_data()
{
    QTest::addColumn<bool>("help");
    QTest::newRow("main window") << false;
    QTest::newRow("help window") << true;
}

void WindowManagerTest::centredByTheirFrame()
{
    QFETCH(bool, help);
    std::unique_ptr<QWidget> window;
    if (help)
        window = std::make_unique<frmhelp>();
    else
        window = std::make_unique<frmtavrin>();
    probe::showWindow(*window);
    QTRY_VERIFY(framed(*window));
    QTRY_VERIFY2(probe::isCentred(*window), qPrintable(probe::describePlace(*window)));
}

void WindowManagerTest::closingEffectReachesTheScreensWidth()
{
    frmtavrin window;
    probe::showWindow(window);
    QTRY_VERIFY(framed(window));
    const int screenWidth = window.screen()->geometry().width();

    Module1::closingEffect(window);
    // What the window system had applied by the time the effect ended, as the user saw it: the
    // widget takes every size at once, its native window only once the window manager answers.
    const int frameWidth = window.frameGeometry().width() - window.width();
    QVERIFY2(window.windowHandle()->width() + frameWidth >= screenWidth,
             qPrintable(QString::number(window.windowHandle()->width())));
}

QTEST_MAIN(WindowManagerTest)
#include "tst_windowmanager.moc"

/*
 * Checks the splash window: its fixed, frameless layout at rest, each input that ends it and hands
 * over to the main window, inputs that leave it showing, that it ends only once, and a whole run
 * through the real event loop. Data-driven slots pass each row to act(), which turns it into a
 * timer shot, a mouse click or a key press. A QSignalSpy on ended counts how often the splash
 * finished. cleanup runs after every test so that visibleWindow lookups in the next test see only
 * that test's windows.
 */
#include "frmSplash.h"
#include "frmhelp.h"
#include "frmtavrin.h"
#include "scripteddialogs.h"
#include "startup.h"
#include "windowprobe.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tavrin;
using probe::visibleWindow;

namespace {

// Looks a control up by object name and type anywhere below the window; a control with the right
// name but another type counts as missing. qFatal stops the whole run instead of returning null,
// so callers dereference the result without checking.
template<typename Control = QWidget>
Control *child(const QWidget &window, const QString &name)
{
    auto *control = window.findChild<Control *>(name);
    if (!control)
        qFatal("the window has no control %s of that kind", qPrintable(name));
    return control;
}

// Acts on the splash the way the row says: "timer", "click" or "right click" on a named control
// (or the window itself when empty), or "key".
void act(frmSplash &splash, const QString &how, const QString &target, int key)
{
    if (how == QLatin1String("timer")) {
        // Restarting Timer1 with a 1 ms interval makes it fire on the next pass of the event loop
        // instead of after 5000 ms.
        child<QTimer>(splash, "Timer1")->start(1);
    } else if (how.endsWith(QLatin1String("click"))) {
        // An empty target clicks the splash itself at (3, 3), inside the 8-pixel margin outside
        // the frame lines, so no child control takes the click; a named target is clicked at its
        // centre, which a default QPoint selects.
        QWidget *widget = target.isEmpty() ? &splash : child(splash, target);
        QTest::mouseClick(widget, how == QLatin1String("click") ? Qt::LeftButton : Qt::RightButton,
                          {}, target.isEmpty() ? QPoint(3, 3) : QPoint());
    } else {
        // Every other value of how, "key" included, sends the row's key to the splash.
        QTest::keyClick(&splash, Qt::Key(key));
    }
}

} // namespace

class SplashWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void startState();
    void labels_data();
    void labels();
    void endsAndHandsOver_data();
    void endsAndHandsOver();
    void keepsShowing_data();
    void keepsShowing();
    void endsOnlyOnce();
    void programRunsUntilMainWindowCloses();

private:
    ScriptedDialogs m_dialogs;
};

void SplashWindowTest::cleanup()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    // Widgets scheduled for deletion, for instance when closing, are destroyed here rather than
    // lingering into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dialogs.clear();
}

void SplashWindowTest::startState()
{
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QCOMPARE(splash.size(), QSize(492, 283));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(splash.minimumSize(), splash.maximumSize());
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.windowType(), Qt::SplashScreen);
    QCOMPARE(splash.backgroundName(), QStringLiteral("B"));
    QCOMPARE(splash.background().size(), QSize(600, 400));

    const auto *timer = child<QTimer>(splash, "Timer1");
    QVERIFY(timer->isActive());
    // The splash ends on its own after 5000 ms unless an input ends it first.
    QCOMPARE(timer->interval(), 5000);

    // The four lines frame the inside from (8, 8) to (480, 272).
    QCOMPARE(child(splash, "Line1")->geometry(), QRect(QPoint(8, 8), QPoint(480, 8)));
    // A QRect built from two points includes both, so each line is one pixel thick: Line2 is 473
    // wide (480 - 8 + 1) and 1 high at y = 272.
    QCOMPARE(child(splash, "Line2")->geometry(), QRect(QPoint(8, 272), QPoint(480, 272)));
    QCOMPARE(child(splash, "Line3")->geometry(), QRect(QPoint(8, 8), QPoint(8, 272)));
    QCOMPARE(child(splash, "Line4")->geometry(), QRect(QPoint(480, 8), QPoint(480, 272)));
    for (const char *line : {"Line1", "Line2", "Line3", "Line4"})
        QCOMPARE(child<QFrame>(splash, QLatin1String(line))->frameShadow(), QFrame::Plain);

    const auto *logo = child<QLabel>(splash, "imgLogo");
    QCOMPARE(logo->geometry(), QRect(32, 40, 120, 120));
    // deviceIndependentSize divides by the device pixel ratio, so the check also holds on high-DPI
    // screens.
    QCOMPARE(logo->pixmap().deviceIndependentSize(), QSizeF(120, 120));
}

void SplashWindowTest::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("size"); // empty: it takes the size of its text
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<Qt::Alignment>("alignment");

    QTest::newRow("lblProductName") << "lblProductName"
                                    << "Tavrin" << QPoint(210, 39) << QSize() << 32.25 << false
                                    << Qt::Alignment(Qt::AlignHCenter);
    QTest::newRow("Label1") << "Label1"
                            << "File Splitting Utility" << QPoint(178, 107) << QSize(289, 33)
                            << 12.0 << true << Qt::Alignment(Qt::AlignHCenter);
    QTest::newRow("lblPlatform") << "lblPlatform"
                                 << "Platform: Win 9x/ME/NT/2K/XP" << QPoint(33, 207) << QSize()
                                 << 14.25 << true << Qt::Alignment(Qt::AlignRight);
    QTest::newRow("lblVersion") << "lblVersion"
                                << "Version : 1.0" << QPoint(38, 239) << QSize() << 12.0 << true
                                << Qt::Alignment(Qt::AlignRight);
}

void SplashWindowTest::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    QFETCH(QSize, size);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(Qt::Alignment, alignment);

    // The splash is never shown: the checks read the text, geometry and fonts its constructor set.
    frmSplash splash;
    const auto *label = child<QLabel>(splash, name);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), place);
    // An empty size in the row means the label must match its sizeHint; only Label1 has a fixed
    // 289 by 33 size.
    QCOMPARE(label->size(), size.isEmpty() ? label->sizeHint() : size);
    QCOMPARE(label->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->font().bold(), bold);
    // Only the horizontal bits are compared, so the label's vertical alignment does not matter.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, alignment);
    QVERIFY(!label->autoFillBackground());
}

void SplashWindowTest::endsAndHandsOver_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");

    QTest::newRow("timer") << "timer"
                           << "" << 0;
    QTest::newRow("click on the window") << "click"
                                         << "" << 0;
    QTest::newRow("click on the product name") << "click"
                                               << "lblProductName" << 0;
    QTest::newRow("click on the subtitle") << "click"
                                           << "Label1" << 0;
    QTest::newRow("click on the platform") << "click"
                                           << "lblPlatform" << 0;
    QTest::newRow("click on the version") << "click"
                                          << "lblVersion" << 0;
    QTest::newRow("click on the logo") << "click"
                                       << "imgLogo" << 0;
    QTest::newRow("click on a line") << "click"
                                     << "Line2" << 0;
    QTest::newRow("right click") << "right click"
                                 << "" << 0;
    QTest::newRow("Enter") << "key"
                           << "" << int(Qt::Key_Return);
    QTest::newRow("Escape") << "key"
                            << "" << int(Qt::Key_Escape);
    QTest::newRow("letter") << "key"
                            << "" << int(Qt::Key_T);
    QTest::newRow("space") << "key"
                           << "" << int(Qt::Key_Space);
}

void SplashWindowTest::endsAndHandsOver()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(int, key);

    // Starts the splash the same way a real run does; the main window must still be hidden here,
    // so it can only appear after the splash ends.
    showSplashThenMainWindow();
    // The QPointer turns null if the splash is deleted after ending, which is why the later check
    // accepts either a deleted or a hidden splash.
    QPointer<frmSplash> splash = visibleWindow<frmSplash>();
    QVERIFY(splash);
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QVERIFY(!visibleWindow<frmtavrin>());
    QSignalSpy ended(splash.data(), &frmSplash::ended);

    act(*splash, how, target, key);

    // QTRY keeps the event loop running, because the timer row and the handover finish
    // asynchronously.
    QTRY_COMPARE(ended.size(), 1);
    QTRY_VERIFY(splash.isNull() || !splash->isVisible());
    const frmtavrin *window = visibleWindow<frmtavrin>();
    QVERIFY(window);
    QCOMPARE(window->backgroundName(), QStringLiteral("Y"));
}

void SplashWindowTest::keepsShowing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("key");

    QTest::newRow("Shift") << "key" << int(Qt::Key_Shift);
    QTest::newRow("arrow") << "key" << int(Qt::Key_Left);
    QTest::newRow("function key") << "key" << int(Qt::Key_F1);
}

void SplashWindowTest::keepsShowing()
{
    QFETCH(QString, how);
    QFETCH(int, key);

    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QSignalSpy ended(&splash, &frmSplash::ended);
    act(splash, how, QString(), key);
    // One pass of the event loop lets any queued reaction to the key run before checking that
    // nothing ended.
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 0);
    QVERIFY(splash.isVisible());
    // The ignored key must not stop the five-second countdown either.
    QVERIFY(child<QTimer>(splash, "Timer1")->isActive());
}

void SplashWindowTest::endsOnlyOnce()
{
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QSignalSpy ended(&splash, &frmSplash::ended);
    // Enter ends the splash at once: it is hidden and its timer stopped without waiting for
    // events.
    QTest::keyClick(&splash, Qt::Key_Return);
    QVERIFY(!splash.isVisible());
    QVERIFY(!child<QTimer>(splash, "Timer1")->isActive());
    // Ending again, directly or by Escape, must not emit ended a second time; the spy stays at 1.
    splash.end();
    QTest::keyClick(&splash, Qt::Key_Escape);
    QCOMPARE(ended.size(), 1);
}

// The whole run in the real event loop: handing over from the splash to the main window and
// from help back to it never ends the program; closing the main window does.
void SplashWindowTest::programRunsUntilMainWindowCloses()
{
    // Each queued step records what it found here, and the list is compared after exec returns.
    QStringList seen;
    const auto step = [](auto action) {
        // Each step runs from the event loop once pending events are handled, and queues the next
        // step only after its own action.
        QTimer::singleShot(0, qApp, action);
    };
    // Queued before exec, so this step runs only after showSplashThenMainWindow has shown the
    // splash and the loop has started; the captured references stay valid until exec returns.
    step([&] {
        QTest::keyClick(visibleWindow<frmSplash>(), Qt::Key_Return);
        step([&] {
            frmtavrin *window = visibleWindow<frmtavrin>();
            seen.append(window ? QStringLiteral("main window") : QStringLiteral("none"));
            // Clicking Image2 must leave the help window showing alone, as the next step records.
            QTest::mouseClick(child(*window, "Image2"), Qt::LeftButton);
            step([&] {
                frmhelp *help = visibleWindow<frmhelp>();
                seen.append(help && !visibleWindow<frmtavrin>() ? QStringLiteral("help alone")
                                                                : QStringLiteral("not help"));
                help->close();
                step([&] {
                    frmtavrin *window = visibleWindow<frmtavrin>();
                    seen.append(window ? QStringLiteral("main window") : QStringLiteral("none"));
                    // Closing the main window is the last step; the program must exit by itself
                    // with code 0, while the 60-second guard would exit with 1.
                    window->close();
                });
            });
        });
    });
    // Only a run that never ends would get this far; it must not hang the suite.
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(1); });

    showSplashThenMainWindow();
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(seen, QStringList({"main window", "help alone", "main window"}));
    // After the loop exits, every top-level widget must be hidden; a failure names the widget by
    // its object name.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
}

QTEST_MAIN(SplashWindowTest)
#include "tst_splashwindow.moc"

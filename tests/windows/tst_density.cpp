// Run at the screen's usual density and again with QT_SCALE_FACTOR=2: the pictures of the windows
// keep their size in points and are drawn from the picture made for the density, never enlarged.
#include "frmSplash.h"
#include "frmhelp.h"
#include "frmtavrin.h"
#include "layout.h"
#include "scripteddialogs.h"
#include "windowprobe.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace tavrin;
using namespace tavrin::probe;

namespace {

std::unique_ptr<QWidget> makeWindow(const QString &kind)
{
    if (kind == QLatin1String("main"))
        return std::make_unique<frmtavrin>();
    if (kind == QLatin1String("splash"))
        return std::make_unique<frmSplash>();
    return std::make_unique<frmhelp>();
}

QImage comparable(const QImage &image, qreal ratio)
{
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(ratio);
    return pixels;
}

} // namespace

class DensityTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void pictures_data();
    void pictures();
    void pointerHotSpot_data();
    void pointerHotSpot();

private:
    ScriptedDialogs m_dialogs;
};

void DensityTest::cleanup()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    m_dialogs.clear();
}

void DensityTest::pictures_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("pointer"); // the control's mouse pointer rather than its picture
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("twice");

    QTest::newRow("help icon") << "main"
                               << "Image2" << false << QSizeF(26, 33) << ":/pictures/help.gif"
                               << ":/pictures/help@2x.png";
    QTest::newRow("logo") << "splash"
                          << "imgLogo" << false << QSizeF(120, 120) << ":/pictures/logo.gif"
                          << ":/pictures/logo@2x.png";
    QTest::newRow("hand pointer") << "help"
                                  << "Label5" << true << QSizeF(32, 32) << ":/pictures/hand.png"
                                  << ":/pictures/hand-64.png";
}

void DensityTest::pictures()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(bool, pointer);
    QFETCH(QSizeF, size);
    QFETCH(QString, normal);
    QFETCH(QString, twice);

    const std::unique_ptr<QWidget> shown = makeWindow(window);
    showWindow(*shown);
    const qreal ratio = shown->devicePixelRatioF();
    if (ratio != 1 && ratio != 2)
        QSKIP("pictures are drawn for one and two pixels to the point");
    auto *label = child<QLabel>(*shown, control);
    const QPixmap picture = pointer ? label->cursor().pixmap() : label->pixmap();

    QCOMPARE(picture.deviceIndependentSize(), size);
    QCOMPARE(picture.devicePixelRatio(), ratio);
    QCOMPARE(comparable(picture.toImage(), ratio),
             comparable(QImage(ratio == 2 ? twice : normal), ratio));
}

void DensityTest::pointerHotSpot_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("hotSpot");

    // The fingertip of the hand is at (12, 1) in points.
    QTest::newRow("X11") << "xcb" << 1.0 << QPoint(12, 1);
    QTest::newRow("X11, twice the pixels") << "xcb" << 2.0 << QPoint(24, 2);
    QTest::newRow("Wayland, twice the pixels") << "wayland" << 2.0 << QPoint(12, 1);
    QTest::newRow("Windows, twice the pixels") << "windows" << 2.0 << QPoint(12, 1);
    QTest::newRow("no display") << "offscreen" << 1.0 << QPoint(12, 1);
}

void DensityTest::pointerHotSpot()
{
    QFETCH(QString, platform);
    QFETCH(qreal, ratio);
    QFETCH(QPoint, hotSpot);

    QPixmap hand(QSize(32, 32) * ratio);
    hand.fill(Qt::transparent);
    hand.setDevicePixelRatio(ratio);
    QCOMPARE(pointerFrom(hand, QPoint(12, 1), platform).hotSpot(), hotSpot);
}

QTEST_MAIN(DensityTest)
#include "tst_density.moc"

#include "frmSplash.h"

#include "layout.h"
#include "module1.h"
#include "tavrin_config.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVersionNumber>

namespace tavrin {

namespace {

// A straight line of one pixel in the window-text colour, between two points in twips.
QFrame *placeLine(QWidget *window, const char *name, int x1, int y1, int x2, int y2)
{
    const QPoint from(pixelsFromTwips(x1), pixelsFromTwips(y1));
    const QPoint to(pixelsFromTwips(x2), pixelsFromTwips(y2));
    auto *line = placeControl<QFrame>(window, name, QRect(from, to));
    line->setFrameShape(from.y() == to.y() ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    return line;
}

QString versionLine()
{
    const QVersionNumber version = QVersionNumber::fromString(QLatin1String(TAVRIN_VERSION));
    return QStringLiteral("Version : %1.%2")
        .arg(version.majorVersion())
        .arg(version.minorVersion());
}

} // namespace

frmSplash::frmSplash()
    : PictureWindow(Qt::SplashScreen | Qt::FramelessWindowHint, QPalette::Midlight)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(sizeFromTwips(7380, 4245));
    centreOnScreen(*this);
    // Every key reaches the splash itself; none of its controls takes the focus.
    setFocusPolicy(Qt::StrongFocus);

    Line1 = placeLine(this, "Line1", 120, 120, 7200, 120);
    Line2 = placeLine(this, "Line2", 120, 4080, 7200, 4080);
    Line3 = placeLine(this, "Line3", 120, 120, 120, 4080);
    Line4 = placeLine(this, "Line4", 7200, 120, 7200, 4080);

    lblProductName = placeLabel(this, "lblProductName", QStringLiteral("Tavrin"),
                                rectFromTwips(3150, 585, 3180, 780), verdana(32.25, false),
                                Qt::AlignHCenter, LabelSize::FitsText);
    Label1 = placeLabel(this, "Label1", QStringLiteral("File Splitting Utility"),
                        rectFromTwips(2670, 1605, 4335, 495), verdana(12, true), Qt::AlignHCenter);
    lblPlatform = placeLabel(this, "lblPlatform", QStringLiteral("Platform: Win 9x/ME/NT/2K/XP"),
                             rectFromTwips(495, 3105, 5310, 345), verdana(14.25, true),
                             Qt::AlignRight, LabelSize::FitsText);
    lblVersion = placeLabel(this, "lblVersion", versionLine(), rectFromTwips(570, 3585, 1650, 270),
                            verdana(12, true), Qt::AlignRight, LabelSize::FitsText);
    imgLogo = placeControl<QLabel>(this, "imgLogo", rectFromTwips(480, 600, 1800, 1800));
    imgLogo->setPixmap(
        pictureFor(*imgLogo, QSize(120, 120), {":/pictures/logo.gif", ":/pictures/logo@2x.png"}));
    imgLogo->setAccessibleName(QStringLiteral("Tavrin logo"));
    imgLogo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::end);

    Module1::extractPictures();
    loadBackground(QStringLiteral("B"));
    Timer1->start();
}

void frmSplash::end()
{
    if (m_ended)
        return;
    m_ended = true;
    Timer1->stop();
    // The main window is up before the splash goes, so the program never runs without a window.
    emit ended();
    close();
}

void frmSplash::showEvent(QShowEvent *event)
{
    PictureWindow::showEvent(event);
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

// Clicks on the labels, the logo and the lines arrive here too: none of them takes the mouse.
void frmSplash::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void frmSplash::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    end();
}

void frmSplash::keyPressEvent(QKeyEvent *event)
{
    // Keys that type a character (letters, Enter, Escape …) end the splash; arrows, function
    // keys and the modifiers alone do not.
    if (event->text().isEmpty()) {
        PictureWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    end();
}

void frmSplash::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    PictureWindow::closeEvent(event);
}

} // namespace tavrin

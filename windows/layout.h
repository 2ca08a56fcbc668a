#pragma once

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QString>

namespace tavrin {

// The windows were laid out in twips, 15 of them to a device-independent pixel; sizes are kept
// in whole pixels, rounded to the nearest.
constexpr int twipsPerPixel = 15;

constexpr int pixelsFromTwips(int twips)
{
    return twips >= 0 ? (2 * twips + twipsPerPixel) / (2 * twipsPerPixel)
                      : -((-2 * twips + twipsPerPixel) / (2 * twipsPerPixel));
}

constexpr QRect rectFromTwips(int left, int top, int width, int height)
{
    return QRect(pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width),
                 pixelsFromTwips(height));
}

constexpr QSize sizeFromTwips(int width, int height)
{
    return QSize(pixelsFromTwips(width), pixelsFromTwips(height));
}

// Verdana where it is installed, otherwise the system's sans-serif at the same size.
QFont verdana(qreal pointSize, bool bold);

// A sizable frame with a minimize button and no maximize button.
Qt::WindowFlags sizableWithMinimize();

// Puts the window's outer frame in the middle of its screen.
void centreOnScreen(QWidget &window);

template<typename Control>
Control *placeControl(QWidget *window, const char *name, const QRect &geometry)
{
    auto *control = new Control(window);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

enum class LabelSize { Fixed, FitsText };

// A transparent label. A fixed one wraps its words inside its box; one that fits its text keeps
// its left and top and takes the size of its text, on one line.
QLabel *placeLabel(QWidget *window, const char *name, const QString &caption, const QRect &geometry,
                   const QFont &font, Qt::Alignment alignment, LabelSize size = LabelSize::Fixed);

// A mouse pointer from a picture drawn for the pixel density it is shown at, with its hot spot in
// the picture's points. Qt's X11 platform puts the hot spot in the image's own pixels instead, so
// there it is scaled to them.
QCursor pointerFrom(const QPixmap &picture, QPoint hotSpot,
                    const QString &platform = QGuiApplication::platformName());

// A label that reports a left click, for pictures and links. One that takes the focus (a link)
// reports Space and Enter as a click too, and shows a focus frame when the keyboard brought it.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace tavrin

#include "picturewindow.h"

#include "fileservices.h"
#include "layout.h"

#include <QImageReader>
#include <QPainter>

namespace tavrin {

QPixmap backgroundPicture(const QString &name, const QString &folder)
{
    // Read through QImageReader rather than QPixmap::load, whose cache could hand back the
    // picture a user has just replaced; the format is told by the content, not by ".aaa".
    QImageReader reader(folder + u'/' + name + QStringLiteral(".aaa"));
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (!picture.isNull())
        return QPixmap::fromImage(picture);
    QPixmap carried;
    carried.loadFromData(carriedResource(QStringLiteral("CUSTOM"), name));
    return carried;
}

namespace {

QIcon iconFrom(const QString &stem, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes)
        icon.addFile(QStringLiteral(":/pictures/%1-%2.png").arg(stem).arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon programIcon()
{
    return iconFrom(QStringLiteral("tavrin"), {16, 22, 24, 32, 48, 64, 128, 256});
}

QIcon helpIcon()
{
    return iconFrom(QStringLiteral("help"), {16, 32, 64});
}

QPixmap pictureFor(const QWidget &widget, const QSize &size,
                   std::initializer_list<const char *> files)
{
    QIcon drawings;
    for (const char *file : files)
        drawings.addFile(QLatin1String(file));
    return drawings.pixmap(size, widget.devicePixelRatioF());
}

PictureWindow::PictureWindow(Qt::WindowFlags flags, QPalette::ColorRole backgroundColour)
    : QWidget(nullptr, flags)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(backgroundColour));
    setPalette(colours);
    setAutoFillBackground(true);
}

void PictureWindow::loadBackground(const QString &name)
{
    m_backgroundName = name;
    m_background = backgroundPicture(name);
    update();
}

bool PictureWindow::event(QEvent *event)
{
    // The window is placed in the middle of the screen by its outer frame, which the window system
    // adds only once the window is shown (under X11, once the window manager has framed it, which
    // moves the window). By its first paint the frame is known, or there is none.
    const QEvent::Type type = event->type();
    if (m_centring && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Paint)) {
        const bool framed = frameGeometry() != geometry();
        if (framed || type == QEvent::Paint) {
            m_centring = false;
            if (framed)
                centreOnScreen(*this);
        }
    }
    return QWidget::event(event);
}

void PictureWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

} // namespace tavrin

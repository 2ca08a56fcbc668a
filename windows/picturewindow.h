#pragma once

#include "programfolder.h"

#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tavrin {

// The background picture of that name ("B", "G", "R" or "Y") from the folder's picture file,
// read anew from disk; the carried picture when the file is missing or holds no picture.
QPixmap backgroundPicture(const QString &name, const QString &folder = programFolder());

// The program's icon, an open folder, and the help window's page with a question mark.
QIcon programIcon();
QIcon helpIcon();

// A carried picture drawn in more than one size (":/pictures/help.gif" and its twice as large
// "help@2x.png"), at the size it takes in the window and the pixel density of the widget's
// screen, so it stays sharp where a point of the window holds more than one pixel.
QPixmap pictureFor(const QWidget &widget, const QSize &size,
                   std::initializer_list<const char *> files);

// A window whose background is one of the pictures, drawn unscaled from the top-left corner
// behind the controls, with a system colour wherever the window is larger than the picture.
class PictureWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PictureWindow(Qt::WindowFlags flags, QPalette::ColorRole backgroundColour);

    QString backgroundName() const { return m_backgroundName; }
    QPixmap background() const { return m_background; }

    void loadBackground(const QString &name);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Until the window has been shown with its frame, and centred by it.
    bool m_centring = true;
    QString m_backgroundName;
    QPixmap m_background;
};

} // namespace tavrin

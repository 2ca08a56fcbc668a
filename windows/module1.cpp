#include "module1.h"

#include "layout.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

namespace tavrin {

namespace Module1 {

void extractPictures(const QString &folder)
{
    for (const QString &name :
         {QStringLiteral("B"), QStringLiteral("G"), QStringLiteral("R"), QStringLiteral("Y")}) {
        const QString path = folder + u'/' + name + QStringLiteral(".aaa");
        if (fileExists(path))
            continue;
        // Written beside and renamed into place, so a full disk never leaves half a picture
        // that every later start would take for the real one.
        const QByteArray picture = carriedResource(QStringLiteral("CUSTOM"), name);
        QSaveFile file(path);
        if (picture.isEmpty() || !file.open(QIODevice::WriteOnly))
            continue;
        // A short write is no error to QSaveFile; it would put the cut picture in place.
        if (file.write(picture) != picture.size())
            file.cancelWriting();
        file.commit();
    }
}

int heightAfterClosingStep(int outerHeight)
{
    return pixelsFromTwips(outerHeight * twipsPerPixel - 40);
}

int widthAfterClosingStep(int outerWidth)
{
    return pixelsFromTwips(outerWidth * twipsPerPixel + 80);
}

int closingEffectSteps(int outerWidth, int screenWidth)
{
    int steps = 0;
    int width = outerWidth;
    do {
        width = widthAfterClosingStep(width);
        ++steps;
    } while (width < screenWidth);
    return steps;
}

int closingEffect(QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return 0;
    const QRect screenArea = screen->geometry();
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    // The window system may answer a resize later than the next step, so the effect keeps its
    // own account of the outer size instead of reading it back.
    const int lowest = frame.height() + qMax(window.minimumHeight(), 1);
    int width = window.frameGeometry().width();
    int height = window.frameGeometry().height();
    int steps = 0;
    do {
        height = qMax(lowest, heightAfterClosingStep(height));
        width = widthAfterClosingStep(width);
        window.resize(width - frame.width(), height - frame.height());
        window.move(screenArea.x() + (screenArea.width() - width) / 2,
                    screenArea.y() + (screenArea.height() - height) / 2);
        QCoreApplication::processEvents();
        ++steps;
    } while (width < screenArea.width());
    return steps;
}

} // namespace Module1

} // namespace tavrin

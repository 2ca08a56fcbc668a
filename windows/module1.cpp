#include "module1.h"

#include "fileservices.h"
#include "layout.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

namespace {

// How long one step of the closing effect waits for the window system to apply it. A window
// manager applies a resize only after a round trip to it; one that does not within this time is
// not waited for again.
constexpr int stepWaitMs = 250;

// Tells when the window system has applied the width asked for. The widget takes the size it is
// given at once; its native window has the size the window system reports.
class StepWatcher
{
public:
    explicit StepWatcher(QWidget &window)
        : m_window(window.windowHandle())
    {}

    // Processes events until the window is as wide as asked for, or for at most stepWaitMs; false
    // when it is not. The effect only widens the window, so a later width counts too.
    bool waitForWidth(int width)
    {
        if (!m_window)
            return true;
        // The request may still wait in the connection to the window system: send it.
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        if (m_window->width() >= width)
            return true;
        QEventLoop loop;
        const QMetaObject::Connection widened =
            QObject::connect(m_window, &QWindow::widthChanged, &loop, [&loop, width](int now) {
                if (now >= width)
                    loop.quit();
            });
        QTimer::singleShot(stepWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(widened);
        return m_window->width() >= width;
    }

private:
    QPointer<QWindow> m_window;
};

} // namespace

int closingEffect(QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return 0;
    const QRect screenArea = screen->geometry();
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    // The effect keeps its own account of the outer size instead of reading it back, so a window
    // system that answers a step late or not at all cannot make it run without end.
    const int lowest = frame.height() + qMax(window.minimumHeight(), 1);
    int width = window.frameGeometry().width();
    int height = window.frameGeometry().height();
    int steps = 0;
    StepWatcher watcher(window);
    bool waitForEachStep = true;
    do {
        height = qMax(lowest, heightAfterClosingStep(height));
        width = widthAfterClosingStep(width);
        const QSize inside(width - frame.width(), height - frame.height());
        window.resize(inside);
        window.move(screenArea.x() + (screenArea.width() - width) / 2,
                    screenArea.y() + (screenArea.height() - height) / 2);
        // Every step is drawn before the next is asked for.
        if (waitForEachStep)
            waitForEachStep = watcher.waitForWidth(inside.width());
        else
            QCoreApplication::processEvents();
        ++steps;
    } while (width < screenArea.width());
    return steps;
}

} // namespace Module1

} // namespace tavrin

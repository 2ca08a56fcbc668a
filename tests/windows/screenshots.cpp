// Takes the pictures of docs/: the splash, the main window after a split, after a join and with a
// part size chosen from its list, and the help window, as the window system shows them. Run it
// through docs/screenshots.sh, under Xvfb (or docs/windows-screenshots.sh, under Wine). A second
// argument goes at the end of the files' names, as "@2x" does for the pictures taken at twice the
// scale.
#include "frmSplash.h"
#include "frmhelp.h"
#include "frmtavrin.h"
#include "picturewindow.h"
#include "scripteddialogs.h"
#include "startup.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace tavrin;
using probe::child;
using probe::visibleWindow;

namespace {

bool save(QWidget &window, const QString &file)
{
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // Let the window system draw everything before taking what is on the screen.
    QTest::qWait(300);
    const QRect outer = window.frameGeometry();
    const QPixmap shot =
        window.screen()->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height());
    if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(file)));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(programIcon());
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2 && arguments.size() != 3) {
        std::fprintf(stderr, "usage: tavrin-screenshots OUTPUT-FOLDER [NAME-SUFFIX]\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    const QString suffix = arguments.value(2);
    const auto picture = [&output, &suffix](const char *name) {
        return output.filePath(QLatin1String(name) + suffix + QStringLiteral(".png"));
    };
    ScriptedDialogs dialogs;

    showSplashThenMainWindow();
    frmSplash *splash = visibleWindow<frmSplash>();
    if (!splash || !save(*splash, picture("splash")))
        return 1;
    QTest::keyClick(splash, Qt::Key_Return);

    frmtavrin *window = visibleWindow<frmtavrin>();
    if (!window)
        return 1;
    // A split of a 250 KB file into 100 KB parts, chosen with the "Open" buttons. The folder has
    // a fixed name, so every run draws the same pictures.
    QDir work(QDir::tempPath() + QStringLiteral("/tavrin-screenshots/Videos"));
    work.removeRecursively();
    if (!work.mkpath(QStringLiteral(".")))
        return 1;
    const auto cleanUp = qScopeGuard([] {
        QDir::setCurrent(QDir::tempPath());
        QDir(QDir::tempPath() + QStringLiteral("/tavrin-screenshots")).removeRecursively();
    });
    const QString source = work.filePath(QStringLiteral("holiday.avi"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(250 * 1024, 'x')) < 0)
        return 1;
    file.close();
    dialogs.setNextFileName(source);
    QTest::mouseClick(child(*window, "CmdSrc"), Qt::LeftButton);
    dialogs.setNextFileName(source);
    QTest::mouseClick(child(*window, "CmdBase"), Qt::LeftButton);
    QTest::mouseClick(child(*window, "optkb"), Qt::LeftButton);
    auto *kilobytes = child<QLineEdit>(*window, "txtkilobytes");
    kilobytes->selectAll();
    QTest::keyClicks(kilobytes, QStringLiteral("100"));
    QTest::mouseClick(child(*window, "CmdStart"), Qt::LeftButton);
    if (dialogs.messageTexts() != QStringList{QStringLiteral("File Split Complete")}) {
        std::fprintf(stderr, "the split said: %s\n", qPrintable(dialogs.messageTexts().join(u'|')));
        return 1;
    }
    if (!save(*window, picture("main-after-split")))
        return 1;

    QTest::mouseClick(child(*window, "Image2"), Qt::LeftButton);
    frmhelp *help = visibleWindow<frmhelp>();
    if (!help || !save(*help, picture("help")))
        return 1;
    help->close();

    // A later run joins the set back into a file of another name, chosen with the "Open" buttons
    // too: the window of a split keeps its controls locked.
    window->hide();
    frmtavrin joining;
    joining.show();
    dialogs.setNextFileName(work.filePath(QStringLiteral("holiday.$$$")));
    QTest::mouseClick(child(joining, "CmdSrc"), Qt::LeftButton);
    dialogs.setNextFileName(work.filePath(QStringLiteral("holiday again.avi")));
    QTest::mouseClick(child(joining, "CmdBase"), Qt::LeftButton);
    QTest::mouseClick(child(joining, "CmdComb"), Qt::LeftButton);
    if (dialogs.messageTexts().last() != QStringLiteral("File Join Complete")) {
        std::fprintf(stderr, "the join said: %s\n", qPrintable(dialogs.messageTexts().join(u'|')));
        return 1;
    }
    if (!save(joining, picture("main-after-join")))
        return 1;

    // Part sizes that fit a destination: a DVD chosen from the list.
    joining.hide();
    frmtavrin choosing;
    choosing.show();
    if (!choosing.selectPreset(u"dvd") || !save(choosing, picture("main-presets")))
        return 1;

    return 0;
}

#pragma once

#include "scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

namespace tavrin {

class frmtavrin;

namespace probe {

// The control of that name and kind; the test stops at once when the window has none.
QWidget *control(const QWidget &window, const QString &name);

template<typename Control = QWidget>
Control *child(const QWidget &window, const QString &name)
{
    auto *found = qobject_cast<Control *>(control(window, name));
    if (!found)
        qFatal("the control %s is not of the kind asked for", qPrintable(name));
    return found;
}

// The shown top-level window of that class, or null when there is none.
template<typename Window>
Window *visibleWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(top); window && window->isVisible())
            return window;
    return nullptr;
}

// Every named control of the main window, in the order of its layout table, then the ones added
// after it.
extern const QStringList mainWindowControls;

// The text a label, a box, a button or a drop-down list shows; empty for the others.
QString textOf(const QWidget *control);

// What a user can see of every control, to show that something left the window as it was.
QStringList stateOf(const frmtavrin &window);

// Whether the window's outer frame is in the middle of its screen, to a pixel, along each axis on
// which the screen is large enough to hold it.
bool isCentred(const QWidget &window);
QString describePlace(const QWidget &window);

// Shows the window and waits until the window system has drawn it.
void showWindow(QWidget &window);

} // namespace probe

// The base of the tests that work the main window: each test function starts in a fresh scratch
// folder made the current directory (the rejoin script lands there), with the modal windows
// scripted, and leaves with every window closed and the folder it started in restored.
class WindowTestCase : public QObject
{
    Q_OBJECT

protected:
    void enterScratchFolder();
    void closeWindowsAndLeave();
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    ScriptedDialogs m_dialogs;
    std::optional<QTemporaryDir> m_dir;

private:
    QString m_startFolder = QDir::currentPath();
};

} // namespace tavrin

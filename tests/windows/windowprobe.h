#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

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

// Every named control of the main window, in the order of its layout table.
extern const QStringList mainWindowControls;

// The text a label, a box or a button shows; empty for the others.
QString textOf(const QWidget *control);

// What a user can see of every control, to show that something left the window as it was.
QStringList stateOf(const frmtavrin &window);

// Shows the window and waits until the window system has drawn it.
void showWindow(QWidget &window);

} // namespace probe

} // namespace tavrin

#include "windowprobe.h"

#include "frmtavrin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

namespace tavrin {

namespace probe {

QWidget *control(const QWidget &window, const QString &name)
{
    auto *found = window.findChild<QWidget *>(name);
    if (!found)
        qFatal("the window has no control %s", qPrintable(name));
    return found;
}

const QStringList mainWindowControls = {
    QStringLiteral("lab"),         QStringLiteral("txtSrc"),       QStringLiteral("CmdSrc"),
    QStringLiteral("Label2"),      QStringLiteral("txtDest"),      QStringLiteral("CmdBase"),
    QStringLiteral("OptFile"),     QStringLiteral("Label1"),       QStringLiteral("txtFileNo"),
    QStringLiteral("Optbytes"),    QStringLiteral("Label3"),       QStringLiteral("optkb"),
    QStringLiteral("Label5"),      QStringLiteral("optmb"),        QStringLiteral("Label4"),
    QStringLiteral("txtfilesize"), QStringLiteral("txtkilobytes"), QStringLiteral("txtmegabytes"),
    QStringLiteral("CmdStart"),    QStringLiteral("CmdComb"),      QStringLiteral("Pb"),
    QStringLiteral("Image2"),      QStringLiteral("cboPresets"),   QStringLiteral("chkRecovery"),
    QStringLiteral("spnRecovery"), QStringLiteral("labRecovery")};

QString textOf(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *box = qobject_cast<const QLineEdit *>(control))
        return box->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentText();
    return {};
}

QStringList stateOf(const frmtavrin &window)
{
    QStringList state;
    for (const QString &name : mainWindowControls) {
        const QWidget *widget = control(window, name);
        const auto *option = qobject_cast<const QRadioButton *>(widget);
        state.append(
            QStringLiteral("%1 \"%2\" %3 %4 %5")
                .arg(name, textOf(widget),
                     widget->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                     widget->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"),
                     option && option->isChecked() ? QStringLiteral("set") : QString()));
    }
    state.append(QStringLiteral("bar %1").arg(child<QProgressBar>(window, "Pb")->value()));
    state.append(QStringLiteral("background ") + window.backgroundName());
    return state;
}

bool isCentred(const QWidget &window)
{
    const QRect screen = window.screen()->geometry();
    const QRect outer = window.frameGeometry();
    const QPoint off = outer.center() - screen.center();
    return (outer.width() > screen.width() || qAbs(off.x()) <= 1) &&
           (outer.height() > screen.height() || qAbs(off.y()) <= 1);
}

QString describePlace(const QWidget &window)
{
    const QRect outer = window.frameGeometry();
    const QRect screen = window.screen()->geometry();
    return QStringLiteral("frame %1,%2 %3x%4 on a screen of %5x%6")
        .arg(outer.x())
        .arg(outer.y())
        .arg(outer.width())
        .arg(outer.height())
        .arg(screen.width())
        .arg(screen.height());
}

void showWindow(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was never shown");
}

} // namespace probe

void WindowTestCase::enterScratchFolder()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void WindowTestCase::closeWindowsAndLeave()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dialogs.clear();
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

} // namespace tavrin

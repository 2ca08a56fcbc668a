#include "recordingwindow.h"

#include <QTest>

namespace tavrin {

QString controlName(Control control)
{
    switch (control) {
    case Control::txtSrc:
        return QStringLiteral("txtSrc");
    case Control::txtDest:
        return QStringLiteral("txtDest");
    case Control::txtFileNo:
        return QStringLiteral("txtFileNo");
    case Control::txtfilesize:
        return QStringLiteral("txtfilesize");
    case Control::txtkilobytes:
        return QStringLiteral("txtkilobytes");
    case Control::txtmegabytes:
        return QStringLiteral("txtmegabytes");
    case Control::OptFile:
        return QStringLiteral("OptFile");
    case Control::Optbytes:
        return QStringLiteral("Optbytes");
    case Control::optkb:
        return QStringLiteral("optkb");
    case Control::optmb:
        return QStringLiteral("optmb");
    case Control::CmdSrc:
        return QStringLiteral("CmdSrc");
    case Control::CmdBase:
        return QStringLiteral("CmdBase");
    case Control::CmdStart:
        return QStringLiteral("CmdStart");
    case Control::CmdComb:
        return QStringLiteral("CmdComb");
    }
    return {};
}

RecordingWindow::RecordingWindow()
{
    for (Control c : {Control::CmdSrc, Control::txtSrc, Control::CmdBase, Control::txtDest,
                      Control::CmdStart, Control::CmdComb})
        enabled[c] = true;
}

void RecordingWindow::setText(Control box, const QString &text)
{
    texts[box] = text;
    log << QStringLiteral("text %1 %2").arg(controlName(box), text);
}

void RecordingWindow::setControlEnabled(Control control, bool on)
{
    enabled[control] = on;
    log << (on ? QStringLiteral("enable ") : QStringLiteral("disable ")) + controlName(control);
}

void RecordingWindow::setFocusTo(Control box)
{
    focusMoves << box;
    log << QStringLiteral("focus ") + controlName(box);
}

void RecordingWindow::showMessage(const QString &text, MessageIcon icon)
{
    messages << Message{text, icon};
    log << QStringLiteral("message ") + text;
}

void RecordingWindow::showProgress()
{
    progressVisible = true;
    log << QStringLiteral("show Pb");
}

void RecordingWindow::setProgress(float value)
{
    progressValue = value;
    progressValues << value;
}

void RecordingWindow::setBackground(const QString &name)
{
    backgrounds << name;
    log << QStringLiteral("background ") + name;
}

void RecordingWindow::yield()
{
    ++yields;
    log << QStringLiteral("yield");
    if (onYield)
        onYield(yields);
}

void RecordingWindow::offerPartSize(qint64 bytes)
{
    log << QStringLiteral("offer %1").arg(bytes);
}

void RecordingWindow::setUp(const QString &source, const QString &destination, Control mode,
                            const QString &number)
{
    texts[Control::txtSrc] = source;
    texts[Control::txtDest] = destination;
    option = mode;
    const Control box = mode == Control::OptFile    ? Control::txtFileNo
                        : mode == Control::Optbytes ? Control::txtfilesize
                        : mode == Control::optkb    ? Control::txtkilobytes
                                                    : Control::txtmegabytes;
    texts[box] = number;
}

QStringList RecordingWindow::lockChanges() const
{
    QStringList changes;
    for (const QString &entry : log) {
        if (entry.startsWith(QStringLiteral("disable ")) ||
            entry.startsWith(QStringLiteral("enable ")))
            changes << entry;
    }
    return changes;
}

QStringList lockSteps(const QString &verb)
{
    QStringList steps;
    for (Control c : {Control::CmdSrc, Control::txtSrc, Control::CmdBase, Control::txtDest,
                      Control::CmdStart, Control::CmdComb})
        steps << verb + u' ' + controlName(c);
    return steps;
}

QStringList RecordingWindow::messageTexts() const
{
    QStringList result;
    for (const Message &m : messages)
        result << m.text;
    return result;
}

void expectOneMessage(const RecordingWindow &window, const QStringList &parts, MessageIcon icon)
{
    QCOMPARE(window.messageTexts().size(), 1);
    const QString text = window.messages[0].text;
    for (const QString &part : parts)
        QVERIFY2(text.contains(part), qPrintable(text));
    QCOMPARE(window.messages[0].icon, icon);
}

} // namespace tavrin

#pragma once

#include "operationwindow.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavrin {

// A main window for tests: it keeps the boxes and options like the real one and records every
// call the operations make, in order, so a test can check messages, focus moves, the lock order
// and the progress values.
class RecordingWindow : public OperationWindow
{
public:
    struct Message
    {
        QString text;
        MessageIcon icon;
    };

    RecordingWindow();

    QString text(Control box) const override { return texts.value(box); }
    void setText(Control box, const QString &text) override;
    bool isOptionSet(Control option) const override { return option == this->option; }
    void setControlEnabled(Control control, bool enabled) override;
    void setFocusTo(Control box) override;
    void showMessage(const QString &text, MessageIcon icon) override;
    void showProgress() override;
    void setProgress(float value) override;
    float progress() const override { return progressValue; }
    void setBackground(const QString &name) override;
    void yield() override;
    void keepResponsive() override {}
    bool closeRequested() const override { return closing; }
    void offerPartSize(qint64 bytes) override;

    // Puts the source, destination and size mode in place as a user would.
    void setUp(const QString &source, const QString &destination, Control option,
               const QString &number = {});

    QStringList messageTexts() const;
    // The "disable …" and "enable …" entries of the log, in order.
    QStringList lockChanges() const;

    QHash<Control, QString> texts;
    Control option = Control::optmb;
    QHash<Control, bool> enabled;
    QList<Message> messages;
    QList<Control> focusMoves;
    QList<float> progressValues;
    QStringList backgrounds;
    QStringList log; // "disable CmdSrc", "message …", "yield" … in the order they happened
    bool progressVisible = false;
    float progressValue = 0;
    int yields = 0;
    bool closing = false;
    // Runs at every yield with the number of that yield, from 1.
    std::function<void(int)> onYield;
};

QString controlName(Control control);

// Checks that the operation showed exactly one message, holding every one of `parts`, with
// `icon`. Its failures are the calling test's: look at QTest::currentTestFailed() after it.
void expectOneMessage(const RecordingWindow &window, const QStringList &parts, MessageIcon icon);

// The six controls of the operation lock as log entries, in the order the lock takes them:
// lockSteps("disable") or lockSteps("enable").
QStringList lockSteps(const QString &verb);

} // namespace tavrin

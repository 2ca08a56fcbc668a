#pragma once

#include "operationwindow.h"
#include "system.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdio>

namespace tavrin {

// A main window without a display: it keeps the boxes' texts and the options, prints every
// message as one line, and has nothing to repaint.
class SilentWindow : public OperationWindow
{
public:
    explicit SilentWindow(FILE *out = stdout)
        : m_out(out)
    {}

    QString text(Control box) const override { return m_texts.value(box); }
    void setText(Control box, const QString &text) override { m_texts[box] = text; }
    bool isOptionSet(Control option) const override { return m_option == option; }
    void setControlEnabled(Control, bool) override {}
    void setFocusTo(Control) override {}
    void showMessage(const QString &text, MessageIcon icon) override;
    void showProgress() override {}
    void setProgress(float value) override { m_progress = value; }
    float progress() const override { return m_progress; }
    void setBackground(const QString &) override {}
    void yield() override {}
    void keepResponsive() override {}
    // SIGTERM, SIGHUP or Ctrl-C stop the operation through its failure path.
    bool closeRequested() const override { return stopRequested(); }

    void setOption(Control option) { m_option = option; }

private:
    FILE *m_out;
    QHash<Control, QString> m_texts;
    Control m_option = Control::optmb;
    float m_progress = 0;
};

} // namespace tavrin

#pragma once

#include "operations.h"
#include "operationwindow.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <cstdio>

namespace tavrin {

// The main window of the command-line program: it keeps the boxes' texts and the chosen option,
// writes the operation's messages to standard error and, on a terminal, a progress bar redrawn
// in place. An interrupt reads as the user closing the window.
class ConsoleWindow : public OperationWindow
{
public:
    struct Settings
    {
        // Messages of an operation that completes are left out; those of one that does not are
        // written all the same, when it ends.
        bool quiet = false;
        bool progressBar = false;
        // The bytes the operation will write, when known, for the speed and the time left.
        qint64 totalBytes = -1;
        // The speed is of the bytes read instead, for an operation that writes nothing.
        bool countsReads = false;
    };

    explicit ConsoleWindow(const Settings &settings, std::FILE *out = stderr);

    QString text(Control box) const override { return m_texts.value(box); }
    void setText(Control box, const QString &text) override { m_texts[box] = text; }
    bool isOptionSet(Control option) const override { return m_option == option; }
    void setControlEnabled(Control, bool) override {}
    void setFocusTo(Control) override {}
    void showMessage(const QString &text, MessageIcon icon) override;
    void showProgress() override {}
    void setProgress(float value) override;
    float progress() const override { return m_progress; }
    void setBackground(const QString &) override {}
    void yield() override { drawBar(false); }
    void keepResponsive() override { drawBar(false); }
    bool closeRequested() const override;

    void setOption(Control option) { m_option = option; }
    // Writes a line of the operation's results to `results` (standard output), first taking the
    // progress bar off the terminal; it comes back at its next redraw.
    void printResult(const QString &line, std::FILE *results = stdout);
    // Writes what is still held back once the operation has ended.
    void finish(Outcome outcome);

private:
    void drawBar(bool now);
    void endBar();
    qint64 bytesMoved() const;
    void print(const QString &message);

    Settings m_settings;
    std::FILE *m_out;
    QHash<Control, QString> m_texts;
    Control m_option = Control::OptFile;
    float m_progress = 0;
    QStringList m_heldBack;

    QElapsedTimer m_started;
    QElapsedTimer m_sinceDrawn;
    qint64 m_bytesAtStart = -1;
    qsizetype m_barLength = 0; // of the bar on the screen; 0 when none is
};

} // namespace tavrin

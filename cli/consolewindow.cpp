#include "consolewindow.h"

#include "progressline.h"
#include "system.h"
#include "terminal.h"

namespace tavrin {

namespace {

// Often enough to look alive, seldom enough not to cost anything.
constexpr qint64 redrawIntervalMs = 200;

// The operations say why they stopped in the window's words.
const QString windowStopped = QStringLiteral("Stopped because the window is being closed.");
const QString interrupted = QStringLiteral("Interrupted.");

} // namespace

ConsoleWindow::ConsoleWindow(const Settings &settings, std::FILE *out)
    : m_settings(settings)
    , m_out(out)
{
    if (m_settings.quiet)
        m_settings.progressBar = false;
}

bool ConsoleWindow::closeRequested() const
{
    return stopRequested();
}

void ConsoleWindow::showMessage(const QString &text, MessageIcon icon)
{
    QString message = text;
    if (icon == MessageIcon::Critical && stopRequested())
        message.replace(windowStopped, interrupted);
    if (m_settings.quiet && icon == MessageIcon::Information) {
        m_heldBack << message;
        return;
    }
    endBar();
    print(message);
}

void ConsoleWindow::setProgress(float value)
{
    m_progress = value;
    if (!m_started.isValid()) {
        m_started.start();
        m_bytesAtStart = bytesMoved();
        drawBar(true);
        return;
    }
    drawBar(false);
}

void ConsoleWindow::finish(Outcome outcome)
{
    endBar();
    if (outcome != Outcome::Completed) {
        for (const QString &message : std::as_const(m_heldBack))
            print(message);
    }
    m_heldBack.clear();
}

void ConsoleWindow::drawBar(bool now)
{
    if (!m_settings.progressBar || !m_started.isValid())
        return;
    if (!now && m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < redrawIntervalMs)
        return;
    m_sinceDrawn.start();

    ProgressState state;
    state.percent = m_progress;
    state.elapsedMs = m_started.elapsed();
    state.totalBytes = m_settings.totalBytes;
    const qint64 bytes = bytesMoved();
    // A system that counts nothing (Wine does not) keeps the count at its start.
    if (m_bytesAtStart >= 0 && bytes > m_bytesAtStart)
        state.bytesDone = bytes - m_bytesAtStart;
    QString line = progressLine(state);
    const qsizetype length = line.size();
    // Blanks over whatever a longer line before left on the screen.
    if (length < m_barLength)
        line += QString(m_barLength - length, u' ');
    terminal::write(m_out, u'\r' + line);
    m_barLength = length;
}

void ConsoleWindow::endBar()
{
    if (m_barLength == 0)
        return;
    drawBar(true);
    terminal::write(m_out, QStringLiteral("\n"));
    m_barLength = 0;
}

void ConsoleWindow::printResult(const QString &line, std::FILE *results)
{
    if (m_barLength > 0) {
        terminal::write(m_out, u'\r' + QString(m_barLength, u' ') + u'\r');
        m_barLength = 0;
    }
    terminal::write(results, line + u'\n');
}

qint64 ConsoleWindow::bytesMoved() const
{
    return m_settings.countsReads ? terminal::bytesRead() : terminal::bytesWritten();
}

void ConsoleWindow::print(const QString &message)
{
    // A message of several lines, each with the program's name, as GNU tools write them.
    QString lines;
    for (const QString &line : message.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines += QStringLiteral("tavrin-cli: ") + line + u'\n';
    }
    terminal::write(m_out, lines);
}

} // namespace tavrin

#include "operationframe.h"

#include "fileservices.h"

namespace tavrin {

namespace {

// How often a long part lets the window process its events.
constexpr qint64 responsiveIntervalMs = 50;

constexpr Control lockOrder[] = {Control::CmdSrc,  Control::txtSrc,   Control::CmdBase,
                                 Control::txtDest, Control::CmdStart, Control::CmdComb};

// Blanks around the text are not part of it; tabs are.
QString trimmedOfSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

OperationFrame::OperationFrame(OperationWindow &window, PathStyle style)
    : m_window(window)
    , m_style(style)
{}

OperationFrame::Run::Run(OperationFrame &frame)
    : m_frame(frame)
{
    m_frame.m_running = true;
    m_frame.m_sinceEvents.invalidate();
}

OperationFrame::Run::~Run()
{
    m_frame.m_running = false;
}

void OperationFrame::refuse(const QString &message, std::optional<Control> focus, MessageIcon icon)
{
    m_window.showMessage(message, icon);
    if (focus)
        m_window.setFocusTo(*focus);
}

bool OperationFrame::passesCommonChecks(const QString &destinationEmptyMessage)
{
    if (!passesSourceChecks())
        return false;
    if (trimmedOfSpaces(m_window.text(Control::txtDest)).isEmpty()) {
        refuse(destinationEmptyMessage, Control::txtDest);
        return false;
    }
    return passesEncodingCheck(Control::txtDest);
}

bool OperationFrame::passesEncodingCheck(Control box)
{
    const QString name = m_window.text(box);
    if (nameSurvivesSystemEncoding(name))
        return true;
    refuse(QStringLiteral("The name %1 is not valid %2: some of its bytes cannot be read as "
                          "text, and Tavrin would reach another file by it. Rename the file, or "
                          "choose another name.")
               .arg(displayName(name), textEncodingName()),
           box);
    return false;
}

bool OperationFrame::passesSourceChecks()
{
    if (trimmedOfSpaces(m_window.text(Control::txtSrc)).isEmpty()) {
        refuse(QStringLiteral("Source file cannot be empty!"), Control::txtSrc);
        return false;
    }
    if (!passesEncodingCheck(Control::txtSrc))
        return false;
    const QString source = m_window.text(Control::txtSrc);
    if (!fileExists(source)) {
        QString message = QStringLiteral("Source file not found at location!");
        if (const QString kind = specialFileKind(source); !kind.isEmpty())
            message += QStringLiteral(" %1 is %2, not a file.").arg(displayName(source), kind);
        refuse(message, Control::txtSrc);
        return false;
    }
    return true;
}

void OperationFrame::setLocked(bool locked)
{
    for (const Control control : lockOrder)
        m_window.setControlEnabled(control, !locked);
}

void OperationFrame::advanceProgress(double step)
{
    // The sum is formed in double precision and stored back in the bar's single precision, so
    // steps that add up to just under 100 leave the bar just under 100.
    const double next = double(m_window.progress()) + step;
    m_window.setProgress(next < 100 ? float(next) : 100.0f);
}

void OperationFrame::stopIfClosing()
{
    if (m_window.closeRequested())
        throw FileError{QStringLiteral("Stopped because the window is being closed.")};
}

void OperationFrame::yieldToWindow()
{
    m_window.yield();
    m_sinceEvents.restart();
    stopIfClosing();
}

void OperationFrame::keepResponsive()
{
    if (!m_sinceEvents.isValid()) {
        m_sinceEvents.start();
        return;
    }
    if (m_sinceEvents.elapsed() < responsiveIntervalMs)
        return;
    m_window.keepResponsive();
    m_sinceEvents.restart();
    stopIfClosing();
}

} // namespace tavrin

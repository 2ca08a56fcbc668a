#pragma once

#include "operationwindow.h"
#include "setnaming.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

namespace tavrin {

// How an operation ended: done, refused by a check before anything was written, or stopped by a
// failure that the user was told about.
enum class Outcome { Completed, Refused, Failed };

// What the split and the join share on the main window: the message convention, the common input
// checks, the operation lock, the progress rule, the yield, and stopping when the window closes.
// One frame serves one window; an operation runs inside it through a Run.
class OperationFrame
{
public:
    explicit OperationFrame(OperationWindow &window, PathStyle style = PathStyle::native());

    OperationWindow &window() { return m_window; }
    const PathStyle &style() const { return m_style; }
    bool isRunning() const { return m_running; }

    // Marks the frame running for the life of one operation.
    class Run
    {
    public:
        explicit Run(OperationFrame &frame);
        ~Run();
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

    private:
        OperationFrame &m_frame;
    };

    // Shows the message and moves the focus to the box at fault, if any.
    void refuse(const QString &message, std::optional<Control> focus,
                MessageIcon icon = MessageIcon::Information);
    // The source and destination checks both operations make first; refuses and returns false
    // when one fails.
    bool passesCommonChecks(const QString &destinationEmptyMessage);
    // The source checks alone, for an operation that writes nothing.
    bool passesSourceChecks();
    // Refuses a name in `box` that does not reach the file it stands for.
    bool passesEncodingCheck(Control box);

    void setLocked(bool locked);
    void advanceProgress(double step);
    // The once-a-part yield; throws FileError when the window is being closed.
    void yieldToWindow();
    // Starts the clock of keepResponsive(), at the start of the copy phase.
    void startClock() { m_sinceEvents.start(); }
    // Lets the window process its events now and then during a long part; throws FileError
    // when the window is being closed.
    void keepResponsive();
    void stopIfClosing();

private:
    OperationWindow &m_window;
    PathStyle m_style;
    bool m_running = false;
    QElapsedTimer m_sinceEvents;
};

} // namespace tavrin

#pragma once

#include "operationwindow.h"
#include "setnaming.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin {

class PartTiling;

// How an operation ended: done, refused by a check before anything was written, or stopped by a
// failure that the user was told about.
enum class Outcome { Completed, Refused, Failed };

// The split and the join, run on the user-interface thread against the main window. It also
// holds the window-level values the split leaves for the rejoin script.
class FileSetOperations
{
public:
    explicit FileSetOperations(OperationWindow &window, PathStyle style = PathStyle::native());

    Outcome split();
    Outcome join();

    // Counts the entries of the part list at listPath into listEntries.
    void countfiles();
    // Writes "Tavrin.bat" beside the part list from listPath and targetName. Returns a note for
    // the user when the script had to be left out; throws FileError when it fails.
    QString createbatch();

    bool isRunning() const { return m_running; }

    // The last split's part list and the destination's file name with extension.
    QString listPath;
    QString targetName;
    qint64 listEntries = 0;

    // Whether the split writes the set's checksum file. Only for comparisons with tools that
    // write none: without it the split keeps the kernel's file-to-file copy.
    bool writeChecksums = true;

    // Runs between the join's count pass and its copy pass; tests change the set there.
    std::function<void()> afterCountPass;

private:
    bool passesCommonChecks(const QString &destinationEmptyMessage);
    void refuse(const QString &message, std::optional<Control> focus,
                MessageIcon icon = MessageIcon::Information);
    std::optional<PartTiling> checkSizeMode(qint64 length);
    QString scriptPath(const QString &list) const;
    // Removes the script beside the part list `list` when it joins the set that starts with
    // `firstEntry`; returns whether it did.
    bool removeStaleScript(const QString &list, const QString &firstEntry) const;
    bool sourceIsInSet(const QString &source, const QString &base, qint64 partCount) const;
    void setLocked(bool locked);
    void advanceProgress(double step);
    void yieldToWindow();
    void keepResponsive();
    void stopIfClosing();

    OperationWindow &m_window;
    PathStyle m_style;
    bool m_running = false;
    // Why the script of the last counted list is left out; empty when it can be written.
    QString m_scriptLeftOut;
    QElapsedTimer m_sinceEvents;
};

} // namespace tavrin

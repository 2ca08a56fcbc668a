#include "commands.h"

#include "consolewindow.h"
#include "operations.h"
#include "terminal.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin::cli {

namespace {

ConsoleWindow::Settings settingsFor(const Invocation &invocation, qint64 totalBytes)
{
    ConsoleWindow::Settings settings;
    settings.quiet = invocation.quiet;
    settings.progressBar = terminal::isTerminal(stderr);
    settings.totalBytes = totalBytes;
    return settings;
}

int ended(ConsoleWindow &window, Outcome outcome)
{
    window.finish(outcome);
    return outcome == Outcome::Completed ? Success : OperationFailed;
}

bool endsWithSeparator(const QString &path)
{
    return path.endsWith(u'/') || path.endsWith(QDir::separator());
}

} // namespace

int runSplit(const Invocation &invocation)
{
    const QString source = terminal::absolutePath(invocation.operands[0]);
    QString destination = source;
    if (invocation.operands.size() > 1) {
        const QString given = invocation.operands[1];
        destination = terminal::absolutePath(given);
        // Into a folder, as cp and mv do: the parts are named after the source there.
        if (endsWithSeparator(given) || QFileInfo(destination).isDir()) {
            if (!endsWithSeparator(destination))
                destination += QDir::separator();
            destination += QFileInfo(source).fileName();
        }
    }

    ConsoleWindow window(settingsFor(invocation, QFileInfo(source).size()));
    window.setText(Control::txtSrc, source);
    window.setText(Control::txtDest, destination);
    if (invocation.parts) {
        window.setOption(Control::OptFile);
        window.setText(Control::txtFileNo, QString::number(*invocation.parts));
    } else {
        window.setOption(Control::Optbytes);
        window.setText(Control::txtfilesize, QString::number(*invocation.partBytes));
    }
    FileSetOperations operations(window);
    operations.writeChecksums = !invocation.noChecksums;
    // The rejoin script goes into the current folder: make it the destination's, as choosing
    // the destination with the window's Open button does, so the script lands beside the
    // parts and never beside a source of the target's name, which it would delete.
    QDir::setCurrent(QFileInfo(destination).absolutePath());
    return ended(window, operations.split());
}

int runJoin(const Invocation &invocation)
{
    ConsoleWindow window(settingsFor(invocation, -1));
    // The join looks for the parts in the folder of its source, which a bare name lacks.
    window.setText(Control::txtSrc, terminal::absolutePath(invocation.operands[0]));
    window.setText(Control::txtDest, terminal::absolutePath(invocation.operands[1]));
    FileSetOperations operations(window);
    return ended(window, operations.join());
}

} // namespace tavrin::cli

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

// A part's line, as sha256sum -c writes them: "movie.000: OK".
QString resultLine(const CheckReport::Part &part)
{
    using State = CheckReport::Part::State;
    QString result;
    switch (part.state) {
    case State::Whole:
        result = QStringLiteral("OK");
        break;
    case State::Damaged:
        result = QStringLiteral("FAILED (%1 does not match %2)")
                     .arg(kindName(part.kind), QFileInfo(part.checksumFile).fileName());
        break;
    case State::Missing:
        result = QStringLiteral("MISSING");
        break;
    case State::Unreadable:
        result = QStringLiteral("FAILED (%1)")
                     .arg(part.reason.endsWith(u'.') ? part.reason.chopped(1) : part.reason);
        break;
    case State::Unchecked:
        result = QStringLiteral("NOT CHECKED");
        break;
    }
    return part.name + QStringLiteral(": ") + result;
}

// The line of the joined file that Total Commander's .crc describes: "film.mkv (joined): OK".
QString resultLine(const CheckReport::WholeFile &whole)
{
    using State = CheckReport::WholeFile::State;
    const QFileInfo checksumFile(whole.checksumFile);
    const QString name = whole.name.isEmpty() ? checksumFile.completeBaseName() : whole.name;
    QString result = QStringLiteral("NOT CHECKED (a part is missing or cannot be read)");
    if (whole.state == State::Whole)
        result = QStringLiteral("OK");
    else if (whole.state == State::Damaged &&
             whole.mismatch->length != whole.mismatch->expectedLength)
        result = QStringLiteral("FAILED (%1 bytes long; %2 gives %3)")
                     .arg(whole.mismatch->length)
                     .arg(checksumFile.fileName())
                     .arg(whole.mismatch->expectedLength);
    else if (whole.state == State::Damaged)
        result = QStringLiteral("FAILED (CRC-32 does not match %1)").arg(checksumFile.fileName());
    return name + QStringLiteral(" (joined): ") + result;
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
    operations.recoveryPercent = invocation.recoveryPercent;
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

int runCheck(const Invocation &invocation)
{
    ConsoleWindow::Settings settings = settingsFor(invocation, -1);
    settings.countsReads = true;
    ConsoleWindow window(settings);
    window.setText(Control::txtSrc, terminal::absolutePath(invocation.operands[0]));
    FileSetOperations operations(window);
    // Each result as it comes, in the set's order; --quiet leaves out the parts that are whole.
    size_t shown = 0;
    bool wholeFileShown = false;
    operations.checkResultAdded = [&](const CheckReport &report) {
        for (; shown < report.parts.size(); ++shown) {
            const CheckReport::Part &part = report.parts[shown];
            if (!invocation.quiet || part.state != CheckReport::Part::State::Whole)
                window.printResult(resultLine(part));
        }
        if (report.wholeFile && !wholeFileShown) {
            wholeFileShown = true;
            if (!invocation.quiet ||
                report.wholeFile->state != CheckReport::WholeFile::State::Whole)
                window.printResult(resultLine(*report.wholeFile));
        }
    };
    return ended(window, operations.check().outcome);
}

} // namespace tavrin::cli

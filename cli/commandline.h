#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::cli {

// The exit statuses, as GNU tools use them.
enum Status { Success = 0, OperationFailed = 1, UsageError = 2 };

// A command line that was read successfully.
struct Invocation
{
    QStringList operands; // the file names, as given
    std::optional<qint64> parts;
    std::optional<qint64> partBytes;
    bool quiet = false;
    bool noChecksums = false;
    int recoveryPercent = 0;
};

enum class Option : unsigned {
    Parts = 1,
    Size = 2,
    NoChecksums = 4,
    Quiet = 8,
    Help = 16,
    Version = 32,
    Recovery = 64
};

struct Command
{
    const char *name;
    const char *operands; // "SOURCE [DESTINATION]": the names, optional ones in brackets
    const char *required; // options the command cannot do without, for its synopsis
    const char *summary;  // for the list of commands
    const char *description;
    unsigned options; // the Option values it takes besides the ones every command takes
    int (*run)(const Invocation &invocation);
};

// What the command line asks for.
struct Request
{
    enum class Action { Run, Help, Version, Usage } action = Action::Usage;
    const Command *command = nullptr; // for Run, and for Help and Usage when one was named
    Invocation invocation;
    QString error; // for Usage: why the command line cannot be run
};

Request readCommandLine(const QStringList &arguments);

// The help of the program, or of one command.
QString helpText(const Command *command = nullptr);
QString versionText();

// The program: reads its arguments (without the program's name), runs, returns the exit status.
int run(const QStringList &arguments);

} // namespace tavrin::cli

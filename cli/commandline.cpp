#include "commandline.h"

#include "commands.h"
#include "partsize.h"
#include "sizepresets.h"
#include "system.h"
#include "tavrin_config.h"
#include "terminal.h"

#include <algorithm>
#include <limits>

namespace tavrin::cli {

namespace {

// Named part sizes that --size takes besides numbers: the window's presets ("fat32", "cd700").
std::optional<qint64> sizeWord(const QString &word)
{
    return presetBytes(word);
}
constexpr SizeWordLookup sizeWords = sizeWord;

// The presets, for the help of the commands that take a SIZE.
QString sizeWordsHelp()
{
    QString text = QStringLiteral("\nSIZE may also name a size that fits a common destination:\n");
    for (const SizePreset &preset : sizePresets())
        text += QStringLiteral("  %1%2 bytes  %3\n")
                    .arg(preset.word.leftJustified(8))
                    .arg(preset.bytes, 12)
                    .arg(preset.caption);
    return text;
}

constexpr unsigned bit(Option option)
{
    return unsigned(option);
}

struct OptionForm
{
    Option id;
    char shortName; // 0 for none
    const char *longName;
    const char *valueName; // nullptr for an option without a value
    const char *help;
};

constexpr OptionForm optionForms[] = {
    {Option::Parts, 'n', "parts", "N", "cut into N parts of equal length (2 to 999)"},
    {Option::Size, 's', "size", "SIZE", "cut into parts of SIZE bytes; the last holds the rest"},
    {Option::NoChecksums, 0, "no-checksums", nullptr,
     "write no checksum file (and remove an older one)"},
    {Option::Recovery, 'r', "recovery", "PCT",
     "also write PAR2 recovery files for PCT % of the data"},
    {Option::Quiet, 'q', "quiet", nullptr, "write nothing when the operation completes"},
    {Option::Help, 'h', "help", nullptr, "show this help and end"},
    {Option::Version, 0, "version", nullptr, "show the version and end"},
};

// The options every command takes.
constexpr unsigned commonOptions = bit(Option::Quiet) | bit(Option::Help) | bit(Option::Version);

constexpr Command commands[] = {
    {"split", "SOURCE [DESTINATION]", "(--parts N | --size SIZE)", "cut SOURCE into numbered parts",
     "Cut SOURCE into numbered parts named after DESTINATION without its extension\n"
     "(movie.avi gives movie.000, movie.001, ...), with a part list (movie.$$$), a\n"
     "checksum file (movie.sha256) and a rejoin script (Tavrin.bat) beside them.\n"
     "Without DESTINATION the parts go beside SOURCE and are named after it; a\n"
     "DESTINATION that is a folder gets parts named after SOURCE.\n"
     "\n"
     "SIZE is a number with an optional unit: B (bytes, the default), K, M, G or T\n"
     "(1024, 1024^2, 1024^3 and 1024^4 bytes, also written KiB, MiB, GiB, TiB).\n"
     "A fraction is rounded down to whole bytes: 1.5G is 1610612736 bytes.\n"
     "\n"
     "With --recovery PCT the split also writes PAR2 recovery files beside the\n"
     "parts (movie.par2, movie.vol000+01.par2, ...): any PAR2 tool, and Tavrin's\n"
     "join, rebuilds damaged or missing parts from them, up to PCT percent of the\n"
     "data and never less than one part.\n",
     bit(Option::Parts) | bit(Option::Size) | bit(Option::NoChecksums) | bit(Option::Recovery),
     runSplit},
    {"join", "SOURCE TARGET", "", "put the set SOURCE belongs to back together as TARGET",
     "Rebuild TARGET from the set that SOURCE belongs to: its part list (movie.$$$),\n"
     "any of its parts, or any volume of another tool's numbered set (film.mkv.001).\n"
     "Every part is checked against the set's checksum files beside it; TARGET is\n"
     "put in place only when the whole set was joined, and an existing TARGET is\n"
     "left as it was when the join fails.\n",
     0, runJoin},
    {"check", "SOURCE", "", "check the set SOURCE belongs to against its checksum files",
     "Check every part of the set that SOURCE belongs to (its part list, any of its\n"
     "parts, or any volume of another tool's numbered set) against the checksum\n"
     "files beside it (.sha256, .sfv, .crc), reading the parts and writing nothing.\n"
     "Each part gets a line on standard output, as sha256sum -c writes them:\n"
     "  movie.000: OK\n"
     "  movie.001: FAILED (SHA-256 does not match movie.sha256)\n"
     "  movie.002: MISSING\n"
     "A missing part does not stop the check: every part is named. A summary goes\n"
     "to standard error. With --quiet only the parts that are not OK are listed.\n"
     "The exit status is 0 only when every part is whole; a set without any\n"
     "checksum file cannot be checked, and gives 1.\n",
     0, runCheck},
    // A further command is one more entry, with its run function declared in commands.h: the
    // help lists it, and tst_cli wants it in the manual page too.
};

QString usageHint(const Command *command)
{
    return command ? QStringLiteral("try 'tavrin-cli %1 --help'").arg(QLatin1String(command->name))
                   : QStringLiteral("try 'tavrin-cli --help'");
}

const OptionForm *longOption(QStringView name)
{
    for (const OptionForm &form : optionForms) {
        if (name == QLatin1String(form.longName))
            return &form;
    }
    return nullptr;
}

const OptionForm *shortOption(QChar name)
{
    for (const OptionForm &form : optionForms) {
        if (form.shortName != 0 && name == QLatin1Char(form.shortName))
            return &form;
    }
    return nullptr;
}

const Command *commandNamed(const QString &name)
{
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QString optionName(const OptionForm &form)
{
    return QStringLiteral("--") + QLatin1String(form.longName);
}

// The operand names of a command: "SOURCE [DESTINATION]" gives SOURCE and DESTINATION, of which
// one is required.
QStringList operandNames(const Command &command, int *required)
{
    QStringList names;
    *required = 0;
    for (QString name : QString::fromLatin1(command.operands).split(u' ', Qt::SkipEmptyParts)) {
        if (name.startsWith(u'['))
            name = name.mid(1).chopped(1);
        else
            ++*required;
        names << name;
    }
    return names;
}

std::optional<qint64> readPartCount(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 count = text.toLongLong(&ok);
    // A count too large to hold is refused by the split, as any count of 1000 or more.
    const qint64 parts = ok ? count : std::numeric_limits<qint64>::max();
    return parts > 0 ? std::optional<qint64>(parts) : std::nullopt;
}

// The checks that need the command: its options, its operands and their values.
QString checkFor(const Command &command, const QList<std::pair<Option, QString>> &given,
                 Invocation &invocation)
{
    int required = 0;
    const QStringList names = operandNames(command, &required);
    for (const auto &[id, value] : given) {
        const OptionForm *form = nullptr;
        for (const OptionForm &s : optionForms) {
            if (s.id == id)
                form = &s;
        }
        if (!((command.options | commonOptions) & bit(id)))
            return QStringLiteral("%1 takes no option %2")
                .arg(QLatin1String(command.name), optionName(*form));
        switch (id) {
        case Option::Parts:
        case Option::Size:
            if (invocation.parts || invocation.partBytes)
                return QStringLiteral("give either --parts or --size, once");
            if (id == Option::Parts) {
                invocation.parts = readPartCount(value);
                if (!invocation.parts)
                    return QStringLiteral("invalid number of parts '%1': give a whole number "
                                          "above 0")
                        .arg(value);
            } else {
                const PartSize size = readPartSize(value, sizeWords);
                if (!size.error.isEmpty())
                    return size.error;
                invocation.partBytes = size.bytes;
            }
            break;
        case Option::NoChecksums:
            invocation.noChecksums = true;
            break;
        case Option::Recovery: {
            bool ok = false;
            const int percent = value.toInt(&ok);
            if (!ok || percent < 0 || percent > 100)
                return QStringLiteral("invalid recovery percentage '%1': give a whole number from "
                                      "0 to 100")
                    .arg(value);
            invocation.recoveryPercent = percent;
            break;
        }
        case Option::Quiet:
            invocation.quiet = true;
            break;
        case Option::Help:
        case Option::Version:
            break;
        }
    }
    if (invocation.operands.size() < required)
        return QStringLiteral("missing %1").arg(names[invocation.operands.size()]);
    if (invocation.operands.size() > names.size())
        return QStringLiteral("unexpected argument '%1'").arg(invocation.operands[names.size()]);
    for (const QString &operand : std::as_const(invocation.operands)) {
        if (operand.isEmpty())
            return QStringLiteral("an empty file name names no file");
    }
    if ((command.options & bit(Option::Parts)) && !invocation.parts && !invocation.partBytes)
        return QStringLiteral("give the number of parts (--parts N) or their size (--size SIZE)");
    return {};
}

QString optionsHelp(unsigned options)
{
    QString text;
    for (const OptionForm &form : optionForms) {
        if (!(options & bit(form.id)))
            continue;
        QString left = form.shortName ? QStringLiteral("  -%1, ").arg(QLatin1Char(form.shortName))
                                      : QStringLiteral("      ");
        left += optionName(form);
        if (form.valueName)
            left += u' ' + QLatin1String(form.valueName);
        text += left.leftJustified(24) + QLatin1String(form.help) + u'\n';
    }
    return text + QStringLiteral("      --").leftJustified(24) +
           QStringLiteral("end the options: names that start with '-' may follow\n");
}

const char exitStatusHelp[] = "Exit status:\n"
                              "  0  the operation completed\n"
                              "  1  the operation was refused, failed or was interrupted\n"
                              "  2  the command line was wrong; nothing was written\n";

} // namespace

Request readCommandLine(const QStringList &arguments)
{
    Request request;
    Invocation &invocation = request.invocation;
    QList<std::pair<Option, QString>> given;
    QString error;
    const auto fail = [&error](const QString &why) {
        if (error.isEmpty())
            error = why;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-')) {
            invocation.operands << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = argument.startsWith(QStringLiteral("--"));
        const qsizetype equals = isLong ? argument.indexOf(u'=') : -1;
        const OptionForm *form =
            isLong ? longOption(QStringView(argument).mid(2, equals < 0 ? -1 : equals - 2))
            : argument.size() > 1 ? shortOption(argument[1])
                                  : nullptr;
        // A short option's value may follow it directly ("-n4"); a long one's after "=".
        const bool attached = isLong ? equals >= 0 : argument.size() > 2;
        if (argument == u"-") {
            fail(QStringLiteral("'-' (standard input or output) is not supported; a file named "
                                "'-' goes after '--'"));
            continue;
        }
        if (!form || (!isLong && attached && !form->valueName)) {
            fail(isLong ? QStringLiteral("unknown option '%1'").arg(argument.left(equals))
                        : QStringLiteral("unknown option '%1'; a file name that starts with '-' "
                                         "goes after '--'")
                              .arg(argument));
            continue;
        }
        QString value;
        if (attached && !form->valueName) {
            fail(QStringLiteral("option %1 takes no value").arg(optionName(*form)));
            continue;
        }
        if (form->valueName) {
            if (attached) {
                value = argument.mid(isLong ? equals + 1 : 2);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                fail(QStringLiteral("option %1 needs a value (%2)")
                         .arg(optionName(*form), QLatin1String(form->valueName)));
                continue;
            }
        }
        given.append({form->id, value});
    }

    const QString commandName = invocation.operands.value(0);
    request.command = commandNamed(commandName);
    const auto wants = [&given](Option option) {
        return std::any_of(given.cbegin(), given.cend(),
                           [option](const auto &pair) { return pair.first == option; });
    };
    const bool unknownCommand = !invocation.operands.isEmpty() && !request.command;
    if (wants(Option::Help) && !unknownCommand) {
        request.action = Request::Action::Help;
        return request;
    }
    if (wants(Option::Version)) {
        request.action = Request::Action::Version;
        return request;
    }
    if (unknownCommand)
        fail(QStringLiteral("unknown command '%1'").arg(commandName));
    else if (!request.command)
        fail(QStringLiteral("missing command"));
    if (request.command) {
        invocation.operands.removeFirst();
        fail(checkFor(*request.command, given, invocation));
    }
    request.error = error;
    request.action = error.isEmpty() ? Request::Action::Run : Request::Action::Usage;
    return request;
}

QString helpText(const Command *command)
{
    if (command) {
        QString usage = QStringLiteral("Usage: tavrin-cli %1 %2")
                            .arg(QLatin1String(command->name), QLatin1String(command->operands));
        if (*command->required)
            usage += u' ' + QLatin1String(command->required);
        // Under 80 columns, as a terminal shows it.
        usage += usage.size() + 12 < 80 ? QStringLiteral(" [OPTION]...\n")
                                        : QStringLiteral("\n       [OPTION]...\n");
        if (command->options & bit(Option::Size))
            usage += QLatin1String(command->description) + sizeWordsHelp();
        else
            usage += QLatin1String(command->description);
        return usage + QStringLiteral("\nOptions:\n") +
               optionsHelp(command->options | commonOptions) + u'\n' +
               QLatin1String(exitStatusHelp);
    }
    QString text = QStringLiteral("Usage: tavrin-cli COMMAND ARGUMENT... [OPTION]...\n"
                                  "Cut a file into numbered parts, or put such parts back "
                                  "together, as the\nTavrin window does.\n\nCommands:\n");
    for (const Command &c : commands) {
        QString synopsis =
            QStringLiteral("  %1 %2").arg(QLatin1String(c.name), QLatin1String(c.operands));
        if (*c.required)
            synopsis += u' ' + QLatin1String(c.required);
        text += synopsis + QStringLiteral("\n      ") + QLatin1String(c.summary) + u'\n';
    }
    return text + QStringLiteral("\nOptions:\n") + optionsHelp(commonOptions) +
           QStringLiteral("\n'tavrin-cli COMMAND --help' shows the options of a command.\n"
                          "Names are taken from the current folder. Messages go to standard "
                          "error, and so\ndoes a progress bar when it is a terminal.\n\n") +
           QLatin1String(exitStatusHelp);
}

QString versionText()
{
    return QStringLiteral("tavrin-cli (Tavrin) " TAVRIN_VERSION "\n");
}

int run(const QStringList &arguments)
{
    const Request request = readCommandLine(arguments);
    switch (request.action) {
    case Request::Action::Help:
        terminal::write(stdout, helpText(request.command));
        return Success;
    case Request::Action::Version:
        terminal::write(stdout, versionText());
        return Success;
    case Request::Action::Usage:
        terminal::write(
            stderr,
            QStringLiteral("tavrin-cli: %1 (%2)\n").arg(request.error, usageHint(request.command)));
        return UsageError;
    case Request::Action::Run:
        break;
    }
    catchStopRequests();
    const int status = request.command->run(request.invocation);
    stopHandled();
    return status;
}

} // namespace tavrin::cli

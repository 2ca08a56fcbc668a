#pragma once

#include <QString>

class QIODevice;

namespace tavrin {

// Writes the rejoin script, a batch file for the Windows command interpreter that rebuilds the
// target from its parts with "copy" where Tavrin is not at hand. Entries arrive one at a time, so
// a set of any size is written without holding its list: first every part for the script to check
// (checkPart), then every part again for it to copy (addEntry).
//
// The script works in its own folder, whichever folder it is started from. It changes nothing
// unless every part is there, builds the file under temporaryName, and only then puts it in place
// of the target: an existing target is never lost to a missing or unreadable part.
class RejoinScriptWriter
{
public:
    // The script's own file name, and the name it builds the target under.
    static const QString scriptName;
    static const QString temporaryName;

    // The interpreter cuts a line at 8,191 characters without a word (and Wine's warns at exactly
    // that length), so every line is kept a little shorter.
    static constexpr qsizetype maxLineLength = 8000;

    // What keeps a name out of the script.
    enum class NameProblem {
        None,
        // A quote or a control character: the name cannot be written inside quotes.
        Unquotable,
        // A character Windows forbids in file names (? * : \ / < > |) or a device name such as
        // NUL: the interpreter would read a pattern, a path or a device, and could delete or
        // copy files that are not the set's.
        NotAWindowsName,
        // A character the interpreter cannot read back from the batch file (batchLine()).
        Unreadable,
    };
    static NameProblem problemWith(const QString &name);

    // Whether two names reach the same file on Windows: without regard to case, and with the
    // dots and spaces at their end, which Windows drops, left out.
    static bool sameWindowsName(const QString &a, const QString &b);

    // The names must have no problem; the author and the contact are only echoed.
    RejoinScriptWriter(QIODevice &out, const QString &targetName, const QString &author,
                       const QString &contact);

    // Each throws FileError when the device cannot be written. Every part is checked before the
    // first is added, in the same order.
    void checkPart(const QString &entry);
    void addEntry(const QString &entry);
    void finish();

    // Whether a script's bytes are those of a script that joins the set whose first part is
    // `firstEntry`.
    static bool joinsSet(const QByteArray &script, const QString &firstEntry);

private:
    void writeLine(const QString &line);
    void endChecks();
    QString joinCommand() const;

    QIODevice &m_out;
    QString m_target;
    QString m_line;
    qsizetype m_entries = 0;
};

} // namespace tavrin

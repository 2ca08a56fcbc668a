#pragma once

#include <QString>

class QIODevice;

namespace tavrin {

// Writes the rejoin script, a batch file for the Windows command interpreter that rebuilds the
// target from its parts with "copy" where Tavrin is not at hand. Entries arrive one at a time, so
// a set of any size is written without holding its list.
class RejoinScriptWriter
{
public:
    // The interpreter's longest command line; longer ones are cut without a word.
    static constexpr qsizetype maxLineLength = 8191;

    RejoinScriptWriter(QIODevice &out, const QString &targetName, const QString &author,
                       const QString &contact);

    // Throws FileError when the device cannot be written.
    void addEntry(const QString &entry);
    void finish();

    // A name the interpreter can take inside double quotes: no quote, no control character.
    static bool canQuote(const QString &name);

private:
    void writeLine(const QString &line);
    QString joinCommand() const;

    QIODevice &m_out;
    QString m_target;
    QString m_line;
    qsizetype m_entries = 0;
};

} // namespace tavrin

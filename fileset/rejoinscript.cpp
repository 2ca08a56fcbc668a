#include "rejoinscript.h"

#include "fileservices.h"

#include <QFile>

namespace tavrin {

namespace {

// "%" starts a variable in a batch file; "%%" stands for the character itself.
QString escaped(const QString &text)
{
    QString result = text;
    return result.replace(u'%', QStringLiteral("%%"));
}

QString quoted(const QString &name)
{
    return u'"' + escaped(name) + u'"';
}

} // namespace

RejoinScriptWriter::RejoinScriptWriter(QIODevice &out, const QString &targetName,
                                       const QString &author, const QString &contact)
    : m_out(out)
    , m_target(quoted(targetName))
{
    writeLine(QStringLiteral("@ECHO OFF"));
    writeLine(QStringLiteral("ECHO Tavrin By ") + escaped(author));
    writeLine(QStringLiteral("ECHO Contact: ") + escaped(contact.toUpper()));
    writeLine(QStringLiteral("ECHO Joining Files..."));
    writeLine(QStringLiteral("IF EXIST ") + m_target + QStringLiteral(" DEL ") + m_target);
    m_line = joinCommand();
}

QString RejoinScriptWriter::joinCommand() const
{
    return QStringLiteral("copy /B ") + m_target + u' ';
}

void RejoinScriptWriter::addEntry(const QString &entry)
{
    if (m_entries++ == 0) {
        writeLine(QStringLiteral("copy ") + quoted(entry) + QStringLiteral("  ") + m_target + u' ');
        return;
    }
    const QString item = u'+' + quoted(entry);
    if (m_line.size() + item.size() > maxLineLength && m_line != joinCommand()) {
        writeLine(m_line);
        m_line = joinCommand();
    }
    m_line += item;
}

void RejoinScriptWriter::finish()
{
    writeLine(m_line);
}

bool RejoinScriptWriter::canQuote(const QString &name)
{
    for (const QChar c : name) {
        if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

void RejoinScriptWriter::writeLine(const QString &line)
{
    const QByteArray bytes = textLine(line);
    if (m_out.write(bytes) != bytes.size()) {
        const auto *file = qobject_cast<const QFile *>(&m_out);
        throw FileError{
            QStringLiteral("Cannot write %1: %2.")
                .arg(file ? displayName(file->fileName()) : QString(), m_out.errorString())};
    }
}

} // namespace tavrin

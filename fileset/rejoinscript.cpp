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

// Text the script only shows: outside quotes "&", "|", "<" and ">" would start another command
// or a redirection, so they are escaped with "^"; what the code page lacks is shown as "?".
QString echoed(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c == u'^' || c == u'&' || c == u'|' || c == u'<' || c == u'>')
            result += u'^';
        result += batchLine(QString(c)) ? c : QChar(u'?');
    }
    return escaped(result);
}

bool isDeviceName(const QString &name)
{
    // Windows takes these as devices whatever extension follows: "nul.000" is NUL too.
    QString stem = name.left(name.indexOf(u'.')).toUpper();
    while (stem.endsWith(u' '))
        stem.chop(1);
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                        QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem[3] >= u'1' && stem[3] <= u'9';
}

QString withoutTrailingDotsAndSpaces(QString name)
{
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name;
}

} // namespace

RejoinScriptWriter::NameProblem RejoinScriptWriter::problemWith(const QString &name)
{
    for (const QChar c : name) {
        if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return NameProblem::Unquotable;
    }
    for (const QChar c : name) {
        if (QStringView(u"?*:\\/<>|").contains(c))
            return NameProblem::NotAWindowsName;
    }
    if (isDeviceName(name))
        return NameProblem::NotAWindowsName;
    if (!batchLine(name))
        return NameProblem::Unreadable;
    return NameProblem::None;
}

bool RejoinScriptWriter::sameWindowsName(const QString &a, const QString &b)
{
    return withoutTrailingDotsAndSpaces(a).compare(withoutTrailingDotsAndSpaces(b),
                                                   Qt::CaseInsensitive) == 0;
}

RejoinScriptWriter::RejoinScriptWriter(QIODevice &out, const QString &targetName,
                                       const QString &author, const QString &contact)
    : m_out(out)
    , m_target(quoted(targetName))
{
    writeLine(QStringLiteral("@ECHO OFF"));
    writeLine(QStringLiteral("ECHO Tavrin By ") + echoed(author));
    writeLine(QStringLiteral("ECHO Contact: ") + echoed(contact.toUpper()));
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

void RejoinScriptWriter::writeLine(const QString &line)
{
    const auto *file = qobject_cast<const QFile *>(&m_out);
    const QString name = file ? displayName(file->fileName()) : QString();
    const std::optional<QByteArray> bytes = batchLine(line);
    if (!bytes)
        throw FileError{QStringLiteral("Cannot write %1: a name holds characters outside %2.")
                            .arg(name, batchCharacterSet())};
    if (m_out.write(*bytes) != bytes->size())
        throw FileError{QStringLiteral("Cannot write %1: %2.").arg(name, m_out.errorString())};
}

} // namespace tavrin

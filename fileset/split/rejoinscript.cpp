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

const QString RejoinScriptWriter::scriptName = QStringLiteral("Tavrin.bat");
const QString RejoinScriptWriter::temporaryName = QStringLiteral("Tavrin.tmp");

namespace {

const QString onFailure = QStringLiteral("IF ERRORLEVEL 1 GOTO failed");

} // namespace

RejoinScriptWriter::RejoinScriptWriter(QIODevice &out, const QString &targetName,
                                       const QString &author, const QString &contact)
    : m_out(out)
    , m_target(quoted(targetName))
{
    writeLine(QStringLiteral("@ECHO OFF"));
    writeLine(QStringLiteral("ECHO Tavrin By ") + echoed(author));
    writeLine(QStringLiteral("ECHO Contact: ") + echoed(contact.toUpper()));
    writeLine(QStringLiteral("ECHO Joining Files..."));
    // Started from another folder (or from a shortcut), the script still works beside its parts.
    writeLine(QStringLiteral("SETLOCAL"));
    writeLine(QStringLiteral("PUSHD \"%~dp0\""));
    writeLine(QStringLiteral("SET TAVRIN_MISSING="));
}

QString RejoinScriptWriter::joinCommand() const
{
    return QStringLiteral("copy /B ") + quoted(temporaryName) + u' ';
}

void RejoinScriptWriter::checkPart(const QString &entry)
{
    // One part a line, and each name in quotes: a FOR loop over the names would have the
    // interpreter expand them again (Wine's does, and loops on a name holding "%P").
    const QString name = quoted(entry);
    writeLine(QStringLiteral("IF NOT EXIST ") + name + QStringLiteral(" ECHO Missing part: ") +
              name);
    writeLine(QStringLiteral("IF NOT EXIST ") + name + QStringLiteral(" SET TAVRIN_MISSING=1"));
}

void RejoinScriptWriter::endChecks()
{
    writeLine(QStringLiteral("IF DEFINED TAVRIN_MISSING GOTO missing"));
    m_line = joinCommand();
}

void RejoinScriptWriter::addEntry(const QString &entry)
{
    if (m_entries++ == 0) {
        endChecks();
        writeLine(QStringLiteral("copy ") + quoted(entry) + QStringLiteral("  ") +
                  quoted(temporaryName) + u' ');
        writeLine(onFailure);
        return;
    }
    const QString item = u'+' + quoted(entry);
    if (m_line.size() + item.size() > maxLineLength && m_line != joinCommand()) {
        writeLine(m_line);
        writeLine(onFailure);
        m_line = joinCommand();
    }
    m_line += item;
}

void RejoinScriptWriter::finish()
{
    if (m_entries == 0)
        endChecks();
    // A set of one part has nothing to append (and "copy" would refuse to copy it onto itself).
    if (m_line != joinCommand()) {
        writeLine(m_line);
        writeLine(onFailure);
    }
    const QString temporary = quoted(temporaryName);
    writeLine(QStringLiteral("MOVE /Y ") + temporary + u' ' + m_target + QStringLiteral(" >NUL"));
    writeLine(onFailure);
    writeLine(QStringLiteral("POPD"));
    writeLine(QStringLiteral("ECHO Done."));
    writeLine(QStringLiteral("EXIT /B 0"));
    writeLine(QStringLiteral(":missing"));
    writeLine(QStringLiteral("ECHO Nothing was changed: every part must lie beside ") + scriptName +
              u'.');
    writeLine(QStringLiteral("POPD"));
    writeLine(QStringLiteral("EXIT /B 1"));
    writeLine(QStringLiteral(":failed"));
    writeLine(QStringLiteral("IF EXIST ") + temporary + QStringLiteral(" DEL ") + temporary);
    writeLine(QStringLiteral("ECHO Joining failed: nothing was changed."));
    writeLine(QStringLiteral("POPD"));
    writeLine(QStringLiteral("EXIT /B 1"));
}

bool RejoinScriptWriter::joinsSet(const QByteArray &script, const QString &firstEntry)
{
    // Every script Tavrin writes, this one and its earlier form, copies the first part with this.
    const std::optional<QByteArray> copyFirst =
        batchLine(QStringLiteral("copy ") + quoted(firstEntry) + QStringLiteral("  \""));
    return copyFirst && script.contains(copyFirst->chopped(2));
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

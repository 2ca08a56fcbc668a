#include "rejoinscriptfile.h"

#include "fileservices.h"
#include "rejoinscript.h"
#include "tavrin_config.h"

#include <QFile>

namespace tavrin {

namespace {

// Why a set gets no rejoin script, for the user; the name is the first one at fault.
QString scriptLeftOut(RejoinScriptWriter::NameProblem problem, const QString &name)
{
    const QString start =
        QStringLiteral("The rejoin script Tavrin.bat was not written: the name \"%1\" ").arg(name);
    switch (problem) {
    case RejoinScriptWriter::NameProblem::None:
        break;
    case RejoinScriptWriter::NameProblem::Unquotable:
        return start +
               QStringLiteral("cannot be written inside quotes for the command interpreter.");
    case RejoinScriptWriter::NameProblem::NotAWindowsName:
        return start + QStringLiteral("is not a file name on Windows (it holds one of ? * : \\ / < "
                                      "> | or names a device), so the command interpreter could "
                                      "take it for other files and delete them.");
    case RejoinScriptWriter::NameProblem::Unreadable:
        return start + QStringLiteral("holds characters outside %1, the only ones the command "
                                      "interpreter is sure to read from a batch file as they are "
                                      "on disk, so it could not find that file.")
                           .arg(batchCharacterSet());
    }
    return {};
}

} // namespace

RejoinScriptFile::RejoinScriptFile(const QString &listPath, const QString &targetName,
                                   PathStyle style)
    : m_listPath(listPath)
    , m_targetName(targetName)
    , m_style(style)
{}

QString RejoinScriptFile::path() const
{
    return besidePath(m_listPath, RejoinScriptWriter::scriptName, m_style);
}

void RejoinScriptFile::count()
{
    QFile list(m_listPath);
    openForReading(list);
    LineReader reader(list);
    m_entries = 0;
    m_leftOut.clear();
    const auto check = [this](const QString &name) {
        if (m_leftOut.isEmpty())
            m_leftOut = scriptLeftOut(RejoinScriptWriter::problemWith(name), name);
    };
    // The script puts the joined file in place of the target: a target named like one of the
    // set's own files, or like the script or its temporary file, would overwrite it.
    const auto checkOwnFile = [this](const QString &name) {
        if (m_leftOut.isEmpty() && RejoinScriptWriter::sameWindowsName(name, m_targetName))
            m_leftOut =
                QStringLiteral("The rejoin script Tavrin.bat was not written: the target name "
                               "\"%1\" is also the name of one of the set's own files (%2), so "
                               "the script would overwrite that file while joining it.")
                    .arg(m_targetName, name);
    };
    check(m_targetName);
    checkOwnFile(GetFileFromPath(m_listPath, m_style));
    const QString checksums = checksumFilePath(cutExtension(m_listPath, m_style));
    if (fileExists(checksums))
        checkOwnFile(GetFileFromPath(checksums, m_style));
    checkOwnFile(RejoinScriptWriter::scriptName);
    checkOwnFile(RejoinScriptWriter::temporaryName);
    while (!reader.atEnd()) {
        const QString entry = reader.readLine();
        check(entry);
        checkOwnFile(entry);
        ++m_entries;
    }
}

QString RejoinScriptFile::write(FileSyncer *syncer)
{
    if (m_listPath.isEmpty() || !fileExists(m_listPath))
        return {};
    count();
    if (m_entries == 0)
        return {};
    if (!m_leftOut.isEmpty())
        return m_leftOut;

    // Written beside itself and put in place at the end, so an earlier script survives a failure.
    ReplacingWriter script(path());
    script.open();
    QFile list(m_listPath);
    openForReading(list);
    RejoinScriptWriter writer(script.file(), m_targetName, QStringLiteral(TAVRIN_AUTHOR),
                              QStringLiteral(TAVRIN_CONTACT));
    // Two passes over the list: the script checks every part before it copies the first.
    for (const bool copying : {false, true}) {
        if (!list.seek(0))
            throw FileError{QStringLiteral("Cannot read %1: %2.")
                                .arg(displayName(m_listPath), list.errorString())};
        LineReader reader(list);
        for (qint64 i = 0; i < m_entries && !reader.atEnd(); ++i) {
            const QString entry = reader.readLine();
            if (copying)
                writer.addEntry(entry);
            else
                writer.checkPart(entry);
        }
    }
    writer.finish();
    list.close();
    script.commit(syncer);
    return {};
}

bool RejoinScriptFile::removeIfItJoins(const QString &firstEntry) const
{
    const QString scriptPath = path();
    QFile script(scriptPath);
    if (!fileExists(scriptPath) || !script.open(QIODevice::ReadOnly))
        return false;
    // A script is a few lines a thousand parts; one much larger is not one of Tavrin's.
    const QByteArray bytes = script.read(64 * 1024 * 1024);
    script.close();
    return RejoinScriptWriter::joinsSet(bytes, firstEntry) && script.remove();
}

} // namespace tavrin

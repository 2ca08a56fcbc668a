// Fuzzes the rejoin-script writer: names separated by NUL bytes, the first one the target.

#include "rejoinscript.h"

#include <QBuffer>
#include <QStringList>

#include <cstdlib>

namespace {

// The names a "copy" line mentions, in order, with "%%" read back as "%".
QStringList quotedNames(const QString &line)
{
    QStringList names;
    for (qsizetype open = line.indexOf(u'"'); open >= 0;) {
        const qsizetype close = line.indexOf(u'"', open + 1);
        if (close < 0)
            std::abort();
        names << line.mid(open + 1, close - open - 1)
                     .replace(QStringLiteral("%%"), QStringLiteral("%"));
        open = line.indexOf(u'"', close + 1);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    QStringList names;
    for (const QByteArray &part : parts)
        names << QString::fromUtf8(part.left(255));
    if (names.size() < 2)
        return 0;
    for (const QString &name : std::as_const(names)) {
        if (tavrin::RejoinScriptWriter::problemWith(name) !=
            tavrin::RejoinScriptWriter::NameProblem::None)
            return 0; // such a set gets no script
    }

    QByteArray script;
    QBuffer buffer(&script);
    buffer.open(QIODevice::WriteOnly);
    tavrin::RejoinScriptWriter writer(buffer, names[0], QStringLiteral("A"), QStringLiteral("a@b"));
    for (qsizetype i = 1; i < names.size(); ++i)
        writer.checkPart(names[i]);
    for (qsizetype i = 1; i < names.size(); ++i)
        writer.addEntry(names[i]);
    writer.finish();

    if (!script.endsWith("\r\n"))
        std::abort();
    QList<QByteArray> lines = script.split('\n');
    lines.removeLast();
    // Every part is checked before anything is written, every part is copied once, in order,
    // into the temporary file, and only that file is moved onto the target.
    const QString temporary = QStringLiteral("Tavrin.tmp");
    QStringList checked;
    QStringList copied;
    int moves = 0;
    for (const QByteArray &bytes : std::as_const(lines)) {
        if (!bytes.endsWith('\r'))
            std::abort();
        const QString line = QString::fromUtf8(bytes.chopped(1));
        if (line.size() > tavrin::RejoinScriptWriter::maxLineLength)
            std::abort();
        QStringList quoted = quotedNames(line);
        if (line.startsWith(QStringLiteral("IF NOT EXIST ")) &&
            line.endsWith(QStringLiteral(" SET TAVRIN_MISSING=1"))) {
            if (quoted.size() != 1 || !copied.isEmpty())
                std::abort();
            checked << quoted;
        } else if (line.startsWith(QStringLiteral("copy "))) {
            if (!quoted.removeOne(temporary))
                std::abort();
            copied << quoted;
        } else if (line.startsWith(QStringLiteral("MOVE "))) {
            if (quoted != QStringList{temporary, names[0]})
                std::abort();
            ++moves;
        }
    }
    if (checked != names.mid(1) || copied != names.mid(1) || moves != 1)
        std::abort();
    return 0;
}

// Fuzzes the checksum-file reader, and the writer against it: every line read is written again
// and must read back as the same name and digest.

#include "checksumfile.h"
#include "fileservices.h"

#include <QBuffer>

#include <cstdlib>

namespace {

QList<tavrin::ChecksumLine> readAll(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return tavrin::ChecksumFileReader(buffer, QStringLiteral("fuzz.sha256")).readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<tavrin::ChecksumLine> lines;
    try {
        lines = readAll(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const tavrin::FileError &error) {
        if (!error.message.contains(QStringLiteral("line ")))
            std::abort(); // every refusal names its line
        return 0;
    }
    QByteArray written;
    qint64 previous = 0;
    for (const tavrin::ChecksumLine &line : lines) {
        if (line.digest.size() != 32 || line.name.isEmpty() || line.lineNumber <= previous)
            std::abort();
        previous = line.lineNumber;
        written += tavrin::checksumLine(line.name, line.digest);
    }
    QList<tavrin::ChecksumLine> again;
    try {
        again = readAll(written);
    } catch (const tavrin::FileError &) {
        std::abort();
    }
    if (again.size() != lines.size())
        std::abort();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (again[i].name != lines[i].name || again[i].digest != lines[i].digest ||
            again[i].lineNumber != i + 1)
            std::abort();
    }
    return 0;
}

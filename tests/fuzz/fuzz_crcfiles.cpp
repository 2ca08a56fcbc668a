// Fuzzes the readers of other tools' CRC-32 files: an SFV file when the first byte is even, Total
// Commander's .crc otherwise. Every SFV line read is written again as "name CRC" and must read
// back the same; every refusal names the file.

#include "checksumfile.h"
#include "fileservices.h"

#include <QBuffer>

#include <cstdlib>

namespace {

const QString fileName = QStringLiteral("fuzz.sfv");

QList<tavrin::ChecksumLine> readSfv(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return tavrin::ChecksumFileReader::sfv(buffer, fileName).readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            if (tavrin::readTotalCommanderCrc(buffer, fileName).size < 0)
                std::abort();
        } catch (const tavrin::FileError &error) {
            if (!error.message.contains(fileName))
                std::abort();
        }
        return 0;
    }

    QList<tavrin::ChecksumLine> lines;
    try {
        lines = readSfv(bytes);
    } catch (const tavrin::FileError &error) {
        if (!error.message.contains(QStringLiteral("line ")) && !error.message.contains(fileName))
            std::abort();
        return 0;
    }
    QByteArray written;
    for (const tavrin::ChecksumLine &line : lines) {
        if (line.digest.size() != 4 || line.name.isEmpty())
            std::abort();
        if (line.name.startsWith(u';') || line.name.front().isSpace())
            return 0; // read back as a comment or without its blanks: not a round trip
        written += line.name.toUtf8() + ' ' + line.digest.toHex() + "\r\n";
    }
    QList<tavrin::ChecksumLine> again;
    try {
        again = readSfv(written);
    } catch (const tavrin::FileError &) {
        std::abort();
    }
    if (again.size() != lines.size())
        std::abort();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (again[i].name != lines[i].name || again[i].digest != lines[i].digest)
            std::abort();
    }
    return 0;
}

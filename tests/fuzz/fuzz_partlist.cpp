// Fuzzes the part-list line reader and the check of each entry.

#include "fileservices.h"
#include "setnaming.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    tavrin::LineReader reader(buffer);
    qsizetype lineBytes = 0;
    qsizetype lines = 0;
    try {
        while (!reader.atEnd()) {
            const QByteArray line = reader.readLineBytes();
            if (line.contains('\r') || line.contains('\n'))
                std::abort();
            lineBytes += line.size();
            ++lines;
            const QString entry = QString::fromLocal8Bit(line);
            for (const auto style :
                 {tavrin::PathStyle::posixStyle(), tavrin::PathStyle::windowsStyle()}) {
                if (tavrin::isBareFileName(entry, style) &&
                    (entry.contains(u'/') || entry == u".." || entry.isEmpty()))
                    std::abort();
            }
        }
    } catch (const tavrin::FileError &) {
        return 0; // an endless line is refused, not read
    }
    // Every byte is either in a line or one of the line ends: a CR, an LF, or a CR LF pair.
    const qsizetype ends = bytes.count('\r') + bytes.count('\n');
    if (lineBytes + ends != bytes.size())
        std::abort();
    if (bytes.isEmpty() != (lines == 0))
        std::abort();
    return 0;
}

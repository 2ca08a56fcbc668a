#pragma once

#include "digest.h"

#include <QByteArray>

namespace tavrin {

// The CRC-32 of .sfv and Total Commander's .crc files (the one of zip and PNG), from zlib.
class Crc32 final : public Digest
{
public:
    static constexpr int size = 4;

    void update(const char *data, qsizetype size) override;
    // The value in its four bytes, most significant first, as the files write it in hex.
    QByteArray result() override;
    void reset() override { m_value = 0; }

    static quint32 valueOf(const QByteArray &digest);
    // The CRC-32 of two pieces one after the other, from the CRC-32 of each and the second's
    // length: the whole file's checksum without reading it again.
    static quint32 combine(quint32 first, quint32 second, qint64 secondLength);

private:
    quint32 m_value = 0;
};

} // namespace tavrin

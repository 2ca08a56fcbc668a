#include "crc32.h"

#include <QtEndian>

#include <algorithm>

#include <zlib.h>

namespace tavrin {

void Crc32::update(const char *data, qsizetype size)
{
    // zlib counts in unsigned int.
    constexpr qsizetype most = 1 << 30;
    while (size > 0) {
        const qsizetype piece = std::min(size, most);
        m_value = quint32(::crc32(m_value, reinterpret_cast<const Bytef *>(data), uInt(piece)));
        data += piece;
        size -= piece;
    }
}

QByteArray Crc32::result()
{
    QByteArray bytes(size, Qt::Uninitialized);
    qToBigEndian(m_value, bytes.data());
    return bytes;
}

quint32 Crc32::valueOf(const QByteArray &digest)
{
    return digest.size() == size ? qFromBigEndian<quint32>(digest.constData()) : 0;
}

quint32 Crc32::combine(quint32 first, quint32 second, qint64 secondLength)
{
    // z_off_t is 32 bits wide on Windows. Combining with a CRC of 0 only moves the first CRC on
    // by that many bytes, so a long second piece is stepped over in pieces that fit.
    constexpr qint64 most = 1 << 30;
    uLong value = first;
    while (secondLength > most) {
        value = ::crc32_combine(value, 0, z_off_t(most));
        secondLength -= most;
    }
    return quint32(::crc32_combine(value, second, z_off_t(secondLength)));
}

} // namespace tavrin

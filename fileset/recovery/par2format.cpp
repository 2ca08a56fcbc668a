#include "par2format.h"

#include "systemhash.h"

#include <QtEndian>

namespace tavrin::recovery::par2 {

const char magic[8] = {'P', 'A', 'R', '2', '\0', 'P', 'K', 'T'};
const char mainType[16] = {'P', 'A', 'R', ' ', '2',  '.',  '0',  '\0',
                           'M', 'a', 'i', 'n', '\0', '\0', '\0', '\0'};
const char fileDescriptionType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                      'F', 'i', 'l', 'e', 'D', 'e', 's', 'c'};
const char sliceChecksumType[16] = {'P', 'A', 'R', ' ', '2',  '.',  '0',  '\0',
                                    'I', 'F', 'S', 'C', '\0', '\0', '\0', '\0'};
const char recoverySliceType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                    'R', 'e', 'c', 'v', 'S', 'l', 'i', 'c'};
const char creatorType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                              'C', 'r', 'e', 'a', 't', 'o', 'r', '\0'};
const char unicodeNameType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                  'U', 'n', 'i', 'F', 'i', 'l', 'e', 'N'};

namespace {

QByteArray md5(const QByteArray &bytes)
{
    SystemHash hash(SystemHash::Algorithm::Md5);
    hash.update(bytes.constData(), bytes.size());
    return hash.result();
}

void append32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void append64(QByteArray &bytes, quint64 value)
{
    char raw[8];
    qToLittleEndian(value, raw);
    bytes.append(raw, 8);
}

void padToFour(QByteArray &bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.append('\0');
}

QByteArray header(const QByteArray &setId, const char type[16], quint64 length,
                  const QByteArray &packetMd5)
{
    QByteArray bytes(magic, 8);
    append64(bytes, length);
    bytes += packetMd5;
    bytes += setId;
    bytes.append(type, 16);
    return bytes;
}

int digits(quint32 value)
{
    int count = 1;
    for (; value >= 10; value /= 10)
        ++count;
    return count;
}

} // namespace

QByteArray fileIdOf(const QByteArray &md5Head, quint64 length, const QByteArray &nameBytes)
{
    QByteArray bytes = md5Head;
    append64(bytes, length);
    bytes += nameBytes;
    return md5(bytes);
}

bool fileIdLess(const QByteArray &a, const QByteArray &b)
{
    for (int i = md5Size - 1; i >= 0; --i) {
        if (a[i] != b[i])
            return uchar(a[i]) < uchar(b[i]);
    }
    return false;
}

quint64 sliceCountOf(quint64 length, quint64 sliceSize)
{
    return length / sliceSize + (length % sliceSize != 0 ? 1 : 0);
}

QByteArray packet(const QByteArray &setId, const char type[16], const QByteArray &body)
{
    QByteArray hashed = setId;
    hashed.append(type, 16);
    hashed += body;
    return header(setId, type, quint64(headerSize + body.size()), md5(hashed)) + body;
}

QByteArray mainBody(quint64 sliceSize, const QList<QByteArray> &sortedFileIds)
{
    QByteArray body;
    append64(body, sliceSize);
    append32(body, quint32(sortedFileIds.size()));
    for (const QByteArray &id : sortedFileIds)
        body += id;
    return body;
}

QByteArray fileDescriptionBody(const FileEntry &file)
{
    QByteArray body = file.fileId + file.md5 + file.md5Head;
    append64(body, file.length);
    body += file.name.toUtf8();
    padToFour(body);
    return body;
}

QByteArray sliceChecksumBody(const FileEntry &file)
{
    QByteArray body = file.fileId;
    for (const SliceChecksum &slice : file.slices) {
        body += slice.md5;
        append32(body, slice.crc);
    }
    return body;
}

QByteArray creatorBody(const QString &creator)
{
    QByteArray body = creator.toLatin1();
    padToFour(body);
    return body;
}

QByteArray unicodeNameBody(const FileEntry &file)
{
    bool ascii = true;
    for (const QChar c : file.name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return {};
    QByteArray body = file.fileId;
    for (const QChar c : file.name) {
        body.append(char(c.unicode() & 0xff));
        body.append(char(c.unicode() >> 8));
    }
    padToFour(body);
    return body;
}

QByteArray recoverySliceHashedHead(const QByteArray &setId, quint32 exponent)
{
    QByteArray bytes = setId;
    bytes.append(recoverySliceType, 16);
    append32(bytes, exponent);
    return bytes;
}

QByteArray recoverySliceHead(const QByteArray &setId, quint32 exponent, qint64 sliceSize,
                             const QByteArray &packetMd5)
{
    QByteArray bytes =
        header(setId, recoverySliceType, quint64(headerSize + 4 + sliceSize), packetMd5);
    append32(bytes, exponent);
    return bytes;
}

QList<Volume> volumePlan(quint32 recoverySlices)
{
    QList<Volume> plan;
    quint32 first = 0;
    for (quint32 size = 1; first < recoverySlices; size = size < 0x80000000u ? size * 2 : size) {
        const quint32 count = qMin(size, recoverySlices - first);
        plan.append({first, count});
        first += count;
    }
    return plan;
}

QString volumeName(const QString &baseName, const Volume &volume, const QList<Volume> &plan)
{
    quint32 end = 0;
    quint32 largest = 0;
    for (const Volume &v : plan) {
        end = qMax(end, v.firstExponent + v.count);
        largest = qMax(largest, v.count);
    }
    return QStringLiteral("%1.vol%2+%3.par2")
        .arg(baseName)
        .arg(volume.firstExponent, digits(end), 10, QLatin1Char('0'))
        .arg(volume.count, digits(largest), 10, QLatin1Char('0'));
}

} // namespace tavrin::recovery::par2

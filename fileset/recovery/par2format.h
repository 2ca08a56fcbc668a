#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tavrin::recovery {

// The packets of Parchive 2.0 as its public format document lays them out: a 64-byte header
// (magic, length, the MD5 of everything after the hash, recovery set ID, type) and a body whose
// length is a multiple of 4; integers little-endian.
namespace par2 {

constexpr int headerSize = 64;
constexpr int md5Size = 16;
// The first bytes of a file whose MD5 goes into its File ID.
constexpr qint64 hashedHead = 16384;
// Read packets longer than this are refused: a File Description's name or an IFSC of 32,768
// slices fits many times over, and a Recovery Slice is never read whole.
constexpr qint64 maxCriticalPacket = 1 << 20;

extern const char magic[8];
extern const char mainType[16];
extern const char fileDescriptionType[16];
extern const char sliceChecksumType[16];
extern const char recoverySliceType[16];
extern const char creatorType[16];
extern const char unicodeNameType[16];

// What the packets say of one file of the set.
struct SliceChecksum
{
    QByteArray md5;
    quint32 crc = 0;
};
struct FileEntry
{
    QByteArray fileId;
    QByteArray md5;
    QByteArray md5Head;
    quint64 length = 0;
    // The name as the File Description carries it (UTF-8, as the PAR2 tools write it), and as
    // the Unicode name packet does when there is one.
    QString name;
    QList<SliceChecksum> slices;
};

// The File ID: the MD5 of the head's MD5, the length and the name's bytes.
QByteArray fileIdOf(const QByteArray &md5Head, quint64 length, const QByteArray &nameBytes);
// The order of File IDs in the Main packet, which numbers the input slices: as 128-bit
// little-endian numbers.
bool fileIdLess(const QByteArray &a, const QByteArray &b);
quint64 sliceCountOf(quint64 length, quint64 sliceSize);

// Whole packets. `setId` is the MD5 of the Main packet's body (mainBody()).
QByteArray packet(const QByteArray &setId, const char type[16], const QByteArray &body);
QByteArray mainBody(quint64 sliceSize, const QList<QByteArray> &sortedFileIds);
QByteArray fileDescriptionBody(const FileEntry &file);
QByteArray sliceChecksumBody(const FileEntry &file);
QByteArray creatorBody(const QString &creator);
// The name in UTF-16LE, for a name that is not plain ASCII; empty otherwise.
QByteArray unicodeNameBody(const FileEntry &file);
// A Recovery Slice packet's header and exponent, for the slice's data that follows it; the
// packet's MD5 covers the data, so it is given here.
QByteArray recoverySliceHead(const QByteArray &setId, quint32 exponent, qint64 sliceSize,
                             const QByteArray &packetMd5);
// The bytes of a Recovery Slice packet that its MD5 covers before the data.
QByteArray recoverySliceHashedHead(const QByteArray &setId, quint32 exponent);

// The recovery volumes' names as the PAR2 tools write them: the base name, ".vol", the first
// exponent and the count, each zero-padded to the width of the largest, and ".par2".
struct Volume
{
    quint32 firstExponent = 0;
    quint32 count = 0;
};
// Volumes of 1, 2, 4, … slices, the last one taking what is left: a few lost parts need only
// the few small volumes, and the number of files grows with the logarithm of the count.
QList<Volume> volumePlan(quint32 recoverySlices);
QString volumeName(const QString &baseName, const Volume &volume, const QList<Volume> &plan);

} // namespace par2

} // namespace tavrin::recovery

#include "par2reader.h"

#include "fileservices.h"
#include "system.h"
#include "systemhash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace tavrin::recovery {

namespace {

// Larger slices than this are taken for damage: no tool writes them, and sizes near 2^63
// would overflow the arithmetic of offsets.
constexpr quint64 maxSliceSize = quint64(1) << 40;
constexpr qint64 scanBlock = 1 << 20;

// The little-endian number of `size` bytes at `at`; callers have checked that they are there.
quint64 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | uchar(bytes.at(at + i));
    return value;
}

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return quint32(littleEndian(bytes, at, 4));
}

quint64 le64(const QByteArray &bytes, qsizetype at)
{
    return littleEndian(bytes, at, 8);
}

QByteArray readExactly(const PacketSource &source, qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = source.readAt(offset + done, bytes.data() + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// Where the next packet's magic starts at or after `from`; the source's size when none does.
qint64 findMagic(const PacketSource &source, qint64 from)
{
    const QByteArray magic(par2::magic, sizeof par2::magic);
    const qint64 size = source.size();
    while (from + magic.size() <= size) {
        const QByteArray block = readExactly(source, from, std::min(scanBlock, size - from));
        const qsizetype at = block.indexOf(magic);
        if (at >= 0)
            return from + at;
        if (block.size() < magic.size())
            break;
        from += block.size() - (magic.size() - 1);
    }
    return size;
}

QString utf16Name(const QByteArray &bytes)
{
    QString name;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        name.append(QChar(char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8)));
    while (name.endsWith(QChar(0)))
        name.chop(1);
    return name;
}

[[noreturn]] void refuse(const QString &reason)
{
    throw FileError{reason};
}

} // namespace

struct FilePacketSource::File
{
    ReadOnlyFile file;
};

FilePacketSource::FilePacketSource(const QString &path)
    : m_file(std::make_unique<File>())
{
    m_file->file.open(path);
}

FilePacketSource::~FilePacketSource() = default;

qint64 FilePacketSource::size() const
{
    return m_file->file.size();
}

qint64 FilePacketSource::readAt(qint64 offset, char *data, qint64 size) const
{
    return m_file->file.readAt(offset, data, size);
}

QString FilePacketSource::name() const
{
    return m_file->file.fileName();
}

void Par2Reader::read(const PacketSource &source, int index)
{
    const qint64 size = source.size();
    qint64 at = 0;
    while (at + par2::headerSize <= size) {
        const QByteArray header = readExactly(source, at, par2::headerSize);
        if (header.size() < par2::headerSize)
            break;
        if (!header.startsWith(QByteArray(par2::magic, sizeof par2::magic))) {
            at = findMagic(source, at + 1);
            continue;
        }
        const quint64 length = le64(header, 8);
        const QByteArray type = header.mid(48, 16);
        const bool recovery = type == QByteArray(par2::recoverySliceType, 16);
        const bool fits =
            length >= quint64(par2::headerSize) && length % 4 == 0 && length <= quint64(size - at);
        if (!fits || (recovery && length < quint64(par2::headerSize) + 4) ||
            (!recovery && length > quint64(par2::maxCriticalPacket))) {
            at = findMagic(source, at + 1);
            continue;
        }
        // The MD5 covers everything from the set ID on.
        SystemHash hash(SystemHash::Algorithm::Md5);
        hash.update(header.constData() + 32, 32);
        Packet packet;
        packet.setId = header.mid(32, 16);
        packet.type = type;
        if (recovery && m_skipRecoveryData) {
            at += qint64(length);
            continue;
        }
        if (recovery) {
            QByteArray block;
            for (qint64 done = par2::headerSize; done < qint64(length);) {
                block = readExactly(source, at + done, std::min(scanBlock, qint64(length) - done));
                if (block.isEmpty())
                    break;
                if (done == par2::headerSize && block.size() >= 4)
                    packet.recovery.exponent = le32(block, 0);
                hash.update(block.constData(), block.size());
                done += block.size();
            }
            packet.recovery.source = index;
            packet.recovery.offset = at + par2::headerSize + 4;
            packet.recoveryLength = qint64(length) - par2::headerSize - 4;
        } else {
            packet.body =
                readExactly(source, at + par2::headerSize, qint64(length) - par2::headerSize);
            hash.update(packet.body.constData(), packet.body.size());
        }
        if (hash.result() != header.mid(16, 16)) {
            at = findMagic(source, at + 1);
            continue;
        }
        if (type == QByteArray(par2::mainType, 16) && m_firstMainSet.isEmpty())
            m_firstMainSet = packet.setId;
        m_packets.append(std::move(packet));
        at += qint64(length);
    }
}

Par2Set Par2Reader::result() const
{
    if (m_firstMainSet.isEmpty())
        refuse(QStringLiteral("They hold no Main packet, which describes the recovery set."));
    Par2Set set;
    set.setId = m_firstMainSet;
    const QByteArray mainType(par2::mainType, 16);
    const QByteArray descriptionType(par2::fileDescriptionType, 16);
    const QByteArray checksumType(par2::sliceChecksumType, 16);
    const QByteArray unicodeType(par2::unicodeNameType, 16);
    const QByteArray recoveryType(par2::recoverySliceType, 16);

    const Packet *main = nullptr;
    QHash<QByteArray, const Packet *> descriptions;
    QHash<QByteArray, const Packet *> checksums;
    QHash<QByteArray, const Packet *> unicodeNames;
    for (const Packet &packet : m_packets) {
        if (packet.setId != set.setId)
            continue;
        if (packet.type == mainType) {
            if (!main)
                main = &packet;
            continue;
        }
        if (packet.type == recoveryType || packet.body.size() < par2::md5Size)
            continue;
        QHash<QByteArray, const Packet *> *into = packet.type == descriptionType ? &descriptions
                                                  : packet.type == checksumType  ? &checksums
                                                  : packet.type == unicodeType   ? &unicodeNames
                                                                                 : nullptr;
        const QByteArray fileId = packet.body.left(par2::md5Size);
        if (into && !into->contains(fileId))
            into->insert(fileId, &packet);
    }

    const QByteArray &body = main->body;
    if (body.size() < 12 || (body.size() - 12) % par2::md5Size != 0)
        refuse(QStringLiteral("Their Main packet has a length of %1 bytes, which no PAR2 file has.")
                   .arg(body.size() + par2::headerSize));
    set.sliceSize = le64(body, 0);
    const quint32 fileCount = le32(body, 8);
    if (set.sliceSize == 0 || set.sliceSize % 4 != 0 || set.sliceSize > maxSliceSize)
        refuse(QStringLiteral("Their slice size of %1 bytes is not one a PAR2 file can have.")
                   .arg(set.sliceSize));
    if (fileCount == 0 || fileCount > quint32((body.size() - 12) / par2::md5Size))
        refuse(QStringLiteral("Their Main packet names %1 files in the space of %2.")
                   .arg(fileCount)
                   .arg((body.size() - 12) / par2::md5Size));

    QSet<QByteArray> seenIds;
    QSet<QString> seenNames;
    qint64 slices = 0;
    for (quint32 f = 0; f < fileCount; ++f) {
        const QByteArray fileId = body.mid(12 + qsizetype(f) * par2::md5Size, par2::md5Size);
        if (seenIds.contains(fileId))
            refuse(QStringLiteral("Their Main packet names a file twice."));
        seenIds.insert(fileId);
        const Packet *description = descriptions.value(fileId);
        if (!description || description->body.size() < 56)
            refuse(QStringLiteral("They lack the description of file %1 of the set.").arg(f + 1));
        par2::FileEntry entry;
        const QByteArray &d = description->body;
        entry.fileId = fileId;
        entry.md5 = d.mid(16, 16);
        entry.md5Head = d.mid(32, 16);
        entry.length = le64(d, 48);
        QByteArray nameBytes = d.mid(56);
        while (nameBytes.endsWith('\0'))
            nameBytes.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString name = decoder.decode(nameBytes);
        if (decoder.hasError() || name.contains(QChar(0))) {
            const Packet *unicode = unicodeNames.value(fileId);
            name = unicode && (unicode->body.size() - par2::md5Size) % 2 == 0
                       ? utf16Name(unicode->body.mid(par2::md5Size))
                       : QString();
        }
        if (!isPlainFileName(name))
            refuse(
                QStringLiteral("They name a file \"%1\", which is not a plain name in the folder.")
                    .arg(name.left(200)));
        if (seenNames.contains(name))
            refuse(QStringLiteral("They name the file \"%1\" twice.").arg(name));
        seenNames.insert(name);
        entry.name = name;
        if (entry.length > quint64(1) << 62)
            refuse(QStringLiteral("They give \"%1\" a length of %2 bytes.")
                       .arg(name)
                       .arg(entry.length));
        const quint64 count = par2::sliceCountOf(entry.length, set.sliceSize);
        set.firstSlice.append(int(slices));
        slices += qint64(count);
        if (slices > 32768)
            refuse(
                QStringLiteral("They cut the files into more than the 32,768 slices a PAR2 set can "
                               "have."));
        const Packet *checksum = checksums.value(fileId);
        if (!checksum)
            refuse(QStringLiteral("They lack the slice checksums of \"%1\".").arg(name));
        const QByteArray &c = checksum->body;
        if ((c.size() - par2::md5Size) % 20 != 0 ||
            quint64((c.size() - par2::md5Size) / 20) != count)
            refuse(QStringLiteral("They give \"%1\" %2 slice checksums for %3 slices.")
                       .arg(name)
                       .arg((c.size() - par2::md5Size) / 20)
                       .arg(count));
        for (quint64 s = 0; s < count; ++s) {
            const qsizetype at = par2::md5Size + qsizetype(s) * 20;
            entry.slices.append({c.mid(at, 16), le32(c, at + 16)});
        }
        set.files.append(std::move(entry));
    }
    set.sliceCount = int(slices);

    QSet<quint32> exponents;
    for (const Packet &packet : m_packets) {
        if (packet.setId != set.setId || packet.type != recoveryType ||
            quint64(packet.recoveryLength) != set.sliceSize)
            continue;
        // Exponents at or past the group's order repeat smaller ones.
        if (packet.recovery.exponent >= 65535 || exponents.contains(packet.recovery.exponent))
            continue;
        exponents.insert(packet.recovery.exponent);
        set.recovery.append(packet.recovery);
    }
    std::sort(set.recovery.begin(), set.recovery.end(),
              [](const RecoverySliceRef &a, const RecoverySliceRef &b) {
                  return a.exponent < b.exponent;
              });
    return set;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.size() > 1024)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' || c.unicode() == 0x7f)
            return false;
    }
    // Windows drops a final dot or space, so "a." would reach "a".
    return !name.endsWith(u'.') && !name.endsWith(u' ');
}

QStringList par2FilesOf(const QString &folder, const QString &baseName)
{
    const QDir dir(folder);
    const QRegularExpression volume(QStringLiteral("^%1\\.vol\\d+\\+\\d+\\.(?i:par2)$")
                                        .arg(QRegularExpression::escape(baseName)));
    QStringList files;
    const QString index = baseName + QStringLiteral(".par2");
    QStringList volumes;
    // A set's folder may hold many thousands of parts: names are sifted before anything is
    // asked of the file system, and only the few left are looked at.
    for (const QString &name : platform::namesIn(folder)) {
        if (!name.startsWith(baseName) ||
            !name.endsWith(QLatin1String(".par2"), Qt::CaseInsensitive))
            continue;
        const bool isIndex = name.size() == index.size();
        if (!isIndex && !volume.match(name).hasMatch())
            continue;
        const QFileInfo info(dir.filePath(name));
        if (info.isSymLink() || !info.isFile())
            continue;
        if (isIndex)
            files.prepend(dir.filePath(name));
        else
            volumes << dir.filePath(name);
    }
    volumes.sort();
    return files + volumes;
}

} // namespace tavrin::recovery

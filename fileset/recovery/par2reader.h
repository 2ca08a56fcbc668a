#pragma once

#include "par2format.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavrin::recovery {

// Where packets are read from: a PAR2 file, or bytes in memory.
class PacketSource
{
public:
    virtual ~PacketSource() = default;
    virtual qint64 size() const = 0;
    // Up to `size` bytes from `offset` on; fewer only at the end. Throws FileError.
    virtual qint64 readAt(qint64 offset, char *data, qint64 size) const = 0;
    // For messages.
    virtual QString name() const = 0;
};

// A PAR2 file on disk as a source.
class FilePacketSource final : public PacketSource
{
public:
    // Opens it; throws FileError.
    explicit FilePacketSource(const QString &path);
    ~FilePacketSource() override;
    qint64 size() const override;
    qint64 readAt(qint64 offset, char *data, qint64 size) const override;
    QString name() const override;

private:
    struct File;
    std::unique_ptr<File> m_file;
};

// A recovery slice found in a source: its exponent, and where its data starts.
struct RecoverySliceRef
{
    quint32 exponent = 0;
    int source = 0;
    qint64 offset = 0;
};

// A recovery set as its PAR2 files describe it, every field checked: the slice size, the files
// of the recovery set in the Main packet's order (which numbers the slices), and the recovery
// slices whose packets are whole, one an exponent.
struct Par2Set
{
    QByteArray setId;
    quint64 sliceSize = 0;
    QList<par2::FileEntry> files;
    QList<RecoverySliceRef> recovery;
    int sliceCount = 0;
    // The index of each file's first slice in the numbering.
    QList<int> firstSlice;
};

// Reads the packets of PAR2 files and puts the set together. A packet is taken only when its
// length fits in its source and its MD5 matches; one that does not is skipped, and the reader
// looks for the next packet after its start, as the PAR2 tools do. Packets of another recovery
// set than the first Main packet's are ignored.
class Par2Reader
{
public:
    // Reads all the packets of a source; `index` is what RecoverySliceRef::source gives for
    // it. Throws FileError only when the source cannot be read.
    void read(const PacketSource &source, int index);
    // Steps over the recovery slices without reading them (nor checking their MD5): for a
    // quick look at the set's description.
    void skipRecoveryData() { m_skipRecoveryData = true; }
    // The set; throws FileError saying what is missing or inconsistent (no Main packet, a file
    // without its description or checksums, names that leave the folder, …).
    Par2Set result() const;

private:
    // A packet whose MD5 matched: its set, type and body (a Recovery Slice's exponent and where
    // its data is, instead of the data).
    struct Packet
    {
        QByteArray setId;
        QByteArray type;
        QByteArray body;
        RecoverySliceRef recovery;
        qint64 recoveryLength = 0;
    };
    QList<Packet> m_packets;
    QByteArray m_firstMainSet;
    bool m_skipRecoveryData = false;
};

// Whether a name read from a PAR2 file is a plain file name of the folder: not empty, no
// separator, drive or stream colon, control character, "." or "..".
bool isPlainFileName(const QString &name);

// The PAR2 files of a set beside its parts: NAME.par2 and NAME.vol*+*.par2 in `folder`, those
// that are regular files (links are not followed), index first.
QStringList par2FilesOf(const QString &folder, const QString &baseName);

} // namespace tavrin::recovery

#pragma once

#include "fileservices.h"
#include "filesyncer.h"
#include "operationframe.h"

#include <QFile>
#include <QString>

#include <deque>
#include <optional>

namespace tavrin {

class HashingPipeline;
class PartTiling;
class SetLineWriter;

// The PAR2 recovery files the split writes beside the parts: none when `percent` is 0. The
// slice size and count are chosen from the parts and the percentage unless given (a
// comparison with another tool on the same slices gives them).
struct RecoveryChoice
{
    int percent = 0;
    qint64 sliceSize = 0;
    int slices = 0;
};

// The split: cuts the source named in the window into parts beside the destination, lists them
// in the part list and the checksum file, and leaves the rejoin script beside them. Runs once.
class SplitOperation
{
public:
    // What the split leaves for the rejoin script: the part list it wrote, the destination's
    // file name with its extension, and the entries the script was written from. They keep the
    // values of the last split that set them.
    struct Record
    {
        QString &listPath;
        QString &targetName;
        qint64 &listEntries;
    };

    SplitOperation(OperationFrame &frame, Record record, bool writeChecksums,
                   RecoveryChoice recovery = {});
    ~SplitOperation();

    Outcome run();

private:
    // The checks of the size mode; the tiling of the source when they pass.
    std::optional<PartTiling> checkSizeMode(qint64 length);
    // Refuses parts larger than the destination's file system holds in one file.
    bool refusesPartSize(const PartTiling &tiling);
    // Refuses a destination whose set would destroy the source or could not be listed.
    bool refusesDestination(const QString &source, const QString &base, qint64 partCount);
    bool sourceIsInSet(const QString &source, const QString &base, qint64 partCount) const;
    // Opens the part list and holds it for the whole run; refuses when another run holds it.
    bool refusesHeldSet(const QString &base);
    void createSetFiles(const QString &base);
    void finishSet();
    void writeParts(const QString &base, const PartTiling &tiling, double step);
    void writeHashedLines(bool wait);
    bool refusesRecovery(const PartTiling &tiling);
    void writeRecoveryFiles(const PartTiling &tiling);
    Outcome fail(const QString &failure);

    OperationFrame &m_frame;
    OperationWindow &m_window;
    Record m_record;
    const bool m_writeChecksums;
    const RecoveryChoice m_recovery;

    QString m_base;
    // The source's length, the bytes of the parts written completely, and the destination's
    // free space: how much space the set needs, when the split runs out of it.
    qint64 m_length = 0;
    qint64 m_partsWritten = 0;
    ReadOnlyFile m_source;
    FileIdentity m_sourceId;
    QFile m_list;
    std::optional<FileError> m_listFailure;
    // The checksum file, written aside and put in place once the set is whole: it certifies it.
    std::unique_ptr<ReplacingWriter> m_checksums;
    bool m_checksumsCommitted = false;
    FileSyncer m_syncer;
    QFile m_part;
    bool m_listCreated = false;
    qint64 m_partsListed = 0;
    std::unique_ptr<SetLineWriter> m_setLines;
    std::unique_ptr<HashingPipeline> m_hashing;
    std::deque<QString> m_hashedEntries; // complete parts whose digests are still being computed
    // Set while a part is being listed: when that fails, no later part may be listed after it.
    bool m_listingFailed = false;
    // Why the rejoin script was left out, when it was.
    QString m_scriptNote;
};

} // namespace tavrin

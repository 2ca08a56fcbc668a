#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace tavrin {
class FileSyncer;
}

namespace tavrin::recovery {

// Writes PAR2 recovery files for a set of parts: the index NAME.par2, which holds the set's
// description and checksums, and the volumes NAME.vol000+01.par2, … which hold the recovery
// slices as well, all beside the index. Any PAR2 tool verifies and repairs the parts with them.
struct RecoveryRequest
{
    // The parts, in any order (the format numbers them by File ID); names as they are on disk.
    // Empty parts carry no data and are left out, as the PAR2 tools do.
    QStringList parts;
    // Where the index goes; the volumes take its name without ".par2".
    QString indexPath;
    // A multiple of 4.
    qint64 sliceSize = 0;
    // How many recovery slices, 1 to 32,768: as many lost or damaged slices can be rebuilt.
    int recoverySlices = 0;
    // The memory the recovery data may take at once; when the recovery slices need more, they
    // are made a group at a time, reading the parts again for each group.
    qint64 memoryBudget = qint64(256) << 20;
    // Threads for the field arithmetic; 0 for one a processor.
    int threads = 0;
    // Called with the bytes read so far and in all (every pass counted); may throw to stop.
    std::function<void(qint64 done, qint64 total)> progress;
    // When given, each file written is synced through it before it is closed; the caller waits
    // for the syncs and syncs the folder.
    FileSyncer *syncer = nullptr;
};

// The files written, index first. Throws FileError when a part cannot be read or a file cannot
// be written, and when the request cannot be met (too many slices for the format); the files it
// had begun are removed then.
QStringList writeRecoveryFiles(const RecoveryRequest &request);

// The most input slices a set may have, and so the most parts.
constexpr int maxSlices = 32768;

// The slice size for a set of parts: the smallest multiple of 4 that gives at most `maxCount`
// slices (at least one slice a part, so the count never exceeds it when the parts are fewer).
qint64 sliceSizeFor(const QList<qint64> &partLengths, int maxCount);

} // namespace tavrin::recovery

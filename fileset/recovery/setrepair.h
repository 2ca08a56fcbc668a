#pragma once

#include "par2reader.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavrin {
class FileSyncer;
}

namespace tavrin::recovery {

// Checks the files of a PAR2 recovery set against its slice checksums and rebuilds those that
// are damaged or missing from the recovery slices, for the files of one folder.
struct RepairOptions
{
    // The memory the rebuilt data may take at once; past it the slices are rebuilt a range of
    // bytes at a time, reading the files again for each range.
    qint64 memoryBudget = qint64(256) << 20;
    int threads = 0;
    // Called with the bytes read so far and in all of the step under way; may throw to stop.
    std::function<void(qint64 done, qint64 total)> progress;
    FileSyncer *syncer = nullptr;
};

// What the checksums found, file by file, in the set's order.
struct FileCheck
{
    enum class Status { Intact, Damaged, Missing };
    QString name;
    Status status = Status::Missing;
    int slices = 0;
    int goodSlices = 0;
};

struct Diagnosis
{
    QList<FileCheck> files;
    int lostSlices = 0;
    int recoverySlices = 0;
    bool whole() const;
    // Recovery slices lacking for a repair; 0 when there are enough.
    int lacking() const { return lostSlices > recoverySlices ? lostSlices - recoverySlices : 0; }
    // The names of the files in that state, sorted.
    QStringList names(FileCheck::Status status) const;
};

class SetRepair
{
public:
    // The set described by `par2Files` (par2FilesOf() finds them), whose files are in `folder`.
    // Reads the PAR2 files; throws FileError when none can be read or they describe no usable
    // set.
    SetRepair(const QString &folder, const QStringList &par2Files, RepairOptions options = {});
    ~SetRepair();
    SetRepair(const SetRepair &) = delete;
    SetRepair &operator=(const SetRepair &) = delete;

    const Par2Set &set() const { return m_set; }
    // Reads every file of the set and checks each slice. Throws FileError when a file cannot
    // be read, or when a file of the set is a link or not a regular file.
    const Diagnosis &diagnose();
    // Rebuilds the damaged and missing files, each into a temporary file in the folder checked
    // against the MD5 of the whole file before it is put in place; a damaged file is kept as
    // NAME.1 (or the first free NAME.N). The names rebuilt, in the set's order. Throws
    // FileError, with nothing in the folder changed, when there is not enough recovery data
    // (lackingMessage()) or the rebuilt data does not match.
    QStringList repair();

    // The damaged files repair() kept, by name: "movie.003" → "movie.003.1".
    const QMap<QString, QString> &keptAside() const { return m_keptAside; }

    // "Damaged: movie.003. Missing: movie.004. Rebuilding them takes 5 recovery slices and
    // there are 2: 3 recovery slices are lacking."
    static QString lackingMessage(const Diagnosis &diagnosis);

private:
    struct Sources;
    QString m_folder;
    RepairOptions m_options;
    Par2Set m_set;
    std::unique_ptr<Sources> m_sources;
    Diagnosis m_diagnosis;
    bool m_diagnosed = false;
    // Per slice of the set: whether the file holds it intact.
    std::vector<bool> m_good;
    QMap<QString, QString> m_keptAside;
};

// A quick look that reads only the descriptions in the PAR2 files, not their recovery data.
struct SetDescription
{
    // Whether every file of the set is in the folder as a regular file of its length. Also
    // true when the files describe no usable set, which nothing could repair.
    bool filesLookWhole = true;
    // The MD5 of each whole file of the set, by name; empty when they describe no usable set.
    // A set that came with no checksum file of its own is checked against these as it is
    // joined.
    QHash<QString, QByteArray> fileDigests;
};
SetDescription describeSet(const QString &folder, const QStringList &par2Files);

} // namespace tavrin::recovery

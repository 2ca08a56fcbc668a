#pragma once

#include "setoperation.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrin {

// The join: finds the set the source belongs to (Tavrin's own part list first, then another
// tool's numbered volumes) with the checksum files beside it, makes sure every part is there
// (the count pass), then appends the parts to a new file that replaces the target only at the end
// (the copy pass), checking each part's bytes as they are appended. Runs once.
class JoinOperation : private SetOperation
{
public:
    // `afterCountPass` runs between the two passes; tests change the set there. `rebuilt`:
    // the parts an earlier run rebuilt from the set's PAR2 files (rebuiltParts()), which this
    // run names when it completes and does not try to rebuild again.
    JoinOperation(OperationFrame &frame, std::function<void()> afterCountPass = {},
                  std::optional<QStringList> rebuilt = std::nullopt);
    ~JoinOperation();

    Outcome run();
    // Set when a part failed its check while it was copied and the run rebuilt it from the
    // PAR2 files beside the set instead of failing: the join has to run again, afresh.
    const std::optional<QStringList> &rebuiltParts() const { return m_rebuiltNow; }

private:
    void copyPass(const QString &targetPath);
    QString completionText() const;
    Outcome fail(const QString &failure);
    // Rebuilds the damaged and missing files of the set from its PAR2 files; the names rebuilt,
    // each with the name its damaged file was kept under, if any.
    // Throws FileError, with nothing changed, when they cannot be rebuilt.
    QStringList repairFromRecoveryFiles();
    void discardTarget();

    std::function<void()> m_afterCountPass;
    // The set's PAR2 files, found by name only; none once they were used.
    QStringList m_par2Files;
    // The MD5 they give of each part, when the set came with no checksum file to check it by.
    QHash<QString, QByteArray> m_par2Digests;
    qsizetype m_partsCheckedByPar2 = 0;
    QStringList m_rebuilt;
    std::optional<QStringList> m_rebuiltNow;
    bool m_copying = false;

    ReadOnlyFile m_part;
    std::unique_ptr<ReplacingWriter> m_target;
};

} // namespace tavrin

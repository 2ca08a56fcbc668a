#pragma once

#include "fileservices.h"
#include "operationframe.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavrin {

class NumberedSet;
class PartNames;
class SetChecks;

// The join: finds the set the source belongs to (Tavrin's own part list first, then another
// tool's numbered volumes) with the checksum files beside it, makes sure every part is there
// (the count pass), then appends the parts to a new file that replaces the target only at the end
// (the copy pass), checking each part's bytes as they are appended. Runs once.
class JoinOperation
{
public:
    // `afterCountPass` runs between the two passes; tests change the set there.
    JoinOperation(OperationFrame &frame, std::function<void()> afterCountPass = {});
    ~JoinOperation();

    Outcome run();

private:
    // The outcome of a step that ended the join before anything was written.
    using Ended = std::optional<Outcome>;

    Ended findSet(const QString &given, const QString &source);
    Ended countPass();
    void copyPass(const QString &targetPath);
    QString completionText() const;
    Ended cannotContinue(const FileError &reason);
    Ended refuseTarget(const QString &what);
    void checkEntry(const QString &entry) const;
    Outcome fail(const QString &failure);

    OperationFrame &m_frame;
    OperationWindow &m_window;
    std::function<void()> m_afterCountPass;

    QString m_listPath;
    // The part list, held for reading for the whole run: no split may write the set meanwhile.
    QFile m_listHold;
    QString m_partFolder;
    std::optional<FileIdentity> m_targetId;
    std::unique_ptr<PartNames> m_names;
    std::unique_ptr<SetChecks> m_checks;
    std::unique_ptr<NumberedSet> m_volumes;
    std::unique_ptr<FolderFiles> m_partFiles;
    // The lengths seen in the count pass, so that a part changed before it is copied is not
    // joined silently.
    QList<qint64> m_lengths;
    ReadOnlyFile m_part;
    std::unique_ptr<ReplacingWriter> m_target;
};

} // namespace tavrin

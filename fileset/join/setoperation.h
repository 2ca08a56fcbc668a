#pragma once

#include "fileservices.h"
#include "operationframe.h"
#include "setchecks.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class NumberedSet;
class PartNames;

// What the join and the check share: finding the set the source belongs to (Tavrin's own part
// list first, then another tool's numbered volumes) with the checksum files beside it, and the
// count pass that makes sure of every part before any is read.
class SetOperation
{
protected:
    // The join refuses a set at its first missing part; the check takes every part of the set,
    // there or not, to name each one that is missing.
    enum class MissingParts { Refuse, Record };
    // The length the count pass gives a part that is not there, when missing parts are recorded.
    static constexpr qint64 missingPart = -1;

    SetOperation(OperationFrame &frame, MissingParts missing);
    ~SetOperation();
    SetOperation(const SetOperation &) = delete;
    SetOperation &operator=(const SetOperation &) = delete;

    // The outcome of a step that ended the operation before anything was read or written.
    using Ended = std::optional<Outcome>;

    // Takes the folder of the parts from the source with its extension cut; throws FileError
    // when the source names no folder.
    void locateParts(const QString &source);
    // Holds the part list for reading, once; refuses when another run is writing the set.
    Ended holdList(const QString &listPath);
    Ended findSet(const QString &given, const QString &source);
    Ended countPass();
    Ended cannotContinue(const FileError &reason);
    Ended refuseTarget(const QString &what);
    void checkEntry(const QString &entry) const;

    OperationFrame &m_frame;
    OperationWindow &m_window;
    const MissingParts m_missing;

    QString m_listPath;
    QFile m_listHold;
    QString m_partFolder;
    // The file the operation writes, which must be none of the set's.
    std::optional<FileIdentity> m_targetId;
    std::unique_ptr<PartNames> m_names;
    std::unique_ptr<SetChecks> m_checks;
    std::unique_ptr<NumberedSet> m_volumes;
    std::unique_ptr<FolderFiles> m_partFiles;
    // The lengths seen in the count pass, so that a part changed before it is read does not pass
    // silently; missingPart for a part that is not there.
    QList<qint64> m_lengths;
};

// Words the join and the check share.
QString kindName(SetChecksums::Kind kind);
// "Checked: every part's SHA-256 matches film.mkv.sha256.", or that nothing was.
QString checkedSummary(const std::vector<SetChecks::CheckedFile> &files);

} // namespace tavrin

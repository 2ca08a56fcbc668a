#pragma once

#include "setoperation.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class ByteCopier;
class HashingPipeline;

// What a check found, part by part, in the order of the set: the results as data, for whoever
// shows them (and for a repair, which needs to know which parts failed).
struct CheckReport
{
    struct Part
    {
        enum class State {
            Whole,      // every checksum file that gives its checksum agrees
            Damaged,    // a checksum file disagrees: checksumFile, kind
            Missing,    // not there
            Unreadable, // there, but could not be read: reason
            Unchecked,  // there, but no checksum file gives its checksum
        };
        QString name;
        State state = State::Unchecked;
        qint64 length = -1; // -1 when missing
        QString checksumFile;
        SetChecksums::Kind kind = SetChecksums::Kind::Sha256;
        QString reason;
    };

    // Total Commander's .crc, which gives the size and CRC-32 of the joined file.
    struct WholeFile
    {
        enum class State {
            Whole,     // the parts joined match it
            Damaged,   // they do not: mismatch says how
            Unchecked, // a part is missing or could not be read
        };
        QString checksumFile;
        QString name; // of the joined file, as the checksum file gives it (may be empty)
        State state = State::Unchecked;
        std::optional<SetChecks::WholeFileMismatch> mismatch;
    };

    // Completed when every part is whole (and the joined file matches its .crc, if one came);
    // Failed when a part is not or nothing could be checked; Refused when there was no set to
    // check. Refusals and failures before the parts were read leave `parts` empty.
    Outcome outcome = Outcome::Refused;
    std::vector<Part> parts;
    std::optional<WholeFile> wholeFile;
    // The checksum files that came with the set; none: no part could be checked.
    std::vector<SetChecks::CheckedFile> checksumFiles;

    qsizetype count(Part::State state) const;
};

// The check: finds the set as the join does and reads every part through the checksums that came
// with it, writing nothing. Unlike the join it does not stop at a missing or unreadable part: it
// names every one. Runs once.
class CheckOperation : private SetOperation
{
public:
    // `resultAdded` runs each time a part's result, or the joined file's, joins the report, in
    // the set's order, so a caller can show them as they come.
    explicit CheckOperation(OperationFrame &frame,
                            std::function<void(const CheckReport &)> resultAdded = {});
    ~CheckOperation();

    CheckReport run();

private:
    void readPass();
    // Feeds the part's bytes to the pipeline; whether a digest of them is on its way. A part that
    // cannot be opened or read is marked so, and the check goes on.
    bool readPart(CheckReport::Part &part, HashingPipeline &hashing, ByteCopier &reader);
    void added();
    QString summary() const;
    void fail(const QString &failure);

    std::function<void(const CheckReport &)> m_resultAdded;
    CheckReport m_report;
    ReadOnlyFile m_part;
    bool m_locked = false;
};

} // namespace tavrin

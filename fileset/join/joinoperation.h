#pragma once

#include "setoperation.h"

#include <QString>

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
    // `afterCountPass` runs between the two passes; tests change the set there.
    JoinOperation(OperationFrame &frame, std::function<void()> afterCountPass = {});
    ~JoinOperation();

    Outcome run();

private:
    void copyPass(const QString &targetPath);
    QString completionText() const;
    Outcome fail(const QString &failure);

    std::function<void()> m_afterCountPass;

    ReadOnlyFile m_part;
    std::unique_ptr<ReplacingWriter> m_target;
};

} // namespace tavrin

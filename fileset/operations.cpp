#include "operations.h"

#include "joinoperation.h"
#include "rejoinscriptfile.h"
#include "splitoperation.h"

namespace tavrin {

FileSetOperations::FileSetOperations(OperationWindow &window, PathStyle style)
    : m_frame(window, style)
{}

Outcome FileSetOperations::split()
{
    return SplitOperation(m_frame, {listPath, targetName, listEntries}, writeChecksums,
                          {recoveryPercent, recoverySliceSize, recoverySlices})
        .run();
}

Outcome FileSetOperations::join()
{
    // The join cuts the extension off the source box; the second run starts from it as given.
    const QString given = m_frame.window().text(Control::txtSrc);
    std::optional<QStringList> rebuilt;
    {
        JoinOperation join(m_frame, afterCountPass);
        const Outcome outcome = join.run();
        if (!join.rebuiltParts())
            return outcome;
        rebuilt = join.rebuiltParts();
    }
    // Parts were rebuilt from the recovery files while the set was being copied: the join
    // starts again from the set's files, once the first run's hold of them has ended.
    m_frame.window().setText(Control::txtSrc, given);
    return JoinOperation(m_frame, afterCountPass, rebuilt).run();
}

CheckReport FileSetOperations::check()
{
    return CheckOperation(m_frame, checkResultAdded).run();
}

void FileSetOperations::countfiles()
{
    RejoinScriptFile script(listPath, targetName, m_frame.style());
    script.count();
    listEntries = script.entries();
}

QString FileSetOperations::createbatch()
{
    RejoinScriptFile script(listPath, targetName, m_frame.style());
    const QString note = script.write();
    listEntries = script.entries();
    return note;
}

} // namespace tavrin

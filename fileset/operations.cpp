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
    return SplitOperation(m_frame, {listPath, targetName, listEntries}, writeChecksums).run();
}

Outcome FileSetOperations::join()
{
    return JoinOperation(m_frame, afterCountPass).run();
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

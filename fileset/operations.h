#pragma once

#include "checkoperation.h"
#include "operationframe.h"
#include "operationwindow.h"
#include "setnaming.h"

#include <QString>

#include <functional>

namespace tavrin {

// The split, the join and the check, run on the user-interface thread against the main window:
// the one door the window, the tests and the benchmark use. It also holds the window-level values
// the split leaves for the rejoin script.
class FileSetOperations
{
public:
    explicit FileSetOperations(OperationWindow &window, PathStyle style = PathStyle::native());

    Outcome split();
    Outcome join();
    // Checks the set that the source belongs to against its checksum files, writing nothing.
    CheckReport check();

    // Counts the entries of the part list at listPath into listEntries.
    void countfiles();
    // Writes "Tavrin.bat" beside the part list from listPath and targetName. Returns a note for
    // the user when the script had to be left out; throws FileError when it fails.
    QString createbatch();

    bool isRunning() const { return m_frame.isRunning(); }

    // The last split's part list and the destination's file name with extension.
    QString listPath;
    QString targetName;
    qint64 listEntries = 0;

    // Whether the split writes the set's checksum file. Only for comparisons with tools that
    // write none: without it the split keeps the kernel's file-to-file copy.
    bool writeChecksums = true;
    // The share of the parts' data, in percent, that the split writes as PAR2 recovery data
    // beside them (at least one part's worth); 0 for none.
    int recoveryPercent = 0;
    // The recovery slices' size in bytes (a multiple of 4) and their count, for comparisons
    // with other PAR2 tools on the same slices; 0 to choose them from the percentage.
    qint64 recoverySliceSize = 0;
    int recoverySlices = 0;

    // Runs between the join's count pass and its copy pass; tests change the set there.
    std::function<void()> afterCountPass;
    // Runs each time the check adds a part's result, or the joined file's, to its report.
    std::function<void(const CheckReport &)> checkResultAdded;

private:
    OperationFrame m_frame;
};

} // namespace tavrin

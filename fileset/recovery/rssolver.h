#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tavrin::recovery {

// The Reed–Solomon system of a repair: the recovery slice of exponent e is the sum over the
// input slices i of c_i^e × slice i, so the lost slices are the solution of a square system with
// one row per recovery slice used and one column per lost slice.
struct RepairSolution
{
    // The recovery slices used, one per lost slice.
    QList<quint32> exponents;
    // The inverse of their matrix, row j for lost slice j: lost slice j is the sum over r of
    // inverse[j * n + r] × (recovery slice r less the known slices' share of it).
    std::vector<quint16> inverse;
};

// Picks recovery slices from `available` (in that order of preference) whose rows are
// independent, and inverts their matrix with Gauss–Jordan elimination, pivoting on any non-zero
// element. The rows of exponents that are not consecutive can be dependent (the format's
// matrix is not always invertible): such a row is passed over for the next one available.
// Nothing when the available rows cannot make an invertible system.
std::optional<RepairSolution> solveRepair(const QList<int> &lostSlices,
                                          const QList<quint32> &available);

// The bytes the solution's matrices take for `lost` lost slices.
qint64 solverMemory(qint64 lost);

} // namespace tavrin::recovery

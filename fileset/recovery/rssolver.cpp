#include "rssolver.h"

#include "galois16.h"

#include <algorithm>

namespace tavrin::recovery {

namespace {

// row -= factor × other, over the columns from `from` on.
void subtractRow(quint16 *row, const quint16 *other, quint16 factor, int from, int width)
{
    if (factor == 0)
        return;
    const quint32 logFactor = gf16::log(factor);
    for (int c = from; c < width; ++c) {
        if (other[c] != 0)
            row[c] ^= gf16::exp(logFactor + gf16::log(other[c]));
    }
}

void scaleRow(quint16 *row, quint16 factor, int width)
{
    for (int c = 0; c < width; ++c)
        row[c] = gf16::multiply(row[c], factor);
}

} // namespace

qint64 solverMemory(qint64 lost)
{
    // The basis rows of the choice, then the matrix beside the identity.
    return lost * lost * 2 + lost * lost * 2 * 2;
}

std::optional<RepairSolution> solveRepair(const QList<int> &lostSlices,
                                          const QList<quint32> &available)
{
    const int n = int(lostSlices.size());
    RepairSolution solution;
    if (n == 0)
        return solution;

    // The choice: each candidate row reduced by the rows kept so far (each scaled to 1 at its
    // pivot); one that reduces to nothing depends on them and is passed over.
    std::vector<quint16> basis;
    std::vector<int> pivots;
    std::vector<quint16> row(size_t(n), 0);
    for (const quint32 exponent : available) {
        if (int(pivots.size()) == n)
            break;
        for (int j = 0; j < n; ++j)
            row[size_t(j)] = gf16::coefficient(lostSlices[j], exponent);
        for (size_t b = 0; b < pivots.size(); ++b)
            subtractRow(row.data(), basis.data() + b * size_t(n), row[size_t(pivots[b])], 0, n);
        const auto pivot = std::find_if(row.begin(), row.end(), [](quint16 v) { return v != 0; });
        if (pivot == row.end())
            continue;
        scaleRow(row.data(), gf16::divide(1, *pivot), n);
        basis.insert(basis.end(), row.begin(), row.end());
        pivots.push_back(int(pivot - row.begin()));
        solution.exponents.append(exponent);
    }
    if (int(pivots.size()) < n)
        return std::nullopt;
    std::vector<quint16>().swap(basis);

    // Gauss–Jordan on [A | I], A's row r the chosen exponent r's coefficients.
    const int width = 2 * n;
    std::vector<quint16> m(size_t(n) * size_t(width), 0);
    for (int r = 0; r < n; ++r) {
        quint16 *line = m.data() + size_t(r) * size_t(width);
        for (int j = 0; j < n; ++j)
            line[j] = gf16::coefficient(lostSlices[j], solution.exponents[r]);
        line[n + r] = 1;
    }
    for (int c = 0; c < n; ++c) {
        int p = c;
        while (p < n && m[size_t(p) * size_t(width) + size_t(c)] == 0)
            ++p;
        if (p == n)
            return std::nullopt; // cannot happen once the rows are independent
        if (p != c)
            std::swap_ranges(m.begin() + p * width, m.begin() + (p + 1) * width,
                             m.begin() + c * width);
        quint16 *pivotRow = m.data() + size_t(c) * size_t(width);
        scaleRow(pivotRow, gf16::divide(1, pivotRow[c]), width);
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            quint16 *line = m.data() + size_t(r) * size_t(width);
            subtractRow(line, pivotRow, line[c], c, width);
        }
    }
    // Column j of the inverse belongs to lost slice j once A became I; the rows of [I | A^-1]
    // are the lost slices, the columns the recovery slices.
    solution.inverse.resize(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j) {
        for (int r = 0; r < n; ++r)
            solution.inverse[size_t(j) * size_t(n) + size_t(r)] =
                m[size_t(j) * size_t(width) + size_t(n + r)];
    }
    return solution;
}

} // namespace tavrin::recovery

#pragma once

#include <QtGlobal>

namespace tavrin {

// Where each part of a split starts. The part size may be any real number; the boundaries are
// whole byte offsets that tile the source without gap or overlap: every part but the last is
// "full", the last holds the rest (1 to part-size bytes), a whole count N gives exactly N parts,
// and a source that is a multiple of a whole part size gets no empty last part.
class PartTiling
{
public:
    // `count` must be at least 1, `length` at least 0.
    static PartTiling byCount(qint64 length, double count);
    // `size` must be at least 1, `length` at least 1.
    static PartTiling bySize(qint64 length, double size);

    qint64 partCount() const { return m_count; }
    // The offset of part k; partStart(partCount()) is the source length.
    qint64 partStart(qint64 k) const;
    qint64 partLength(qint64 k) const { return partStart(k + 1) - partStart(k); }
    // The real part size, as used for the progress step.
    double partSize() const { return m_size; }

private:
    enum class Kind { WholeSize, WholeCount, Real };

    qint64 m_length = 0;
    qint64 m_count = 0;
    double m_size = 0;
    Kind m_kind = Kind::Real;
    qint64 m_whole = 0;     // the whole size or count
    long double m_step = 0; // the real part size, for Kind::Real
};

} // namespace tavrin

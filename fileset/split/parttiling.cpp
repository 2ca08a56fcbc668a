#include "parttiling.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

bool isWhole(double value, double limit)
{
    return value == std::floor(value) && value <= limit;
}

} // namespace

PartTiling PartTiling::byCount(qint64 length, double count)
{
    PartTiling tiling;
    tiling.m_length = length;
    tiling.m_size = double(length) / count;
    if (isWhole(count, 1e9)) {
        tiling.m_kind = Kind::WholeCount;
        tiling.m_whole = qint64(count);
        tiling.m_count = tiling.m_whole;
    } else {
        // A count such as 2.5 gives two full parts and a half-sized last one.
        tiling.m_step = (long double)length / (long double)count;
        tiling.m_count = qint64(std::ceil(count));
    }
    return tiling;
}

PartTiling PartTiling::bySize(qint64 length, double size)
{
    PartTiling tiling;
    tiling.m_length = length;
    tiling.m_size = size;
    if (isWhole(size, 4e18)) {
        tiling.m_kind = Kind::WholeSize;
        tiling.m_whole = qint64(size);
        tiling.m_count = length / tiling.m_whole + (length % tiling.m_whole != 0 ? 1 : 0);
    } else {
        const long double step = size;
        tiling.m_step = step;
        qint64 count = qint64(std::ceil((long double)length / step));
        // Mend the rounding of the division: n − 1 full parts stay below the length, n reach it.
        while (count > 1 && (long double)(count - 1) * step >= (long double)length)
            --count;
        while ((long double)count * step < (long double)length)
            ++count;
        tiling.m_count = count;
    }
    tiling.m_count = std::max<qint64>(tiling.m_count, 1);
    return tiling;
}

qint64 PartTiling::partStart(qint64 k) const
{
    if (k <= 0)
        return 0;
    if (k >= m_count)
        return m_length;
    switch (m_kind) {
    case Kind::WholeSize:
        return std::min(k * m_whole, m_length);
    case Kind::WholeCount:
        // floor(k × L ÷ N) without overflowing k × L.
        return k * (m_length / m_whole) + k * (m_length % m_whole) / m_whole;
    case Kind::Real:
        break;
    }
    return std::min(m_length, qint64(std::floor((long double)k * m_step)));
}

} // namespace tavrin

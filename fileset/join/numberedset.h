#pragma once

#include "setnaming.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace tavrin {

// A set of numbered volumes as other tools cut files: NAME.001, NAME.002, … (7-Zip, Total
// Commander, Double Commander), or from NAME.000; every number is written with the same number of
// digits, three or more, as long as it fits. The parts are found in the folder of the file named.
class NumberedSet
{
public:
    // Whether volumes missing between the first and the last one there refuse the set (a join)
    // or belong to it as missing parts (a check, which names them).
    enum class Gaps { Refuse, Allow };

    // The set a file belongs to: a volume (NAME.001, any of them), or a checksum file beside the
    // set (NAME.crc, NAME.sfv, NAME.sha256, NAME.sha256sum). Nothing when the name is neither, or
    // when no volume of that NAME is there. Unless gaps are allowed, throws FileError when the
    // set has a gap, naming the first missing part.
    static std::optional<NumberedSet>
    find(const QString &path, PathStyle style = PathStyle::native(), Gaps gaps = Gaps::Refuse);

    // The folder of the parts with its separator at the end, and NAME.
    QString folder() const { return m_folder; }
    QString name() const { return m_name; }
    // The first and the last number: the set is every number between them.
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }
    qint64 partCount() const { return m_last - m_first + 1; }
    // The file name of the volume with that number, without the folder.
    QString partName(qint64 number) const;
    // The number of the volume of that file name (without the folder), whether it is there or
    // not; nothing when the name is not one of a volume of the set.
    std::optional<qint64> numberOf(const QString &fileName) const;
    // The path of a file beside the set: NAME + suffix (".crc", …).
    QString besideSet(const QString &suffix) const { return m_folder + m_name + suffix; }
    // Takes the volumes up to `number` into the set, whether they are there or not: the last
    // ones a checksum file names that never arrived.
    void extendTo(qint64 number) { m_last = std::max(m_last, number); }

private:
    NumberedSet() = default;

    QString m_folder;
    QString m_name;
    int m_width = 3;
    qint64 m_first = 1;
    qint64 m_last = 0;
};

} // namespace tavrin

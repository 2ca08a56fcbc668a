#include "numberedset.h"

#include "fileservices.h"

#include <QDir>

namespace tavrin {

namespace {

constexpr int minimumWidth = 3;
// Longer runs of digits are not volume numbers, and would not fit in the count.
constexpr int maximumWidth = 9;

// The checksum files other tools leave beside their volumes.
const QStringList checksumSuffixes = {QStringLiteral("crc"), QStringLiteral("sfv"),
                                      QStringLiteral("sha256"), QStringLiteral("sha256sum")};

// The number of a volume's extension: all digits, at least three; -1 otherwise.
qint64 volumeNumber(const QString &extension)
{
    if (extension.size() < minimumWidth || extension.size() > maximumWidth)
        return -1;
    for (const QChar c : extension) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    return extension.toLongLong();
}

} // namespace

QString NumberedSet::partName(qint64 number) const
{
    return m_name + u'.' + QStringLiteral("%1").arg(number, m_width, 10, QLatin1Char('0'));
}

std::optional<NumberedSet> NumberedSet::find(const QString &path, PathStyle style, Gaps gaps)
{
    const QString name = stemOf(path, style);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const QString extension = name.mid(dot + 1);

    NumberedSet set;
    set.m_name = name.left(dot);
    const QString folder = directoryOf(path, style);
    set.m_folder = folder.isNull() ? QString() : folder + style.separator;
    const auto exists = [&set](qint64 number) {
        return fileExists(set.m_folder + set.partName(number));
    };

    // The narrowest width from `narrowest` to `widest` that has a first volume.
    const auto widthWithFirstVolume = [&set, &exists](int narrowest, int widest) {
        for (set.m_width = narrowest; set.m_width <= widest; ++set.m_width) {
            if (exists(0) || exists(1))
                return true;
        }
        return false;
    };
    const qint64 chosen = volumeNumber(extension);
    if (chosen >= 0) {
        // A number padded with zeros gives its width; one that is not may have outgrown a
        // narrower width (NAME.1000 after NAME.999).
        const int written = int(extension.size());
        if (!widthWithFirstVolume(extension.startsWith(u'0') ? written : minimumWidth, written))
            set.m_width = extension.startsWith(u'0') ? written : minimumWidth;
    } else if (checksumSuffixes.contains(extension, Qt::CaseInsensitive)) {
        // Without a first volume the set may still be there, in the usual width, when gaps are
        // allowed: the volumes found below decide.
        if (!widthWithFirstVolume(minimumWidth, maximumWidth)) {
            if (gaps == Gaps::Refuse)
                return std::nullopt;
            set.m_width = minimumWidth;
        }
    } else {
        return std::nullopt;
    }

    set.m_first = exists(0) ? 0 : 1;
    set.m_last = set.m_first - 1;
    while (exists(set.m_last + 1))
        ++set.m_last;
    if (chosen > set.m_last && gaps == Gaps::Refuse)
        throw FileError{QStringLiteral("The volumes of %1 have a gap: %2 is missing before %3.")
                            .arg(displayName(set.besideSet(QString())),
                                 displayName(set.m_folder + set.partName(set.m_last + 1)),
                                 displayName(path))};
    if (set.m_last < set.m_first && gaps == Gaps::Refuse)
        return std::nullopt;
    // Volumes past a gap would be left out without a word: the set is refused instead, or, when
    // gaps are allowed, reaches to the last of them.
    const QDir dir(set.m_folder.isEmpty() ? QStringLiteral(".") : set.m_folder);
    const QString prefix = set.m_name + u'.';
    const qint64 contiguousEnd = set.m_last;
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!file.startsWith(prefix))
            continue;
        const qint64 number = volumeNumber(file.mid(prefix.size()));
        if (number <= contiguousEnd + 1 || set.partName(number) != file)
            continue;
        if (gaps == Gaps::Allow && fileExists(set.m_folder + file))
            set.m_last = std::max(set.m_last, number);
        else if (gaps == Gaps::Refuse)
            throw FileError{QStringLiteral("The volumes of %1 have a gap: %2 is missing before %3.")
                                .arg(displayName(set.besideSet(QString())),
                                     displayName(set.m_folder + set.partName(set.m_last + 1)),
                                     displayName(set.m_folder + file))};
    }
    if (set.m_last < set.m_first)
        return std::nullopt;
    return set;
}

} // namespace tavrin

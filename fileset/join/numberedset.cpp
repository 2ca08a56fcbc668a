#include "numberedset.h"

#include "fileservices.h"

#include <QDir>
#include <QDirIterator>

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

std::optional<qint64> NumberedSet::numberOf(const QString &fileName) const
{
    if (fileName.size() <= m_name.size() + 1 || !fileName.startsWith(m_name) ||
        fileName[m_name.size()] != u'.')
        return std::nullopt;
    const qint64 number = volumeNumber(fileName.mid(m_name.size() + 1));
    if (number < 0 || partName(number) != fileName)
        return std::nullopt;
    return number;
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
    // Looked up in the folder by name: a set of a million volumes is a million lookups.
    const FolderFiles files(set.m_folder.isEmpty() ? QStringLiteral("./") : set.m_folder);
    const auto exists = [&set, &files](qint64 number) {
        return files.lookUp(set.partName(number)).has_value();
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
    // The folder is read name by name, never listed whole: it may hold a million volumes.
    const qint64 contiguousEnd = set.m_last;
    QDirIterator dir(set.m_folder.isEmpty() ? QStringLiteral(".") : set.m_folder,
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    qint64 firstBeyond = -1;
    while (dir.hasNext()) {
        const std::optional<qint64> number = set.numberOf(dir.nextFileInfo().fileName());
        if (!number || *number <= contiguousEnd + 1 || !exists(*number))
            continue;
        set.m_last = gaps == Gaps::Allow ? std::max(set.m_last, *number) : set.m_last;
        firstBeyond = firstBeyond < 0 ? *number : std::min(firstBeyond, *number);
    }
    if (firstBeyond >= 0 && gaps == Gaps::Refuse)
        throw FileError{QStringLiteral("The volumes of %1 have a gap: %2 is missing before %3.")
                            .arg(displayName(set.besideSet(QString())),
                                 displayName(set.m_folder + set.partName(set.m_last + 1)),
                                 displayName(set.m_folder + set.partName(firstBeyond)))};
    if (set.m_last < set.m_first)
        return std::nullopt;
    return set;
}

} // namespace tavrin

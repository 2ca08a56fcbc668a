#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tavrin {

class ChecksumFileReader;

// What a checksum file says of every part of a set, held against the parts being joined: every
// part must have a line, and every line must name a part. The join checks each part's digest,
// computed from the bytes it appends, against it.
//
// Only what the set needs is kept: the count pass hands over the parts' names, and the file is
// then read once, line by line, keeping each part's digest and nothing of a line for another
// file but the refusal it brings. A file far longer than a set of that many parts could need is
// refused before it is read.
class SetChecksums
{
public:
    // A sha256sum file (Tavrin's own, or coreutils'), or an SFV file of CRC-32s.
    enum class Kind { Sha256, Crc32 };

    // Opens the file; throws FileError when it cannot be read. `parts` says, in messages, what
    // names the parts: "the part list".
    explicit SetChecksums(const QString &path, Kind kind = Kind::Sha256,
                          const QString &parts = QStringLiteral("the part list"));

    const QString &path() const { return m_path; }
    Kind kind() const { return m_kind; }
    int digestSize() const { return m_digestSize; }

    // The most bytes a checksum file of a set of `parts` parts may hold: two lines a part (one
    // for its checksum, one for a comment, as some SFV writers add) and a header of 64 lines,
    // each as long as a line may be. No name a file system here can hold comes near the length
    // of a line, so a longer file is not one for this set.
    static qint64 mostBytesFor(qsizetype parts);

    // Count pass: takes the next part.
    void expect(const QString &entry);
    // Reads the file against the parts taken; throws FileError when it is longer than the set
    // could need, a line is malformed, names a part again or names a file that is not one of the
    // parts, or a part has no line.
    void match();
    // Every name the file gives, in order, for a set of `parts` parts found so far; throws
    // FileError as match() does for the file's length and its lines' form.
    void forEachName(qsizetype parts, const std::function<void(const QString &)> &take);
    // Whether the digest of the part at `index` is the one the file gives.
    bool matches(qsizetype index, QByteArrayView digest) const;

private:
    ChecksumFileReader reader(qsizetype parts);
    QByteArrayView nameAt(qsizetype index) const;
    qsizetype indexOf(QByteArrayView name, qsizetype expected);

    QString m_path;
    Kind m_kind;
    QString m_parts;
    std::unique_ptr<QFile>
        m_file; // open from the start, so that a file that cannot be read refuses the set early
    int m_digestSize;
    // The parts' names from the count pass, in their order: UTF-8, one after the other, and
    // where each ends.
    QByteArray m_names;
    QList<qsizetype> m_nameEnds;
    QHash<QByteArrayView, qsizetype> m_index; // built only when a line comes out of order
    QList<qint64> m_lineNumbers; // the line that gave each part its digest; 0 for none yet
    QByteArray m_expected;       // the digests of the parts, one after the other, in their order
};

} // namespace tavrin

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tavrin {

// What a checksum file says of every part of a set, held against the parts being joined: every
// part must have a line, and every line must name a part. The join checks each part's digest,
// computed from the bytes it appends, against it.
class SetChecksums
{
public:
    // A sha256sum file (Tavrin's own, or coreutils'), or an SFV file of CRC-32s.
    enum class Kind { Sha256, Crc32 };

    // Reads the whole file; throws FileError when it cannot be read or a line is malformed or
    // given twice. `parts` says, in messages, what names the parts: "the part list".
    explicit SetChecksums(const QString &path, Kind kind = Kind::Sha256,
                          const QString &parts = QStringLiteral("the part list"));

    const QString &path() const { return m_path; }
    Kind kind() const { return m_kind; }
    int digestSize() const { return m_digestSize; }

    // Takes the next part; throws FileError when no line names it.
    void expect(const QString &entry);
    // Throws FileError when a line names a file that is not one of the parts.
    void checkEveryLineListed() const;
    // Whether a line names that file.
    bool names(const QString &name) const { return m_lines.contains(name); }
    // Whether the digest of the part at `index` is the one the file gives.
    bool matches(qsizetype index, QByteArrayView digest) const;

private:
    struct Line
    {
        qsizetype digestAt; // where the line's digest starts in m_digests
        qint64 number;
        bool listed;
    };
    QString m_path;
    Kind m_kind;
    QString m_parts;
    QHash<QString, Line> m_lines;
    QByteArray m_digests;  // the lines' digests, one after the other, in file order
    QByteArray m_expected; // the digests of the parts, one after the other, in their order
    int m_digestSize;
};

} // namespace tavrin

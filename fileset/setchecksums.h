#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tavrin {

// What a set's checksum file says of its parts, held against the part list: every listed part
// must have a line, and every line must name a listed part. The join checks each part's digest,
// computed from the bytes it appends, against it.
class SetChecksums
{
public:
    // Reads the whole file; throws FileError when it cannot be read or a line is malformed or
    // given twice.
    explicit SetChecksums(const QString &path);

    // Takes the next entry of the part list; throws FileError when no line names it.
    void expect(const QString &entry);
    // Throws FileError when a line names a file the list does not.
    void checkEveryLineListed() const;
    // Throws FileError naming the part and the checksum file when the digest of the part at
    // `index` in the list is not the expected one.
    void check(qsizetype index, const QString &entry, const QByteArray &digest) const;

private:
    struct Line
    {
        qsizetype digestAt; // in m_digests
        qint64 number;
        bool listed;
    };
    QString m_path;
    QHash<QString, Line> m_lines;
    QByteArray m_digests;  // the digests of the lines, one after the other, in file order
    QByteArray m_expected; // the digests of the listed parts, one after the other, in list order
    int m_digestSize;
};

} // namespace tavrin

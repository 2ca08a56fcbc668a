#pragma once

#include "checksumfile.h"
#include "digest.h"
#include "setchecksums.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

// Every checksum that comes with a set, held against its parts as they are joined: files that
// give each part's SHA-256 (sha256sum's form, Tavrin's own) or CRC-32 (SFV), and Total
// Commander's .crc, which gives the size and CRC-32 of the whole file. The join feeds each part's
// bytes to one digest made by digestFactory(), which computes every checksum needed at once, and
// hands its result to check(); finish() then checks the whole file.
class SetChecks
{
public:
    // `parts` says, in messages, what names the parts: "the part list", "the set".
    explicit SetChecks(const QString &parts = QStringLiteral("the part list"));

    // Each reads its file; throws FileError when it cannot be used.
    void addPartChecksums(const QString &path, SetChecksums::Kind kind);
    void addWholeFileChecksum(const QString &path);

    bool isEmpty() const { return m_parts.empty() && !m_whole; }
    // The checksum files, which a join must not write over.
    QStringList files() const;

    // Count pass: takes the next part; then reads the checksum files against the parts taken,
    // and throws FileError as SetChecksums::match() does.
    void expect(const QString &entry);
    void match();
    // Every name the checksum files of the parts give, for a set of `parts` parts found so far;
    // throws FileError as SetChecksums::forEachName() does.
    void forEachName(qsizetype parts, const std::function<void(const QString &)> &take);

    DigestFactory digestFactory() const;

    // A part whose bytes do not match a checksum file.
    struct PartMismatch
    {
        qsizetype index;
        QString entry;
        QString checksumFile;
        SetChecksums::Kind kind;
    };
    // Checks the part at `index` from the result of a digest made by digestFactory() and the
    // part's length; the first checksum file it does not match, if any.
    std::optional<PartMismatch> check(qsizetype index, const QString &entry,
                                      const QByteArray &digest, qint64 length);

    // The joined file against Total Commander's .crc, when it does not match.
    struct WholeFileMismatch
    {
        QString checksumFile;
        qint64 length;
        qint64 expectedLength;
        quint32 crc32;
        quint32 expectedCrc32;
    };
    // Checks the whole file once every part is in.
    std::optional<WholeFileMismatch> finish() const;
    // The joined file's name as Total Commander's .crc gives it; empty without one.
    QString wholeFileName() const { return m_whole ? m_whole->expected.fileName : QString(); }

    // What the checks hold the set against, in the order they were added.
    struct CheckedFile
    {
        enum class What { PartsSha256, PartsCrc32, WholeFile };
        What what;
        QString path;
    };
    std::vector<CheckedFile> checked() const;

private:
    struct PartFile
    {
        SetChecksums checksums;
        qsizetype digestAt; // where its digest starts in the combined one
    };
    struct WholeFile
    {
        QString path;
        WholeFileChecksum expected;
    };

    QString m_partsName;
    std::vector<PartFile> m_parts;
    std::optional<WholeFile> m_whole;
    bool m_sha256 = false;
    bool m_crc32 = false;
    // The whole file so far, from its parts.
    quint32 m_crc = 0;
    qint64 m_length = 0;
};

} // namespace tavrin

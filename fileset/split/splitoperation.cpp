#include "splitoperation.h"

#include "bytecopier.h"
#include "checksumfile.h"
#include "fileservices.h"
#include "hashingpipeline.h"
#include "numbers.h"
#include "par2reader.h"
#include "partsizelimit.h"
#include "parttiling.h"
#include "recoverywriter.h"
#include "rejoinscriptfile.h"
#include "sha256.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace tavrin {

// Adds each complete part to the part list and, when the split writes one, to the checksum file,
// one line at a time, so that at every moment both name exactly the parts written completely.
class SetLineWriter
{
public:
    SetLineWriter(QFile &list, QFile *checksums, const QString &checksumsName)
        : m_list(list)
    {
        if (checksums)
            m_checksums.emplace(*checksums, checksumsName);
    }
    void append(const QString &entry, const QByteArray &digest = {})
    {
        if (m_checksums)
            m_checksums->append(checksumLine(entry, digest));
        try {
            m_list.append(textLine(entry));
        } catch (const FileError &) {
            if (m_checksums)
                m_checksums->takeBackLast();
            throw;
        }
    }
    qint64 entries() const { return m_list.lines(); }

private:
    LineAppender m_list;
    std::optional<LineAppender> m_checksums;
};

namespace {

QString partsWrittenNote(const QString &list, qint64 parts)
{
    if (parts == 0)
        return QStringLiteral("No part was written completely.");
    return QStringLiteral("The part list %1 names the %2 written completely.")
        .arg(displayName(list),
             parts == 1 ? QStringLiteral("first part") : QStringLiteral("%1 parts").arg(parts));
}

} // namespace

SplitOperation::SplitOperation(OperationFrame &frame, Record record, bool writeChecksums,
                               RecoveryChoice recovery)
    : m_frame(frame)
    , m_window(frame.window())
    , m_record(record)
    , m_writeChecksums(writeChecksums)
    , m_recovery(recovery)
    , m_syncer([this] { m_frame.keepResponsive(); })
{}

SplitOperation::~SplitOperation() = default;

std::optional<PartTiling> SplitOperation::checkSizeMode(qint64 length)
{
    const auto sizeWanted = [this](Control box, double unit) {
        return readNumber(m_window.text(box)) * unit;
    };
    const auto checkSize = [&](Control box, double unit,
                               const QString &tooSmall) -> std::optional<PartTiling> {
        const double size = sizeWanted(box, unit);
        if (size < 1) {
            m_frame.refuse(tooSmall, box);
            return std::nullopt;
        }
        if (size >= double(length)) {
            m_frame.refuse(QStringLiteral("File size cannot be equal or greater than file size!"),
                           box);
            return std::nullopt;
        }
        return PartTiling::bySize(length, size);
    };

    if (m_window.isOptionSet(Control::OptFile)) {
        const double count = readNumber(m_window.text(Control::txtFileNo));
        if (count < 2) {
            m_frame.refuse(QStringLiteral("File count should be greater than 1!"),
                           Control::txtFileNo);
            return std::nullopt;
        }
        if (count >= 1000) {
            m_frame.refuse(QStringLiteral("File count cannot be equal or greater than 1000!"),
                           Control::txtFileNo);
            return std::nullopt;
        }
        if (length == 0) {
            m_frame.refuse(QStringLiteral("The source file is empty: there is nothing to split."),
                           Control::txtSrc);
            return std::nullopt;
        }
        return PartTiling::byCount(length, count);
    }
    if (m_window.isOptionSet(Control::Optbytes))
        return checkSize(Control::txtfilesize, 1,
                         QStringLiteral("File size should be greater than 0 Byte!"));
    if (m_window.isOptionSet(Control::optkb))
        return checkSize(Control::txtkilobytes, 1024,
                         QStringLiteral("File size should be greater than 0 Kilo Byte!"));
    return checkSize(Control::txtmegabytes, 1024.0 * 1024.0,
                     QStringLiteral("File size should be greater than 0 Mega Byte!"));
}

bool SplitOperation::sourceIsInSet(const QString &source, const QString &base,
                                   qint64 partCount) const
{
    const std::optional<FileIdentity> sourceId = fileIdentity(source);
    if (!sourceId)
        return false;
    if (fileIdentity(partListPath(base)) == sourceId)
        return true;

    // Only the files of the base's folder named like the parts this split writes can be
    // overwritten by it; look at those, whatever name the source was given by.
    const PathStyle &style = m_frame.style();
    QString folder = directoryOf(base, style);
    if (folder.isNull())
        folder = QStringLiteral(".");
    else if (folder.isEmpty())
        folder = style.separator;
    const QString prefix = stemOf(base, style) + u'.';
    const Qt::CaseSensitivity cs = style.windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.startsWith(prefix, cs))
            continue;
        const QString number = name.mid(prefix.size());
        bool ok = false;
        const qint64 k = number.toLongLong(&ok);
        if (ok && k >= 0 && k < partCount && partNumber(k) == number &&
            fileIdentity(it.filePath()) == sourceId)
            return true;
    }
    return false;
}

namespace {

// The box of the size mode that is set, where a refusal of the size puts the focus.
Control sizeBox(const OperationWindow &window)
{
    if (window.isOptionSet(Control::OptFile))
        return Control::txtFileNo;
    if (window.isOptionSet(Control::Optbytes))
        return Control::txtfilesize;
    if (window.isOptionSet(Control::optkb))
        return Control::txtkilobytes;
    return Control::txtmegabytes;
}

// The folder the parts go to, as the file system is asked about it.
QString partFolder(const QString &base, const PathStyle &style)
{
    const QString folder = directoryOf(base, style);
    if (folder.isNull())
        return QStringLiteral(".");
    return folder.isEmpty() ? QString(style.separator) : folder;
}

} // namespace

bool SplitOperation::refusesPartSize(const PartTiling &tiling)
{
    const std::optional<FileSystemLimit> fileSystem =
        fileSystemLimit(partFolder(m_base, m_frame.style()));
    if (!fileSystem)
        return false;
    qint64 longest = 0;
    for (qint64 k = 0; k < tiling.partCount(); ++k)
        longest = std::max(longest, tiling.partLength(k));
    if (fileSystem->holds(longest))
        return false;
    m_frame.refuse(partTooLargeMessage(*fileSystem, longest), sizeBox(m_window));
    m_window.offerPartSize(fileSystem->largestFile);
    return true;
}

bool SplitOperation::refusesDestination(const QString &source, const QString &base,
                                        qint64 partCount)
{
    if (sourceIsInSet(source, base, partCount)) {
        m_frame.refuse(QStringLiteral("The source file is one of the files this split would write "
                                      "(its part list or one of its parts), so it would be "
                                      "destroyed. Choose another destination."),
                       Control::txtDest);
        return true;
    }
    if (fileIdentity(checksumFilePath(base)) == fileIdentity(source)) {
        m_frame.refuse(QStringLiteral("The source file is the checksum file this split would "
                                      "write, so it would be destroyed. Choose another "
                                      "destination."),
                       Control::txtDest);
        return true;
    }
    // A line of the part list ends at a CR or an LF: a name holding a control character would be
    // listed as something the join cannot find.
    const QString stem = stemOf(base, m_frame.style());
    if (const auto control = std::find_if(
            stem.begin(), stem.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; });
        control != stem.end()) {
        m_frame.refuse(
            QStringLiteral("The parts of %1 cannot be listed: their name holds a control "
                           "character (U+%2), which no line of the part list can hold. "
                           "Choose a destination name without it.")
                .arg(displayName(base),
                     QString::number(control->unicode(), 16).toUpper().rightJustified(4, u'0')),
            Control::txtDest);
        return true;
    }
    // The part list is 8-bit text: a name that the system's code page cannot hold would be
    // listed under a name no part has, and the set could not be joined.
    if (!fitsTextEncoding(stem)) {
        m_frame.refuse(QStringLiteral("The parts of %1 cannot be listed: their name holds "
                                      "characters that the part list's text (%2) cannot hold. "
                                      "Choose a destination name without them.")
                           .arg(displayName(base), textEncodingName()),
                       Control::txtDest);
        return true;
    }
    return false;
}

bool SplitOperation::refusesRecovery(const PartTiling &tiling)
{
    if (m_recovery.percent <= 0 || tiling.partCount() <= recovery::maxSlices)
        return false;
    m_frame.refuse(
        QStringLiteral("A set of more than 32,768 parts cannot carry PAR2 recovery files "
                       "(the format's limit), and this split would write %1 parts. "
                       "Choose larger parts, or no recovery files.")
            .arg(tiling.partCount()),
        sizeBox(m_window));
    return true;
}

void SplitOperation::writeRecoveryFiles(const PartTiling &tiling)
{
    recovery::RecoveryRequest request;
    QList<qint64> lengths;
    qint64 largest = 0;
    for (qint64 k = 0; k < tiling.partCount(); ++k) {
        request.parts << partPath(m_base, k);
        lengths << tiling.partLength(k);
        largest = std::max(largest, tiling.partLength(k));
    }
    // About 2,000 slices, as the PAR2 tools choose by default; more only when there are more
    // parts, each with a slice of its own at least.
    // Slices of 64 KiB at least: smaller ones cost more in bookkeeping than they save.
    request.sliceSize = m_recovery.sliceSize > 0
                            ? m_recovery.sliceSize
                            : std::max(recovery::sliceSizeFor(lengths, 2000),
                                       std::min<qint64>(64 * 1024, (largest + 3) / 4 * 4));
    qint64 slices = 0;
    for (const qint64 length : lengths)
        slices += (length + request.sliceSize - 1) / request.sliceSize;
    // Enough for the share asked, and never less than the largest part's slices: any one lost
    // part can be rebuilt.
    const qint64 share = (slices * m_recovery.percent + 99) / 100;
    const qint64 onePart = (largest + request.sliceSize - 1) / request.sliceSize;
    request.recoverySlices =
        m_recovery.slices > 0
            ? m_recovery.slices
            : int(std::clamp<qint64>(std::max(share, onePart), 1, recovery::maxSlices));
    request.indexPath = m_base + QStringLiteral(".par2");
    request.syncer = &m_syncer;
    request.progress = [this](qint64, qint64) {
        m_frame.keepResponsive();
    };
    recovery::writeRecoveryFiles(request);
}

bool SplitOperation::refusesHeldSet(const QString &base)
{
    // Held for writing from now to the end: a second split into the same set, or a join of it,
    // is refused while this one runs.
    m_list.setFileName(partListPath(base));
    try {
        if (openHeld(m_list, platform::Hold::Writing))
            return false;
    } catch (const FileError &cannotCreate) {
        // A list that cannot be made fails the split where it is created, under the lock.
        m_listFailure = cannotCreate;
        return false;
    }
    m_frame.refuse(QStringLiteral("Another run of Tavrin is writing the set %1 now: wait until it "
                                  "has ended, or choose another destination.")
                       .arg(displayName(m_list.fileName())),
                   Control::txtDest);
    return true;
}

void SplitOperation::createSetFiles(const QString &base)
{
    if (m_listFailure)
        throw *m_listFailure;
    if (!m_list.resize(0))
        throw FileError{QStringLiteral("Cannot create %1: %2.")
                            .arg(displayName(m_list.fileName()), clause(m_list.errorString()))};
    m_listCreated = true;
    m_record.listPath = m_list.fileName();
    // An older set's checksum file certifies parts this split is about to replace.
    const QString checksums = checksumFilePath(base);
    if (QFileInfo::exists(checksums) && !QFile::remove(checksums)) {
        QFile older(checksums);
        throw FileError{QStringLiteral("Cannot remove the older checksum file %1: %2.")
                            .arg(displayName(checksums), older.errorString())};
    }
    // So are an older set's recovery files, which this split writes anew.
    if (m_recovery.percent > 0) {
        const PathStyle &style = m_frame.style();
        for (const QString &older :
             recovery::par2FilesOf(partFolder(base, style), stemOf(base, style))) {
            if (!QFile::remove(older)) {
                QFile file(older);
                throw FileError{QStringLiteral("Cannot remove the older recovery file %1: %2.")
                                    .arg(displayName(older), file.errorString())};
            }
        }
    }
    if (m_writeChecksums) {
        m_checksums = std::make_unique<ReplacingWriter>(checksums);
        m_checksums->open();
        m_hashing = std::make_unique<HashingPipeline>(Sha256::factory(),
                                                      [this] { m_frame.keepResponsive(); });
    }
    m_setLines = std::make_unique<SetLineWriter>(
        m_list, m_checksums ? &m_checksums->file() : nullptr, checksums);
}

void SplitOperation::finishSet()
{
    // Every part, the list and the script on the device, then the checksum file put in place
    // (each commit waits for what was asked before it): only a whole set is certified. The
    // folder's entries last; should that fail, the checksum file goes again.
    m_syncer.syncData(m_list);
    closeChecked(m_list);
    RejoinScriptFile script(m_record.listPath, m_record.targetName, m_frame.style());
    m_scriptNote = script.write(&m_syncer);
    m_record.listEntries = script.entries();
    if (m_checksums) {
        m_checksums->commit(&m_syncer);
        m_checksumsCommitted = true;
    }
    m_syncer.syncFolder(partFolder(m_base, m_frame.style()));
    m_syncer.finish();
}

void SplitOperation::writeHashedLines(bool wait)
{
    while (!m_listingFailed && !m_hashedEntries.empty()) {
        m_listingFailed = true;
        const std::optional<QByteArray> digest = m_hashing->takeResult(wait);
        if (!digest) {
            m_listingFailed = false;
            return;
        }
        m_setLines->append(m_hashedEntries.front(), *digest);
        m_hashedEntries.pop_front();
        m_partsListed = m_setLines->entries();
        m_listingFailed = false;
    }
}

void SplitOperation::writeParts(const QString &base, const PartTiling &tiling, double step)
{
    const QString stem = stemOf(base, m_frame.style());
    ByteCopier copier([this] { m_frame.keepResponsive(); });
    m_frame.startClock();
    const qint64 parts = tiling.partCount();
    for (qint64 k = 0; k < parts; ++k) {
        if (k + 1 < parts)
            m_frame.yieldToWindow();
        m_part.setFileName(partPath(base, k));
        createForWriting(m_part, m_sourceId);
        if (m_hashing) {
            HashingPipeline::Stream stream = m_hashing->begin(tiling.partLength(k));
            copier.copy(m_source, tiling.partStart(k), m_part, tiling.partLength(k), &stream);
            m_syncer.syncData(m_part);
            closeChecked(m_part);
            m_partsWritten += tiling.partLength(k);
            stream.end();
            m_hashedEntries.push_back(partEntry(stem, k));
            writeHashedLines(false);
        } else {
            copier.copy(m_source, tiling.partStart(k), m_part, tiling.partLength(k));
            m_syncer.syncData(m_part);
            closeChecked(m_part);
            m_partsWritten += tiling.partLength(k);
            m_setLines->append(partEntry(stem, k));
            m_partsListed = m_setLines->entries();
        }
        m_frame.advanceProgress(step);
    }
    if (m_hashing)
        writeHashedLines(true);
}

Outcome SplitOperation::run()
{
    OperationFrame::Run running(m_frame);
    m_window.setBackground(QStringLiteral("G"));
    m_window.showProgress();
    try {
        if (!m_frame.passesCommonChecks(QStringLiteral("Destination file cannot be empty!")))
            return Outcome::Refused;
        const QString sourcePath = m_window.text(Control::txtSrc);
        const QString destination = m_window.text(Control::txtDest);
        const qint64 length = fileLength(sourcePath);
        const std::optional<PartTiling> tiling = checkSizeMode(length);
        if (!tiling)
            return Outcome::Refused;

        m_base = cutExtension(destination, m_frame.style());
        if (refusesPartSize(*tiling) ||
            refusesDestination(sourcePath, m_base, tiling->partCount()) || refusesRecovery(*tiling))
            return Outcome::Refused;
        m_length = length;

        if (refusesHeldSet(m_base))
            return Outcome::Refused;
        m_record.targetName = GetFileFromPath(destination, m_frame.style());
        if (m_base != destination)
            m_window.setText(Control::txtDest, m_base);

        m_window.setProgress(0);
        const double step = tiling->partSize() * 100 / double(length);
        m_frame.setLocked(true);

        createSetFiles(m_base);
        m_source.open(sourcePath);
        // The source's files were compared by name; each part is compared again as it is opened.
        m_sourceId = fileIdentity(sourcePath).value_or(FileIdentity{});
        writeParts(m_base, *tiling, step);
        m_source.close();
        if (m_recovery.percent > 0)
            writeRecoveryFiles(*tiling);
        finishSet();
        if (!m_scriptNote.isEmpty())
            m_window.showMessage(m_scriptNote, MessageIcon::Information);
        m_window.showMessage(QStringLiteral("File Split Complete"), MessageIcon::Information);
        return Outcome::Completed;
    } catch (const FileError &failure) {
        return fail(failure.message);
    } catch (const std::exception &failure) {
        // Running out of memory, say: a failure like any other, told to the user.
        return fail(QStringLiteral("%1.").arg(QString::fromLocal8Bit(failure.what())));
    }
}

Outcome SplitOperation::fail(const QString &failure)
{
    m_source.close();
    m_part.close();
    if (m_hashing && m_setLines) {
        // The parts written completely are listed with their checksums; waiting for them
        // takes only as long as hashing what the pipeline holds.
        m_hashing->setWhileWaiting({});
        try {
            writeHashedLines(true);
        } catch (const FileError &) {
            // The failure being reported matters more; the files still agree.
        }
    }
    m_list.close();
    // What is on disk is no whole set: nothing may certify it.
    m_checksums.reset();
    if (m_checksumsCommitted)
        QFile::remove(checksumFilePath(m_base));
    QString note;
    if (m_listCreated)
        note = partsWrittenNote(m_list.fileName(), m_partsListed) +
               QStringLiteral(" The set is incomplete, and no checksum file certifies it. ");
    // Out of space: say how much the set needs, which a full destination cannot tell.
    if (m_listCreated) {
        const qint64 free = QStorageInfo(partFolder(m_base, m_frame.style())).bytesAvailable();
        if (free >= 0 && free < m_length - m_partsWritten)
            note += QStringLiteral("The parts need %1 bytes in all, and the destination has %2 "
                                   "bytes free. ")
                        .arg(m_length)
                        .arg(free);
    }
    // A script would rebuild part of the file; an older one of this set would rebuild a mix.
    bool removed = false;
    QString stale;
    if (!m_base.isEmpty()) {
        const RejoinScriptFile script(partListPath(m_base), QString(), m_frame.style());
        stale = script.path();
        try {
            removed = script.removeIfItJoins(partEntry(stemOf(m_base, m_frame.style()), 0));
        } catch (const FileError &) {
            // The failure being reported matters more.
        }
    }
    note += removed ? QStringLiteral("No rejoin script was written, and the older %1 that "
                                     "joined this set was removed.")
                          .arg(displayName(stale))
                    : QStringLiteral("No rejoin script was written.");
    m_window.showMessage((QStringLiteral("Split failed: ") + failure + u' ' + note).trimmed(),
                         MessageIcon::Critical);
    return Outcome::Failed;
}

} // namespace tavrin

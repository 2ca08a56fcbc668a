#include "joinoperation.h"

#include "bytecopier.h"
#include "filesyncer.h"
#include "hashingpipeline.h"
#include "numberedset.h"
#include "par2reader.h"
#include "partnames.h"
#include "setchecks.h"
#include "setrepair.h"
#include "sha256.h"

#include <QFileInfo>

#include <deque>

namespace tavrin {

namespace {

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString hex(quint32 crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

FileError damaged(const SetChecks::PartMismatch &part)
{
    return FileError{QStringLiteral("%1 is damaged: its %2 checksum does not match %3.")
                         .arg(part.entry, kindName(part.kind), nameOf(part.checksumFile))};
}

FileError damaged(const SetChecks::WholeFileMismatch &whole)
{
    const QString name = nameOf(whole.checksumFile);
    if (whole.length != whole.expectedLength)
        return FileError{QStringLiteral("The joined file is damaged or incomplete: it is %1 bytes "
                                        "long, and %2 gives %3 bytes.")
                             .arg(whole.length)
                             .arg(name)
                             .arg(whole.expectedLength)};
    return FileError{QStringLiteral("The joined file is damaged: its CRC-32 checksum %1 does not "
                                    "match %2, which gives %3.")
                         .arg(hex(whole.crc32), name, hex(whole.expectedCrc32))};
}

} // namespace

JoinOperation::JoinOperation(OperationFrame &frame, std::function<void()> afterCountPass,
                             std::optional<QStringList> rebuilt)
    : SetOperation(frame, MissingParts::Refuse)
    , m_afterCountPass(std::move(afterCountPass))
    , m_rebuilt(rebuilt.value_or(QStringList()))
{}

QStringList JoinOperation::repairFromRecoveryFiles()
{
    const QStringList files = std::exchange(m_par2Files, QStringList());
    recovery::RepairOptions options;
    options.progress = [this](qint64, qint64) {
        m_frame.keepResponsive();
    };
    FileSyncer syncer([this] { m_frame.keepResponsive(); });
    options.syncer = &syncer;
    recovery::SetRepair repair(m_partFolder, files, options);
    repair.diagnose();
    // Refuses, naming the parts, when the recovery data is not enough; nothing is written then.
    QStringList rebuilt = repair.repair();
    syncer.syncFolder(m_partFolder);
    syncer.finish();
    for (QString &name : rebuilt) {
        if (repair.keptAside().contains(name))
            name +=
                QStringLiteral(" (the damaged one kept as %1)").arg(repair.keptAside().value(name));
    }
    return rebuilt;
}

void JoinOperation::discardTarget()
{
    m_part.close();
    if (m_names)
        m_names->close();
    if (m_target)
        m_target->discard();
}

JoinOperation::~JoinOperation() = default;

void JoinOperation::copyPass(const QString &targetPath)
{
    const double step = 100.0 / double(m_lengths.size());
    m_frame.setLocked(true);
    m_window.setProgress(0);

    m_names->rewind();
    // Held for the whole run: a second join into the same target is refused.
    m_target = std::make_unique<ReplacingWriter>(targetPath);
    m_target->open();
    ByteCopier copier([this] { m_frame.keepResponsive(); });
    copier.setGathering(true);
    copier.setOutputName(targetPath);
    m_frame.startClock();
    const auto changedList = [&] {
        return FileError{QStringLiteral("The part list %1 was changed while the parts were being "
                                        "joined.")
                             .arg(displayName(m_listPath))};
    };
    // The parts appended whose digests are still being computed, oldest first, with their
    // lengths.
    std::optional<HashingPipeline> hashing;
    // A set without checksum files of its own is held against the MD5s of its PAR2 files.
    const bool checkingPar2 = m_checks->isEmpty() && !m_par2Digests.isEmpty();
    if (!m_checks->isEmpty())
        hashing.emplace(m_checks->digestFactory(), [this] { m_frame.keepResponsive(); });
    else if (checkingPar2)
        hashing.emplace([] { return std::make_unique<SystemDigest>(SystemHash::Algorithm::Md5); },
                        [this] { m_frame.keepResponsive(); });
    std::deque<std::pair<QString, qint64>> hashedParts;
    qsizetype checkedParts = 0;
    const auto checkHashedParts = [&](bool wait) {
        while (!hashedParts.empty()) {
            const std::optional<QByteArray> digest = hashing->takeResult(wait);
            if (!digest)
                return;
            const auto &[entry, length] = hashedParts.front();
            if (checkingPar2) {
                const auto given = m_par2Digests.constFind(nameOf(entry));
                if (given != m_par2Digests.cend()) {
                    if (*given != *digest)
                        throw FileError{QStringLiteral("%1 is damaged: its MD5 checksum does not "
                                                       "match the set's PAR2 files.")
                                            .arg(entry)};
                    ++m_partsCheckedByPar2;
                }
                ++checkedParts;
            } else if (const auto mismatch =
                           m_checks->check(checkedParts++, entry, *digest, length)) {
                throw damaged(*mismatch);
            }
            hashedParts.pop_front();
        }
    };
    for (const qint64 expectedLength : std::as_const(m_lengths)) {
        const std::optional<QString> entry = m_names->next();
        if (!entry)
            throw changedList();
        checkEntry(*entry);
        m_partFiles->openForReading(*entry, m_part);
        const qint64 length = m_part.size();
        if (length != expectedLength)
            throw FileError{QStringLiteral("Cannot join %1: it was %2 bytes long when the parts "
                                           "were checked and is %3 bytes now.")
                                .arg(displayName(m_part.fileName()))
                                .arg(expectedLength)
                                .arg(length)};
        if (hashing) {
            HashingPipeline::Stream stream = hashing->begin(length);
            copier.copy(m_part, 0, m_target->file(), length, &stream);
            stream.end();
            hashedParts.emplace_back(*entry, length);
            checkHashedParts(false);
        } else {
            copier.copy(m_part, 0, m_target->file(), length);
        }
        m_part.close();
        m_frame.advanceProgress(step);
        m_frame.yieldToWindow();
    }
    if (m_names->next())
        throw changedList();
    if (hashing)
        checkHashedParts(true);
    if (const auto mismatch = m_checks->finish())
        throw damaged(*mismatch);
    copier.flush();
    m_names->close();
    // On the device before "Complete"; the wait keeps the window responsive.
    FileSyncer syncer([this] { m_frame.keepResponsive(); });
    m_target->commit(&syncer);
}

QString JoinOperation::completionText() const
{
    QString complete = QStringLiteral("File Join Complete");
    // A set of Tavrin's own is certified whole by its checksum file, which a split puts in
    // place last; without it, a set cut short by a failed or killed split would join as well.
    const qsizetype parts = m_lengths.size();
    const bool par2Checked = m_partsCheckedByPar2 > 0;
    const QString par2Summary =
        m_partsCheckedByPar2 == parts
            ? QStringLiteral("Checked: every part's MD5 matches the set's PAR2 files.")
            : QStringLiteral("Checked: the MD5 of %1 of the %2 parts matches the set's PAR2 files.")
                  .arg(m_partsCheckedByPar2)
                  .arg(parts);
    if (!m_volumes && par2Checked)
        complete += QStringLiteral("\n\n") + par2Summary;
    if (!m_volumes && m_checks->isEmpty() && m_partsCheckedByPar2 < parts)
        complete += QStringLiteral("\n\nNothing certified the set as whole: it has no checksum "
                                   "file (%1), which a split writes once every part is written. "
                                   "Parts missing from its end would not show.")
                        .arg(QFileInfo(checksumFilePath(cutExtension(m_listPath, m_frame.style())))
                                 .fileName());
    // Another tool's set says which volumes were joined and what was checked.
    if (m_volumes)
        complete += QStringLiteral("\n\nJoined the %1 volumes %2 to %3. %4")
                        .arg(m_volumes->partCount())
                        .arg(m_volumes->partName(m_volumes->first()),
                             m_volumes->partName(m_volumes->last()),
                             par2Checked ? par2Summary : checkedSummary(m_checks->checked()));
    if (!m_rebuilt.isEmpty()) {
        complete += QStringLiteral("\n\nRebuilt from the PAR2 recovery files before the join: "
                                   "%1.")
                        .arg(m_rebuilt.join(QStringLiteral(", ")));
    }
    return complete;
}

Outcome JoinOperation::run()
{
    OperationFrame::Run running(m_frame);
    m_window.setBackground(QStringLiteral("Y"));
    m_window.showProgress();
    try {
        if (!m_frame.passesCommonChecks(QStringLiteral("Target file cannot be empty!")))
            return Outcome::Refused;
        const PathStyle &style = m_frame.style();
        const QString given = m_window.text(Control::txtSrc);
        const QString source = cutExtension(given, style);
        if (source != given)
            m_window.setText(Control::txtSrc, source);
        const QString targetPath = m_window.text(Control::txtDest);

        locateParts(source);
        // Writing the target must never destroy what is being joined.
        m_targetId = fileIdentity(targetPath);
        // A pipe would hold the join for as long as nobody reads it, and a folder or a device
        // cannot be replaced whole.
        if (const QString kind = specialFileKind(targetPath); !kind.isEmpty())
            return *refuseTarget(kind + QStringLiteral(", not a regular file"));

        // Nothing in the set's folder changes while another run is writing the set. A list
        // that cannot be opened is left for the search of the set to report.
        if (const QString list = partListPath(source); fileExists(list)) {
            try {
                if (const Ended ended = holdList(list))
                    return *ended;
            } catch (const FileError &) {
            }
        }
        // PAR2 files beside the set are looked at only when a part is missing or has another
        // length than they give; the recovery data is read only to rebuild.
        if (m_rebuilt.isEmpty())
            m_par2Files = recovery::par2FilesOf(m_partFolder, QFileInfo(source).fileName());
        recovery::SetDescription described;
        if (!m_par2Files.isEmpty())
            described = recovery::describeSet(m_partFolder, m_par2Files);
        if (!described.filesLookWhole)
            m_rebuilt = repairFromRecoveryFiles();

        if (const Ended ended = findSet(given, source))
            return *ended;
        if (const Ended ended = countPass())
            return *ended;
        if (m_checks->isEmpty() && !m_par2Files.isEmpty())
            m_par2Digests = described.fileDigests;
        if (m_afterCountPass)
            m_afterCountPass();
        if (m_lengths.isEmpty())
            throw FileError{
                QStringLiteral("The part list %1 names no parts.").arg(displayName(m_listPath))};

        m_copying = true;
        copyPass(targetPath);
        m_window.showMessage(completionText(), MessageIcon::Information);
        return Outcome::Completed;
    } catch (const FileError &failure) {
        // A part that failed its check while it was copied: rebuilt from the PAR2 files, when
        // there are any and they find damage, and then the join runs again from the start.
        if (m_copying && !m_par2Files.isEmpty()) {
            discardTarget();
            try {
                QStringList rebuilt = repairFromRecoveryFiles();
                if (!rebuilt.isEmpty()) {
                    m_rebuiltNow = m_rebuilt + rebuilt;
                    return Outcome::Failed;
                }
            } catch (const FileError &cannotRepair) {
                return fail(failure.message + u' ' + cannotRepair.message);
            }
        }
        return fail(failure.message);
    } catch (const std::exception &failure) {
        // Running out of memory, say: a failure like any other, told to the user.
        return fail(QStringLiteral("%1.").arg(QString::fromLocal8Bit(failure.what())));
    }
}

Outcome JoinOperation::fail(const QString &failure)
{
    m_part.close();
    if (m_names)
        m_names->close();
    QString outcome;
    if (m_target && !m_target->writesDirectly()) {
        const bool existed = QFileInfo::exists(m_window.text(Control::txtDest));
        m_target->discard();
        outcome = existed ? QStringLiteral("The target file was left as it was.")
                          : QStringLiteral("No target file was written.");
    }
    m_window.showMessage((QStringLiteral("Join failed: ") + failure + u' ' + outcome).trimmed(),
                         MessageIcon::Critical);
    m_frame.setLocked(false);
    return Outcome::Failed;
}

} // namespace tavrin

#include "joinoperation.h"

#include "bytecopier.h"
#include "filesyncer.h"
#include "hashingpipeline.h"
#include "numberedset.h"
#include "partnames.h"
#include "setchecks.h"

#include <QFileInfo>

#include <deque>

namespace tavrin {

namespace {

// The checksum files other tools leave beside their volumes, in the case they are written in or
// in capitals, as Windows tools often write them.
void addChecksumsBeside(const NumberedSet &volumes, SetChecks &checks)
{
    const auto beside = [&volumes](const char *suffix) {
        for (const QString &name :
             {QString::fromLatin1(suffix), QString::fromLatin1(suffix).toUpper()}) {
            const QString path = volumes.besideSet(u'.' + name);
            if (fileExists(path))
                return path;
        }
        return QString();
    };
    for (const char *suffix : {"sha256", "sha256sum"}) {
        if (const QString path = beside(suffix); !path.isEmpty())
            checks.addPartChecksums(path, SetChecksums::Kind::Sha256);
    }
    if (const QString path = beside("sfv"); !path.isEmpty())
        checks.addPartChecksums(path, SetChecksums::Kind::Crc32);
    if (const QString path = beside("crc"); !path.isEmpty())
        checks.addWholeFileChecksum(path);
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString kindName(SetChecksums::Kind kind)
{
    return kind == SetChecksums::Kind::Sha256 ? QStringLiteral("SHA-256")
                                              : QStringLiteral("CRC-32");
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

// What was checked, for the user: "Checked: every part's SHA-256 matches film.mkv.sha256."
QString checkedSummary(const std::vector<SetChecks::CheckedFile> &files)
{
    using What = SetChecks::CheckedFile::What;
    QStringList checked;
    for (const SetChecks::CheckedFile &file : files) {
        if (file.what == What::WholeFile)
            checked << QStringLiteral("the joined file's size and CRC-32 match %1")
                           .arg(nameOf(file.path));
        else
            checked << QStringLiteral("every part's %1 matches %2")
                           .arg(kindName(file.what == What::PartsSha256
                                             ? SetChecksums::Kind::Sha256
                                             : SetChecksums::Kind::Crc32),
                                nameOf(file.path));
    }
    if (checked.isEmpty())
        return QStringLiteral("No checksum file came with the set, so nothing was checked.");
    return QStringLiteral("Checked: ") + checked.join(QStringLiteral("; ")) + u'.';
}

} // namespace

JoinOperation::JoinOperation(OperationFrame &frame, std::function<void()> afterCountPass)
    : m_frame(frame)
    , m_window(frame.window())
    , m_afterCountPass(std::move(afterCountPass))
{}

JoinOperation::~JoinOperation() = default;

JoinOperation::Ended JoinOperation::cannotContinue(const FileError &reason)
{
    // A set that cannot be joined as it stands: nothing has been written yet.
    if (m_names)
        m_names->close();
    m_frame.refuse(reason.message + QStringLiteral(" Cannot continue."), std::nullopt,
                   MessageIcon::Critical);
    return Outcome::Refused;
}

JoinOperation::Ended JoinOperation::refuseTarget(const QString &what)
{
    m_frame.refuse(QStringLiteral("The target file is %1. Choose another target file.").arg(what),
                   Control::txtDest);
    return Outcome::Refused;
}

void JoinOperation::checkEntry(const QString &entry) const
{
    if (!isBareFileName(entry, m_frame.style()))
        throw FileError{QStringLiteral("The part list %1 holds the entry \"%2\", which is not the "
                                       "name of a file in its folder.")
                            .arg(displayName(m_listPath), entry)};
}

JoinOperation::Ended JoinOperation::findSet(const QString &given, const QString &source)
{
    // Tavrin's own set, from its part list, comes first; then another tool's numbered volumes.
    // Each comes with whatever checksum files lie beside it.
    m_listPath = partListPath(source);
    try {
        if (fileExists(m_listPath)) {
            if (m_targetId && fileIdentity(m_listPath) == m_targetId)
                return refuseTarget(QStringLiteral("the part list of the set being joined"));
            m_listHold.setFileName(m_listPath);
            if (!openHeld(m_listHold, platform::Hold::Reading)) {
                m_frame.refuse(QStringLiteral("Another run of Tavrin is writing the set %1 now: "
                                              "wait until it has ended.")
                                   .arg(displayName(m_listPath)),
                               std::nullopt, MessageIcon::Critical);
                return Outcome::Refused;
            }
            m_names = std::make_unique<PartNames>(m_listPath);
            m_checks = std::make_unique<SetChecks>(QStringLiteral("the part list"));
            if (const QString path = checksumFilePath(source); fileExists(path))
                m_checks->addPartChecksums(path, SetChecksums::Kind::Sha256);
        } else {
            std::optional<NumberedSet> volumes = NumberedSet::find(given, m_frame.style());
            if (!volumes) {
                m_window.showMessage(QStringLiteral("Split information missing! Cannot continue."),
                                     MessageIcon::Critical);
                return Outcome::Refused;
            }
            m_volumes = std::make_unique<NumberedSet>(*volumes);
            m_names = std::make_unique<PartNames>(*m_volumes);
            m_checks = std::make_unique<SetChecks>(QStringLiteral("the set"));
            addChecksumsBeside(*m_volumes, *m_checks);
        }
    } catch (const FileError &unusable) {
        return cannotContinue(unusable);
    }
    for (const QString &checksumFile : m_checks->files()) {
        if (m_targetId && fileIdentity(checksumFile) == m_targetId)
            return refuseTarget(QStringLiteral("the checksum file of the set being joined"));
    }
    return std::nullopt;
}

JoinOperation::Ended JoinOperation::countPass()
{
    // Each part is looked up once, by its name in the folder, and the copy pass measures the
    // open file itself: a set of many small parts costs little more than its bytes.
    m_partFiles = std::make_unique<FolderFiles>(m_partFolder);
    m_names->rewind();
    while (const std::optional<QString> entry = m_names->next()) {
        try {
            checkEntry(*entry);
        } catch (const FileError &unsafe) {
            return cannotContinue(unsafe);
        }
        const std::optional<FolderFiles::Info> partInfo = m_partFiles->lookUp(*entry);
        if (!partInfo) {
            m_names->close();
            m_window.showMessage(QStringLiteral("Split file missing! Cannot continue."),
                                 MessageIcon::Information);
            return Outcome::Refused;
        }
        if (partInfo->identity == m_targetId) {
            m_names->close();
            return refuseTarget(QStringLiteral("one of the parts being joined (%1)")
                                    .arg(displayName(m_partFolder + *entry)));
        }
        m_lengths << partInfo->length;
        try {
            m_checks->expect(*entry);
        } catch (const FileError &unchecked) {
            return cannotContinue(unchecked);
        }
    }
    m_names->close();
    try {
        m_checks->checkEveryLineListed();
    } catch (const FileError &unlisted) {
        return cannotContinue(unlisted);
    }
    return std::nullopt;
}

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
    if (!m_checks->isEmpty())
        hashing.emplace(m_checks->digestFactory(), [this] { m_frame.keepResponsive(); });
    std::deque<std::pair<QString, qint64>> hashedParts;
    qsizetype checkedParts = 0;
    const auto checkHashedParts = [&](bool wait) {
        while (!hashedParts.empty()) {
            const std::optional<QByteArray> digest = hashing->takeResult(wait);
            if (!digest)
                return;
            const auto &[entry, length] = hashedParts.front();
            if (const auto mismatch = m_checks->check(checkedParts++, entry, *digest, length))
                throw damaged(*mismatch);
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
    if (!m_volumes && m_checks->isEmpty())
        complete += QStringLiteral("\n\nNothing certified the set as whole: it has no checksum "
                                   "file (%1), which a split writes once every part is written. "
                                   "Parts missing from its end would not show.")
                        .arg(QFileInfo(checksumFilePath(cutExtension(m_listPath, m_frame.style())))
                                 .fileName());
    // Another tool's set says which volumes were joined and what was checked.
    if (m_volumes)
        complete +=
            QStringLiteral("\n\nJoined the %1 volumes %2 to %3. %4")
                .arg(m_volumes->partCount())
                .arg(m_volumes->partName(m_volumes->first()),
                     m_volumes->partName(m_volumes->last()), checkedSummary(m_checks->checked()));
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

        const QString folder = directoryOf(source, style);
        if (folder.isNull())
            throw FileError{QStringLiteral("Cannot tell which folder holds the parts of \"%1\": "
                                           "give the source file with its folder.")
                                .arg(source)};
        m_partFolder = folder + style.separator;
        // Writing the target must never destroy what is being joined.
        m_targetId = fileIdentity(targetPath);

        if (const Ended ended = findSet(given, source))
            return *ended;
        if (const Ended ended = countPass())
            return *ended;
        if (m_afterCountPass)
            m_afterCountPass();
        if (m_lengths.isEmpty())
            throw FileError{
                QStringLiteral("The part list %1 names no parts.").arg(displayName(m_listPath))};

        copyPass(targetPath);
        m_window.showMessage(completionText(), MessageIcon::Information);
        return Outcome::Completed;
    } catch (const FileError &failure) {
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

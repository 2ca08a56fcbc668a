#include "setoperation.h"

#include "numberedset.h"
#include "partnames.h"

#include <QFileInfo>
#include <QSet>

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

// The last volumes that never arrived are missing parts too, when a checksum file names them.
void extendToNamedVolumes(NumberedSet &volumes, SetChecks &checks)
{
    QSet<qint64> later;
    checks.forEachName(qsizetype(volumes.partCount()), [&](const QString &name) {
        if (const std::optional<qint64> number = volumes.numberOf(name);
            number && *number > volumes.last())
            later.insert(*number);
    });
    while (later.contains(volumes.last() + 1))
        volumes.extendTo(volumes.last() + 1);
}

} // namespace

QString kindName(SetChecksums::Kind kind)
{
    return kind == SetChecksums::Kind::Sha256 ? QStringLiteral("SHA-256")
                                              : QStringLiteral("CRC-32");
}

QString checkedSummary(const std::vector<SetChecks::CheckedFile> &files)
{
    using What = SetChecks::CheckedFile::What;
    QStringList checked;
    for (const SetChecks::CheckedFile &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (file.what == What::WholeFile)
            checked << QStringLiteral("the joined file's size and CRC-32 match %1").arg(name);
        else
            checked << QStringLiteral("every part's %1 matches %2")
                           .arg(kindName(file.what == What::PartsSha256
                                             ? SetChecksums::Kind::Sha256
                                             : SetChecksums::Kind::Crc32),
                                name);
    }
    if (checked.isEmpty())
        return QStringLiteral("No checksum file came with the set, so nothing was checked.");
    return QStringLiteral("Checked: ") + checked.join(QStringLiteral("; ")) + u'.';
}

SetOperation::SetOperation(OperationFrame &frame, MissingParts missing)
    : m_frame(frame)
    , m_window(frame.window())
    , m_missing(missing)
{}

SetOperation::~SetOperation() = default;

SetOperation::Ended SetOperation::cannotContinue(const FileError &reason)
{
    // A set that cannot be used as it stands: nothing has been read or written yet.
    if (m_names)
        m_names->close();
    m_frame.refuse(reason.message + QStringLiteral(" Cannot continue."), std::nullopt,
                   MessageIcon::Critical);
    return Outcome::Refused;
}

SetOperation::Ended SetOperation::refuseTarget(const QString &what)
{
    m_frame.refuse(QStringLiteral("The target file is %1. Choose another target file.").arg(what),
                   Control::txtDest);
    return Outcome::Refused;
}

void SetOperation::checkEntry(const QString &entry) const
{
    if (!isBareFileName(entry, m_frame.style()))
        throw FileError{QStringLiteral("The part list %1 holds the entry \"%2\", which is not the "
                                       "name of a file in its folder.")
                            .arg(displayName(m_listPath), entry)};
}

void SetOperation::locateParts(const QString &source)
{
    const QString folder = directoryOf(source, m_frame.style());
    if (folder.isNull())
        throw FileError{QStringLiteral("Cannot tell which folder holds the parts of \"%1\": "
                                       "give the source file with its folder.")
                            .arg(source)};
    m_partFolder = folder + m_frame.style().separator;
}

SetOperation::Ended SetOperation::holdList(const QString &listPath)
{
    // Held for reading for the whole run: no split may write the set meanwhile.
    if (m_listHold.isOpen())
        return std::nullopt;
    m_listHold.setFileName(listPath);
    if (!openHeld(m_listHold, platform::Hold::Reading)) {
        m_frame.refuse(QStringLiteral("Another run of Tavrin is writing the set %1 now: "
                                      "wait until it has ended.")
                           .arg(displayName(listPath)),
                       std::nullopt, MessageIcon::Critical);
        return Outcome::Refused;
    }
    return std::nullopt;
}

SetOperation::Ended SetOperation::findSet(const QString &given, const QString &source)
{
    // Tavrin's own set, from its part list, comes first; then another tool's numbered volumes.
    // Each comes with whatever checksum files lie beside it.
    m_listPath = partListPath(source);
    try {
        if (fileExists(m_listPath)) {
            if (m_targetId && fileIdentity(m_listPath) == m_targetId)
                return refuseTarget(QStringLiteral("the part list of the set being joined"));
            if (const Ended ended = holdList(m_listPath))
                return ended;
            m_names = std::make_unique<PartNames>(m_listPath);
            m_checks = std::make_unique<SetChecks>(QStringLiteral("the part list"));
            if (const QString path = checksumFilePath(source); fileExists(path))
                m_checks->addPartChecksums(path, SetChecksums::Kind::Sha256);
        } else {
            const bool recordMissing = m_missing == MissingParts::Record;
            std::optional<NumberedSet> volumes = NumberedSet::find(
                given, m_frame.style(),
                recordMissing ? NumberedSet::Gaps::Allow : NumberedSet::Gaps::Refuse);
            if (!volumes) {
                m_window.showMessage(QStringLiteral("Split information missing! Cannot continue."),
                                     MessageIcon::Critical);
                return Outcome::Refused;
            }
            m_volumes = std::make_unique<NumberedSet>(*volumes);
            m_checks = std::make_unique<SetChecks>(QStringLiteral("the set"));
            addChecksumsBeside(*m_volumes, *m_checks);
            if (recordMissing)
                extendToNamedVolumes(*m_volumes, *m_checks);
            m_names = std::make_unique<PartNames>(*m_volumes);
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

SetOperation::Ended SetOperation::countPass()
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
        if (partInfo && partInfo->link)
            return cannotContinue(FileError{
                QStringLiteral("The part %1 is a link to another file, and only the set's own "
                               "files are read.")
                    .arg(displayName(m_partFolder + *entry))});
        if (!partInfo && m_missing == MissingParts::Refuse) {
            m_names->close();
            m_window.showMessage(
                QStringLiteral("Split file missing! Cannot continue. %1 is not there.")
                    .arg(displayName(m_partFolder + *entry)),
                MessageIcon::Information);
            return Outcome::Refused;
        }
        if (partInfo && partInfo->identity == m_targetId) {
            m_names->close();
            return refuseTarget(QStringLiteral("one of the parts being joined (%1)")
                                    .arg(displayName(m_partFolder + *entry)));
        }
        m_lengths << (partInfo ? partInfo->length : missingPart);
        try {
            m_checks->expect(*entry);
        } catch (const FileError &unchecked) {
            return cannotContinue(unchecked);
        }
    }
    m_names->close();
    try {
        m_checks->match();
    } catch (const FileError &unlisted) {
        return cannotContinue(unlisted);
    }
    return std::nullopt;
}

} // namespace tavrin

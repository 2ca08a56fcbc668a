#include "operations.h"

#include "bytecopier.h"
#include "checksumfile.h"
#include "fileservices.h"
#include "hashingpipeline.h"
#include "numbers.h"
#include "partnames.h"
#include "parttiling.h"
#include "rejoinscript.h"
#include "setchecks.h"
#include "sha256.h"
#include "tavrin_config.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <deque>

namespace tavrin {

namespace {

// How often a long part lets the window process its events.
constexpr qint64 responsiveIntervalMs = 50;

constexpr Control lockOrder[] = {Control::CmdSrc,  Control::txtSrc,   Control::CmdBase,
                                 Control::txtDest, Control::CmdStart, Control::CmdComb};

// Blanks around the text are not part of it; tabs are.
QString trimmedOfSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

class RunningFlag
{
public:
    explicit RunningFlag(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~RunningFlag() { m_flag = false; }

private:
    bool &m_flag;
};

// Adds each complete part to the part list and, when the split writes one, to the checksum file,
// one line at a time, so that at every moment both name exactly the parts written completely.
class SetLineWriter
{
public:
    SetLineWriter(QFile &list, QFile *checksums)
        : m_list(list)
    {
        if (checksums)
            m_checksums.emplace(*checksums);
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

QString partsWrittenNote(const QString &list, qint64 parts)
{
    if (parts == 0)
        return QStringLiteral("No part was written completely.");
    return QStringLiteral("The part list %1 names the %2 written completely.")
        .arg(displayName(list),
             parts == 1 ? QStringLiteral("first part") : QStringLiteral("%1 parts").arg(parts));
}

} // namespace

FileSetOperations::FileSetOperations(OperationWindow &window, PathStyle style)
    : m_window(window)
    , m_style(style)
{}

void FileSetOperations::refuse(const QString &message, std::optional<Control> focus,
                               MessageIcon icon)
{
    m_window.showMessage(message, icon);
    if (focus)
        m_window.setFocusTo(*focus);
}

bool FileSetOperations::passesCommonChecks(const QString &destinationEmptyMessage)
{
    if (trimmedOfSpaces(m_window.text(Control::txtSrc)).isEmpty()) {
        refuse(QStringLiteral("Source file cannot be empty!"), Control::txtSrc);
        return false;
    }
    if (!fileExists(m_window.text(Control::txtSrc))) {
        refuse(QStringLiteral("Source file not found at location!"), Control::txtSrc);
        return false;
    }
    if (trimmedOfSpaces(m_window.text(Control::txtDest)).isEmpty()) {
        refuse(destinationEmptyMessage, Control::txtDest);
        return false;
    }
    return true;
}

void FileSetOperations::setLocked(bool locked)
{
    for (const Control control : lockOrder)
        m_window.setControlEnabled(control, !locked);
}

void FileSetOperations::advanceProgress(double step)
{
    // The sum is formed in double precision and stored back in the bar's single precision, so
    // steps that add up to just under 100 leave the bar just under 100.
    const double next = double(m_window.progress()) + step;
    m_window.setProgress(next < 100 ? float(next) : 100.0f);
}

void FileSetOperations::stopIfClosing()
{
    if (m_window.closeRequested())
        throw FileError{QStringLiteral("Stopped because the window is being closed.")};
}

void FileSetOperations::yieldToWindow()
{
    m_window.yield();
    m_sinceEvents.restart();
    stopIfClosing();
}

void FileSetOperations::keepResponsive()
{
    if (m_sinceEvents.elapsed() < responsiveIntervalMs)
        return;
    m_window.keepResponsive();
    m_sinceEvents.restart();
    stopIfClosing();
}

std::optional<PartTiling> FileSetOperations::checkSizeMode(qint64 length)
{
    const auto sizeWanted = [this](Control box, double unit) {
        return readNumber(m_window.text(box)) * unit;
    };
    const auto checkSize = [&](Control box, double unit,
                               const QString &tooSmall) -> std::optional<PartTiling> {
        const double size = sizeWanted(box, unit);
        if (size < 1) {
            refuse(tooSmall, box);
            return std::nullopt;
        }
        if (size >= double(length)) {
            refuse(QStringLiteral("File size cannot be equal or greater than file size!"), box);
            return std::nullopt;
        }
        return PartTiling::bySize(length, size);
    };

    if (m_window.isOptionSet(Control::OptFile)) {
        const double count = readNumber(m_window.text(Control::txtFileNo));
        if (count < 2) {
            refuse(QStringLiteral("File count should be greater than 1!"), Control::txtFileNo);
            return std::nullopt;
        }
        if (count >= 1000) {
            refuse(QStringLiteral("File count cannot be equal or greater than 1000!"),
                   Control::txtFileNo);
            return std::nullopt;
        }
        if (length == 0) {
            refuse(QStringLiteral("The source file is empty: there is nothing to split."),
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

bool FileSetOperations::sourceIsInSet(const QString &source, const QString &base,
                                      qint64 partCount) const
{
    const std::optional<FileIdentity> sourceId = fileIdentity(source);
    if (!sourceId)
        return false;
    if (fileIdentity(partListPath(base)) == sourceId)
        return true;

    // Only the files of the base's folder named like the parts this split writes can be
    // overwritten by it; look at those, whatever name the source was given by.
    QString folder = directoryOf(base, m_style);
    if (folder.isNull())
        folder = QStringLiteral(".");
    else if (folder.isEmpty())
        folder = m_style.separator;
    const QString prefix = stemOf(base, m_style) + u'.';
    const Qt::CaseSensitivity cs = m_style.windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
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

Outcome FileSetOperations::split()
{
    RunningFlag running(m_running);
    m_window.setBackground(QStringLiteral("G"));
    m_window.showProgress();

    QFile source;
    QFile list;
    QFile checksums;
    QFile part;
    bool listCreated = false;
    qint64 partsListed = 0;
    QString base;
    std::optional<SetLineWriter> setLines;
    std::optional<HashingPipeline> hashing;
    std::deque<QString> hashedEntries; // complete parts whose digests are still being computed
    // Set while a part is being listed: when that fails, no later part may be listed after it.
    bool listingFailed = false;
    const auto writeHashedLines = [&](bool wait) {
        while (!listingFailed && !hashedEntries.empty()) {
            listingFailed = true;
            const std::optional<QByteArray> digest = hashing->takeResult(wait);
            if (!digest) {
                listingFailed = false;
                return;
            }
            setLines->append(hashedEntries.front(), *digest);
            hashedEntries.pop_front();
            partsListed = setLines->entries();
            listingFailed = false;
        }
    };
    try {
        if (!passesCommonChecks(QStringLiteral("Destination file cannot be empty!")))
            return Outcome::Refused;
        const QString sourcePath = m_window.text(Control::txtSrc);
        const QString destination = m_window.text(Control::txtDest);
        const qint64 length = fileLength(sourcePath);
        const std::optional<PartTiling> tiling = checkSizeMode(length);
        if (!tiling)
            return Outcome::Refused;

        base = cutExtension(destination, m_style);
        if (sourceIsInSet(sourcePath, base, tiling->partCount())) {
            refuse(QStringLiteral("The source file is one of the files this split would write "
                                  "(its part list or one of its parts), so it would be destroyed. "
                                  "Choose another destination."),
                   Control::txtDest);
            return Outcome::Refused;
        }
        if (fileIdentity(checksumFilePath(base)) == fileIdentity(sourcePath)) {
            refuse(QStringLiteral("The source file is the checksum file this split would write, "
                                  "so it would be destroyed. Choose another destination."),
                   Control::txtDest);
            return Outcome::Refused;
        }

        // The part list is 8-bit text: a name that the system's code page cannot hold would be
        // listed under a name no part has, and the set could not be joined.
        if (!fitsTextEncoding(stemOf(base, m_style))) {
            refuse(QStringLiteral("The parts of %1 cannot be listed: their name holds characters "
                                  "that the part list's text (%2) cannot hold. Choose a "
                                  "destination name without them.")
                       .arg(displayName(base), textEncodingName()),
                   Control::txtDest);
            return Outcome::Refused;
        }

        targetName = GetFileFromPath(destination, m_style);
        if (base != destination)
            m_window.setText(Control::txtDest, base);
        const QString stem = stemOf(base, m_style);

        m_window.setProgress(0);
        const double step = tiling->partSize() * 100 / double(length);
        setLocked(true);

        list.setFileName(partListPath(base));
        createForWriting(list);
        listCreated = true;
        listPath = list.fileName();
        checksums.setFileName(checksumFilePath(base));
        if (writeChecksums) {
            createForWriting(checksums);
            hashing.emplace(Sha256::factory(), [this] { keepResponsive(); });
        } else if (checksums.exists() && !checksums.remove()) {
            // An older set's checksum file would make the join of this one fail.
            throw FileError{QStringLiteral("Cannot remove the older checksum file %1: %2.")
                                .arg(displayName(checksums.fileName()), checksums.errorString())};
        }
        setLines.emplace(list, writeChecksums ? &checksums : nullptr);
        source.setFileName(sourcePath);
        openForReading(source);

        ByteCopier copier([this] { keepResponsive(); });
        m_sinceEvents.start();
        const qint64 parts = tiling->partCount();
        for (qint64 k = 0; k < parts; ++k) {
            if (k + 1 < parts)
                yieldToWindow();
            part.setFileName(partPath(base, k));
            createForWriting(part);
            if (hashing) {
                HashingPipeline::Stream stream = hashing->begin(tiling->partLength(k));
                copier.copy(source, tiling->partStart(k), part, tiling->partLength(k), &stream);
                closeChecked(part);
                stream.end();
                hashedEntries.push_back(partEntry(stem, k));
                writeHashedLines(false);
            } else {
                copier.copy(source, tiling->partStart(k), part, tiling->partLength(k));
                closeChecked(part);
                setLines->append(partEntry(stem, k));
                partsListed = setLines->entries();
            }
            advanceProgress(step);
        }
        if (hashing)
            writeHashedLines(true);
        source.close();
        closeChecked(list);
        if (writeChecksums)
            closeChecked(checksums);

        const QString note = createbatch();
        if (!note.isEmpty())
            m_window.showMessage(note, MessageIcon::Information);
        m_window.showMessage(QStringLiteral("File Split Complete"), MessageIcon::Information);
        return Outcome::Completed;
    } catch (const FileError &failure) {
        source.close();
        part.close();
        if (hashing && setLines) {
            // The parts written completely are listed with their checksums; waiting for them
            // takes only as long as hashing what the pipeline holds.
            hashing->setWhileWaiting({});
            try {
                writeHashedLines(true);
            } catch (const FileError &) {
                // The failure being reported matters more; the files still agree.
            }
        }
        list.close();
        checksums.close();
        QString note;
        if (listCreated)
            note = partsWrittenNote(list.fileName(), partsListed) + u' ';
        // A script would rebuild part of the file; an older one of this set would rebuild a mix.
        bool removed = false;
        if (!base.isEmpty()) {
            try {
                removed =
                    removeStaleScript(partListPath(base), partEntry(stemOf(base, m_style), 0));
            } catch (const FileError &) {
                // The failure being reported matters more.
            }
        }
        note += removed ? QStringLiteral("No rejoin script was written, and the older %1 that "
                                         "joined this set was removed.")
                              .arg(displayName(scriptPath(partListPath(base))))
                        : QStringLiteral("No rejoin script was written.");
        m_window.showMessage(
            (QStringLiteral("Split failed: ") + failure.message + u' ' + note).trimmed(),
            MessageIcon::Critical);
        return Outcome::Failed;
    }
}

namespace {

// Why a set gets no rejoin script, for the user; the name is the first one at fault.
QString scriptLeftOut(RejoinScriptWriter::NameProblem problem, const QString &name)
{
    const QString start =
        QStringLiteral("The rejoin script Tavrin.bat was not written: the name \"%1\" ").arg(name);
    switch (problem) {
    case RejoinScriptWriter::NameProblem::None:
        break;
    case RejoinScriptWriter::NameProblem::Unquotable:
        return start +
               QStringLiteral("cannot be written inside quotes for the command interpreter.");
    case RejoinScriptWriter::NameProblem::NotAWindowsName:
        return start + QStringLiteral("is not a file name on Windows (it holds one of ? * : \\ / < "
                                      "> | or names a device), so the command interpreter could "
                                      "take it for other files and delete them.");
    case RejoinScriptWriter::NameProblem::Unreadable:
        return start + QStringLiteral("holds characters outside %1, the only ones the command "
                                      "interpreter is sure to read from a batch file as they are "
                                      "on disk, so it could not find that file.")
                           .arg(batchCharacterSet());
    }
    return {};
}

} // namespace

void FileSetOperations::countfiles()
{
    QFile list(listPath);
    openForReading(list);
    LineReader reader(list);
    listEntries = 0;
    m_scriptLeftOut.clear();
    const auto check = [this](const QString &name) {
        if (m_scriptLeftOut.isEmpty())
            m_scriptLeftOut = scriptLeftOut(RejoinScriptWriter::problemWith(name), name);
    };
    // The script deletes the target before it copies the parts: a target named like one of the
    // set's own files, or like the script itself, would be gone before it is read.
    const auto checkOwnFile = [this](const QString &name) {
        if (m_scriptLeftOut.isEmpty() && RejoinScriptWriter::sameWindowsName(name, targetName))
            m_scriptLeftOut =
                QStringLiteral("The rejoin script Tavrin.bat was not written: the target name "
                               "\"%1\" is also the name of one of the set's own files (%2), so "
                               "the script would delete that file before joining it.")
                    .arg(targetName, name);
    };
    check(targetName);
    checkOwnFile(GetFileFromPath(listPath, m_style));
    const QString checksums = checksumFilePath(cutExtension(listPath, m_style));
    if (fileExists(checksums))
        checkOwnFile(GetFileFromPath(checksums, m_style));
    checkOwnFile(RejoinScriptWriter::scriptName);
    checkOwnFile(RejoinScriptWriter::temporaryName);
    while (!reader.atEnd()) {
        const QString entry = reader.readLine();
        check(entry);
        checkOwnFile(entry);
        ++listEntries;
    }
}

QString FileSetOperations::scriptPath(const QString &list) const
{
    // Beside the part list: the script works on the parts of its own folder.
    const QString folder = directoryOf(list, m_style);
    const QString &name = RejoinScriptWriter::scriptName;
    return folder.isNull() ? name : folder + m_style.separator + name;
}

QString FileSetOperations::createbatch()
{
    if (listPath.isEmpty() || !fileExists(listPath))
        return {};
    countfiles();
    if (listEntries == 0)
        return {};
    if (!m_scriptLeftOut.isEmpty())
        return m_scriptLeftOut;

    // Written beside itself and put in place at the end, so an earlier script survives a failure.
    ReplacingWriter script(scriptPath(listPath));
    script.open();
    QFile list(listPath);
    openForReading(list);
    RejoinScriptWriter writer(script.file(), targetName, QStringLiteral(TAVRIN_AUTHOR),
                              QStringLiteral(TAVRIN_CONTACT));
    // Two passes over the list: the script checks every part before it copies the first.
    for (const bool copying : {false, true}) {
        if (!list.seek(0))
            throw FileError{QStringLiteral("Cannot read %1: %2.")
                                .arg(displayName(listPath), list.errorString())};
        LineReader reader(list);
        for (qint64 i = 0; i < listEntries && !reader.atEnd(); ++i) {
            const QString entry = reader.readLine();
            if (copying)
                writer.addEntry(entry);
            else
                writer.checkPart(entry);
        }
    }
    writer.finish();
    list.close();
    script.commit();
    return {};
}

bool FileSetOperations::removeStaleScript(const QString &list, const QString &firstEntry) const
{
    const QString path = scriptPath(list);
    QFile script(path);
    if (!fileExists(path) || !script.open(QIODevice::ReadOnly))
        return false;
    // A script is a few lines a thousand parts; one much larger is not one of Tavrin's.
    const QByteArray bytes = script.read(64 * 1024 * 1024);
    script.close();
    return RejoinScriptWriter::joinsSet(bytes, firstEntry) && script.remove();
}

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

} // namespace

Outcome FileSetOperations::join()
{
    RunningFlag running(m_running);
    m_window.setBackground(QStringLiteral("Y"));
    m_window.showProgress();

    std::optional<PartNames> names;
    ReadOnlyFile part;
    std::optional<ReplacingWriter> target;
    try {
        if (!passesCommonChecks(QStringLiteral("Target file cannot be empty!")))
            return Outcome::Refused;
        const QString given = m_window.text(Control::txtSrc);
        const QString source = cutExtension(given, m_style);
        if (source != given)
            m_window.setText(Control::txtSrc, source);
        const QString targetPath = m_window.text(Control::txtDest);

        const QString folder = directoryOf(source, m_style);
        if (folder.isNull())
            throw FileError{QStringLiteral("Cannot tell which folder holds the parts of \"%1\": "
                                           "give the source file with its folder.")
                                .arg(source)};
        const QString partFolder = folder + m_style.separator;
        // A set that cannot be joined as it stands: nothing has been written yet.
        const auto cannotContinue = [&](const FileError &reason) {
            if (names)
                names->close();
            refuse(reason.message + QStringLiteral(" Cannot continue."), std::nullopt,
                   MessageIcon::Critical);
            return Outcome::Refused;
        };
        const auto refuseTarget = [this](const QString &what) {
            refuse(QStringLiteral("The target file is %1. Choose another target file.").arg(what),
                   Control::txtDest);
            return Outcome::Refused;
        };
        // Writing the target must never destroy what is being joined.
        const std::optional<FileIdentity> targetId = fileIdentity(targetPath);

        // Tavrin's own set, from its part list, comes first; then another tool's numbered
        // volumes. Each comes with whatever checksum files lie beside it.
        std::optional<SetChecks> checks;
        std::optional<NumberedSet> volumes;
        const QString listPath = partListPath(source);
        try {
            if (fileExists(listPath)) {
                if (targetId && fileIdentity(listPath) == targetId)
                    return refuseTarget(QStringLiteral("the part list of the set being joined"));
                names.emplace(listPath);
                checks.emplace(QStringLiteral("the part list"));
                if (const QString path = checksumFilePath(source); fileExists(path))
                    checks->addPartChecksums(path, SetChecksums::Kind::Sha256);
            } else {
                volumes = NumberedSet::find(given, m_style);
                if (!volumes) {
                    m_window.showMessage(
                        QStringLiteral("Split information missing! Cannot continue."),
                        MessageIcon::Critical);
                    return Outcome::Refused;
                }
                names.emplace(*volumes);
                checks.emplace(QStringLiteral("the set"));
                addChecksumsBeside(*volumes, *checks);
            }
        } catch (const FileError &unusable) {
            return cannotContinue(unusable);
        }
        for (const QString &checksumFile : checks->files()) {
            if (targetId && fileIdentity(checksumFile) == targetId)
                return refuseTarget(QStringLiteral("the checksum file of the set being joined"));
        }

        const auto checkEntry = [&](const QString &entry) {
            if (!isBareFileName(entry, m_style))
                throw FileError{QStringLiteral("The part list %1 holds the entry \"%2\", which is "
                                               "not the name of a file in its folder.")
                                    .arg(displayName(listPath), entry)};
        };
        // Each part is looked up once, by its name in the folder, and the copy pass measures the
        // open file itself: a set of many small parts costs little more than its bytes.
        const FolderFiles partFiles(partFolder);

        // The lengths seen now, so that a part changed before it is copied is not joined
        // silently.
        QList<qint64> lengths;
        names->rewind();
        while (const std::optional<QString> entry = names->next()) {
            try {
                checkEntry(*entry);
            } catch (const FileError &unsafe) {
                return cannotContinue(unsafe);
            }
            const std::optional<FolderFiles::Info> partInfo = partFiles.lookUp(*entry);
            if (!partInfo) {
                names->close();
                m_window.showMessage(QStringLiteral("Split file missing! Cannot continue."),
                                     MessageIcon::Information);
                return Outcome::Refused;
            }
            if (partInfo->identity == targetId) {
                names->close();
                return refuseTarget(QStringLiteral("one of the parts being joined (%1)")
                                        .arg(displayName(partFolder + *entry)));
            }
            lengths << partInfo->length;
            try {
                checks->expect(*entry);
            } catch (const FileError &unchecked) {
                return cannotContinue(unchecked);
            }
        }
        names->close();
        try {
            checks->checkEveryLineListed();
        } catch (const FileError &unlisted) {
            return cannotContinue(unlisted);
        }
        if (afterCountPass)
            afterCountPass();

        if (lengths.isEmpty())
            throw FileError{
                QStringLiteral("The part list %1 names no parts.").arg(displayName(listPath))};
        const double step = 100.0 / double(lengths.size());
        setLocked(true);
        m_window.setProgress(0);

        names->rewind();
        target.emplace(targetPath);
        target->open();
        ByteCopier copier([this] { keepResponsive(); });
        copier.setGathering(true);
        m_sinceEvents.start();
        const auto changedList = [&] {
            return FileError{QStringLiteral("The part list %1 was changed while the parts were "
                                            "being joined.")
                                 .arg(displayName(listPath))};
        };
        // The parts appended whose digests are still being computed, oldest first, with their
        // lengths.
        std::optional<HashingPipeline> hashing;
        if (!checks->isEmpty())
            hashing.emplace(checks->digestFactory(), [this] { keepResponsive(); });
        std::deque<std::pair<QString, qint64>> hashedParts;
        qsizetype checkedParts = 0;
        const auto checkHashedParts = [&](bool wait) {
            while (!hashedParts.empty()) {
                const std::optional<QByteArray> digest = hashing->takeResult(wait);
                if (!digest)
                    return;
                const auto &[entry, length] = hashedParts.front();
                checks->check(checkedParts++, entry, *digest, length);
                hashedParts.pop_front();
            }
        };
        for (const qint64 expectedLength : std::as_const(lengths)) {
            const std::optional<QString> entry = names->next();
            if (!entry)
                throw changedList();
            checkEntry(*entry);
            partFiles.openForReading(*entry, part);
            const qint64 length = part.size();
            if (length != expectedLength)
                throw FileError{QStringLiteral("Cannot join %1: it was %2 bytes long when the "
                                               "parts were checked and is %3 bytes now.")
                                    .arg(displayName(part.fileName()))
                                    .arg(expectedLength)
                                    .arg(length)};
            if (hashing) {
                HashingPipeline::Stream stream = hashing->begin(length);
                copier.copy(part, 0, target->file(), length, &stream);
                stream.end();
                hashedParts.emplace_back(*entry, length);
                checkHashedParts(false);
            } else {
                copier.copy(part, 0, target->file(), length);
            }
            part.close();
            advanceProgress(step);
            yieldToWindow();
        }
        if (names->next())
            throw changedList();
        if (hashing)
            checkHashedParts(true);
        checks->finish();
        copier.flush();
        names->close();
        target->commit();
        QString complete = QStringLiteral("File Join Complete");
        // Another tool's set says which volumes were joined and what was checked.
        if (volumes)
            complete += QStringLiteral("\n\nJoined the %1 volumes %2 to %3. %4")
                            .arg(volumes->partCount())
                            .arg(volumes->partName(volumes->first()),
                                 volumes->partName(volumes->last()), checks->summary());
        m_window.showMessage(complete, MessageIcon::Information);
        return Outcome::Completed;
    } catch (const FileError &failure) {
        part.close();
        if (names)
            names->close();
        QString outcome;
        if (target && !target->writesDirectly()) {
            const bool existed = QFileInfo::exists(m_window.text(Control::txtDest));
            target->discard();
            outcome = existed ? QStringLiteral("The target file was left as it was.")
                              : QStringLiteral("No target file was written.");
        }
        m_window.showMessage(
            (QStringLiteral("Join failed: ") + failure.message + u' ' + outcome).trimmed(),
            MessageIcon::Critical);
        setLocked(false);
        return Outcome::Failed;
    }
}

} // namespace tavrin

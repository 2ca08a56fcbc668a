#include "checkoperation.h"

#include "bytecopier.h"
#include "hashingpipeline.h"
#include "partnames.h"

#include <QFileInfo>

#include <algorithm>
#include <deque>

namespace tavrin {

namespace {

using State = CheckReport::Part::State;

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString hex(quint32 crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList &items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

} // namespace

qsizetype CheckReport::count(Part::State state) const
{
    return std::count_if(parts.cbegin(), parts.cend(),
                         [state](const Part &part) { return part.state == state; });
}

CheckOperation::CheckOperation(OperationFrame &frame,
                               std::function<void(const CheckReport &)> resultAdded)
    : SetOperation(frame, MissingParts::Record)
    , m_resultAdded(std::move(resultAdded))
{}

CheckOperation::~CheckOperation() = default;

void CheckOperation::added()
{
    if (m_resultAdded)
        m_resultAdded(m_report);
}

CheckReport CheckOperation::run()
{
    OperationFrame::Run running(m_frame);
    m_window.showProgress();
    try {
        if (!m_frame.passesSourceChecks())
            return m_report;
        const QString given = m_window.text(Control::txtSrc);
        const QString source = cutExtension(given, m_frame.style());
        locateParts(source);
        if (const Ended ended = findSet(given, source)) {
            m_report.outcome = *ended;
            return m_report;
        }
        m_report.checksumFiles = m_checks->checked();
        if (const Ended ended = countPass()) {
            m_report.outcome = *ended;
            return m_report;
        }
        if (m_lengths.isEmpty())
            throw FileError{
                QStringLiteral("The part list %1 names no parts.").arg(displayName(m_listPath))};

        readPass();
        const bool whole = !m_report.checksumFiles.empty() &&
                           m_report.count(State::Whole) == qsizetype(m_report.parts.size()) &&
                           (!m_report.wholeFile ||
                            m_report.wholeFile->state == CheckReport::WholeFile::State::Whole);
        m_report.outcome = whole ? Outcome::Completed : Outcome::Failed;
        m_window.showMessage(summary(), whole ? MessageIcon::Information : MessageIcon::Critical);
    } catch (const FileError &failure) {
        fail(failure.message);
    } catch (const std::exception &failure) {
        // Running out of memory, say: a failure like any other, told to the user.
        fail(QStringLiteral("%1.").arg(QString::fromLocal8Bit(failure.what())));
    }
    return m_report;
}

void CheckOperation::readPass()
{
    qint64 total = 0;
    for (const qint64 length : std::as_const(m_lengths))
        total += std::max<qint64>(length, 0);
    // The share of the bytes read, so that a set of a few long parts moves too.
    qint64 done = 0;
    const auto showProgress = [&](qint64 within) {
        m_window.setProgress(total > 0 ? float(100.0 * double(done + within) / double(total))
                                       : 0.0f);
    };
    m_frame.setLocked(true);
    m_locked = true;
    m_window.setProgress(0);
    m_frame.startClock();

    std::optional<HashingPipeline> hashing;
    if (!m_checks->isEmpty())
        hashing.emplace(m_checks->digestFactory(), [this] { m_frame.keepResponsive(); });
    const bool partChecksums =
        std::any_of(m_report.checksumFiles.cbegin(), m_report.checksumFiles.cend(),
                    [](const SetChecks::CheckedFile &file) {
                        return file.what != SetChecks::CheckedFile::What::WholeFile;
                    });
    qint64 partLength = 0;
    qint64 within = 0;
    ByteCopier reader([&] {
        within = std::min(within + ByteCopier::bufferSize, partLength);
        showProgress(within);
        m_frame.keepResponsive();
    });

    // The parts looked at whose results are not in the report yet, oldest first; `hashed` when a
    // digest of their bytes is on its way.
    struct Pending
    {
        CheckReport::Part part;
        bool hashed;
    };
    std::deque<Pending> pending;
    bool everyPartRead = true;
    const auto takeResults = [&](bool wait) {
        while (!pending.empty()) {
            CheckReport::Part &part = pending.front().part;
            if (pending.front().hashed) {
                const std::optional<QByteArray> digest = hashing->takeResult(wait);
                if (!digest)
                    return;
                // The index counts the missing parts too, as the count pass took them.
                const auto mismatch = m_checks->check(qsizetype(m_report.parts.size()), part.name,
                                                      *digest, part.length);
                if (part.state != State::Unreadable) {
                    part.state = mismatch        ? State::Damaged
                                 : partChecksums ? State::Whole
                                                 : State::Unchecked;
                }
                if (mismatch && part.state == State::Damaged) {
                    part.checksumFile = mismatch->checksumFile;
                    part.kind = mismatch->kind;
                }
            }
            everyPartRead =
                everyPartRead && part.state != State::Missing && part.state != State::Unreadable;
            m_report.parts.push_back(std::move(part));
            pending.pop_front();
            // With only the joined file's checksum, no part's result is known before the end.
            if (partChecksums || !hashing)
                added();
        }
    };

    const auto changedList = [this] {
        return FileError{QStringLiteral("The part list %1 was changed while the parts were being "
                                        "checked.")
                             .arg(displayName(m_listPath))};
    };
    m_names->rewind();
    for (const qint64 length : std::as_const(m_lengths)) {
        const std::optional<QString> entry = m_names->next();
        if (!entry)
            throw changedList();
        checkEntry(*entry);
        Pending next{CheckReport::Part{*entry, State::Unchecked, length, {}, {}, {}}, false};
        if (length == missingPart) {
            next.part.state = State::Missing;
        } else if (hashing) {
            partLength = length;
            within = 0;
            next.hashed = readPart(next.part, *hashing, reader);
        }
        pending.push_back(std::move(next));
        takeResults(false);
        done += std::max<qint64>(length, 0);
        showProgress(0);
        m_frame.yieldToWindow();
    }
    if (m_names->next())
        throw changedList();
    m_names->close();
    if (hashing)
        takeResults(true);

    for (const SetChecks::CheckedFile &file : m_report.checksumFiles) {
        if (file.what != SetChecks::CheckedFile::What::WholeFile)
            continue;
        CheckReport::WholeFile &wholeFile = m_report.wholeFile.emplace(CheckReport::WholeFile{});
        wholeFile.checksumFile = file.path;
        wholeFile.name = m_checks->wholeFileName();
        if (everyPartRead) {
            wholeFile.mismatch = m_checks->finish();
            wholeFile.state = wholeFile.mismatch ? CheckReport::WholeFile::State::Damaged
                                                 : CheckReport::WholeFile::State::Whole;
        }
        // When only the joined file's checksum came, its verdict is each part's.
        if (!partChecksums && wholeFile.state == CheckReport::WholeFile::State::Whole) {
            for (CheckReport::Part &part : m_report.parts)
                part.state = State::Whole;
        }
    }
    m_window.setProgress(100);
    m_frame.setLocked(false);
    m_locked = false;
    added();
}

bool CheckOperation::readPart(CheckReport::Part &part, HashingPipeline &hashing, ByteCopier &reader)
{
    try {
        m_partFiles->openForReading(part.name, m_part);
    } catch (const FileError &unreadable) {
        part.state = State::Unreadable;
        part.reason = unreadable.message;
        return false;
    }
    part.length = m_part.size();
    HashingPipeline::Stream stream = hashing.begin(part.length);
    try {
        reader.hashOnly(m_part, part.length, stream);
    } catch (const FileError &unreadable) {
        // Stopping is no fault of the part.
        if (m_window.closeRequested())
            throw;
        part.state = State::Unreadable;
        part.reason = unreadable.message;
    }
    stream.end();
    m_part.close();
    return true;
}

QString CheckOperation::summary() const
{
    const qsizetype parts = qsizetype(m_report.parts.size());
    if (m_report.outcome == Outcome::Completed)
        return (parts == 1 ? QStringLiteral("Check Complete: the set's one part is whole.")
                           : QStringLiteral("Check Complete: all %1 parts of the set are whole.")
                                 .arg(parts)) +
               u'\n' + checkedSummary(m_report.checksumFiles);

    QStringList faults;
    const auto fault = [&](State state, const QString &one, const QString &many) {
        const qsizetype count = m_report.count(state);
        if (count == 0)
            return;
        const QString verb = count == 1 ? one : many;
        if (!faults.isEmpty())
            faults << QStringLiteral("%1 %2").arg(count).arg(verb);
        else if (parts == 1)
            faults << QStringLiteral("its one part %1").arg(verb);
        else
            faults << QStringLiteral("%1 of its %2 parts %3").arg(count).arg(parts).arg(verb);
    };
    fault(State::Damaged, QStringLiteral("is damaged"), QStringLiteral("are damaged"));
    fault(State::Missing, QStringLiteral("is missing"), QStringLiteral("are missing"));
    fault(State::Unreadable, QStringLiteral("cannot be read"), QStringLiteral("cannot be read"));

    QStringList lines;
    const std::optional<CheckReport::WholeFile> &wholeFile = m_report.wholeFile;
    const bool wholeFileDamaged =
        wholeFile && wholeFile->state == CheckReport::WholeFile::State::Damaged;
    if (!faults.isEmpty())
        lines << QStringLiteral("The set is not whole: %1.").arg(listed(faults));
    else if (wholeFileDamaged)
        lines << QStringLiteral("The set is not whole.");
    if (wholeFileDamaged) {
        const SetChecks::WholeFileMismatch &whole = *wholeFile->mismatch;
        const QString name = nameOf(whole.checksumFile);
        if (whole.length != whole.expectedLength)
            lines << QStringLiteral("Joined, the parts are %1 bytes long, and %2 gives %3 bytes.")
                         .arg(whole.length)
                         .arg(name)
                         .arg(whole.expectedLength);
        else
            lines << QStringLiteral("Joined, the parts have the CRC-32 checksum %1, and %2 gives "
                                    "%3.")
                         .arg(hex(whole.crc32), name, hex(whole.expectedCrc32));
    }
    if (m_report.checksumFiles.empty()) {
        lines << QStringLiteral("No checksum file came with the set, so its parts could not be "
                                "checked.");
        return lines.join(u'\n');
    }
    if (m_report.count(State::Unchecked) > 0)
        lines << QStringLiteral("No checksum file gives the parts' own checksums, so which part "
                                "is at fault cannot be told.");
    QStringList names;
    for (const SetChecks::CheckedFile &file : m_report.checksumFiles)
        names << nameOf(file.path);
    lines << QStringLiteral("Checked against %1.").arg(listed(names));
    return lines.join(u'\n');
}

void CheckOperation::fail(const QString &failure)
{
    m_part.close();
    if (m_names)
        m_names->close();
    m_report.outcome = Outcome::Failed;
    m_window.showMessage(QStringLiteral("Check failed: ") + failure, MessageIcon::Critical);
    if (m_locked)
        m_frame.setLocked(false);
}

} // namespace tavrin

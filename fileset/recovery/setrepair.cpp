#include "setrepair.h"

#include "crc32.h"
#include "fileservices.h"
#include "galois16.h"
#include "md5lanes.h"
#include "regionkernels.h"
#include "rssolver.h"
#include "systemhash.h"
#include "taskpool.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::recovery {

namespace {

constexpr qint64 readBlock = qint64(4) << 20;

// Reads up to `size` bytes at `offset`: fewer only at the end of the file.
qint64 readUpTo(const ReadOnlyFile &file, qint64 offset, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.readAt(offset + done, data + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

QString joinedNames(const QStringList &names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace

bool Diagnosis::whole() const
{
    return std::all_of(files.begin(), files.end(), [](const FileCheck &file) {
        return file.status == FileCheck::Status::Intact;
    });
}

QStringList Diagnosis::names(FileCheck::Status status) const
{
    QStringList names;
    for (const FileCheck &file : files) {
        if (file.status == status)
            names << file.name;
    }
    // By name, as the user sees the parts in a folder, not in the order of their File IDs.
    names.sort();
    return names;
}

QString SetRepair::lackingMessage(const Diagnosis &diagnosis)
{
    QStringList sentences;
    const QStringList damaged = diagnosis.names(FileCheck::Status::Damaged);
    const QStringList missing = diagnosis.names(FileCheck::Status::Missing);
    if (!damaged.isEmpty())
        sentences << QStringLiteral("Damaged: %1.").arg(joinedNames(damaged));
    if (!missing.isEmpty())
        sentences << QStringLiteral("Missing: %1.").arg(joinedNames(missing));
    sentences << QStringLiteral("Rebuilding them takes %1 recovery slices and there are %2: %3.")
                     .arg(diagnosis.lostSlices)
                     .arg(diagnosis.recoverySlices)
                     .arg(diagnosis.lacking() == 1
                              ? QStringLiteral("1 recovery slice is lacking")
                              : QStringLiteral("%1 recovery slices are lacking")
                                    .arg(diagnosis.lacking()));
    return sentences.join(u' ');
}

struct SetRepair::Sources
{
    std::vector<std::unique_ptr<FilePacketSource>> par2;
};

SetRepair::SetRepair(const QString &folder, const QStringList &par2Files, RepairOptions options)
    : m_folder(folder)
    , m_options(std::move(options))
    , m_sources(std::make_unique<Sources>())
{
    if (par2Files.isEmpty())
        throw FileError{QStringLiteral("There are no PAR2 files in %1.").arg(displayName(folder))};
    Par2Reader reader;
    QString unreadable;
    for (int i = 0; i < par2Files.size(); ++i) {
        // A volume that cannot be read is passed over, as a damaged one is: the others may
        // hold enough.
        try {
            auto source = std::make_unique<FilePacketSource>(par2Files[i]);
            reader.read(*source, i);
            m_sources->par2.push_back(std::move(source));
        } catch (const FileError &error) {
            if (unreadable.isEmpty())
                unreadable = error.message;
            m_sources->par2.push_back(nullptr);
        }
    }
    try {
        m_set = reader.result();
    } catch (const FileError &error) {
        throw FileError{QStringLiteral("The PAR2 files beside %1 cannot be used. %2%3")
                            .arg(displayName(par2Files.first()), error.message,
                                 unreadable.isEmpty() ? QString() : u' ' + unreadable)};
    }
}

SetRepair::~SetRepair() = default;

const Diagnosis &SetRepair::diagnose()
{
    TaskPool pool(m_options.threads);
    const qint64 sliceSize = qint64(m_set.sliceSize);
    m_good.assign(size_t(m_set.sliceCount), false);
    m_diagnosis = {};
    m_diagnosis.recoverySlices = int(m_set.recovery.size());

    qint64 total = 0;
    for (const par2::FileEntry &entry : m_set.files)
        total += qint64(entry.length);
    qint64 done = 0;
    // Slices held whole for their MD5s in lanes, up to this many bytes of them at once.
    const qint64 wholeSlices = qint64(64) << 20;
    std::vector<uchar> slices;

    for (int f = 0; f < m_set.files.size(); ++f) {
        const par2::FileEntry &entry = m_set.files[f];
        FileCheck check;
        check.name = entry.name;
        check.slices = int(entry.slices.size());
        const QString path = QDir(m_folder).filePath(entry.name);
        const QFileInfo info(path);
        if (info.isSymLink())
            throw FileError{QStringLiteral("%1 is a link: a part is repaired only where it is.")
                                .arg(displayName(path))};
        if (!info.exists()) {
            m_diagnosis.files.append(check);
            continue;
        }
        if (!info.isFile())
            throw FileError{QStringLiteral("%1 is not a regular file.").arg(displayName(path))};
        ReadOnlyFile file;
        file.open(path);
        const int first = m_set.firstSlice[f];
        // Slices are checked several at a time: each read whole on a thread of its own and its
        // CRC-32 made there, then their MD5s side by side in lanes. Slices too large to hold
        // that many of are read and hashed a block at a time, each on its own.
        const bool whole = sliceSize <= wholeSlices;
        const int group =
            whole ? int(std::clamp<qint64>(wholeSlices / sliceSize, 1, qint64(Md5Lanes::widest())))
                  : pool.threads() * 2;
        if (whole && slices.size() < size_t(group) * size_t(sliceSize))
            slices.resize(size_t(group) * size_t(sliceSize));
        for (int s0 = 0; s0 < check.slices; s0 += group) {
            const int count = std::min(group, check.slices - s0);
            std::vector<char> goods(size_t(count), 0);
            pool.run(count, [&](int task) {
                const int s = s0 + task;
                const qint64 offset = qint64(s) * sliceSize;
                const qint64 want = std::min<qint64>(sliceSize, qint64(entry.length) - offset);
                const par2::SliceChecksum &expected = entry.slices[s];
                if (whole) {
                    char *data = reinterpret_cast<char *>(slices.data()) + qint64(task) * sliceSize;
                    if (readUpTo(file, offset, data, want) < want)
                        return; // the file ends early
                    std::memset(data + want, 0, size_t(sliceSize - want));
                    Crc32 crc;
                    crc.update(data, sliceSize);
                    goods[size_t(task)] = Crc32::valueOf(crc.result()) == expected.crc;
                    return;
                }
                SystemHash md5(SystemHash::Algorithm::Md5);
                Crc32 crc;
                std::vector<char> buffer(size_t(std::min(sliceSize, readBlock)));
                qint64 at = 0;
                while (at < want) {
                    const qint64 piece = std::min<qint64>(qint64(buffer.size()), want - at);
                    const qint64 got = readUpTo(file, offset + at, buffer.data(), piece);
                    if (got < piece)
                        return; // the file ends early
                    md5.update(buffer.data(), got);
                    crc.update(buffer.data(), got);
                    at += got;
                }
                std::fill(buffer.begin(), buffer.end(), 0);
                for (qint64 pad = sliceSize - want; pad > 0;) {
                    const qint64 piece = std::min<qint64>(qint64(buffer.size()), pad);
                    md5.update(buffer.data(), piece);
                    crc.update(buffer.data(), piece);
                    pad -= piece;
                }
                goods[size_t(task)] =
                    Crc32::valueOf(crc.result()) == expected.crc && md5.result() == expected.md5;
            });
            if (whole) {
                std::vector<const uchar *> data(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                    data[size_t(i)] = slices.data() + qint64(i) * sliceSize;
                Md5Lanes md5(static_cast<size_t>(count));
                md5.update(data.data(), size_t(sliceSize));
                const std::vector<uchar> digests = md5.finish();
                for (int i = 0; i < count; ++i) {
                    goods[size_t(i)] =
                        goods[size_t(i)] &&
                        QByteArrayView(digests.data() + 16 * i, 16) == entry.slices[s0 + i].md5;
                }
            }
            for (int i = 0; i < count; ++i) {
                m_good[size_t(first + s0 + i)] = goods[size_t(i)] != 0;
                check.goodSlices += goods[size_t(i)] != 0 ? 1 : 0;
            }
            done += std::min<qint64>(qint64(count) * sliceSize,
                                     qint64(entry.length) - qint64(s0) * sliceSize);
            if (m_options.progress)
                m_options.progress(done, total);
        }
        check.status = check.goodSlices == check.slices && quint64(file.size()) == entry.length
                           ? FileCheck::Status::Intact
                           : FileCheck::Status::Damaged;
        m_diagnosis.files.append(check);
    }
    m_diagnosis.lostSlices = int(std::count(m_good.begin(), m_good.end(), false));
    m_diagnosed = true;
    return m_diagnosis;
}

QStringList SetRepair::repair()
{
    if (!m_diagnosed)
        diagnose();
    if (m_diagnosis.whole())
        return {};
    if (m_diagnosis.lacking() > 0)
        throw FileError{lackingMessage(m_diagnosis)};

    const qint64 sliceSize = qint64(m_set.sliceSize);
    QList<int> lost;
    std::vector<int> fileOfSlice(size_t(m_set.sliceCount));
    for (int f = 0; f < m_set.files.size(); ++f) {
        for (int s = 0; s < m_set.files[f].slices.size(); ++s)
            fileOfSlice[size_t(m_set.firstSlice[f] + s)] = f;
    }
    for (int i = 0; i < m_set.sliceCount; ++i) {
        if (!m_good[size_t(i)])
            lost.append(i);
    }
    const int k = int(lost.size());
    if (solverMemory(k) > m_options.memoryBudget)
        throw FileError{QStringLiteral("Rebuilding %1 slices needs more memory than the %2 MiB "
                                       "a repair may take.")
                            .arg(k)
                            .arg(m_options.memoryBudget >> 20)};
    QList<quint32> available;
    for (const RecoverySliceRef &ref : m_set.recovery)
        available.append(ref.exponent);
    const std::optional<RepairSolution> solution = solveRepair(lost, available);
    if (!solution)
        throw FileError{
            QStringLiteral("%1 The %2 recovery slices there are cannot rebuild these %3 lost "
                           "slices together: their equations depend on each other. More recovery "
                           "slices are needed.")
                .arg(lackingMessage(m_diagnosis)
                         .section(QStringLiteral("Rebuilding"), 0, 0)
                         .trimmed())
                .arg(available.size())
                .arg(k)};
    std::vector<const RecoverySliceRef *> used;
    for (quint32 exponent : solution->exponents) {
        for (const RecoverySliceRef &ref : m_set.recovery) {
            if (ref.exponent == exponent)
                used.push_back(&ref);
        }
    }

    // The files read: those there are, damaged or not.
    std::vector<std::unique_ptr<ReadOnlyFile>> inputs(size_t(m_set.files.size()));
    std::vector<std::unique_ptr<ReplacingWriter>> writers(size_t(m_set.files.size()));
    for (int f = 0; f < m_set.files.size(); ++f) {
        const QString path = QDir(m_folder).filePath(m_set.files[f].name);
        if (m_diagnosis.files[f].status != FileCheck::Status::Missing) {
            inputs[size_t(f)] = std::make_unique<ReadOnlyFile>();
            inputs[size_t(f)]->open(path);
        }
        if (m_diagnosis.files[f].status == FileCheck::Status::Intact)
            continue;
        writers[size_t(f)] = std::make_unique<ReplacingWriter>(path);
        writers[size_t(f)]->open();
    }

    // The intact slices of a damaged file are copied; the lost ones are written as zeros and
    // then overwritten with what the solution gives.
    {
        std::vector<char> buffer(static_cast<size_t>(readBlock));
        for (int f = 0; f < m_set.files.size(); ++f) {
            if (!writers[size_t(f)])
                continue;
            const par2::FileEntry &entry = m_set.files[f];
            QFile &out = writers[size_t(f)]->file();
            for (int s = 0; s < entry.slices.size(); ++s) {
                const qint64 offset = qint64(s) * sliceSize;
                const qint64 length = std::min<qint64>(sliceSize, qint64(entry.length) - offset);
                const bool good = m_good[size_t(m_set.firstSlice[f] + s)];
                for (qint64 at = 0; at < length;) {
                    const qint64 piece = std::min<qint64>(qint64(buffer.size()), length - at);
                    if (good) {
                        if (readUpTo(*inputs[size_t(f)], offset + at, buffer.data(), piece) !=
                            piece)
                            throw FileError{
                                QStringLiteral("%1 became shorter while it was repaired.")
                                    .arg(displayName(inputs[size_t(f)]->fileName()))};
                    } else {
                        std::fill(buffer.begin(), buffer.begin() + piece, 0);
                    }
                    platform::writeAll(out, buffer.data(), piece, out.fileName());
                    at += piece;
                }
            }
        }
    }

    // The lost slices, a range of bytes of every slice at a time: the recovery slices less
    // the intact slices' share, then the inverse applied to them.
    TaskPool pool(m_options.threads);
    const qint64 budget = std::max<qint64>(m_options.memoryBudget - solverMemory(k), 0);
    // The recovery data and a group of lost slices rebuilt from it, a range of each.
    qint64 range =
        std::min<qint64>(sliceSize, std::max<qint64>(64, budget / (k + 8 + 2) / 64 * 64));
    const qint64 batchBytes = std::max<qint64>(range, qint64(8) << 20);
    const int batchSlices =
        int(std::max<qint64>(1, std::min<qint64>(batchBytes / range, 65536 / std::max(k, 1))));
    std::vector<uchar> recovery(size_t(k) * size_t(range));
    std::vector<uchar> batch(size_t(batchSlices) * size_t(range));
    // The lost slices rebuilt together: as many as one pass of the widest kernel makes.
    const int lostGroup = std::min(k, 8);
    std::vector<uchar> out(size_t(lostGroup) * size_t(range));
    std::vector<RegionMultiplier> multipliers;
    std::vector<RegionMultiplier> inverse(size_t(k) * size_t(lostGroup));
    const Kernel kernel = bestKernel();
    std::vector<int> pending;
    const qint64 share = std::max<qint64>(16 * 1024, (range / (pool.threads() * 4) + 63) / 64 * 64);

    const qint64 progressTotal = qint64(m_set.sliceCount) * sliceSize;
    qint64 progressDone = 0;
    for (qint64 begin = 0; begin < sliceSize; begin += range) {
        const qint64 length = std::min(range, sliceSize - begin);
        const int shares = int((length + share - 1) / share);
        for (int r = 0; r < k; ++r) {
            const RecoverySliceRef &ref = *used[size_t(r)];
            const PacketSource &source = *m_sources->par2[size_t(ref.source)];
            char *data = reinterpret_cast<char *>(recovery.data()) + qint64(r) * range;
            qint64 got = 0;
            while (got < length) {
                const qint64 n = source.readAt(ref.offset + begin + got, data + got, length - got);
                if (n <= 0)
                    throw FileError{QStringLiteral("%1 became shorter while it was read.")
                                        .arg(displayName(source.name()))};
                got += n;
            }
        }
        auto runBatch = [&] {
            if (pending.empty())
                return;
            multipliers.clear();
            for (size_t b = 0; b < pending.size(); ++b) {
                for (int r = 0; r < k; ++r)
                    multipliers.emplace_back(gf16::coefficient(pending[b], solution->exponents[r]));
            }
            pool.run(shares, [&](int task) {
                const qint64 from = qint64(task) * share;
                const qint64 bytes = std::min(share, length - from);
                std::vector<const uchar *> in(pending.size());
                for (size_t b = 0; b < pending.size(); ++b)
                    in[b] = batch.data() + qint64(b) * range + from;
                std::vector<uchar *> into(size_t(k), nullptr);
                for (int r = 0; r < k; ++r)
                    into[size_t(r)] = recovery.data() + qint64(r) * range + from;
                multiplyAddMany(kernel, multipliers.data(), size_t(k), in.data(), in.size(),
                                into.data(), into.size(), size_t(bytes));
            });
            progressDone += qint64(pending.size()) * length;
            pending.clear();
            if (m_options.progress)
                m_options.progress(progressDone, progressTotal);
        };
        for (int i = 0; i < m_set.sliceCount; ++i) {
            if (!m_good[size_t(i)])
                continue;
            if (int(pending.size()) == batchSlices)
                runBatch();
            const int f = fileOfSlice[size_t(i)];
            const qint64 offset = qint64(i - m_set.firstSlice[f]) * sliceSize + begin;
            const qint64 there =
                std::clamp<qint64>(qint64(m_set.files[f].length) - offset, 0, length);
            char *data = reinterpret_cast<char *>(batch.data()) + qint64(pending.size()) * range;
            if (readUpTo(*inputs[size_t(f)], offset, data, there) != there)
                throw FileError{QStringLiteral("%1 became shorter while it was repaired.")
                                    .arg(displayName(inputs[size_t(f)]->fileName()))};
            std::memset(data + there, 0, size_t(length - there));
            pending.push_back(i);
        }
        runBatch();

        // The lost slices a group at a time: lost slice j is Σ inverse(j, r) × recovery slice
        // r, laid out as input r into output j - first.
        for (int first = 0; first < k; first += lostGroup) {
            const int group = std::min(lostGroup, k - first);
            std::fill(out.begin(), out.end(), uchar(0));
            for (int r = 0; r < k; ++r) {
                for (int j = 0; j < group; ++j)
                    inverse[size_t(r) * size_t(group) + size_t(j)] = RegionMultiplier(
                        solution->inverse[size_t(first + j) * size_t(k) + size_t(r)]);
            }
            pool.run(shares, [&](int task) {
                const qint64 from = qint64(task) * share;
                const qint64 bytes = std::min(share, length - from);
                std::vector<const uchar *> in(size_t(k), nullptr);
                for (int r = 0; r < k; ++r)
                    in[size_t(r)] = recovery.data() + qint64(r) * range + from;
                std::vector<uchar *> into(size_t(group), nullptr);
                for (int j = 0; j < group; ++j)
                    into[size_t(j)] = out.data() + qint64(j) * range + from;
                multiplyAddMany(kernel, inverse.data(), size_t(group), in.data(), in.size(),
                                into.data(), into.size(), size_t(bytes));
            });
            for (int j = first; j < first + group; ++j) {
                const int f = fileOfSlice[size_t(lost[j])];
                const qint64 offset = qint64(lost[j] - m_set.firstSlice[f]) * sliceSize + begin;
                const qint64 there =
                    std::clamp<qint64>(qint64(m_set.files[f].length) - offset, 0, length);
                if (there == 0)
                    continue;
                QFile &file = writers[size_t(f)]->file();
                if (!file.seek(offset))
                    throw FileError{
                        QStringLiteral("Cannot write to %1: %2")
                            .arg(displayName(file.fileName()), clause(file.errorString()))};
                platform::writeAll(
                    file, reinterpret_cast<const char *>(out.data()) + qint64(j - first) * range,
                    there, file.fileName());
            }
        }
    }

    // Each rebuilt file checked whole against its MD5 before anything is put in place.
    for (int f = 0; f < m_set.files.size(); ++f) {
        if (!writers[size_t(f)])
            continue;
        const par2::FileEntry &entry = m_set.files[f];
        ReadOnlyFile rebuilt;
        rebuilt.open(writers[size_t(f)]->file().fileName());
        SystemHash md5(SystemHash::Algorithm::Md5);
        std::vector<char> buffer(static_cast<size_t>(readBlock));
        qint64 at = 0;
        for (qint64 got; (got = rebuilt.readAt(at, buffer.data(), qint64(buffer.size()))) > 0;) {
            md5.update(buffer.data(), got);
            at += got;
        }
        if (quint64(at) != entry.length || md5.result() != entry.md5)
            throw FileError{
                QStringLiteral("%1 was rebuilt from the recovery files, but the result does "
                               "not match the MD5 they give for it; nothing was changed.")
                    .arg(displayName(QDir(m_folder).filePath(entry.name)))};
    }

    QStringList rebuilt;
    for (int f = 0; f < m_set.files.size(); ++f) {
        if (!writers[size_t(f)])
            continue;
        const QString path = QDir(m_folder).filePath(m_set.files[f].name);
        inputs[size_t(f)].reset();
        if (m_diagnosis.files[f].status == FileCheck::Status::Damaged) {
            // The damaged file stays, under the first free NAME.N, as the PAR2 tools keep it.
            QString aside;
            for (int n = 1;; ++n) {
                aside = path + QStringLiteral(".%1").arg(n);
                if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink())
                    break;
            }
            const QString reason = platform::renameOver(path, aside);
            if (!reason.isEmpty())
                throw FileError{QStringLiteral("Cannot rename %1 to %2: %3")
                                    .arg(displayName(path), displayName(aside), clause(reason))};
            m_keptAside.insert(m_set.files[f].name, QFileInfo(aside).fileName());
        }
        writers[size_t(f)]->commit(m_options.syncer);
        rebuilt << m_set.files[f].name;
    }
    // What was checked is now whole.
    std::fill(m_good.begin(), m_good.end(), true);
    for (FileCheck &check : m_diagnosis.files) {
        check.status = FileCheck::Status::Intact;
        check.goodSlices = check.slices;
    }
    m_diagnosis.lostSlices = 0;
    return rebuilt;
}

namespace {

// The set as the descriptions in its PAR2 files give it, without their recovery data; nothing
// when they describe no usable set.
std::optional<Par2Set> describedSet(const QStringList &par2Files)
{
    Par2Reader reader;
    reader.skipRecoveryData();
    for (int i = 0; i < par2Files.size(); ++i) {
        try {
            reader.read(FilePacketSource(par2Files[i]), i);
        } catch (const FileError &) {
            // An unreadable volume says nothing of the parts.
        }
    }
    try {
        return reader.result();
    } catch (const FileError &) {
        return std::nullopt;
    }
}

} // namespace

SetDescription describeSet(const QString &folder, const QStringList &par2Files)
{
    SetDescription description;
    const std::optional<Par2Set> set = describedSet(par2Files);
    if (!set)
        return description;
    for (const par2::FileEntry &file : set->files) {
        const QFileInfo info(QDir(folder).filePath(file.name));
        if (info.isSymLink() || !info.isFile() || quint64(info.size()) != file.length)
            description.filesLookWhole = false;
        description.fileDigests.insert(file.name, file.md5);
    }
    return description;
}

} // namespace tavrin::recovery

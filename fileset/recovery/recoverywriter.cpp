#include "recoverywriter.h"

#include "crc32.h"
#include "fileservices.h"
#include "filesyncer.h"
#include "galois16.h"
#include "md5lanes.h"
#include "par2format.h"
#include "regionkernels.h"
#include "systemhash.h"
#include "taskpool.h"
#include "tavrin_config.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavrin::recovery {

namespace {

using par2::FileEntry;

struct Input
{
    QString path;
    FileEntry entry;
    int firstSlice = 0;
    int sliceCount = 0;
};

// Reads `size` bytes at `offset`, all of them: a part that shrank while it was read is an error.
void readFully(const ReadOnlyFile &file, qint64 offset, char *data, qint64 size)
{
    while (size > 0) {
        const qint64 got = file.readAt(offset, data, size);
        if (got <= 0)
            throw FileError{QStringLiteral("%1 became shorter while its recovery data was made.")
                                .arg(displayName(file.fileName()))};
        offset += got;
        data += got;
        size -= got;
    }
}

QByteArray md5Of(const char *data, qint64 size)
{
    SystemHash hash(SystemHash::Algorithm::Md5);
    hash.update(data, size);
    return hash.result();
}

// One input slice of a batch: where it comes from and where its bytes are.
struct BatchSlice
{
    int input = 0;
    int index = 0; // in the whole set, which gives its factor
    int indexInFile = 0;
    qint64 length = 0; // before the zeros that pad the file's last slice
    uchar *data = nullptr;
};

// The files being written, removed again unless the whole job succeeds.
class OutputFiles
{
public:
    ~OutputFiles()
    {
        if (m_kept)
            return;
        for (auto &file : m_files) {
            file->close();
            QFile::remove(file->fileName());
        }
    }
    QFile &create(const QString &path)
    {
        m_files.push_back(std::make_unique<QFile>(path));
        createForWriting(*m_files.back());
        return *m_files.back();
    }
    void write(QFile &file, const QByteArray &bytes)
    {
        platform::writeAll(file, bytes.constData(), bytes.size(), file.fileName());
    }
    void closeAll(FileSyncer *syncer)
    {
        for (auto &file : m_files) {
            if (syncer)
                syncer->syncData(*file);
            closeChecked(*file);
        }
    }
    QStringList names() const
    {
        QStringList names;
        for (const auto &file : m_files)
            names << file->fileName();
        return names;
    }
    void keep() { m_kept = true; }

private:
    std::vector<std::unique_ptr<QFile>> m_files;
    bool m_kept = false;
};

} // namespace

qint64 sliceSizeFor(const QList<qint64> &partLengths, int maxCount)
{
    qint64 total = 0;
    for (qint64 length : partLengths)
        total += length;
    if (total == 0 || maxCount <= 0)
        return 4;
    auto countFor = [&](qint64 size) {
        qint64 count = 0;
        for (qint64 length : partLengths)
            count += qint64(par2::sliceCountOf(quint64(length), quint64(size)));
        return count;
    };
    // The count falls as the size grows: search the size in multiples of 4.
    qint64 low = 1;
    qint64 high =
        (std::max<qint64>(*std::max_element(partLengths.begin(), partLengths.end()), 4) + 3) / 4;
    if (countFor(high * 4) > maxCount)
        return high * 4; // more parts than slices allowed: one slice each is the least there is
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        if (countFor(middle * 4) <= maxCount)
            high = middle;
        else
            low = middle + 1;
    }
    return low * 4;
}

QStringList writeRecoveryFiles(const RecoveryRequest &request)
{
    const qint64 sliceSize = request.sliceSize;
    if (sliceSize <= 0 || sliceSize % 4 != 0)
        throw FileError{
            QStringLiteral("The recovery slice size %1 is not a positive multiple of 4.")
                .arg(sliceSize)};
    if (request.recoverySlices < 1 || request.recoverySlices > maxSlices)
        throw FileError{QStringLiteral("A PAR2 set has from 1 to 32,768 recovery slices, not %1.")
                            .arg(request.recoverySlices)};

    // The File IDs come from the first 16 KiB, the length and the name; their order numbers
    // the slices, so it is known before the data is read.
    std::vector<Input> inputs;
    std::vector<std::unique_ptr<ReadOnlyFile>> files;
    for (const QString &path : request.parts) {
        auto file = std::make_unique<ReadOnlyFile>();
        file->open(path);
        if (file->size() == 0)
            continue;
        Input input;
        input.path = path;
        input.entry.name = QFileInfo(path).fileName();
        input.entry.length = quint64(file->size());
        QByteArray head(int(std::min(file->size(), par2::hashedHead)), Qt::Uninitialized);
        readFully(*file, 0, head.data(), head.size());
        input.entry.md5Head = md5Of(head.constData(), head.size());
        input.entry.fileId =
            par2::fileIdOf(input.entry.md5Head, input.entry.length, input.entry.name.toUtf8());
        inputs.push_back(std::move(input));
        files.push_back(std::move(file));
    }
    if (inputs.empty())
        throw FileError{QStringLiteral("There is no data to make recovery files for.")};
    std::vector<int> order(inputs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return par2::fileIdLess(inputs[size_t(a)].entry.fileId, inputs[size_t(b)].entry.fileId);
    });
    for (size_t i = 1; i < order.size(); ++i) {
        if (inputs[size_t(order[i])].entry.fileId == inputs[size_t(order[i - 1])].entry.fileId)
            throw FileError{QStringLiteral("%1 is named twice among the parts.")
                                .arg(displayName(inputs[size_t(order[i])].path))};
    }
    qint64 sliceTotal = 0;
    qint64 byteTotal = 0;
    for (int i : order) {
        Input &input = inputs[size_t(i)];
        const quint64 count = par2::sliceCountOf(input.entry.length, quint64(sliceSize));
        input.firstSlice = int(std::min<qint64>(sliceTotal, maxSlices));
        input.sliceCount = int(std::min<quint64>(count, quint64(maxSlices) + 1));
        sliceTotal += qint64(count);
        byteTotal += qint64(input.entry.length);
        if (sliceTotal > maxSlices)
            throw FileError{
                QStringLiteral("Slices of %1 bytes cut the parts into more than the 32,768 slices "
                               "a PAR2 set can have.")
                    .arg(sliceSize)};
        input.entry.slices.resize(input.sliceCount);
    }

    const int recoveryCount = request.recoverySlices;
    const int groupSize =
        int(std::clamp<qint64>(request.memoryBudget / sliceSize, 1, recoveryCount));
    const int passes = (recoveryCount + groupSize - 1) / groupSize;
    // Enough slices for every MD5 lane, within 8 to 64 MiB (and one slice at least).
    const qint64 batchBytes =
        std::max<qint64>(sliceSize, std::clamp<qint64>(qint64(Md5Lanes::widest()) * sliceSize,
                                                       qint64(8) << 20, qint64(64) << 20));
    // The batch's multipliers take some 130 bytes each: at most 65,536 of them.
    const int batchSlices = int(std::max<qint64>(
        1, std::min({batchBytes / sliceSize, sliceTotal, qint64(65536 / groupSize)})));

    TaskPool pool(request.threads);
    // Each thread's share of a slice: whole cache lines, and never so small that handing it
    // out costs more than the work.
    const qint64 share = std::max<qint64>(
        64 * 1024, ((sliceSize + pool.threads() * 4 - 1) / (pool.threads() * 4) + 63) / 64 * 64);
    const int shares = int((sliceSize + share - 1) / share);

    std::vector<uchar> recovery(size_t(groupSize) * size_t(sliceSize));
    std::vector<uchar> batch(size_t(batchSlices) * size_t(sliceSize));

    const QString base = request.indexPath.endsWith(QLatin1String(".par2"), Qt::CaseInsensitive)
                             ? request.indexPath.chopped(5)
                             : request.indexPath;
    const QList<par2::Volume> plan = par2::volumePlan(quint32(recoveryCount));
    OutputFiles outputs;
    QFile &index = outputs.create(request.indexPath);
    std::vector<QFile *> volumes;
    for (const par2::Volume &volume : plan)
        volumes.push_back(&outputs.create(par2::volumeName(base, volume, plan)));
    auto volumeOf = [&](int exponent) {
        int v = 0;
        while (quint32(exponent) >= plan[v].firstExponent + plan[v].count)
            ++v;
        return volumes[size_t(v)];
    };

    QList<QByteArray> fileIds;
    for (int i : order)
        fileIds << inputs[size_t(i)].entry.fileId;
    const QByteArray mainBody = par2::mainBody(quint64(sliceSize), fileIds);
    const QByteArray setId = md5Of(mainBody.constData(), mainBody.size());

    std::vector<Md5Stream> fileMd5(inputs.size());
    std::vector<RegionMultiplier> multipliers;
    const Kernel kernel = bestKernel();
    const size_t lanes = size_t(Md5Lanes::widest());
    const qint64 progressTotal = byteTotal * passes;
    qint64 progressDone = 0;

    // The parts are read a slice of each in turn, so that a batch holds slices of several and
    // their MD5s, each one stream, are made side by side.
    std::vector<std::pair<int, int>> readingOrder; // (input, slice of it)
    int mostSlices = 0;
    for (const Input &input : inputs)
        mostSlices = std::max(mostSlices, input.sliceCount);
    for (int s = 0; s < mostSlices; ++s) {
        for (int i : order) {
            if (s < inputs[size_t(i)].sliceCount)
                readingOrder.emplace_back(i, s);
        }
    }

    for (int pass = 0; pass < passes; ++pass) {
        const int firstExponent = pass * groupSize;
        const int exponents = std::min(groupSize, recoveryCount - firstExponent);
        std::fill(recovery.begin(), recovery.end(), uchar(0));
        const bool hashing = pass == 0;

        std::vector<BatchSlice> pending;
        auto runBatch = [&] {
            if (pending.empty())
                return;
            // The factors of this batch, multipliers[s * exponents + r], each made once for
            // all the shares.
            multipliers.clear();
            for (size_t s = 0; s < pending.size(); ++s) {
                for (int r = 0; r < exponents; ++r)
                    multipliers.emplace_back(
                        gf16::coefficient(pending[s].index, quint32(firstExponent + r)));
            }
            // The tasks: the first carries on the files' MD5s, the slices of one turn through
            // the parts side by side in lanes, turn after turn; one for each group of slices,
            // whose MD5s run side by side the same way; one for each slice's CRC-32; and the
            // rest multiply their share of every slice into the recovery data.
            std::vector<size_t> groupStarts;
            if (hashing) {
                for (size_t k = 0; k < pending.size(); k += lanes)
                    groupStarts.push_back(k);
            }
            const int fileTasks = hashing ? 1 : 0;
            const int md5Tasks = int(groupStarts.size());
            const int hashTasks = hashing ? fileTasks + md5Tasks + int(pending.size()) : 0;
            pool.run(hashTasks + shares, [&](int task) {
                if (task < fileTasks) {
                    // The parts stand at the same length while their slices of one turn are
                    // whole; a part's shorter last slice goes on its own.
                    size_t first = 0;
                    while (first < pending.size()) {
                        size_t end = first + 1;
                        while (end < pending.size() && end - first < lanes &&
                               pending[end].indexInFile == pending[first].indexInFile &&
                               pending[end].length == pending[first].length)
                            ++end;
                        std::vector<Md5Stream *> streams;
                        std::vector<const uchar *> data;
                        for (size_t k = first; k < end; ++k) {
                            streams.push_back(&fileMd5[size_t(pending[k].input)]);
                            data.push_back(pending[k].data);
                        }
                        Md5Lanes md5(streams.data(), streams.size());
                        md5.update(data.data(), size_t(pending[first].length));
                        md5.store(streams.data());
                        first = end;
                    }
                    return;
                }
                if (task < fileTasks + md5Tasks) {
                    const size_t first = groupStarts[size_t(task - fileTasks)];
                    const size_t count = std::min(lanes, pending.size() - first);
                    std::vector<const uchar *> data(count);
                    for (size_t k = 0; k < count; ++k)
                        data[k] = pending[first + k].data;
                    Md5Lanes md5(count);
                    md5.update(data.data(), size_t(sliceSize));
                    const std::vector<uchar> digests = md5.finish();
                    for (size_t k = 0; k < count; ++k) {
                        const BatchSlice &slice = pending[first + k];
                        inputs[size_t(slice.input)].entry.slices[slice.indexInFile].md5 =
                            QByteArray(reinterpret_cast<const char *>(digests.data()) + 16 * k, 16);
                    }
                    return;
                }
                if (task < hashTasks) {
                    const BatchSlice &slice = pending[size_t(task - fileTasks - md5Tasks)];
                    Crc32 crc;
                    crc.update(reinterpret_cast<const char *>(slice.data), sliceSize);
                    inputs[size_t(slice.input)].entry.slices[slice.indexInFile].crc =
                        Crc32::valueOf(crc.result());
                    return;
                }
                const qint64 begin = qint64(task - hashTasks) * share;
                const qint64 length = std::min(share, sliceSize - begin);
                std::vector<const uchar *> in(pending.size());
                for (size_t s = 0; s < pending.size(); ++s)
                    in[s] = pending[s].data + begin;
                std::vector<uchar *> out(size_t(exponents), nullptr);
                for (int r = 0; r < exponents; ++r)
                    out[size_t(r)] =
                        recovery.data() + size_t(r) * size_t(sliceSize) + size_t(begin);
                multiplyAddMany(kernel, multipliers.data(), size_t(exponents), in.data(), in.size(),
                                out.data(), out.size(), size_t(length));
            });
            for (const BatchSlice &slice : pending)
                progressDone += slice.length;
            pending.clear();
            if (request.progress)
                request.progress(progressDone, progressTotal);
        };

        for (const auto &[i, s] : readingOrder) {
            const Input &input = inputs[size_t(i)];
            if (int(pending.size()) == batchSlices)
                runBatch();
            BatchSlice slice;
            slice.input = i;
            slice.index = input.firstSlice + s;
            slice.indexInFile = s;
            slice.data = batch.data() + pending.size() * size_t(sliceSize);
            const qint64 offset = qint64(s) * sliceSize;
            slice.length = std::min<qint64>(sliceSize, qint64(input.entry.length) - offset);
            readFully(*files[size_t(i)], offset, reinterpret_cast<char *>(slice.data),
                      slice.length);
            std::fill(slice.data + slice.length, slice.data + sliceSize, uchar(0));
            pending.push_back(slice);
        }
        runBatch();

        // The packets of this group: each one's MD5 covers the slice, so those are made on
        // the pool too.
        std::vector<QByteArray> packetMd5(static_cast<size_t>(exponents));
        pool.run(int((size_t(exponents) + lanes - 1) / lanes), [&](int group) {
            const size_t first = size_t(group) * lanes;
            const size_t count = std::min(lanes, size_t(exponents) - first);
            std::vector<QByteArray> heads(count);
            std::vector<const uchar *> data(count);
            for (size_t k = 0; k < count; ++k) {
                heads[k] = par2::recoverySliceHashedHead(setId, quint32(firstExponent) +
                                                                    quint32(first + k));
                data[k] = reinterpret_cast<const uchar *>(heads[k].constData());
            }
            Md5Lanes md5(count);
            md5.update(data.data(), size_t(heads[0].size()));
            for (size_t k = 0; k < count; ++k)
                data[k] = recovery.data() + (first + k) * size_t(sliceSize);
            md5.update(data.data(), size_t(sliceSize));
            const std::vector<uchar> digests = md5.finish();
            for (size_t k = 0; k < count; ++k)
                packetMd5[first + k] =
                    QByteArray(reinterpret_cast<const char *>(digests.data()) + 16 * k, 16);
        });
        for (int r = 0; r < exponents; ++r) {
            const quint32 exponent = quint32(firstExponent + r);
            QFile &volume = *volumeOf(int(exponent));
            outputs.write(
                volume, par2::recoverySliceHead(setId, exponent, sliceSize, packetMd5[size_t(r)]));
            platform::writeAll(
                volume, reinterpret_cast<const char *>(recovery.data()) + qint64(r) * sliceSize,
                sliceSize, volume.fileName());
        }
    }

    for (int i : order) {
        Md5Stream *stream = &fileMd5[size_t(i)];
        const std::vector<uchar> digest = Md5Lanes(&stream, 1, Md5Lanes::Width::Scalar).finish();
        inputs[size_t(i)].entry.md5 = QByteArray(reinterpret_cast<const char *>(digest.data()), 16);
    }
    QByteArray critical = par2::packet(setId, par2::mainType, mainBody);
    for (int i : order)
        critical += par2::packet(setId, par2::fileDescriptionType,
                                 par2::fileDescriptionBody(inputs[size_t(i)].entry));
    for (int i : order)
        critical += par2::packet(setId, par2::sliceChecksumType,
                                 par2::sliceChecksumBody(inputs[size_t(i)].entry));
    for (int i : order) {
        const QByteArray body = par2::unicodeNameBody(inputs[size_t(i)].entry);
        if (!body.isEmpty())
            critical += par2::packet(setId, par2::unicodeNameType, body);
    }
    critical += par2::packet(setId, par2::creatorType,
                             par2::creatorBody(QStringLiteral("Tavrin " TAVRIN_VERSION)));
    outputs.write(index, critical);
    for (QFile *volume : volumes)
        outputs.write(*volume, critical);
    outputs.closeAll(request.syncer);
    outputs.keep();
    return outputs.names();
}

} // namespace tavrin::recovery

#include "bytecopier.h"

#include "fileservices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace tavrin {

namespace {

std::atomic<ByteCopier::Method> chosenMethod{ByteCopier::Method::Fastest};

// Copies shorter than this are gathered, when the caller asks for it.
constexpr qint64 gatherLimit = 64 * 1024;

// Holes in a range shorter than this are not worth the system calls that look for them.
constexpr qint64 holeSearchMinimum = 64 * 1024;

// Large enough that the system calls cost nothing, small enough that the window is kept
// responsive between two of them.
constexpr qint64 kernelChunk = 64 * 1024 * 1024;

[[noreturn]] void throwEndedEarly(const QString &name, qint64 offset)
{
    throw FileError{QStringLiteral("Cannot read %1: the file ends at byte %2, before the end of "
                                   "the part; it was changed while it was being copied.")
                        .arg(displayName(name))
                        .arg(offset)};
}

} // namespace

ByteCopier::ByteCopier(std::function<void()> tick)
    : m_tick(std::move(tick))
{}

ByteCopier::~ByteCopier() = default;

void ByteCopier::setMethod(Method method)
{
    chosenMethod = method;
}

ByteCopier::Method ByteCopier::method()
{
    return chosenMethod;
}

char *ByteCopier::buffer()
{
    if (!m_buffer)
        m_buffer.reset(new char[bufferSize]);
    return m_buffer.get();
}

void ByteCopier::copy(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                      HashingPipeline::Stream *hash)
{
    if (m_gatheredFor && m_gatheredFor != &out)
        flush();
    if (m_gathering && hash && length < gatherLimit) {
        readWrite(in, offset, out, length, hash, true);
        return;
    }
    flush();
    if (chosenMethod != Method::ReadWrite && platform::hasKernelCopy()) {
        copyKeepingHoles(in, offset, out, length, hash);
        return;
    }
    readWrite(in, offset, out, length, hash);
}

void ByteCopier::copyKeepingHoles(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                                  HashingPipeline::Stream *hash)
{
    // A sparse source (a disk image, say) stays sparse in its parts and in the joined file:
    // its holes are skipped, not copied as zeros.
    if (length < holeSearchMinimum || !platform::mayHaveHoles(in) ||
        !platform::appendsToRegularFile(out)) {
        moveData(in, offset, out, length, hash);
        return;
    }
    const qint64 end = offset + length;
    bool endsInHole = false;
    while (offset < end) {
        const std::optional<qint64> nextData = platform::nextData(in, offset);
        if (!nextData) {
            moveData(in, offset, out, end - offset, hash);
            return;
        }
        // A file that ended early has no data after its end: the reading finds where it ended.
        const qint64 data = std::min(*nextData, end);
        if (data > offset) {
            platform::skipAhead(out, data - offset, outputName(out));
            if (hash)
                hash->addZeros(data - offset);
            endsInHole = true;
            offset = data;
            continue;
        }
        const qint64 hole = std::min(platform::nextHole(in, offset).value_or(end), end);
        moveData(in, offset, out, hole - offset, hash);
        endsInHole = false;
        offset = hole;
    }
    if (endsInHole)
        platform::endHere(out, outputName(out));
}

void ByteCopier::moveData(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                          HashingPipeline::Stream *hash)
{
    if (hash)
        readWrite(in, offset, out, length, hash);
    else
        kernelCopy(in, offset, out, length);
}

void ByteCopier::kernelCopy(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length)
{
    auto how = chosenMethod == Method::Fastest ? platform::KernelCopy::CopyFileRange
                                               : platform::KernelCopy::SendFile;
    while (length > 0) {
        const qint64 moved =
            platform::kernelCopy(in, offset, out, std::min(length, kernelChunk), how);
        if (moved <= 0) {
            if (how == platform::KernelCopy::CopyFileRange) {
                how = platform::KernelCopy::SendFile;
                continue;
            }
            break;
        }
        offset += moved;
        length -= moved;
        if (m_tick)
            m_tick();
    }
    // Whatever the kernel would not move is read and written, which names the file at fault or
    // finds the real end of the source.
    readWrite(in, offset, out, length);
}

void ByteCopier::readWrite(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                           HashingPipeline::Stream *hash, bool gather)
{
    static_assert(HashingPipeline::blockSize == bufferSize);
    char *data = !hash && length > 0 ? buffer() : nullptr;
    while (length > 0) {
        std::optional<HashingPipeline::Lease> lease;
        if (hash) {
            lease.emplace(hash->acquire());
            data = lease->data();
        }
        const qint64 got = in.readAt(offset, data, std::min(length, bufferSize));
        if (got == 0)
            throwEndedEarly(in.fileName(), offset);
        if (hash)
            hash->add(*lease, got);
        if (gather) {
            if (m_gatheredSize + got > bufferSize)
                flush();
            if (!m_gathered)
                m_gathered.reset(new char[bufferSize]);
            memcpy(m_gathered.get() + m_gatheredSize, data, size_t(got));
            m_gatheredSize += got;
            m_gatheredFor = &out;
        } else {
            platform::writeAll(out, data, got, outputName(out));
        }
        offset += got;
        length -= got;
        if (m_tick)
            m_tick();
    }
}

void ByteCopier::hashOnly(const ReadOnlyFile &in, qint64 length, HashingPipeline::Stream &hash)
{
    for (qint64 offset = 0; offset < length;) {
        const HashingPipeline::Lease lease = hash.acquire();
        const qint64 got = in.readAt(offset, lease.data(), std::min(length - offset, bufferSize));
        if (got == 0)
            throwEndedEarly(in.fileName(), offset);
        hash.add(lease, got);
        offset += got;
        if (m_tick)
            m_tick();
    }
}

void ByteCopier::flush()
{
    if (!m_gatheredFor)
        return;
    QFile &out = *m_gatheredFor;
    const qint64 size = std::exchange(m_gatheredSize, 0);
    m_gatheredFor = nullptr;
    platform::writeAll(out, m_gathered.get(), size, outputName(out));
}

} // namespace tavrin

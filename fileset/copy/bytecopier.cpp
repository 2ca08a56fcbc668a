#include "bytecopier.h"

#include "fileservices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#ifdef Q_OS_LINUX
[[noreturn]] void throwErrno(const char *verb, const QString &name, int error)
{
    throw FileError{QStringLiteral("Cannot %1 %2: %3.")
                        .arg(QLatin1String(verb), displayName(name), qt_error_string(error))};
}
#endif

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

void ByteCopier::copy(QFile &in, qint64 offset, QFile &out, qint64 length,
                      HashingPipeline::Stream *hash)
{
    copyFrom(Source{&in, in.handle(), in.fileName()}, offset, out, length, hash);
}

void ByteCopier::copy(ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                      HashingPipeline::Stream *hash)
{
#ifdef Q_OS_LINUX
    copyFrom(Source{nullptr, in.handle(), in.fileName()}, offset, out, length, hash);
#else
    copyFrom(Source{&in.file(), -1, in.fileName()}, offset, out, length, hash);
#endif
}

void ByteCopier::copyFrom(const Source &in, qint64 offset, QFile &out, qint64 length,
                          HashingPipeline::Stream *hash)
{
    if (m_gatheredFor && m_gatheredFor != &out)
        flush();
    if (m_gathering && hash && length < gatherLimit) {
        readWrite(in, offset, out, length, hash, true);
        return;
    }
    flush();
#ifdef Q_OS_LINUX
    if (chosenMethod != Method::ReadWrite) {
        copyKeepingHoles(in, offset, out, length, hash);
        return;
    }
#endif
    readWrite(in, offset, out, length, hash);
}

#ifdef Q_OS_LINUX
namespace {

bool hasHoles(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_blocks * 512 < st.st_size;
}

bool appendsToRegularFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) == st.st_size;
}

} // namespace

void ByteCopier::copyKeepingHoles(const Source &in, qint64 offset, QFile &out, qint64 length,
                                  HashingPipeline::Stream *hash)
{
    const int inFd = in.fd;
    const int outFd = out.handle();
    // A sparse source (a disk image, say) stays sparse in its parts and in the joined file:
    // its holes are skipped, not copied as zeros.
    if (length < holeSearchMinimum || !hasHoles(inFd) || !appendsToRegularFile(outFd)) {
        moveData(in, offset, out, length, hash);
        return;
    }
    const qint64 end = offset + length;
    bool endsInHole = false;
    while (offset < end) {
        off_t data = ::lseek(inFd, offset, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                moveData(in, offset, out, end - offset, hash);
                return;
            }
            // No data after the offset: a hole up to the end of the file, or the file is shorter
            // than it was.
            struct stat st;
            if (::fstat(inFd, &st) != 0 || st.st_size < end)
                throwEndedEarly(in.name, std::min<qint64>(end, st.st_size));
            data = end;
        }
        data = std::min<qint64>(data, end);
        if (data > offset) {
            if (::lseek(outFd, data - offset, SEEK_CUR) < 0)
                throwErrno("write", out.fileName(), errno);
            if (hash)
                hash->addZeros(data - offset);
            endsInHole = true;
            offset = data;
            continue;
        }
        off_t hole = ::lseek(inFd, offset, SEEK_HOLE);
        hole = hole < 0 ? end : std::min<qint64>(hole, end);
        moveData(in, offset, out, hole - offset, hash);
        endsInHole = false;
        offset = hole;
    }
    if (endsInHole && ::ftruncate(outFd, ::lseek(outFd, 0, SEEK_CUR)) != 0)
        throwErrno("write", out.fileName(), errno);
}

void ByteCopier::moveData(const Source &in, qint64 offset, QFile &out, qint64 length,
                          HashingPipeline::Stream *hash)
{
    if (hash)
        readWrite(in, offset, out, length, hash);
    else
        kernelCopy(in, offset, out, length);
}

void ByteCopier::kernelCopy(const Source &in, qint64 offset, QFile &out, qint64 length)
{
    const int inFd = in.fd;
    const int outFd = out.handle();
    bool useCopyFileRange = chosenMethod == Method::Fastest;
    while (length > 0) {
        const size_t chunk = size_t(std::min(length, kernelChunk));
        loff_t inOffset = offset;
        ssize_t moved;
        if (useCopyFileRange) {
            moved = ::copy_file_range(inFd, &inOffset, outFd, nullptr, chunk, 0);
        } else {
            off_t sendOffset = offset;
            moved = ::sendfile(outFd, inFd, &sendOffset, chunk);
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            // copy_file_range refuses some pairs of files (across file systems on older
            // kernels, devices, append-mode targets); sendfile takes most of those. Whatever
            // neither takes, and every real error, goes to the read/write loop, which names
            // the file at fault or finds the real end of the source.
            if (useCopyFileRange) {
                useCopyFileRange = false;
                continue;
            }
            break;
        }
        offset += moved;
        length -= moved;
        if (m_tick)
            m_tick();
    }
    readWrite(in, offset, out, length);
}
#endif

void ByteCopier::readWrite(const Source &in, qint64 offset, QFile &out, qint64 length,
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
        const qint64 want = std::min(length, bufferSize);
#ifdef Q_OS_LINUX
        ssize_t got;
        do {
            got = ::pread(in.fd, data, size_t(want), offset);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            throwErrno("read", in.name, errno);
        if (got == 0)
            throwEndedEarly(in.name, offset);
#else
        if (!in.file->seek(offset))
            throw FileError{QStringLiteral("Cannot read %1: %2.")
                                .arg(displayName(in.name), in.file->errorString())};
        const qint64 got = in.file->read(data, want);
        if (got < 0)
            throw FileError{QStringLiteral("Cannot read %1: %2.")
                                .arg(displayName(in.name), in.file->errorString())};
        if (got == 0)
            throwEndedEarly(in.name, offset);
#endif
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
            writeOut(out, data, got);
        }
        offset += got;
        length -= got;
        if (m_tick)
            m_tick();
    }
}

void ByteCopier::writeOut(QFile &out, const char *data, qint64 size)
{
#ifdef Q_OS_LINUX
    for (qint64 written = 0; written < size;) {
        const ssize_t n = ::write(out.handle(), data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwErrno("write", out.fileName(), n < 0 ? errno : ENOSPC);
        written += n;
    }
#else
    if (out.write(data, size) != size)
        throw FileError{QStringLiteral("Cannot write %1: %2.")
                            .arg(displayName(out.fileName()), out.errorString())};
#endif
}

void ByteCopier::flush()
{
    if (!m_gatheredFor)
        return;
    QFile &out = *m_gatheredFor;
    const qint64 size = std::exchange(m_gatheredSize, 0);
    m_gatheredFor = nullptr;
    writeOut(out, m_gathered.get(), size);
}

} // namespace tavrin

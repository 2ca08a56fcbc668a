#pragma once

#include "fileservices.h"
#include "hashingpipeline.h"

#include <QFile>

#include <functional>
#include <memory>

namespace tavrin {

// Moves bytes from one open file to another without ever holding more than one small buffer:
// the kernel's file-to-file copy where the system offers it, otherwise a read/write loop.
class ByteCopier
{
public:
    enum class Method {
        Fastest,   // holes skipped; copy_file_range, then sendfile, then read/write
        SendFile,  // holes skipped; sendfile, then read/write
        ReadWrite, // only the read/write loop
    };

    // `tick` runs after every chunk, so the caller can keep its window responsive or stop the
    // copy by throwing.
    explicit ByteCopier(std::function<void()> tick = {});
    ~ByteCopier();

    // Appends `length` bytes of `in`, from byte `offset` on, to `out` at its current position.
    // Throws FileError naming the file that failed and why; a source that ends early is a
    // failure too. With a `hash` stream, every block is read into the stream's buffers and fed
    // to it before it is written, so the hash is of the very bytes written; the kernel's
    // file-to-file copy, which never shows the bytes, is left out then (holes still stay holes:
    // they are hashed as zeros).
    void copy(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
              HashingPipeline::Stream *hash = nullptr);

    // Feeds the first `length` bytes of `in` to the stream without writing them anywhere, as a
    // check of a set reads its parts; throws FileError as copy() does.
    void hashOnly(const ReadOnlyFile &in, qint64 length, HashingPipeline::Stream &hash);

    // For many small hashed copies into one file, as a join of many small parts makes: their
    // bytes are gathered and written a buffer at a time instead of a system call each. The caller
    // must flush() before it closes, measures or commits `out`.
    void setGathering(bool gathering) { m_gathering = gathering; }
    // Writes what was gathered; throws FileError naming the file when it cannot.
    void flush();
    // The name messages give the output by, when it is a temporary file standing for another.
    void setOutputName(const QString &name) { m_outputName = name; }

    // For tests and benchmarks: every method must give the same bytes.
    static void setMethod(Method method);
    static Method method();

    static constexpr qint64 bufferSize = 1024 * 1024;

private:
    void copyKeepingHoles(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                          HashingPipeline::Stream *hash);
    void moveData(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                  HashingPipeline::Stream *hash);
    void kernelCopy(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length);
    void readWrite(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length,
                   HashingPipeline::Stream *hash = nullptr, bool gather = false);
    char *buffer();

    QString outputName(const QFile &out) const
    {
        return m_outputName.isEmpty() ? out.fileName() : m_outputName;
    }

    std::function<void()> m_tick;
    QString m_outputName;
    std::unique_ptr<char[]> m_buffer;
    bool m_gathering = false;
    std::unique_ptr<char[]> m_gathered;
    qint64 m_gatheredSize = 0;
    QFile *m_gatheredFor = nullptr;
};

} // namespace tavrin

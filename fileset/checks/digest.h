#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tavrin {

// A checksum computed over a stream of bytes fed in order, block by block. Each kind of checksum
// a set can carry is one of these, so the copy that feeds them needs to know none of them.
class Digest
{
public:
    virtual ~Digest() = default;
    // Throws FileError when the system's library fails.
    virtual void update(const char *data, qsizetype size) = 0;
    // The raw digest of everything fed so far; the digest takes no more bytes afterwards.
    virtual QByteArray result() = 0;
    // Starts again, as a new digest would: a set of many small parts reuses one.
    virtual void reset() = 0;
};

using DigestFactory = std::function<std::unique_ptr<Digest>()>;

} // namespace tavrin

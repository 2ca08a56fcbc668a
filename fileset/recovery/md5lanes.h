#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace tavrin::recovery {

// MD5 of many messages at once, all fed the same number of bytes at each step: the checksums
// of a set's slices (all one length), of its recovery packets (a head and a slice each), and of
// the parts read side by side. MD5 is a chain of dependent steps that keeps one core busy for
// little work; sixteen messages in the lanes of AVX-512 registers (eight with AVX2) run the
// same steps for all of them in the time of one. Without either, one message at a time.
//
// The algorithm is RFC 1321's; the system's MD5 checks it in the tests.
// One message's MD5 between two steps, to carry it on in other lanes later.
struct Md5Stream
{
    quint32 state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uchar pending[64] = {}; // the bytes past the last whole block: length % 64 of them
    quint64 length = 0;
};

class Md5Lanes
{
public:
    enum class Width { Scalar = 1, Avx2 = 8, Avx512 = 16 };

    // `count` messages, computed in the lanes that suit that many (or as `width` says).
    explicit Md5Lanes(std::size_t count);
    Md5Lanes(std::size_t count, Width width);
    // Carries on the messages of `streams`, all of which have been fed as many bytes.
    Md5Lanes(Md5Stream *const *streams, std::size_t count);
    Md5Lanes(Md5Stream *const *streams, std::size_t count, Width width);
    // Where the messages stand, for a later Md5Lanes to carry on.
    void store(Md5Stream *const *streams) const;

    // Appends `length` bytes to every message: data[i] for message i.
    void update(const uchar *const *data, std::size_t length);
    // The digests, 16 bytes a message, one after the other; no more bytes may be added.
    std::vector<uchar> finish();

    static Width widest();
    // A group of lanes takes as long however few of them are used: one or two messages go
    // faster one at a time.
    static Width widthFor(std::size_t count);
    static bool runs(Width width);

private:
    void blocks(const uchar *const *data, std::size_t offset, std::size_t count);

    std::size_t m_count;
    Width m_width;
    // The four state words of every message, each word for all the messages together.
    std::vector<quint32> m_state[4];
    // A partial block of each message, the same length for all.
    std::vector<uchar> m_pending;
    std::size_t m_pendingLength = 0;
    quint64 m_length = 0;
};

} // namespace tavrin::recovery

#pragma once

#include "digest.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavrin {

// Hashes the bytes a copy moves while the copy goes on: the copy reads a block into one of the
// pipeline's buffers, hands it over, and writes it out while a worker thread hashes it. Each part
// is a stream of its own, and consecutive streams go to different workers, so hashing overlaps
// the reading and writing and the parts' hashes use the cores. Memory is bounded by a fixed
// number of buffers, whatever the length of a stream.
//
// Used from one thread (the operation's); only the hashing runs elsewhere.
class HashingPipeline
{
    struct Block;
    struct StreamState;

public:
    static constexpr qsizetype blockSize = 1024 * 1024;
    static constexpr int maxBlocks = 12;
    // A stream no longer than this is hashed on the calling thread: handing a small part to a
    // worker costs more than hashing it.
    static constexpr qint64 inlineLimit = 64 * 1024;

    // `whileWaiting` runs every few milliseconds while the caller waits for a buffer or a result,
    // so the caller can keep its window responsive or stop by throwing.
    explicit HashingPipeline(DigestFactory factory, std::function<void()> whileWaiting = {},
                             int threads = defaultThreads());
    ~HashingPipeline();
    HashingPipeline(const HashingPipeline &) = delete;
    HashingPipeline &operator=(const HashingPipeline &) = delete;

    static int defaultThreads();

    void setWhileWaiting(std::function<void()> whileWaiting)
    {
        m_whileWaiting = std::move(whileWaiting);
    }

    // A buffer of blockSize bytes, given back to the pipeline when the lease ends; hashing a block
    // keeps it until the worker is done with it.
    class Lease
    {
    public:
        Lease(Lease &&other) noexcept;
        ~Lease();
        Lease &operator=(Lease &&) = delete;
        char *data() const;

    private:
        friend class HashingPipeline;
        Lease(HashingPipeline *pipeline, Block *block);
        HashingPipeline *m_pipeline;
        Block *m_block;
    };

    // The bytes of one part, fed in order.
    class Stream
    {
    public:
        // Hashes the first `size` bytes of the leased block; the block may be written meanwhile
        // but not changed.
        void add(const Lease &block, qsizetype size);
        // Hashes `count` zero bytes (a hole of a sparse file).
        void addZeros(qint64 count);
        // No more bytes: the digest comes back through takeResult().
        void end();
        // A buffer to read the stream's next block into.
        Lease acquire() { return m_pipeline->acquire(); }

    private:
        friend class HashingPipeline;
        Stream(HashingPipeline *pipeline, StreamState *state);
        HashingPipeline *m_pipeline;
        StreamState *m_state;
    };

    // `expectedLength` chooses where the stream is hashed (see inlineLimit); any number of bytes
    // may be fed.
    Stream begin(qint64 expectedLength);
    // Waits while every buffer is in use.
    Lease acquire();

    // The digest of the oldest stream whose result has not been taken, once it is ready; streams
    // come back in the order they were begun. Without `wait`, nothing when it is not ready yet.
    // Throws FileError when the digest could not be computed.
    std::optional<QByteArray> takeResult(bool wait);
    // Streams begun whose results have not been taken yet.
    qsizetype pendingResults() const { return qsizetype(m_results.size()); }

private:
    struct Task
    {
        StreamState *stream;
        Block *block;
        qsizetype size;
        qint64 zeros;
        bool end;
    };

    void enqueue(const Task &task);
    void release(Block *block);
    void releaseLocked(Block *block);
    void run(int worker);
    void process(const Task &task);
    void startWorkers();
    std::unique_ptr<Digest> takeDigest();
    void giveBack(std::unique_ptr<Digest> digest);
    template<typename Ready>
    void waitUntil(std::unique_lock<std::mutex> &lock, Ready ready);

    DigestFactory m_factory;
    std::function<void()> m_whileWaiting;
    const int m_threadCount;
    int m_nextWorker = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // a buffer was freed or a stream finished
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Block *> m_free;
    std::vector<std::unique_ptr<Digest>> m_spareDigests; // reset, ready for the next stream
    std::deque<std::unique_ptr<StreamState>> m_results;  // begun, result not taken, in order
    struct Worker
    {
        std::deque<Task> tasks;
        std::condition_variable wake;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_stopping = false;
};

} // namespace tavrin

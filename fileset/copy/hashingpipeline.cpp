#include "hashingpipeline.h"

#include "fileservices.h"

#include <algorithm>
#include <chrono>

namespace tavrin {

namespace {

// Often enough for a window to stay responsive, seldom enough to cost nothing.
constexpr auto waitSlice = std::chrono::milliseconds(20);

constexpr qsizetype zeroChunk = 64 * 1024;
const char zeros[zeroChunk] = {};

} // namespace

struct HashingPipeline::Block
{
    std::unique_ptr<char[]> data;
    int users = 0; // the caller's lease, and the worker while the block waits to be hashed
};

struct HashingPipeline::StreamState
{
    std::unique_ptr<Digest> digest;
    int worker = -1; // -1: hashed on the calling thread
    bool finished = false;
    QByteArray result;
    QString error;
};

HashingPipeline::HashingPipeline(DigestFactory factory, std::function<void()> whileWaiting,
                                 int threads)
    : m_factory(std::move(factory))
    , m_whileWaiting(std::move(whileWaiting))
    , m_threadCount(std::max(1, threads))
{}

HashingPipeline::~HashingPipeline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto &worker : m_workers)
            worker->wake.notify_one();
    }
    for (const auto &worker : m_workers)
        worker->thread.join();
}

int HashingPipeline::defaultThreads()
{
    // Two streams at once already keep a core busy with the copy; more than four only add
    // memory in flight.
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

HashingPipeline::Lease::Lease(HashingPipeline *pipeline, Block *block)
    : m_pipeline(pipeline)
    , m_block(block)
{}

HashingPipeline::Lease::Lease(Lease &&other) noexcept
    : m_pipeline(other.m_pipeline)
    , m_block(std::exchange(other.m_block, nullptr))
{}

HashingPipeline::Lease::~Lease()
{
    if (m_block)
        m_pipeline->release(m_block);
}

char *HashingPipeline::Lease::data() const
{
    return m_block->data.get();
}

HashingPipeline::Stream::Stream(HashingPipeline *pipeline, StreamState *state)
    : m_pipeline(pipeline)
    , m_state(state)
{}

void HashingPipeline::Stream::add(const Lease &block, qsizetype size)
{
    if (size <= 0)
        return;
    if (m_state->worker < 0) {
        m_state->digest->update(block.data(), size);
        return;
    }
    m_pipeline->enqueue({m_state, block.m_block, size, 0, false});
}

void HashingPipeline::Stream::addZeros(qint64 count)
{
    if (count <= 0)
        return;
    if (m_state->worker < 0) {
        for (; count > 0; count -= zeroChunk)
            m_state->digest->update(zeros, qsizetype(std::min<qint64>(count, zeroChunk)));
        return;
    }
    m_pipeline->enqueue({m_state, nullptr, 0, count, false});
}

void HashingPipeline::Stream::end()
{
    if (m_state->worker < 0) {
        m_state->result = m_state->digest->result();
        m_state->finished = true;
        m_pipeline->giveBack(std::move(m_state->digest));
        return;
    }
    m_pipeline->enqueue({m_state, nullptr, 0, 0, true});
}

HashingPipeline::Stream HashingPipeline::begin(qint64 expectedLength)
{
    auto state = std::make_unique<StreamState>();
    state->digest = takeDigest();
    if (expectedLength > inlineLimit) {
        startWorkers();
        state->worker = m_nextWorker;
        m_nextWorker = (m_nextWorker + 1) % m_threadCount;
    }
    StreamState *const raw = state.get();
    std::lock_guard lock(m_mutex);
    m_results.push_back(std::move(state));
    return Stream(this, raw);
}

std::unique_ptr<Digest> HashingPipeline::takeDigest()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_spareDigests.empty()) {
            std::unique_ptr<Digest> digest = std::move(m_spareDigests.back());
            m_spareDigests.pop_back();
            return digest;
        }
    }
    return m_factory();
}

void HashingPipeline::giveBack(std::unique_ptr<Digest> digest)
{
    try {
        digest->reset();
    } catch (...) {
        return; // a digest that cannot start again is not reused
    }
    std::lock_guard lock(m_mutex);
    m_spareDigests.push_back(std::move(digest));
}

void HashingPipeline::startWorkers()
{
    if (!m_workers.empty())
        return;
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < m_threadCount; ++i)
        m_workers.push_back(std::make_unique<Worker>());
    for (int i = 0; i < m_threadCount; ++i)
        m_workers[size_t(i)]->thread = std::thread([this, i] { run(i); });
}

template<typename Ready>
void HashingPipeline::waitUntil(std::unique_lock<std::mutex> &lock, Ready ready)
{
    while (!ready()) {
        m_changed.wait_for(lock, waitSlice);
        if (ready() || !m_whileWaiting)
            continue;
        lock.unlock();
        m_whileWaiting(); // may throw: the lock is given back first
        lock.lock();
    }
}

HashingPipeline::Lease HashingPipeline::acquire()
{
    std::unique_lock lock(m_mutex);
    if (m_free.empty() && m_blocks.size() < size_t(maxBlocks)) {
        auto block = std::make_unique<Block>();
        block->data.reset(new char[blockSize]);
        m_free.push_back(block.get());
        m_blocks.push_back(std::move(block));
    }
    waitUntil(lock, [this] { return !m_free.empty(); });
    Block *const block = m_free.back();
    m_free.pop_back();
    block->users = 1;
    return Lease(this, block);
}

void HashingPipeline::enqueue(const Task &task)
{
    std::lock_guard lock(m_mutex);
    if (task.block)
        ++task.block->users;
    Worker &worker = *m_workers[size_t(task.stream->worker)];
    worker.tasks.push_back(task);
    if (worker.tasks.size() == 1)
        worker.wake.notify_one();
}

void HashingPipeline::release(Block *block)
{
    std::lock_guard lock(m_mutex);
    releaseLocked(block);
}

void HashingPipeline::releaseLocked(Block *block)
{
    if (--block->users == 0) {
        m_free.push_back(block);
        m_changed.notify_one();
    }
}

void HashingPipeline::run(int index)
{
    Worker &worker = *m_workers[size_t(index)];
    std::unique_lock lock(m_mutex);
    for (;;) {
        worker.wake.wait(lock, [&] { return m_stopping || !worker.tasks.empty(); });
        if (m_stopping)
            return;
        const Task task = worker.tasks.front();
        lock.unlock();
        process(task);
        if (task.end && task.stream->error.isNull())
            giveBack(std::move(task.stream->digest));
        lock.lock();
        worker.tasks.pop_front();
        if (task.block)
            releaseLocked(task.block);
        if (task.end) {
            task.stream->finished = true;
            m_changed.notify_one();
        }
    }
}

// Runs on a worker, outside the lock: only this worker touches the stream's digest.
void HashingPipeline::process(const Task &task)
{
    StreamState &stream = *task.stream;
    if (!stream.error.isNull())
        return;
    try {
        if (task.block)
            stream.digest->update(task.block->data.get(), task.size);
        for (qint64 left = task.zeros; left > 0; left -= zeroChunk)
            stream.digest->update(zeros, qsizetype(std::min<qint64>(left, zeroChunk)));
        if (task.end)
            stream.result = stream.digest->result();
    } catch (const FileError &failure) {
        stream.error = failure.message;
    } catch (const std::exception &failure) {
        // Whatever a digest throws ends its stream, and reaches the operation as its failure.
        stream.error = QStringLiteral("Cannot compute a checksum: %1.")
                           .arg(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        stream.error = QStringLiteral("Cannot compute a checksum: the checksum library failed.");
    }
}

std::optional<QByteArray> HashingPipeline::takeResult(bool wait)
{
    std::unique_lock lock(m_mutex);
    if (m_results.empty())
        return std::nullopt;
    const auto finished = [this] {
        return m_results.front()->finished;
    };
    if (!wait && !finished())
        return std::nullopt;
    waitUntil(lock, finished);
    const std::unique_ptr<StreamState> stream = std::move(m_results.front());
    m_results.pop_front();
    if (!stream->error.isNull())
        throw FileError{stream->error};
    return stream->result;
}

} // namespace tavrin

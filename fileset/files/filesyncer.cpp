#include "filesyncer.h"

#include "fileservices.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

namespace {

std::mutex faultMutex;
FileSyncer::Fault &fault()
{
    static FileSyncer::Fault f;
    return f;
}

} // namespace

struct FileSyncer::Shared
{
    struct Job
    {
        QString name;
        qintptr handle; // -1 for a folder
        bool folder;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool busy = false;
    size_t inFlight = 0; // jobs being synced, whose handles are still open
    bool stopping = false;
    bool finishing = false; // someone waits for the syncs to end
    std::optional<FileError> failure;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            // Small files come faster than one sync each can keep up with: a file waits a few
            // milliseconds for others to share its sync, unless someone waits for it.
            changed.wait_for(lock, gatherFor, [this] {
                return stopping || finishing || jobs.size() >= maxWaiting / 2 ||
                       jobs.front().folder;
            });
            // Stopped early: nobody waits for these any more.
            if (stopping) {
                for (const Job &job : jobs)
                    platform::closeHandle(job.handle);
                jobs.clear();
                changed.notify_all();
                return;
            }
            // The files waiting at the front, in one folder, are synced together.
            std::vector<Job> batch{jobs.front()};
            jobs.pop_front();
            if (!batch.front().folder) {
                const QString folder = QFileInfo(batch.front().name).path();
                while (!jobs.empty() && !jobs.front().folder &&
                       QFileInfo(jobs.front().name).path() == folder) {
                    batch.push_back(jobs.front());
                    jobs.pop_front();
                }
            }
            busy = true;
            inFlight = batch.size();
            lock.unlock();
            const QString failed = sync(batch);
            lock.lock();
            busy = false;
            inFlight = 0;
            if (!failed.isEmpty() && !failure)
                failure = FileError{failed};
            changed.notify_all();
        }
    }

    // Syncs the files and folder of a batch and closes their handles; the message for the first
    // that failed, else empty.
    static QString sync(const std::vector<Job> &batch)
    {
        std::vector<QString> reasons(batch.size());
        bool faulty = false;
        {
            std::lock_guard faultLock(faultMutex);
            if (fault()) {
                for (size_t i = 0; i < batch.size(); ++i) {
                    reasons[i] = fault()(batch[i].name).value_or(QString());
                    faulty = faulty || !reasons[i].isEmpty();
                }
            }
        }
        // Many small files (a split into tiny parts) are written faster than they are synced
        // one by one, a journal commit each: when they pile up, one sync of their file system
        // makes them all durable at once. The sync of the last file then flushes the device's
        // cache on file systems whose own sync does not. A failure is looked for file by file,
        // to name the file.
        if (batch.size() >= batchFrom && !faulty) {
            QString reason;
            if (platform::syncFileSystem(batch.front().handle, reason) && reason.isEmpty() &&
                platform::syncData(batch.back().handle).isEmpty()) {
                for (const Job &job : batch)
                    platform::closeHandle(job.handle);
                return {};
            }
        }
        QString failed;
        for (size_t i = 0; i < batch.size(); ++i) {
            const Job &job = batch[i];
            QString reason = reasons[i];
            if (reason.isEmpty())
                reason =
                    job.folder ? platform::syncFolder(job.name) : platform::syncData(job.handle);
            if (!job.folder)
                platform::closeHandle(job.handle);
            if (!reason.isEmpty() && failed.isEmpty())
                failed = QStringLiteral("Cannot write %1 to the device: %2.")
                             .arg(displayName(job.name), clause(reason));
        }
        return failed;
    }

    // Files waiting together from which one sync of their file system is cheaper, and how long
    // a file waits for others: nothing beside the seconds a large part takes to write.
    static constexpr size_t batchFrom = 4;
    static constexpr std::chrono::milliseconds gatherFor{5};
};

FileSyncer::FileSyncer(std::function<void()> whileWaiting)
    : m_whileWaiting(std::move(whileWaiting))
    , m_shared(std::make_shared<Shared>())
{}

FileSyncer::~FileSyncer()
{
    if (!m_shared->thread.joinable())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->changed.notify_all();
    }
    // A sync under way may take long on a slow device; it finishes on its own, holding the
    // state it needs. Those not begun are dropped.
    std::unique_lock lock(m_shared->mutex);
    if (!m_shared->busy) {
        lock.unlock();
        m_shared->thread.join();
    } else {
        lock.unlock();
        m_shared->thread.detach();
    }
}

void FileSyncer::enqueue(const QString &name, qintptr handle)
{
    std::unique_lock lock(m_shared->mutex);
    // Each file waiting for its sync holds a handle: many small parts are written faster than
    // they are synced, and would run out of handles. The writing waits for the syncs instead.
    const auto roomLeft = [this] {
        return m_shared->jobs.size() + m_shared->inFlight < maxWaiting;
    };
    while (!roomLeft()) {
        m_shared->changed.wait_for(lock, std::chrono::milliseconds(20), roomLeft);
        if (m_whileWaiting && !roomLeft()) {
            lock.unlock();
            try {
                m_whileWaiting();
            } catch (...) {
                if (handle != -1)
                    platform::closeHandle(handle);
                throw;
            }
            lock.lock();
        }
    }
    if (!m_shared->thread.joinable())
        m_shared->thread = std::thread([shared = m_shared] { shared->run(); });
    m_shared->jobs.push_back({name, handle, handle == -1 && name.endsWith(u'/')});
    m_shared->changed.notify_all();
}

void FileSyncer::syncData(const QFile &file, const QString &name)
{
    const QString shown = name.isEmpty() ? file.fileName() : name;
    const qintptr handle = platform::duplicateHandle(file);
    if (handle == -1)
        throw FileError{QStringLiteral("Cannot write %1 to the device: its handle could not be "
                                       "kept.")
                            .arg(displayName(shown))};
    enqueue(shown, handle);
}

void FileSyncer::syncFolder(const QString &folder)
{
    // A folder is told apart from a file by its final separator.
    enqueue(folder.endsWith(u'/') ? folder : folder + u'/', -1);
}

void FileSyncer::finish()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->finishing = true;
    m_shared->changed.notify_all();
    const auto done = [this] {
        return m_shared->jobs.empty() && !m_shared->busy;
    };
    while (!done()) {
        m_shared->changed.wait_for(lock, std::chrono::milliseconds(20), done);
        if (m_whileWaiting && !done()) {
            lock.unlock();
            m_whileWaiting();
            lock.lock();
        }
    }
    // Syncs asked for afterwards gather again.
    m_shared->finishing = false;
    if (m_shared->failure)
        throw *m_shared->failure;
}

void FileSyncer::setFaultForTests(Fault f)
{
    std::lock_guard lock(faultMutex);
    fault() = std::move(f);
}

} // namespace tavrin

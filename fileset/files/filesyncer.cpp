#include "filesyncer.h"

#include "fileservices.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
    bool stopping = false;
    std::optional<FileError> failure;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            const Job job = jobs.front();
            jobs.pop_front();
            busy = true;
            lock.unlock();
            QString reason;
            {
                std::lock_guard faultLock(faultMutex);
                if (fault())
                    reason = fault()(job.name).value_or(QString());
            }
            if (reason.isEmpty())
                reason =
                    job.folder ? platform::syncFolder(job.name) : platform::syncData(job.handle);
            if (!job.folder)
                platform::closeHandle(job.handle);
            lock.lock();
            busy = false;
            if (!reason.isEmpty() && !failure)
                failure = FileError{QStringLiteral("Cannot write %1 to the device: %2.")
                                        .arg(displayName(job.name), clause(reason))};
            changed.notify_all();
        }
    }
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
    // state it needs.
    std::unique_lock lock(m_shared->mutex);
    if (!m_shared->busy && m_shared->jobs.empty()) {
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
        return m_shared->jobs.size() < maxWaiting;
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
    if (m_shared->failure)
        throw *m_shared->failure;
}

void FileSyncer::setFaultForTests(Fault f)
{
    std::lock_guard lock(faultMutex);
    fault() = std::move(f);
}

} // namespace tavrin

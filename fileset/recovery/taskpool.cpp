#include "taskpool.h"

namespace tavrin::recovery {

TaskPool::TaskPool(int threads)
{
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < threads; ++i)
        m_workers.emplace_back([this] { work(); });
}

TaskPool::~TaskPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

void TaskPool::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_next < m_count) {
        const int index = m_next++;
        ++m_running;
        lock.unlock();
        try {
            (*m_task)(index);
        } catch (...) {
            lock.lock();
            if (!m_error)
                m_error = std::current_exception();
            m_next = m_count; // the rest is not worth starting
            lock.unlock();
        }
        lock.lock();
        --m_running;
    }
    if (m_running == 0)
        m_done.notify_all();
}

void TaskPool::work()
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
        }
        drain();
    }
}

void TaskPool::run(int count, const std::function<void(int)> &task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = &task;
        m_count = count;
        m_next = 0;
        m_running = 0;
        m_error = nullptr;
        ++m_generation;
    }
    if (count > 1)
        m_wake.notify_all();
    drain();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_next >= m_count && m_running == 0; });
        m_task = nullptr;
        m_count = 0;
        error = m_error;
        m_error = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace tavrin::recovery

#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::recovery {

// Threads that stay for the whole operation and run the tasks of one step at a time, the
// calling thread among them: the steps are many and short (a batch of slices each), too short
// to start threads for.
class TaskPool
{
public:
    // 0: one thread a processor.
    explicit TaskPool(int threads);
    ~TaskPool();
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    int threads() const { return int(m_workers.size()) + 1; }
    // Runs task(0) … task(count - 1) and returns when all are done; the first exception any
    // threw is thrown again here, once the others have ended.
    void run(int count, const std::function<void(int)> &task);

private:
    void work();
    void drain();

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)> *m_task = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_running = 0;
    unsigned m_generation = 0;
    bool m_quit = false;
    std::exception_ptr m_error;
};

} // namespace tavrin::recovery

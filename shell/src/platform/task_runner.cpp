/*
 * Runs posted tasks on worker threads that share one queue, guarded by m_mutex.
 */
#include "platform/task_runner.hpp"

namespace orv::platform {

TaskRunner::TaskRunner(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) {
        m_workers.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
}

TaskRunner::~TaskRunner() {
    for (auto& worker : m_workers) worker.request_stop();
    m_ready.notify_all();
}

void TaskRunner::post(std::function<void()> task) {
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_ready.notify_one();
}

void TaskRunner::work(const std::stop_token& stop) {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            // After a stop request this still returns true while tasks remain, so the workers
            // empty the queue before they exit.
            if (!m_ready.wait(lock, stop, [this] { return !m_queue.empty(); })) return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs unlocked, so other workers can take tasks and a task can itself post.
        task();
    }
}

}  // namespace orv::platform

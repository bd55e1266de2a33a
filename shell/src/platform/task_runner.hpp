#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::platform {

// A fixed pool of worker threads for asynchronous commands and their blocking
// file work. Tasks never touch GTK; they post results back to the main thread.
// post is safe from any thread; the runner is made and ended on one thread.
class TaskRunner {
  public:
    explicit TaskRunner(unsigned workers);
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void post(std::function<void()> task);

  private:
    void work(const std::stop_token& stop);

    std::mutex m_mutex;
    std::condition_variable_any m_ready;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::jthread> m_workers;
};

}  // namespace orv::platform

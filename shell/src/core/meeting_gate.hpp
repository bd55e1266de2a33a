#pragma once

#include <condition_variable>
#include <mutex>

namespace orv {

// Whether a Stage is up, for work that must never happen in front of a client,
// such as an administrator prompt. The window commands change it on the main
// thread; the update lane waits on it.
class MeetingGate {
  public:
    void stage_opened() {
        const std::lock_guard lock(m_mutex);
        m_stage_open = true;
    }

    void stage_closed() {
        {
            const std::lock_guard lock(m_mutex);
            m_stage_open = false;
        }
        m_cleared.notify_all();
    }

    // Returns once no Stage is open. Never call it on the main thread, which closes the Stage.
    void wait_until_clear() {
        std::unique_lock lock(m_mutex);
        m_cleared.wait(lock, [this] { return !m_stage_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cleared;
    bool m_stage_open = false;
};

}  // namespace orv

#pragma once

#include <memory>

namespace orv::platform {

// What an object hands to callbacks that may run after it is gone (a signal
// of a window GTK destroys later, a task posted to the loop): each checks its
// token before it touches the owner. Owner and tokens live on the main thread.
class Lease {
  public:
    class Token {
      public:
        // Whether the owner still lives. Main thread only.
        [[nodiscard]] bool held() const { return !m_alive.expired(); }

      private:
        friend class Lease;
        explicit Token(std::weak_ptr<void> alive) : m_alive(std::move(alive)) {}
        std::weak_ptr<void> m_alive;
    };

    Lease() = default;
    // A copy or a move would hand the owner's lease to another object.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    [[nodiscard]] Token token() const { return Token(m_alive); }

  private:
    std::shared_ptr<void> m_alive = std::make_shared<char>();
};

}  // namespace orv::platform

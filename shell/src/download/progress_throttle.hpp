#pragma once

#include <chrono>

#include "download/transfer.hpp"

namespace orv::download {

// Decides which progress reports of one transfer go on to the pages. A
// transfer reports every chunk it receives, hundreds a second on a fast link,
// and each report that crosses to a page is a script the page must compile
// and run. Phase changes and the chunk that completes the body always pass;
// received bytes pass at most once per interval.
class ProgressThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressThrottle(Clock::duration interval) : m_interval(interval) {}

    bool admits(const Progress& progress, Clock::time_point now);

  private:
    Clock::duration m_interval;
    bool m_downloading = false;
    Clock::time_point m_last_passed;
};

}  // namespace orv::download

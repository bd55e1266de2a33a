/*
 * Passes every report outside the downloading phase and thins out the rest by the time since the
 * last chunk report that passed.
 */
#include "download/progress_throttle.hpp"

namespace orv::download {

bool ProgressThrottle::admits(const Progress& progress, Clock::time_point now) {
    if (progress.phase != Phase::downloading) {
        m_downloading = false;
        return true;
    }
    const bool first = !m_downloading;
    // Also true when the total is zero or already exceeded, so such chunks are not held back.
    const bool complete = progress.bytes_done >= progress.total_bytes;
    if (!first && !complete && now - m_last_passed < m_interval) return false;
    m_downloading = true;
    m_last_passed = now;
    return true;
}

}  // namespace orv::download

/*
 * Keeps the signal in a mutex-guarded flag, so a set() before wait() isn't lost and several before
 * one wait() count once.
 */
#include "zarn_common/tevent.h"

#include <chrono>

namespace zarn {

void tEvent::set()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_signalled = true;
    }
    m_condition.notify_one();
}

bool tEvent::wait()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // The predicate is checked again after each wake, so a spurious wake-up does not end the wait.
    m_condition.wait(guard, [this] { return m_signalled; });
    m_signalled = false;
    return true;
}

} // namespace zarn

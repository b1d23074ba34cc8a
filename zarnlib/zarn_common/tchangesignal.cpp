/*
 * Keeps a count of changes under a mutex and wakes every waiter when it moves; a waiter sleeps
 * until the count differs from the one it read earlier.
 */
#include "zarn_common/tchangesignal.h"

namespace zarn {

void tchangesignal::notify()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_generation;
    }
    // Notified after the lock is released, so woken threads need not wait for this one to give it
    // up.
    m_changed.notify_all();
}

uint64_t tchangesignal::generation()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_generation;
}

bool tchangesignal::waitForChange(uint64_t seen, const std::chrono::steady_clock::time_point* deadline)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    auto moved = [this, seen] { return m_generation != seen; };
    if (!deadline) {
        m_changed.wait(guard, moved);
        return true;
    }
    return m_changed.wait_until(guard, *deadline, moved);
}

} // namespace zarn

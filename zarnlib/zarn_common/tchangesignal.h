#pragma once
// Wakes the threads that wait for a condition kept elsewhere (flags and
// counters under other locks): whoever changes what a waiter looks at calls
// notify(), and waitUntil looks at the condition again after every change.
// A change made between a look and the wait is not lost: each notify() moves
// a generation count, and the wait ends at once when it moved since the look.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zarn {

class tchangesignal {
public:
    void notify();

    // Returns true as soon as `ready` answers true; with timeoutMs >= 0,
    // false when that many milliseconds pass first. `ready` runs without the
    // signal's lock, so it may take any other lock.
    template <typename Ready>
    bool waitUntil(Ready ready, int timeoutMs = -1)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const uint64_t seen = generation();
            if (ready())
                return true;
            if (!waitForChange(seen, timeoutMs >= 0 ? &deadline : nullptr))
                return ready();
        }
    }

private:
    uint64_t generation();
    // False when the deadline passed without a change.
    bool waitForChange(uint64_t seen, const std::chrono::steady_clock::time_point* deadline);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_generation { 0 };
};

} // namespace zarn

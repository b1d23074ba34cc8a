#pragma once
// Helpers shared by the threaded tests: waiting for a condition (a liveness
// guard, never a timing assertion), a gate a callback can block on, and a
// clock the tests move by hand.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace threadtest {

// Polls until the condition holds; false only when it never did within a
// minute, which means the code under test hangs.
inline bool waitUntil(const std::function<bool()>& condition)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class tgate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_open; });
        --m_waiting;
    }
    int waiting()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open { false };
    int m_waiting { 0 };
};

// Seconds the tests set by hand; starts at a value exact in binary.
inline std::atomic<double>& fakeNow()
{
    static std::atomic<double> now { 1024.0 };
    return now;
}
inline double fakeClock() { return fakeNow().load(); }

inline bool threadHasEnded(unsigned long threadId)
{
    return access(("/proc/self/task/" + std::to_string(threadId)).c_str(), F_OK) != 0;
}

} // namespace threadtest

#pragma once
// An auto-reset event (the original platform's unnamed event): a flag under a
// mutex with a condition variable. set() wakes one waiter, or the next one to
// come when nobody waits; a successful wait clears the flag again.

#include <condition_variable>
#include <mutex>

namespace zarn {

class tEvent {
public:
    void set();
    // Waits without a time limit; answers true once the event was set.
    bool wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled { false };
};

} // namespace zarn

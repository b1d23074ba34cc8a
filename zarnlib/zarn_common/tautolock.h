#pragma once
// The system's critical section: re-entrant, as the original platform's was.

#include <mutex>

class tcriticalsection {
public:
    void enter() { m_mutex.lock(); }
    void leave() { m_mutex.unlock(); }
    bool tryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Scoped guard over a critical section; owns nothing.
class tautolock {
public:
    explicit tautolock(tcriticalsection* cs) : m_cs(cs) { if (m_cs) m_cs->enter(); }
    explicit tautolock(tcriticalsection& cs) : tautolock(&cs) {}
    ~tautolock() { if (m_cs) m_cs->leave(); }
    tautolock(const tautolock&) = delete;
    tautolock& operator=(const tautolock&) = delete;

private:
    tcriticalsection* m_cs { nullptr };
};

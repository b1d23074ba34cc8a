#pragma once
// The system's critical section: re-entrant, as the original platform's was.
// It knows the thread that holds it, so that a function which expects its
// caller to hold a lock can check it (ZASSERT_HELD in mlog.h).

#include <atomic>
#include <cstdint>
#include <mutex>

class tcriticalsection {
public:
    void enter()
    {
        m_mutex.lock();
        takeOwnership();
    }
    void leave()
    {
        if (--m_depth == 0)
            m_owner.store(0, std::memory_order_relaxed);
        m_mutex.unlock();
    }
    bool tryEnter()
    {
        if (!m_mutex.try_lock())
            return false;
        takeOwnership();
        return true;
    }
    // True when the calling thread holds the section. A thread sees its own
    // stores in order, so the answer is exact for the caller even though
    // other threads change the owner meanwhile.
    bool heldByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == currentThreadKey(); }

private:
    // An address that is unique among live threads and never 0.
    static uintptr_t currentThreadKey()
    {
        static thread_local char key;
        return reinterpret_cast<uintptr_t>(&key);
    }
    void takeOwnership()
    {
        if (m_depth++ == 0)
            m_owner.store(currentThreadKey(), std::memory_order_relaxed);
    }

    std::recursive_mutex m_mutex;
    std::atomic<uintptr_t> m_owner { 0 };
    int m_depth { 0 }; // entries of the owner, under m_mutex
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

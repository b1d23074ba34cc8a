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
    m_condition.wait(guard, [this] { return m_signalled; });
    m_signalled = false;
    return true;
}

bool tEvent::waitFor(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (!m_condition.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

} // namespace zarn

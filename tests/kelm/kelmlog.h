/*
 * Raises the global log level to 20 while an object lives and captures the lines written
 * meanwhile, for tests to search or count; the destructor puts the old level back.
 */
#pragma once
// Collects the framework's log lines, tracing levels (15..20) included.

#include <string>

#include "support/logcapture.h"

namespace kelmtest {

class traceCapture {
public:
    explicit traceCapture(const std::string& name) : m_old(g_mlogLevel.exchange(20)), m_capture(name) {}
    ~traceCapture() { g_mlogLevel = m_old; }

    std::string text() const { return m_capture.text(); }
    bool contains(const std::string& part) const { return m_capture.contains(part); }
    int count(const std::string& part) const
    {
        std::string all = text();
        int n = 0;
        // Stepping on by one also counts overlapping matches: "aa" is found twice in "aaa".
        for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
            ++n;
        return n;
    }

private:
    int m_old;
    testsupport::logCapture m_capture;
};

} // namespace kelmtest

#pragma once
// Sets (or, with a null value, removes) one environment variable for the
// life of a scope and puts back what was there.

#include <cstdlib>
#include <string>

namespace testsupport {

class scopedEnv {
public:
    scopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    scopedEnv(const scopedEnv&) = delete;
    scopedEnv& operator=(const scopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had { false };
};

} // namespace testsupport

#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it at the end.

#include <cstdlib>
#include <string>

#include "support/testprocess.h"

namespace testsupport {

class tempFolder {
public:
    tempFolder()
    {
        char pattern[] = "/tmp/zarnfiles.XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~tempFolder()
    {
        if (!m_path.empty())
            runProcess({ "rm", "-rf", "--", m_path });
    }
    tempFolder(const tempFolder&) = delete;
    tempFolder& operator=(const tempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace testsupport

/*
 * Sends log lines to a named file under the test folder, rereads it on each query, and undoes file
 * and level on destruction.
 */
#pragma once
// Collects the log lines written while it lives, through an extra log file.

#include <string>
#include <unistd.h>
#include "support/testprocess.h"
#include "zarn_common/mlog.h"

namespace testsupport {

class logCapture {
public:
    explicit logCapture(const std::string& name, int level = MLOG_VERBOSE)
        : m_path(testDir("logs") + "/" + name + ".txt")
        , m_previousLevel(mlogFileLevel())
    {
        // A run that died before its destructor may have left old lines here.
        unlink(m_path.c_str());
        mlogSetFileLevel(level);
        mlogOpenFile(m_path.c_str(), level);
    }
    ~logCapture()
    {
        mlogCloseFilePath(m_path.c_str());
        unlink(m_path.c_str());
        mlogSetFileLevel(m_previousLevel);
    }
    logCapture(const logCapture&) = delete;
    logCapture& operator=(const logCapture&) = delete;

    std::string text() const { return readFile(m_path); }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    std::string m_path;
    // Taken before the constructor changes the level; nested captures must end in reverse order to
    // restore it.
    int m_previousLevel;
};

} // namespace testsupport

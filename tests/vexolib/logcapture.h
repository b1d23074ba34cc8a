/*
 * Points the process-wide logger at a file in the given folder while the object lives, and reads
 * that file back for searches. The destructor closes the log before it removes the file and sets
 * the level back to info. Because the logger is shared, two captures must not overlap.
 */
#pragma once
// Captures the log lines of one test in a temporary file at the verbose level.

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include "zarn_common/mlog.h"

class tlogcapture {
public:
    explicit tlogcapture(const std::string& folder) : m_path(folder + "/capture.log")
    {
        unlink(m_path.c_str());
        mlogInitWithFile(nullptr);
        mlogSetFileLevel(MLOG_VERBOSE);
        mlogOpenFile(m_path.c_str(), MLOG_VERBOSE);
        g_mlogLevel = MLOG_VERBOSE;
    }
    ~tlogcapture()
    {
        mlogRelease();
        mlogCloseAll();
        mlogSetFileLevel(0);
        g_mlogLevel = MLOG_INFO;
        unlink(m_path.c_str());
    }
    tlogcapture(const tlogcapture&) = delete;
    tlogcapture& operator=(const tlogcapture&) = delete;

    std::string text() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool has(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    int count(const std::string& needle) const
    {
        std::string all = text();
        int n = 0;
        // Matches do not overlap: "aa" is found twice in "aaaa". The needle needs at least one
        // character, as the search advances by its length.
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size()))
            ++n;
        return n;
    }

private:
    std::string m_path;
};

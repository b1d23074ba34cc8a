#pragma once
// Helpers of the program's tests: a private temporary folder, running one of
// this program's own tests in a child process, a clock the test sets, and
// texts as UTF-8.

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/tempfolder.h"
#include "support/testprocess.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace apptest {

using tempFolder = testsupport::tempFolder;

inline bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Starts `program` (this test program or a link to it) running only the
// disabled test `test`, with `env` added to the environment.
inline pid_t startChildTest(const std::string& program, const std::string& test, const std::vector<std::string>& env)
{
    return testsupport::startChild({ program, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test }, env);
}

// The time the manual clock shows, in seconds; tests move it by hand.
inline double& manualNow()
{
    static double now = 0;
    return now;
}

// While alive, the windows' interval clock is the manual one.
struct manualClockInstalled {
    manualClockInstalled()
    {
        mtimeSetClockSource([] { return manualNow(); });
    }
    ~manualClockInstalled() { mtimeSetClockSource(nullptr); }
};

inline std::string utf8(const TWideString& text)
{
    return text.toUtf8().c_str();
}

} // namespace apptest

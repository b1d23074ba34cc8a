#pragma once
// Helpers of the program's tests: a private temporary folder and running one
// of this program's own tests in a child process.

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/tempfolder.h"
#include "support/testprocess.h"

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

} // namespace apptest

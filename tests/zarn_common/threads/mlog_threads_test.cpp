/*
 * Four threads write 200 lines each into one log file in a temporary folder, with every second
 * line inside a trace scope. After the threads are joined and the log is closed, the file is read
 * back and checked line by line. Torn or lost lines show up in the header checks or the final
 * counts, and a scope leaking into another thread shows up as a wrong indent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "zarn_common/mlog.h"

namespace fs = std::filesystem;

// Lines from several threads never interleave, and each thread's trace
// indents only that thread's lines.
TEST(MlogThreads, LinesStayWholeAndIndentsStayPerThread)
{
    char pattern[] = "/tmp/mlog_threads_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    std::string log = root + "/log.txt";
    g_mlogLevel = MLOG_DEBUG;
    mlogSetFileLevel(MLOG_DEBUG);
    mlogOpenFile(log.c_str(), MLOG_DEBUG);

    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // The scope ends with this branch, so the odd line that follows must be back at no
                // indent.
                if (i % 2 == 0) {
                    MLOG_SCOPE(MLOG_INFO, "trace", "scoped");
                    MLOG_I("worker", "worker %d line %d inside", t, i);
                } else {
                    MLOG_I("worker", "worker %d line %d outside", t, i);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    mlogCloseAll();
    mlogSetFileLevel(0);
    g_mlogLevel = MLOG_INFO;

    std::ifstream in(log, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string line;
    int inside = 0, outside = 0;
    while (std::getline(content, line)) {
        ASSERT_FALSE(line.empty());
        // getline cuts at the newline and leaves the carriage return that ends each log line.
        ASSERT_EQ(line.back(), '\r') << line;
        // One header per line: the date starts the line and comes back nowhere.
        ASSERT_GT(line.size(), 24u);
        ASSERT_EQ(line[4], '-') << line;
        // The first 11 characters are searched for again from position 1. A second header glued
        // into the line would repeat them.
        ASSERT_EQ(line.find(line.substr(0, 11), 1), std::string::npos) << line;
        if (line.find(" inside\r") != std::string::npos) {
            ++inside;
            // A line inside one scope has three blanks after the colon, one outside has a single
            // blank.
            EXPECT_NE(line.find("worker:   worker"), std::string::npos) << line;
        } else if (line.find(" outside\r") != std::string::npos) {
            ++outside;
            EXPECT_NE(line.find("worker: worker"), std::string::npos) << line;
        }
    }
    // Half of 4 * 200 lines is 400 of each kind; trace lines match neither ending and are not
    // counted.
    EXPECT_EQ(inside, kThreads * kLines / 2);
    EXPECT_EQ(outside, kThreads * kLines / 2);
    fs::remove_all(root);
}

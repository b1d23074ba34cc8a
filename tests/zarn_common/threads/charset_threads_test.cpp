// Conversions from several threads at once, starting before anything has set
// up the name table or the ANSI code page.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

// Four threads each repeat the same four conversions 200 times. Nothing is converted on the main
// thread beforehand, so any set-up done on first use happens inside the race.
TEST(CharsetThreads, ConcurrentFirstUseAndConversions)
{
    // Workers only count mismatches, and the total is read once after every thread has been
    // joined.
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 200; ++i) {
                if (!charsetNameFromMib(2025) || !charsetNameFromMib(1))
                    ++failures;
                TWideString wide;
                wide.fromCharset(106, "\xE4\xBD\xA0\xE5\xA5\xBD");
                if (wide != u"\u4F60\u597D" || wide.toUtf8() != "\xE4\xBD\xA0\xE5\xA5\xBD")
                    ++failures;
                TWideString gb;
                if (gb.fromGb2312("\xC4\xE3") != u"\u4F60")
                    ++failures;
                // The byte FF cannot occur in valid UTF-8, so this name checks that an undecodable
                // byte survives the trip to wide text and back unchanged.
                TAnsiString name = fileNameToBytes(fileNameToWide("/a/\xFF\xE4\xBD\xA0"));
                if (name != "/a/\xFF\xE4\xBD\xA0")
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

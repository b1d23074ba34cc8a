// The monotonic clock's units, the polling wait and objects kept for the
// whole process.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/logcapture.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tprocesslifetime.h"

TEST(MonotonicClock, UnitsAgreeAndNeverGoBack)
{
    // Starting from 0, the first pass also checks that the clock is not negative. Equal readings
    // are allowed, since two calls may fall on one tick.
    int64_t lastNs = 0;
    for (int i = 0; i < 1000; ++i) {
        const int64_t ns = zarn::monotonicNanoseconds();
        EXPECT_GE(ns, lastNs);
        lastNs = ns;
    }
    const int64_t ns = zarn::monotonicNanoseconds();
    const int64_t ms = zarn::monotonicMilliseconds();
    const double s = zarn::monotonicSeconds();
    const uint32_t tick = zarn::tickCount32();
    // The nanoseconds were read first, so the later readings may be larger but not smaller.
    // Integer division cuts the remainder: 5999999 ns asks for at least 5 ms.
    EXPECT_GE(ms, ns / 1000000);
    EXPECT_GE(s, double(ns) / 1e9);
    // Unsigned subtraction stays right when the 32-bit count wraps: from 0xFFFFFFFF to 1 the
    // difference is 2. The limit leaves a minute for a pause between the two readings.
    EXPECT_EQ(tick - uint32_t(uint64_t(ms)) < 60000u, true); // the same clock, cut to 32 bits
}

TEST(MonotonicClock, SleepLastsAtLeastItsTime)
{
    for (int ms : { 0, 1, 5 }) {
        const int64_t before = zarn::monotonicNanoseconds();
        zarn::sleepMilliseconds(ms);
        EXPECT_GE(zarn::monotonicNanoseconds() - before, int64_t(ms) * 1000000);
    }
}

TEST(WaitUntil, LooksFirstThenAfterEachSleepAndNamesWhatItWaitsFor)
{
    struct tcase {
        int readyAfterLooks;
        int logEveryPolls;
        int expectedLogLines;
    };
    const tcase cases[] = {
        { 1, 1, 0 },  // ready at once: no sleep, no line
        { 4, 1, 3 },  // three sleeps, a line before each
        { 12, 5, 3 }, // eleven sleeps, lines before the 1st, 6th and 11th
        { 6, 0, 0 },  // never logged
    };
    // The log level is shared by the whole process. The checks in the loop don't leave the test
    // when they fail, so the old level is put back after it.
    const int level = g_mlogLevel.exchange(MLOG_VERBOSE);
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.readyAfterLooks);
        testsupport::logCapture log("waituntil", MLOG_VERBOSE);
        int looks = 0;
        zarn::twaitfor wait;
        wait.tag = "test.wait";
        wait.what = "waiting for the fixture's flag";
        wait.pollMs = 1;
        wait.logEveryPolls = c.logEveryPolls;
        // The predicate counts its own calls. The last look succeeds and is followed by no sleep,
        // hence one sleep fewer than looks.
        const int sleeps = zarn::waitUntil([&looks, &c] { return ++looks >= c.readyAfterLooks; }, wait);
        EXPECT_EQ(looks, c.readyAfterLooks);
        EXPECT_EQ(sleeps, c.readyAfterLooks - 1);
        const std::string text = log.text();
        int lines = 0;
        for (size_t at = 0; (at = text.find("waiting for the fixture's flag", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, c.expectedLogLines);
        EXPECT_EQ(lines > 0, text.find("test.wait") != std::string::npos);
    }
    g_mlogLevel = level;
}

namespace {

std::atomic<int> s_destroyed { 0 };

struct tcounted {
    explicit tcounted(int v) : value(v) {}
    ~tcounted() { ++s_destroyed; }
    int value { 0 };
};

tcounted& keptObject()
{
    // The static holds a reference, not the object, so no destructor is registered for process
    // exit.
    static tcounted& object = zarn::processLifetime<tcounted>(7);
    return object;
}

} // namespace

TEST(ProcessLifetime, OneObjectMadeOnFirstUseAndNeverDestroyed)
{
    // Compared with an earlier count, not with zero, because the delete below raises it and the
    // test may run again in one process.
    const int destroyedBefore = s_destroyed.load();
    EXPECT_EQ(&keptObject(), &keptObject());
    EXPECT_EQ(keptObject().value, 7);
    // A second call makes a second object; it is the static in keptObject() that makes its object
    // single.
    tcounted& other = zarn::processLifetime<tcounted>(8);
    EXPECT_NE(&other, &keptObject());
    EXPECT_EQ(other.value, 8);
    EXPECT_EQ(s_destroyed.load(), destroyedBefore);
    delete &other; // a test's own object; the kept one stays
}

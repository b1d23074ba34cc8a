/*
 * Derives the millisecond, second and 32-bit readings from one nanosecond reading, and builds the
 * polling wait on the sleep.
 */
#include "zarn_common/tmonotonicclock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "zarn_common/mlog.h"

namespace zarn {

int64_t monotonicNanoseconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t monotonicMilliseconds()
{
    return monotonicNanoseconds() / 1000000;
}

double monotonicSeconds()
{
    return double(monotonicNanoseconds()) / 1e9;
}

uint32_t tickCount32()
{
    // Keeps the low 32 bits: 4294967301 ms reads as 5.
    return uint32_t(uint64_t(monotonicMilliseconds()));
}

void sleepMilliseconds(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int waitUntil(const std::function<bool()>& done, const twaitfor& wait)
{
    int polls = 0;
    for (; !done(); ++polls) {
        // With logEveryPolls 3 the line is written before sleeps 1, 4 and 7.
        if (wait.logEveryPolls > 0 && polls % wait.logEveryPolls == 0)
            MLOG(MLOG_DEBUG, wait.tag, "%s", wait.what);
        // A pollMs of 0 or less polls without pause.
        sleepMilliseconds(wait.pollMs);
    }
    return polls;
}

} // namespace zarn

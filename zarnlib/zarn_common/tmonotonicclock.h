#pragma once
// The monotonic clock (CLOCK_MONOTONIC: never set back with the wall clock)
// in the units its callers count in, the sleep, and the one polling wait.
// mgetTimeSeconds (datetime/tdatetime.h) is another clock: anchored to the
// wall clock and replaceable by tests.

#include <cstdint>
#include <functional>

namespace zarn {

int64_t monotonicNanoseconds();
int64_t monotonicMilliseconds();
double monotonicSeconds();
// Milliseconds in 32 bits: wraps after 49.7 days, as the Windows tick count
// did, so only differences of two readings mean anything.
uint32_t tickCount32();

void sleepMilliseconds(int ms);

// What a polling wait waits for: its log line (debug level, under `tag`),
// written before the first sleep and then before every `logEveryPolls`-th
// one (0: never), and how long it sleeps between two looks.
struct twaitfor {
    const char* tag { "" };
    const char* what { "" };
    int pollMs { 100 };
    int logEveryPolls { 1 };
};

// Returns once `done` answers true; looks at once, then after each sleep.
// The number of sleeps it took. For conditions nobody signals; a condition
// whose writers can notify waits on a tchangesignal instead.
int waitUntil(const std::function<bool()>& done, const twaitfor& wait);

} // namespace zarn

#pragma once
// Answer of timer callbacks and other framework callbacks.

#include <cstdint>

namespace kelm {

enum tTimerResult : int32_t {
    // Ends the timer (or stops a walk).
    TIMER_END = 0,
    // Any other value goes on; callbacks answer this one.
    TIMER_CONTINUE = 1,
};

} // namespace kelm

#pragma once
// The process-wide list of live timers. Every Timer adds itself at
// construction and takes itself out at destruction; the application's end
// releases what is left. UI thread only, no lock.

#include <cstddef>

namespace kelm {

class Timer;

class TimerRegistry {
public:
    static void add(Timer* timer);
    // False when the timer was not listed.
    static bool remove(Timer* timer);
    static bool contains(const Timer* timer);
    static size_t count();
    static bool isReleasingAll();
    // Empties the list and releases one reference of each timer that was in
    // it (a timer nobody retained is destroyed). A timer destroyed meanwhile
    // by another one's destruction is skipped, not released twice.
    static void releaseAll();
};

} // namespace kelm

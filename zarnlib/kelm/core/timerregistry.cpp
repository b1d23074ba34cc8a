/*
 * Tracks timers as plain pointers, without holding references, in one process-wide record.
 * releaseAll() moves the list aside and releases it slot by slot, while destructors running
 * underneath call remove(), which looks in both lists.
 */
#include "kelm/core/timerregistry.h"

#include <algorithm>
#include <vector>
#include "kelm/core/timer.h"

namespace kelm {

namespace {

struct tregistry {
    std::vector<Timer*> timers;
    // The timers releaseAll still has to release; a slot is cleared when its
    // timer dies before its turn.
    std::vector<Timer*> releasing;
    bool releasingAll { false };
};

tregistry& registry()
{
    static tregistry* instance = new tregistry(); // used until process exit
    return *instance;
}

bool eraseFrom(std::vector<Timer*>& list, const Timer* timer)
{
    auto it = std::find(list.begin(), list.end(), timer);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

void TimerRegistry::add(Timer* timer) { registry().timers.push_back(timer); }

bool TimerRegistry::remove(Timer* timer)
{
    tregistry& reg = registry();
    if (eraseFrom(reg.timers, timer))
        return true;
    // The slot is cleared rather than erased, because releaseAll() is walking this vector by index
    // and an erase would make it skip a timer.
    auto it = std::find(reg.releasing.begin(), reg.releasing.end(), timer);
    if (it == reg.releasing.end())
        return false;
    *it = nullptr;
    return true;
}

bool TimerRegistry::contains(const Timer* timer)
{
    const std::vector<Timer*>& timers = registry().timers;
    return std::find(timers.begin(), timers.end(), timer) != timers.end();
}

size_t TimerRegistry::count() { return registry().timers.size(); }

bool TimerRegistry::isReleasingAll() { return registry().releasingAll; }

void TimerRegistry::releaseAll()
{
    tregistry& reg = registry();
    if (reg.releasingAll)
        return;
    reg.releasingAll = true;
    // Timers created during the walk land in the emptied list and are not released by this pass.
    reg.releasing.swap(reg.timers);
    reg.timers.clear();
    for (size_t i = 0; i < reg.releasing.size(); ++i) {
        Timer* timer = reg.releasing[i];
        // Cleared before the release, so a timer destroyed by it finds itself in neither list; its
        // destructor accepts that while releasingAll is set.
        reg.releasing[i] = nullptr;
        if (timer)
            timer->release();
    }
    reg.releasing.clear();
    reg.releasingAll = false;
}

} // namespace kelm

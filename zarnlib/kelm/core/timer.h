#pragma once
// A callback at a fixed interval on the UI thread. A timer owns no system
// timer: starting it posts a repeating task on the base library's
// "mainthread" task queue, stopping it removes that task. The queue is pumped
// every 16 ms, so a timer fires with that resolution and missed firings are
// skipped, not made up.
//
// UI thread only. The reference count governs releasing: a timer made with
// releaseMode 1 releases one reference on itself when it stops.

#include <functional>
#include "kelm/core/object.h"
#include "kelm/core/ttimerresult.h"
#include "zarn_common/tnotifytmp.h"

namespace kelm {

struct ttimerimpl;

class Timer : public Object {
public:
    typedef zarn::tNotifyTmp<tTimerResult> tNotify;

    // Takes ownership of notify (null allowed); name may be null. startmode 1
    // starts the timer at once (first firing interval ms later); repeat 0
    // fires without limit.
    Timer(tNotify* notify, int interval, int releaseMode, int startmode, int repeat, const char* name);
    ~Timer() override;

    const char* className() const override { return "Timer"; }

    // (Re)starts with this interval and repeat count, replacing any task; also
    // from inside the callback, where the current task ends after this firing.
    void start(int interval, int repeat);
    // Stops at once; from inside the callback the stop takes effect at the
    // next tick, which ends the task without calling back.
    void stop();
    // A non-empty callback replaces the notify; then a one-shot 700 ms later.
    void startWithNotify(std::function<tTimerResult()> callback);

    int getInterval() const;
    int getRepeat() const;
    bool isRunning() const;
    bool isStopRequested() const;
    bool isInCallback() const;

protected:
    // The firing; the base calls the notify (1 without one).
    virtual tTimerResult onTimer();

private:
    ttimerimpl* m_impl { nullptr };

    int tick(unsigned generation);
    void finishRun();
    void postTask();
};

} // namespace kelm

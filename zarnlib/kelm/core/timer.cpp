#include "kelm/core/timer.h"

#include <memory>
#include <vector>
#include "kelm/core/timerregistry.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/trunnerrepeattask.h"
#include "zarn_common/ttaskthread.h"

namespace kelm {

namespace {
const char* const kTag = "kl.timer...";
const int kNotifyDelayMs = 700;
} // namespace

// Shared by the timer and the tasks it posted, so that a tick or a callback
// still on the stack can tell that the timer was destroyed under it.
struct ttimerlife {
    Timer* timer { nullptr };
    // Callables replaced or orphaned while they were running; freed once the
    // callback has returned, never under it.
    std::vector<std::unique_ptr<Timer::tNotify>> retired;
};

struct ttimerimpl {
    int releaseMode { 0 };
    int startmode { 0 };
    int interval { 0 };
    int repeat { 0 };
    bool stopRequested { false };
    bool running { false };
    bool inCallback { false };
    ttask* task { nullptr };
    Timer::tNotify* notify { nullptr };

    // Bumped by every post: a tick of an older task knows it was replaced.
    unsigned generation { 0 };
    // Firings of the current task whose callback went on; the queue drops a
    // task after `repeat` of them.
    int fired { 0 };
    std::shared_ptr<ttimerlife> life { std::make_shared<ttimerlife>() };

    void dropNotify()
    {
        if (!notify)
            return;
        if (inCallback)
            life->retired.emplace_back(notify);
        else
            delete notify;
        notify = nullptr;
    }
};

Timer::Timer(tNotify* notify, int interval, int releaseMode, int startmode, int repeat, const char* name)
    : m_impl(new ttimerimpl())
{
    m_impl->releaseMode = releaseMode;
    m_impl->startmode = startmode;
    m_impl->interval = interval;
    m_impl->repeat = repeat;
    m_impl->notify = notify;
    m_impl->life->timer = this;
    if (name)
        setName(name);
    MLOG(20, kTag, "Timer::Timer(),interval:%d,startmode:%d,repeat:%d,this:%s", interval, startmode, repeat,
         toString().c_str());
    if (startmode == 1)
        start(interval, repeat);
    TimerRegistry::add(this);
}

Timer::~Timer()
{
    MLOG_SCOPE_F(19, kTag, "Timer::~Timer(),", "task:%p,this:%s", static_cast<void*>(m_impl->task),
                 toString().c_str());
    if (!TimerRegistry::remove(this) && !TimerRegistry::isReleasingAll())
        ZASSERT_AT("kelm::Timer::~Timer");
    if (m_impl->task && m_impl->running) {
        MLOG(19, kTag, "need to remove task in list.");
        MLOG(19, kTag, "removetask for timer...");
        // The queue defers deleting a task that is running now (destruction
        // from inside the callback) until its run has returned.
        ttaskThread::removeUITask(m_impl->task);
    }
    m_impl->life->timer = nullptr;
    m_impl->dropNotify();
    delete m_impl;
}

void Timer::start(int interval, int repeat)
{
    MLOG_SCOPE_F(19, kTag, "Timer::start", ",interval:%d,repeat:%d,this:%s", interval, repeat, toString().c_str());
    if (m_impl->running) {
        if (m_impl->stopRequested) {
            MLOG(20, kTag, "Timer::start(),overwrite last stop(),task:%p,this:%s", static_cast<void*>(m_impl->task),
                 toString().c_str());
            m_impl->stopRequested = false;
        }
        ttaskThread::removeUITask(m_impl->task);
        m_impl->task = nullptr;
    }
    m_impl->interval = interval;
    m_impl->repeat = repeat;
    m_impl->stopRequested = false;
    m_impl->running = true;
    postTask();
    MLOG(20, kTag, "Timer::start(),task:%p,this:%s,interval:%d", static_cast<void*>(m_impl->task),
         toString().c_str(), interval);
}

void Timer::postTask()
{
    unsigned generation = ++m_impl->generation;
    m_impl->fired = 0;
    std::shared_ptr<ttimerlife> life = m_impl->life;
    auto* tick = zarn::makeNotify<int>([life, generation]() -> int {
        return life->timer ? life->timer->tick(generation) : 0;
    });
    ttaskThread* queue = ttaskThread::getMainThread();
    // A refused post (queue exiting) leaves no task: the timer never fires.
    m_impl->task = queue->postTask(new tRunnerRepeatTask(tick), m_impl->interval, m_impl->interval, m_impl->repeat);
}

void Timer::stop()
{
    m_impl->stopRequested = true;
    MLOG(20, kTag, "Timer::stop(),task:%p,this:%s", static_cast<void*>(m_impl->task), toString().c_str());
    if (!m_impl->running || m_impl->inCallback)
        return;
    ttaskThread::removeUITask(m_impl->task);
    m_impl->task = nullptr;
    m_impl->running = false;
    if (m_impl->releaseMode == 1)
        release();
}

void Timer::startWithNotify(std::function<tTimerResult()> callback)
{
    if (callback) {
        m_impl->dropNotify();
        m_impl->notify = zarn::makeNotify<tTimerResult>(std::move(callback));
    }
    start(kNotifyDelayMs, 1);
}

// 1 keeps the task queued, 0 ends it. Nothing of the timer is touched once it
// was destroyed by its own callback.
int Timer::tick(unsigned generation)
{
    std::shared_ptr<ttimerlife> life = m_impl->life;
    if (generation != m_impl->generation)
        return 0;
    if (m_impl->stopRequested) {
        MLOG(19, kTag, "Timer:run:%s,meet stop req,so ignore.", toString().c_str());
        finishRun();
        return 0;
    }
    bool referenced = getRefCount() >= 1;
    if (referenced)
        addRef();
    tTimerResult result = onTimer();
    if (!life->timer)
        return 0;
    if (referenced) {
        release();
        if (!life->timer)
            return 0;
    }
    // Restarted from the callback: the new task is in charge.
    if (generation != m_impl->generation)
        return 0;
    if (result == TIMER_END) {
        finishRun();
        return 0;
    }
    if (m_impl->repeat > 0 && ++m_impl->fired >= m_impl->repeat) {
        // The queue drops the task after this run. A stop asked from this
        // last callback would otherwise wait for a tick that never comes.
        m_impl->running = false;
        m_impl->task = nullptr;
        if (m_impl->stopRequested && m_impl->releaseMode == 1)
            release();
    }
    return 1;
}

void Timer::finishRun()
{
    m_impl->running = false;
    m_impl->task = nullptr;
    if (m_impl->releaseMode == 1)
        release();
}

tTimerResult Timer::onTimer()
{
    std::shared_ptr<ttimerlife> life = m_impl->life;
    m_impl->inCallback = true;
    tTimerResult result = m_impl->notify ? m_impl->notify->invoke() : TIMER_CONTINUE;
    life->retired.clear();
    if (!life->timer)
        return TIMER_END;
    m_impl->inCallback = false;
    return result;
}

int Timer::getInterval() const { return m_impl->interval; }
int Timer::getRepeat() const { return m_impl->repeat; }
bool Timer::isRunning() const { return m_impl->running; }
bool Timer::isStopRequested() const { return m_impl->stopRequested; }
bool Timer::isInCallback() const { return m_impl->inCallback; }

} // namespace kelm

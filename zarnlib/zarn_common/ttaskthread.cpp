/*
 * Runs posted tasks one at a time in order of fire time, either on a thread of the queue's own or
 * in slices on the UI thread, driven by a pump's timer. Posts land in a pending list, which a
 * merge moves into the sorted active list; removals from other threads are left as requests for
 * that merge. Released entries are deleted only after the queue lock is dropped, since a task's
 * destructor may call back into the queue. The UI queue is one process-wide instance, made on
 * demand, bound by initMainUI() and torn down by uninitMainUI().
 */
#include "zarn_common/ttaskthread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tevent.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/trunnertask.h"
#include "zarn_common/ttask.h"

static const char* const kTag = "zarn.taskThread";
static const char* const kMainName = "mainthread";
static const int kTimerPeriodMs = 16;
// Task work a UI tick may do before it yields to painting and input.
static const double kMainTickBudgetSeconds = 0.05;

namespace {

// One queue entry. Listed while in the active list; the reference count is 1
// while listed and one more while the processing loop runs its task, so a task
// removed during its own run() is deleted only after run() returns.
struct ttaskInner {
    ttaskInner(ttask* task, double fireTime, int interval, int repeat)
        : fireTime(fireTime)
        , interval(interval)
        , repeat(repeat)
        , task(task)
    {
    }

    double fireTime { 0 }; // seconds on the queue's clock; 0 = due at once, before every timed entry
    int interval { 0 };    // ms
    // 0 repeats without a limit, otherwise the total number of runs; it matters only when interval
    // is above 0.
    int repeat { 0 };
    std::unique_ptr<ttask> task;
    int refs { 1 };
    bool listed { false };
};

// Process-wide state of the UI thread's queue.
struct tmainstate {
    // Guards everything here; held by posts to the instance so that
    // uninitMainUI never deletes the instance under a post.
    std::recursive_mutex lock;
    ttaskThread* instance { nullptr };
    // Not owned; uninitMainUI() stops its timer and drops the pointer.
    zarn::tMainThreadPump* pump { nullptr };
    // Shared so that it is invoked outside the lock.
    std::shared_ptr<zarn::tNotifyTmp<bool, long long>> windowAliveCheck;
    // UI thread only: ticks running on the stack (a task may run a nested loop).
    int timerNesting { 0 };
};

tmainstate& mainState()
{
    static tmainstate* state = new tmainstate(); // never freed: used until process exit
    return *state;
}

} // namespace

struct ttaskThread::ttaskthreadimpl {
    // The queue lock guards everything below except clock.
    tcriticalsection lock;
    // Posted but not yet merged, in posting order. No task runs from here, so any thread may take
    // an entry out under the lock.
    std::vector<ttaskInner*> pending;
    std::vector<ttaskInner*> active; // sorted by fire time, earliest first
    // Tasks to take out of the active list at the next merge. The pointers are only compared and
    // logged, so one whose task is already gone just finds no match.
    std::vector<ttask*> removals;
    // Entries released under the lock, deleted (with their tasks) outside it;
    // deleting counts the deletions under way, so that a waiting removal
    // returns only once its tasks are gone.
    std::vector<ttaskInner*> doomed;
    int deleting { 0 };
    zarn::tEvent wake;
    int taskCount { 0 };
    bool isMain { false };
    // Set by removeAllTask() on another thread and cleared by the merge that empties the active
    // list.
    bool clearAllRequested { false };
    // True while processTasks() is on the stack; it turns away nested calls and makes
    // removeAllTask() defer its work.
    bool processing { false };
    // Atomic because posting threads read it without the queue lock.
    std::atomic<tclock> clock { &mgetTimeSeconds };

    // The caller holds the lock and must call deleteDoomed() after dropping it, or the entry stays
    // in doomed until a later call.
    void releaseEntry(ttaskInner* entry)
    {
        if (--entry->refs == 0)
            doomed.push_back(entry);
    }

    void unlistAt(size_t index)
    {
        ttaskInner* entry = active[index];
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
        entry->listed = false;
        releaseEntry(entry);
    }

    // The sort is stable so that entries with equal fire times, above all the immediate ones at 0,
    // run in the order they were posted.
    void sortActive()
    {
        std::stable_sort(active.begin(), active.end(),
                         [](const ttaskInner* a, const ttaskInner* b) { return a->fireTime < b->fireTime; });
    }

    void deleteDoomed()
    {
        std::vector<ttaskInner*> entries;
        {
            tautolock guard(lock);
            if (doomed.empty())
                return;
            entries.swap(doomed);
            // Raised in the same locked step that empties doomed; otherwise a waiting thread could
            // see an empty list while the tasks still exist.
            ++deleting;
        }
        for (ttaskInner* entry : entries)
            delete entry;
        tautolock guard(lock);
        --deleting;
    }

    bool deletionsDoneNoLock() const
    {
        ZASSERT_HELD(lock);
        return doomed.empty() && deleting == 0;
    }

    void applyRemovalsNoLock()
    {
        ZASSERT_HELD(lock);
        for (ttask* task : removals) {
            auto it = std::find_if(active.begin(), active.end(),
                                   [task](const ttaskInner* entry) { return entry->task.get() == task; });
            if (it == active.end())
                continue;
            MLOG(20, kTag, "ttaskThread::removeTasksIfNeededNoLock(),remove task:%p", static_cast<void*>(task));
            unlistAt(static_cast<size_t>(it - active.begin()));
        }
        removals.clear();
    }

    void mergeNoLock()
    {
        ZASSERT_HELD(lock);
        // Handled before the pending entries are added, so tasks posted after the clear request
        // survive it.
        if (clearAllRequested) {
            while (!active.empty())
                unlistAt(active.size() - 1);
            clearAllRequested = false;
        }
        // Removing entries keeps the order, so only appended ones call for a sort.
        bool appended = !pending.empty();
        for (ttaskInner* entry : pending) {
            entry->listed = true;
            active.push_back(entry);
        }
        pending.clear();
        applyRemovalsNoLock();
        taskCount = static_cast<int>(active.size());
        if (appended)
            sortActive();
    }

    // The interval must be above 0, since step is a divisor and the loop below advances by it;
    // runFirstDueTask() checks this before calling.
    static void reschedule(ttaskInner* entry, double now)
    {
        double step = entry->interval / 1000.0;
        // An immediate entry has no phase to keep, so its intervals count from now.
        if (entry->fireTime == 0) {
            entry->fireTime = now + step;
            return;
        }
        // Runs missed while the queue was busy are skipped; the entry keeps its
        // phase (whole intervals from its first fire time).
        if (entry->fireTime <= now)
            entry->fireTime += std::floor((now - entry->fireTime) / step) * step;
        // Moves past now from the last whole interval. With fire time 10, step 2 and now 15, the
        // jump above gives 14 and this loop 16.
        while (entry->fireTime <= now)
            entry->fireTime += step;
    }
};

ttaskThread::ttaskThread(const char* name)
    : TThread(name, FLAG_WAIT_STOP)
    , m_impl(new ttaskthreadimpl())
{
    // The name alone makes a queue the UI kind, which gets a time budget, pump wake-ups and no
    // thread from Exec().
    m_impl->isMain = name && std::strcmp(name, kMainName) == 0;
}

ttaskThread::~ttaskThread()
{
    // Must come first: the entries below go to doomed whatever their reference count, so no task
    // may be running by then.
    stopBeforeDestroy();
    {
        tautolock guard(m_impl->lock);
        for (ttaskInner* entry : m_impl->pending)
            m_impl->doomed.push_back(entry);
        for (ttaskInner* entry : m_impl->active)
            m_impl->doomed.push_back(entry);
        m_impl->pending.clear();
        m_impl->active.clear();
    }
    m_impl->deleteDoomed();
    delete m_impl;
}

bool ttaskThread::isMainKind() const { return m_impl->isMain; }

void ttaskThread::setClock(tclock clock) { m_impl->clock.store(clock ? clock : &mgetTimeSeconds); }

double ttaskThread::now() const { return m_impl->clock.load()(); }

// Makes the caller the queue's own thread. The isCurrentThread() tests decide by this whether a
// removal is applied directly or waited for.
void ttaskThread::attachToCallingThread()
{
    bindToCallingThread();
    setState(STATE_RUNNING);
}

bool ttaskThread::Exec()
{
    // The UI queue has no loop of its own here; onMainThreadTimer() calls processTasks() on the
    // bound thread instead.
    if (m_impl->isMain)
        return true;
    return TThread::Exec();
}

// Takes ownership of the task in every case. Use the result only as a key for removeTask(): the
// task may have run and been deleted before this call returns.
ttask* ttaskThread::postTask(ttask* task, int delayMs, int intervalMs, int repeatCount)
{
    MLOG(20, kTag, "ttaskThread::postTask(%s),task:%p,delay:%d,prio:%d,interval:%d,repeat:%d", getName(),
         static_cast<void*>(task), delayMs, 0, intervalMs, repeatCount);
    if (!task)
        return nullptr;
    // A stopping queue refuses the task and deletes it, so the caller must not touch it after a
    // null result.
    if (isStopRequested()) {
        MLOG(20, kTag, "ttaskThread::postTask,thread is exiting,ignore.");
        m_impl->wake.set();
        delete task;
        return nullptr;
    }
    double fireTime = 0;
    if (delayMs != 0) {
        fireTime = now() + delayMs / 1000.0;
        MLOG(20, kTag, "ttaskInner:ptask:%p,delay:%d,firetime:%f", static_cast<void*>(task), delayMs, fireTime);
    }
    auto* entry = new ttaskInner(task, fireTime, intervalMs, repeatCount);
    int count = 0;
    {
        tautolock guard(m_impl->lock);
        m_impl->pending.push_back(entry);
        count = ++m_impl->taskCount;
    }
    // The event wakes a queue that waits in run(), the pump wakes the UI queue; each has no effect
    // on the other kind's loop.
    m_impl->wake.set();
    wakePump();
    MLOG(20, kTag, "ttaskThread::postTask:%p taskcount:%d", static_cast<void*>(task), count);
    return task;
}

void ttaskThread::mergePendingTasks()
{
    {
        tautolock guard(m_impl->lock);
        m_impl->mergeNoLock();
    }
    m_impl->deleteDoomed();
}

bool ttaskThread::hasActiveTasks()
{
    tautolock guard(m_impl->lock);
    return !m_impl->active.empty();
}

// Runs the first entry when it is due; false when none is.
bool ttaskThread::runFirstDueTask()
{
    ttaskInner* entry = nullptr;
    {
        tautolock guard(m_impl->lock);
        // The list is sorted, so if the first entry is not due, none is.
        if (m_impl->active.empty() || m_impl->active.front()->fireTime > now())
            return false;
        entry = m_impl->active.front();
        // Keeps the entry and its task alive if the task is removed while it runs.
        ++entry->refs;
    }
    // Called without the lock, so the task may post, remove or start a nested loop, and other
    // threads can post meanwhile.
    bool again = entry->task->run();
    {
        tautolock guard(m_impl->lock);
        // An entry removed during its run is no longer listed and must not be rescheduled; the
        // release below then drops its last reference.
        if (entry->listed) {
            // A repeat of 3 gives three runs: the first two lower it to 2 and 1, and the third
            // ends the entry. An interval of 0 runs once whatever the task answers.
            bool repeats = again && entry->interval > 0 && (entry->repeat == 0 || entry->repeat > 1);
            auto it = std::find(m_impl->active.begin(), m_impl->active.end(), entry);
            if (repeats) {
                if (entry->repeat > 1)
                    --entry->repeat;
                // The clock is read after the run, so intervals that passed during a long task are
                // skipped rather than caught up.
                ttaskthreadimpl::reschedule(entry, now());
                m_impl->sortActive();
            } else {
                m_impl->unlistAt(static_cast<size_t>(it - m_impl->active.begin()));
            }
        }
        m_impl->releaseEntry(entry);
    }
    m_impl->deleteDoomed();
    return true;
}

void ttaskThread::processTasks()
{
    if (!isCurrentThread())
        ZASSERT_AT("ttaskThread::processTasks");
    {
        tautolock guard(m_impl->lock);
        // Happens when a task runs a nested message loop that ticks the queue again; the outer
        // call carries on with the remaining tasks.
        if (m_impl->processing) {
            MLOG(MLOG_DEBUG, kTag, "ttaskThread::processTasks:ignore,is reEnter.");
            return;
        }
        m_impl->processing = true;
    }
    double deadline = m_impl->isMain ? now() + kMainTickBudgetSeconds : 0;
    mergePendingTasks();
    while (runFirstDueTask()) {
        // Tested after a task, so each pass that has a due task runs at least one. With tasks of
        // 20 ms the pass ends after the third, at 60 ms, and the rest wait for the next tick.
        if (m_impl->isMain && now() > deadline)
            break;
        // Merging between tasks lets posts and removals made by the last task take effect before
        // the next one is chosen.
        mergePendingTasks();
    }
    tautolock guard(m_impl->lock);
    m_impl->processing = false;
}

void ttaskThread::run()
{
    while (!isStopRequested()) {
        // Sleeps until a post, a removal or a stop request sets the event; a merge alone then
        // serves a wake that brought only removals.
        m_impl->wake.wait();
        mergePendingTasks();
        // Entries due later are polled every 1 ms until they fall due.
        while (hasActiveTasks() && !isStopRequested()) {
            processTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A last pass runs what is due when the stop arrives; entries due later stay listed and are
    // deleted with the queue.
    processTasks();
}

void ttaskThread::requestStop()
{
    {
        tautolock guard(threadLock());
        if (isStopRequested() || getState() == STATE_FINISHED)
            return;
    }
    MLOG_SCOPE(19, "zarn.thread", "TThread::requestStop");
    setStopRequested(true);
    // Without this a queue idle in run() would not notice the stop.
    m_impl->wake.set();
    if (isCurrentThread())
        setState(STATE_FINISHED);
}

void ttaskThread::release()
{
    MLOG_SCOPE_F(5, kTag, "ttaskThread::release()", "name:%s", getName());
    if (isCurrentThread()) {
        bool processing = false;
        {
            tautolock guard(m_impl->lock);
            processing = m_impl->processing;
        }
        // On the queue's own thread the tasks already due get a last run before the stop. Inside a
        // running task this is skipped, as the call would be turned away as nested.
        if (!processing)
            processTasks();
    }
    requestStop();
    // Polls while running rather than until finished: a queue that was never
    // started would otherwise be waited for without end.
    if (!isCurrentThread()) {
        while (getState() == STATE_RUNNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TThread::release();
}

// On the queue's own thread the removal applies at once. From another thread the call polls until
// the queue has taken up the request and finished its deletions, so the caller must hold no lock
// that a task on this queue may wait for.
void ttaskThread::removeTask(ttask* task)
{
    if (!task)
        return;
    bool ownThread = isCurrentThread();
    {
        tautolock guard(m_impl->lock);
        auto& pending = m_impl->pending;
        auto it = std::find_if(pending.begin(), pending.end(),
                               [task](const ttaskInner* entry) { return entry->task.get() == task; });
        // A pending entry has not been run, so it can be released here from any thread.
        if (it != pending.end()) {
            MLOG(20, kTag, "ttaskThread::removeTask(%s),remove buffer task:%p", getName(), static_cast<void*>(task));
            ttaskInner* entry = *it;
            pending.erase(it);
            m_impl->releaseEntry(entry);
        } else {
            // The task is either active, perhaps running, or already gone; the merge on the
            // queue's thread sorts that out.
            m_impl->removals.push_back(task);
            if (ownThread)
                m_impl->applyRemovalsNoLock();
        }
    }
    m_impl->deleteDoomed();
    if (ownThread)
        return;
    m_impl->wake.set();
    wakePump();
    for (;;) {
        {
            tautolock guard(m_impl->lock);
            if (m_impl->removals.empty() && m_impl->deletionsDoneNoLock())
                return;
        }
        // A queue that is not running will not merge, so waiting on would not end.
        if (getState() != STATE_RUNNING)
            return;
        MLOG(20, kTag, "ttaskThread::removeTask(),wait...");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Pending entries go at once; active ones go at once only on the queue's own thread outside
// processTasks(). Without wait, a call from another thread can return while a task is still
// running.
void ttaskThread::removeAllTask(bool wait)
{
    if (isCurrentThread()) {
        {
            tautolock guard(m_impl->lock);
            for (ttaskInner* entry : m_impl->pending)
                m_impl->releaseEntry(entry);
            m_impl->pending.clear();
            if (m_impl->processing) {
                // They go at the next merge of the running loop, after the current task.
                for (ttaskInner* entry : m_impl->active)
                    m_impl->removals.push_back(entry->task.get());
            } else {
                while (!m_impl->active.empty())
                    m_impl->unlistAt(m_impl->active.size() - 1);
            }
        }
        m_impl->deleteDoomed();
        return;
    }
    {
        tautolock guard(m_impl->lock);
        for (ttaskInner* entry : m_impl->pending)
            m_impl->releaseEntry(entry);
        m_impl->pending.clear();
        // Set under the same lock that cleared pending, which draws a sharp line between earlier
        // and later posts.
        m_impl->clearAllRequested = true;
    }
    m_impl->deleteDoomed();
    m_impl->wake.set();
    wakePump();
    if (!wait)
        return;
    for (;;) {
        {
            tautolock guard(m_impl->lock);
            if (!m_impl->clearAllRequested && m_impl->deletionsDoneNoLock())
                return;
        }
        if (getState() != STATE_RUNNING)
            return;
        MLOG(20, kTag, "ttaskThread::removeAllTask(),wait...");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Must be called without the queue lock: msUntilMainTask() takes the state lock first and the
// queue lock second, and the reverse order here could deadlock.
void ttaskThread::wakePump()
{
    if (!m_impl->isMain)
        return;
    tmainstate& state = mainState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Only the current instance may use the pump; a UI queue already detached by uninitMainUI()
    // wakes nothing.
    if (state.instance == this && state.pump)
        state.pump->wakeUp();
}

// Creates the queue when there is none, so tasks posted before initMainUI() are kept until the UI
// thread starts ticking. Callers may already hold the state lock, which is recursive.
ttaskThread* ttaskThread::getMainThread()
{
    tmainstate& state = mainState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!state.instance) {
        state.instance = new ttaskThread(kMainName);
        state.instance->start();
    }
    return state.instance;
}

// Call it on the UI thread, since the caller becomes the queue's thread.
ttaskThread* ttaskThread::initMainUI(zarn::tMainThreadPump* pump)
{
    tmainstate& state = mainState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    ttaskThread* queue = getMainThread();
    if (!queue->isMainKind())
        ZASSERT_AT("ttaskThread::initMainUI");
    queue->attachToCallingThread();
    // Passing the same pump again leaves its timer running; a null pump stops and detaches the old
    // one.
    if (pump != state.pump) {
        if (state.pump)
            state.pump->stopTimer();
        state.pump = pump;
        if (pump)
            pump->startTimer(kTimerPeriodMs);
    }
    return queue;
}

void ttaskThread::uninitMainUI()
{
    tmainstate& state = mainState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    ttaskThread* queue = state.instance;
    if (!queue)
        return;
    if (state.pump) {
        state.pump->stopTimer();
        state.pump = nullptr;
    }
    // Shutdown runs on the UI thread; a queue never bound to it adopts it, so
    // that removeAllTask below applies at once instead of waiting for a tick.
    if (!queue->isCurrentThread())
        queue->attachToCallingThread();
    // Stopping first makes later posts fail, so the queue stays empty once cleared.
    queue->requestStop();
    // Comes before release(), which would otherwise run the tasks still due.
    queue->removeAllTask(true);
    // From here on getMainThread() makes a new queue.
    state.instance = nullptr;
    queue->release();
}

void ttaskThread::removeUITask(ttask* task)
{
    ttaskThread* queue = getMainThread();
    if (!queue) {
        MLOG(MLOG_ERROR, kTag, "ttaskThread::removeUITask(),ui thread is null.");
        return;
    }
    queue->removeTask(task);
}

void ttaskThread::onMainThreadTimer()
{
    tmainstate& state = mainState();
    // A tick from a nested loop inside a task is dropped before it reaches the queue.
    if (state.timerNesting > 0)
        return;
    ++state.timerNesting;
    double start = mgetTimeSeconds();
    getMainThread()->processTasks();
    int costMs = static_cast<int>((mgetTimeSeconds() - start) * 1000);
    if (costMs > kTimerPeriodMs)
        MLOG(20, kTag, "TimerWindowWndProc:cost time:%d", costMs);
    --state.timerNesting;
}

// Gives -1 when there is no queue or no task, 0 when one is due, else the milliseconds until the
// earliest.
int ttaskThread::msUntilMainTask()
{
    tmainstate& state = mainState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    ttaskThread* queue = state.instance;
    if (!queue)
        return -1;
    double first = -1;
    {
        tautolock inner(queue->m_impl->lock);
        // Pending entries are not sorted, so all are looked at; for the active list the front is
        // enough.
        for (const ttaskInner* entry : queue->m_impl->pending)
            if (first < 0 || entry->fireTime < first)
                first = entry->fireTime;
        if (!queue->m_impl->active.empty()) {
            double front = queue->m_impl->active.front()->fireTime;
            if (first < 0 || front < first)
                first = front;
        }
    }
    if (first < 0)
        return -1;
    double wait = first - queue->now();
    // Rounded up so that a sleeper does not wake too early: 0.0123 s gives 13.
    return wait <= 0 ? 0 : static_cast<int>(std::ceil(wait * 1000));
}

void ttaskThread::setWindowAliveCheck(zarn::tNotifyTmp<bool, long long>* check)
{
    tmainstate& state = mainState();
    // Declared before the guard, so it is destroyed after the unlock; following the swap it holds
    // the old check, whose destructor thus runs outside the lock.
    std::shared_ptr<zarn::tNotifyTmp<bool, long long>> replacement(check);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.windowAliveCheck.swap(replacement);
}

bool ttaskThread::isWindowAlive(long long windowId)
{
    tmainstate& state = mainState();
    std::shared_ptr<zarn::tNotifyTmp<bool, long long>> check;
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // The shared copy keeps the check alive if another thread replaces it during the call.
        check = state.windowAliveCheck;
    }
    // With no check installed every window counts as alive.
    return !check || check->invoke(windowId);
}

void runOnMainThread(std::function<void()> closure, int delayMs)
{
    auto* task = new tRunnerTask(new zarn::tNotifyFunction<void>(std::move(closure)));
    tmainstate& state = mainState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // The interval of 0 makes this a single run, although tRunnerTask::run() answers true.
    ttaskThread::getMainThread()->postTask(task, delayMs, 0, 0);
}

void runOnMainThread(long long windowId, std::function<void()> closure, int delayMs)
{
    runOnMainThread(
        [windowId, closure = std::move(closure)]() {
            // Asked when the task runs, not when it is posted, because the window may close during
            // the delay.
            if (ttaskThread::isWindowAlive(windowId))
                closure();
            else
                MLOG(20, kTag, "runOnMainThread,window %lld is gone,skip.", windowId);
        },
        delayMs);
}

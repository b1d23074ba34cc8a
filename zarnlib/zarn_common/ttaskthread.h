#pragma once
// A thread that runs posted tasks (ttask) at a due time, once or repeatedly at
// an interval, in fire-time order. Named queues own an operating-system
// thread; the one instance named "mainthread" owns none: its tasks run on the
// UI thread, pumped through zarn::tMainThreadPump (see tmainthreadpump.h).
// runOnMainThread is how every other thread reaches the UI.

#include <functional>
#include "zarn_common/tmainthreadpump.h"
#include "zarn_common/tnotifytmp.h"
#include "zarn_common/tthread.h"

class ttask;

class ttaskThread : public zarn::TThread {
public:
    // Seconds on a monotonic clock; mgetTimeSeconds unless replaced.
    typedef double (*tclock)();

    // A stopped queue; the name "mainthread" makes it the UI-thread kind.
    explicit ttaskThread(const char* name);

    // Runs due tasks once when on the queue's own thread, stops the queue,
    // waits for its thread and deletes it with the tasks left in it.
    void release() override;
    void requestStop() override;
    void run() override;
    bool Exec() override;
    ~ttaskThread() override;

    // Queues the task; the queue owns it from now on, also when it refuses it
    // (stopping queue: deleted, null answered). delayMs 0 means due at once;
    // intervalMs > 0 repeats while run() answers true; repeatCount 0 repeats
    // without end, n > 1 allows n runs, 1 or less one run. The answer is the
    // handle for removeTask. Any thread; never waits for the queue's thread.
    ttask* postTask(ttask* task, int delayMs, int intervalMs, int repeatCount);
    // Removes the task's entry (compared by pointer) and deletes the task. On
    // the queue's own thread at once; from another thread it returns when the
    // queue's thread has done so or is no longer running. A task removed while
    // it runs is deleted after its run() returns.
    void removeTask(ttask* task);
    // Drops every entry; with wait, from another thread, returns when the
    // queue's thread has applied it or is no longer running.
    void removeAllTask(bool wait);
    // Runs the due tasks; meant for the queue's own thread. Refuses re-entry.
    void processTasks();

    bool isMainKind() const;
    void setClock(tclock clock);
    double now() const;
    // Makes the calling thread the queue's thread and marks the queue running:
    // what initMainUI does for the process's "mainthread" instance.
    void attachToCallingThread();

    // The process's "mainthread" instance, created and started on first use.
    static ttaskThread* getMainThread();
    // On the UI thread at start-up: binds the instance to it and starts the
    // pump's 16 ms timer. pump may be null when the caller pumps by hand.
    static ttaskThread* initMainUI(zarn::tMainThreadPump* pump);
    // On the UI thread at shutdown: stops the timer, deletes the instance with
    // its tasks. A later initMainUI starts afresh.
    static void uninitMainUI();
    static void removeUITask(ttask* task);
    // The pump's timer tick, on the UI thread: runs due tasks for up to about
    // 50 ms; ignored when a tick is already running further up the stack.
    static void onMainThreadTimer();
    // Milliseconds until the UI queue's first task falls due: 0 when one is
    // due (or just posted), -1 when the queue holds none. A pump's loop waits
    // this long. Any thread.
    static int msUntilMainTask();
    // The application's answer to "is the window with this id still there?",
    // asked on the UI thread before a closure posted for that window runs.
    // Takes ownership; null removes it (every id then counts as alive).
    static void setWindowAliveCheck(zarn::tNotifyTmp<bool, long long>* check);
    static bool isWindowAlive(long long windowId);

private:
    struct ttaskthreadimpl;
    ttaskthreadimpl* m_impl { nullptr };

    void mergePendingTasks();
    bool runFirstDueTask();
    bool hasActiveTasks();
    void wakePump();
};

// Runs the closure once on the UI thread (at the next pump tick after delayMs).
void runOnMainThread(std::function<void()> closure, int delayMs = 0);
// The same for a closure that touches a window: it does nothing when, at the
// time it runs, ttaskThread::isWindowAlive(windowId) says the window is gone.
void runOnMainThread(long long windowId, std::function<void()> closure, int delayMs = 0);

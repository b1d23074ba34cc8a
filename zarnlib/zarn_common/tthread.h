#pragma once
// The base of every worker thread: a subclass overrides run(); the base starts
// the operating-system thread, keeps the state (idle, running, finished) and
// an advisory stop request under its own lock, waits for the thread on
// request and, with FLAG_DEL_AUTO, deletes the object when run() returns.
//
// Linux: threads are std::thread; a thread without FLAG_DEL_AUTO stays
// joinable and is joined by release() or the destructor, a FLAG_DEL_AUTO
// thread is detached at creation. Thread ids are gettid() values.

#include <condition_variable>
#include <memory>
#include <mutex>
#include "zarn_common/tautolock.h"

namespace zarn {

// One run of an operating-system thread. Shared by whoever keeps the handle,
// so it stays valid after the thread and its TThread object are gone.
class tThreadRun {
public:
    bool isRunning() const;
    // gettid() of the thread; known once its procedure has begun.
    unsigned long threadId() const;
    // Blocks until the thread procedure has finished (never call on that thread).
    void waitEnd() const;

    void setThreadId(unsigned long threadId);
    unsigned long waitThreadId() const;
    void markEnded();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    unsigned long m_threadId { 0 };
    bool m_ended { false };
};

using tthreadhandle = std::shared_ptr<tThreadRun>;

// True while the thread of the handle runs (the original answered "still
// active" under this name); false for an empty handle or an ended thread.
bool IsThreadExit(const tthreadhandle& handle);
unsigned long currentThreadId();
// Processors this process may run on (sched_getaffinity), read once, at least 1.
int getProcessorCount();

class TThread {
public:
    enum {
        FLAG_WAIT_STOP = 1, // release() requests a stop and waits for the thread
        FLAG_DEL_AUTO = 2,  // the thread deletes the object when run() returns
    };
    enum {
        STATE_IDLE = 0,
        STATE_RUNNING = 1,
        STATE_FINISHED = 2,
    };

    TThread(const char* name, int flags);
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Stops (with FLAG_WAIT_STOP), waits for the thread and deletes the object.
    // Called on the object's own thread, the deletion happens when run() returns.
    virtual void release();
    virtual void requestStop();
    virtual void run();
    // Creates the operating-system thread; false when that failed.
    virtual bool Exec();
    // A thread still running is asked to stop and joined first (logged as an
    // assertion: the owner should have stopped it).
    virtual ~TThread();

    // Starts the thread unless it runs; answers the run's handle, null when
    // creation failed or when there is no operating-system thread.
    tthreadhandle start();
    // Requests a stop and polls (1 ms) until run() has returned. Returns at
    // once on the object's own thread. Not for FLAG_DEL_AUTO objects.
    bool stopAndWait();

    const char* getName() const;
    int getState() const;
    bool isStopRequested() const;
    unsigned long getThreadId() const;
    bool isCurrentThread() const;
    tthreadhandle getHandle() const;

protected:
    // Guards the state and the stop request; subclasses read the stop request
    // under it between units of work.
    tcriticalsection& threadLock();
    void setState(int state);
    void setStopRequested(bool requested);
    // A thread object without an operating-system thread of its own (the UI
    // thread's task queue) adopts the calling thread.
    void bindToCallingThread();
    // Derived destructors call this first, so run() never outlives the
    // derived part; idempotent.
    void stopBeforeDestroy();

private:
    static void main(TThread* self, tthreadhandle run);

    struct tthreadimpl;
    tthreadimpl* m_impl { nullptr };
};

} // namespace zarn

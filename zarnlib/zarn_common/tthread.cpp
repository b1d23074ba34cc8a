/*
 * Takes a thread object from start() through run() to its end and, where asked, deletes it there.
 * start() marks the object running under its lock and calls Exec(), which creates a std::thread on
 * main(); main() publishes its id, calls run(), sets the finished state and marks the run ended.
 * The object's state sits behind its own lock, while the shared tThreadRun has a separate mutex,
 * so a handle still answers once the object is gone. Exec() holds the object's lock while it waits
 * for the new thread's id, so main() must report the id before it takes that lock.
 */
#include "zarn_common/tthread.h"

#include <sched.h>
#include <unistd.h>
#include <atomic>
#include <exception>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include "zarn_common/mlog.h"

namespace zarn {

static const char* const kTag = "zarn.thread";

struct TThread::tthreadimpl {
    std::string name;
    int state { STATE_IDLE };
    bool delAuto { false };
    bool stopRequested { false };
    bool waitStop { false };
    // Set by release() on the object's own thread: the procedure deletes it.
    bool deleteAtEnd { false };
    // Must be recursive: start() holds it while calling Exec(), which takes it again.
    tcriticalsection lock;
    // Atomic, so isCurrentThread() can be asked without the lock; 0 until a thread has run or been
    // bound.
    std::atomic<unsigned long> threadId { 0 };
    // The current run, null when none; guarded by the lock.
    tthreadhandle handle;
    // Joinable only for objects without FLAG_DEL_AUTO; joined by release()
    // or the destructor.
    std::thread thread;
};

bool tThreadRun::isRunning() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_ended;
}

unsigned long tThreadRun::threadId() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_threadId;
}

void tThreadRun::waitEnd() const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_ended; });
}

void tThreadRun::setThreadId(unsigned long threadId)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_threadId = threadId;
    }
    m_changed.notify_all();
}

unsigned long tThreadRun::waitThreadId() const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_threadId != 0 || m_ended; });
    return m_threadId;
}

void tThreadRun::markEnded()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

bool IsThreadExit(const tthreadhandle& handle)
{
    if (!handle || !handle->isRunning())
        return false;
    MLOG(20, kTag, "IsThreadExit():thread is running:tid:%lu,handle:%p", handle->threadId(),
         static_cast<void*>(handle.get()));
    return true;
}

unsigned long currentThreadId() { return static_cast<unsigned long>(gettid()); }

int getProcessorCount()
{
    static const int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int n = 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            n = CPU_COUNT(&set);
        if (n < 1)
            n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
        return n < 1 ? 1 : n;
    }();
    return count;
}

TThread::TThread(const char* name, int flags)
{
    MLOG_SCOPE(19, kTag, "TThread::TThread");
    m_impl = new tthreadimpl();
    m_impl->name = name ? name : "";
    m_impl->waitStop = (flags & FLAG_WAIT_STOP) != 0;
    m_impl->delAuto = (flags & FLAG_DEL_AUTO) != 0;
    MLOG(20, kTag, "TThread::TThread(),name:%s,delAuto:%d,waitStop:%d,callback:0x%x", m_impl->name.c_str(),
         m_impl->delAuto ? 1 : 0, m_impl->waitStop ? 1 : 0, 0u);
}

TThread::~TThread()
{
    MLOG_SCOPE_F(5, kTag, "TThread::~TThread()", "name:%s", m_impl->name.c_str());
    // Has to come before the delete, since main() works on m_impl until its thread ends. In this
    // base destructor requestStop() resolves to the base version, so a derived destructor has to
    // make this call itself for its own requestStop() to be used.
    stopBeforeDestroy();
    delete m_impl;
}

void TThread::stopBeforeDestroy()
{
    if (getState() == STATE_RUNNING) {
        ZASSERT_AT("zarn::TThread::~TThread");
        if (!isCurrentThread())
            requestStop();
    }
    if (!m_impl->thread.joinable())
        return;
    // A thread cannot join itself, and destroying a joinable std::thread ends the process, so on
    // its own thread the object detaches it.
    if (isCurrentThread())
        m_impl->thread.detach();
    else
        m_impl->thread.join();
}

void TThread::release()
{
    MLOG_SCOPE_F(5, kTag, "TThread::release", "name:%s", m_impl->name.c_str());
    // Without FLAG_WAIT_STOP no stop is requested: a thread still running is logged, and for a
    // joinable thread the join below then lasts until run() returns by itself.
    if (!m_impl->waitStop) {
        if (IsThreadExit(getHandle()))
            MLOG(MLOG_ERROR, kTag, "TThread::release(),thread is runing!");
    } else {
        stopAndWait();
    }
    if (m_impl->delAuto && getState() == STATE_RUNNING) {
        // The thread deletes the object itself when run() returns.
        ZASSERT_AT("zarn::TThread::release");
        return;
    }
    if (m_impl->thread.joinable()) {
        // main() reads deleteAtEnd under this lock once run() has returned and does the delete
        // that cannot happen here, with run() still on the stack.
        if (isCurrentThread()) {
            tautolock guard(m_impl->lock);
            m_impl->thread.detach();
            m_impl->deleteAtEnd = true;
            return;
        }
        MLOG(20, kTag, "wait thread handle stop...");
        // The finished state is set while main() still has steps to take on the object, so the
        // polling in stopAndWait() does not replace this join.
        m_impl->thread.join();
    }
    {
        // An inner scope, because the lock lives in m_impl and must be released before the delete
        // destroys it.
        tautolock guard(m_impl->lock);
        m_impl->handle.reset();
    }
    delete this;
}

void TThread::requestStop()
{
    MLOG_SCOPE(19, kTag, "TThread::requestStop");
    setStopRequested(true);
}

void TThread::run() {}

bool TThread::Exec()
{
    tautolock guard(m_impl->lock);
    // Assigning to a std::thread that is still joinable ends the process, so the earlier run is
    // joined or detached first.
    if (m_impl->thread.joinable()) {
        // A previous run past its run(): it only has its last steps left.
        if (isCurrentThread())
            m_impl->thread.detach();
        else
            m_impl->thread.join();
    }
    auto run = std::make_shared<tThreadRun>();
    try {
        // The std::thread keeps its own copy of the shared pointer, so main() can use the
        // tThreadRun after the object is deleted.
        std::thread thread(&TThread::main, this, run);
        if (m_impl->delAuto)
            thread.detach();
        else
            m_impl->thread = std::move(thread);
    } catch (const std::system_error& error) {
        ZASSERT_AT("zarn::TThread::onCreateThread");
        MLOG(MLOG_ERROR, kTag, "TThread::Exec(),create thread failed:%s", error.what());
        m_impl->state = STATE_FINISHED;
        return false;
    }
    m_impl->handle = run;
    // The new thread reports its id before it waits for this lock.
    unsigned long threadId = run->waitThreadId();
    MLOG(20, kTag, "TThread::Exec(),create thread:%p,%lu", static_cast<void*>(run.get()), threadId);
    return true;
}

tthreadhandle TThread::start()
{
    tautolock guard(m_impl->lock);
    if (m_impl->state != STATE_RUNNING) {
        m_impl->stopRequested = false;
        // Set before Exec(), so a second start() finds the object running and gets the same handle
        // instead of a second thread.
        m_impl->state = STATE_RUNNING;
        if (!Exec()) {
            m_impl->state = STATE_FINISHED;
            return nullptr;
        }
    }
    // Copied before the lock is left: a FLAG_DEL_AUTO object may be gone after.
    return m_impl->handle;
}

bool TThread::stopAndWait()
{
    MLOG_SCOPE_F(5, kTag, "TThread::stopAndWait", ",timeout:%d", -1);
    MLOG_SCOPE_F(5, kTag, "TThread::waitStop", ",timeout:%d", -1);
    requestStop();
    if (isCurrentThread()) {
        MLOG(20, kTag, "TThread::waitStop,is currentthread,ignore.");
        return true;
    }
    while (getState() == STATE_RUNNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// An exception leaving a thread would end the process: log it and let the
// thread finish as if run() had returned.
static void runGuarded(TThread* self)
{
    try {
        self->run();
    } catch (const std::exception& error) {
        MLOG(MLOG_ERROR, kTag, "TThread::main(),name:%s,exception:%s", self->getName(), error.what());
    } catch (...) {
        MLOG(MLOG_ERROR, kTag, "TThread::main(),name:%s,unknown exception", self->getName());
    }
}

void TThread::main(TThread* self, tthreadhandle run)
{
    unsigned long threadId = currentThreadId();
    self->m_impl->threadId.store(threadId);
    run->setThreadId(threadId);
    {
        // Blocks until start() leaves the lock, so run() begins with the handle already stored.
        tautolock guard(self->m_impl->lock);
        self->m_impl->state = STATE_RUNNING;
    }
    {
        MLOG_SCOPE_F(5, kTag, "TThread::main()", "name:%s,tid:%lu", self->m_impl->name.c_str(), threadId);
        runGuarded(self);
        bool deleteSelf = false;
        {
            tautolock guard(self->m_impl->lock);
            self->m_impl->state = STATE_FINISHED;
            self->m_impl->stopRequested = false;
            self->m_impl->handle.reset();
            deleteSelf = self->m_impl->delAuto || self->m_impl->deleteAtEnd;
        }
        if (deleteSelf)
            delete self;
    }
    // Comes after the possible delete and touches run alone, so when waitEnd() returns a
    // self-deleting object is already gone.
    run->markEnded();
}

const char* TThread::getName() const { return m_impl->name.c_str(); }

int TThread::getState() const
{
    tautolock guard(m_impl->lock);
    return m_impl->state;
}

bool TThread::isStopRequested() const
{
    tautolock guard(m_impl->lock);
    return m_impl->stopRequested;
}

unsigned long TThread::getThreadId() const { return m_impl->threadId.load(); }

bool TThread::isCurrentThread() const
{
    unsigned long threadId = m_impl->threadId.load();
    return threadId != 0 && threadId == currentThreadId();
}

tthreadhandle TThread::getHandle() const
{
    tautolock guard(m_impl->lock);
    return m_impl->handle;
}

tcriticalsection& TThread::threadLock() { return m_impl->lock; }

void TThread::setState(int state)
{
    tautolock guard(m_impl->lock);
    m_impl->state = state;
}

void TThread::setStopRequested(bool requested)
{
    tautolock guard(m_impl->lock);
    m_impl->stopRequested = requested;
}

void TThread::bindToCallingThread()
{
    tautolock guard(m_impl->lock);
    // There is no operating-system thread to wait for, so getHandle() answers null, while
    // isCurrentThread() becomes true for the caller.
    m_impl->handle.reset();
    m_impl->threadId.store(currentThreadId());
}

} // namespace zarn

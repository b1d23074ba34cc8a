/*
 * Additions meet the workers through one shared state object with three locks, one each for the
 * ready tasks, the cached additions and the worker list. A task goes from addtask into the cache,
 * is moved by a delayed hand-over to the task list, and is taken there by a woken worker, which
 * drains the list before it waits again. Workers enter the worker list when created and take
 * themselves out in their destructor, so the pool's destructor signals a stop and then polls until
 * that list is empty or its time is up.
 */
#include "zarn_common/threadsworker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tevent.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/tthread.h"

static const char* const kTag = "zarn.mthr";
// Additions within this delay reach the workers as one batch.
static const int kHandOverDelayMs = 150;
static std::atomic<int> s_stopWaitLimitMs { 5000 };
// Workers ever created in the process: the number in their names.
static std::atomic<int> s_workerCounter { 0 };

namespace {
class tworkThread;
}

struct tmultiThreadworkdata : std::enable_shared_from_this<tmultiThreadworkdata> {
    // Lock order: task-list lock before cache lock (hand-over); the worker-list
    // lock is taken with no other pool lock held.
    tcriticalsection taskListLock;
    std::vector<void*> taskList;
    tcriticalsection cacheLock;
    std::vector<void*> cacheList;
    // True from the addition that starts a hand-over until the cache is emptied. While it is set,
    // further additions only join the cache.
    bool handOverPending { false };       // cache lock
    zarn::tthreadhandle handOverThread;   // cache lock; the last one started
    tcriticalsection workerListLock;
    std::vector<tworkThread*> workers;
    ThreadsWorker::tcallbacks* callbacks { nullptr };
    int configuredCount { 0 };
    int queueType { 0 };

    void* takeTask();
    void cacheAddToTaskList();
    void wakeWorkers();
    void startHandOverNoLock(); // the caller holds cacheLock
};

namespace {

class tworkThread : public zarn::TThread {
public:
    tworkThread(const char* name, std::shared_ptr<tmultiThreadworkdata> data)
        : TThread(name, FLAG_DEL_AUTO)
        , m_data(std::move(data))
    {
    }

    // Runs on the worker's own thread when run() has returned.
    ~tworkThread() override
    {
        stopBeforeDestroy();
        tautolock guard(m_data->workerListLock);
        auto& workers = m_data->workers;
        workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
    }

    void run() override { accquireTask(); }

    void stopWork()
    {
        {
            tautolock guard(m_lock);
            // Set before the event: a worker woken first could still read false, find no task and
            // go back to waiting.
            m_stop = true;
        }
        m_wake.set();
    }

    void wake() { m_wake.set(); }

    bool isWaiting()
    {
        tautolock guard(m_lock);
        return m_waiting;
    }

private:
    bool stopFlag()
    {
        tautolock guard(m_lock);
        return m_stop;
    }

    void setWaiting(bool waiting)
    {
        tautolock guard(m_lock);
        m_waiting = waiting;
    }

    void accquireTask()
    {
        for (;;) {
            setWaiting(true);
            bool woken = m_wake.wait();
            setWaiting(false);
            // A wait that answers false ends the worker without a look at the task list.
            if (!woken)
                return;
            // The flag is read before each take, so a stop lets the current task finish and leaves
            // the rest in the list.
            while (!stopFlag()) {
                void* task = m_data->takeTask();
                if (!task)
                    break;
                handle(task);
            }
            if (stopFlag())
                return;
        }
    }

    // An exception must not end the thread: the task is still post-processed
    // and handed back for deletion.
    void handle(void* task)
    {
        ThreadsWorker::tcallbacks* callbacks = m_data->callbacks;
        try {
            callbacks->process(task);
        } catch (const std::exception& error) {
            MLOG(MLOG_ERROR, kTag, "accquireTask(),task:%p,process failed:%s", task, error.what());
        } catch (...) {
            MLOG(MLOG_ERROR, kTag, "accquireTask(),task:%p,process failed", task);
        }
        callbacks->afterProcess(task);
        // Last, because it frees the task; nothing may touch the pointer afterwards.
        callbacks->deleteTask(true, task);
    }

    std::shared_ptr<tmultiThreadworkdata> m_data;
    zarn::tEvent m_wake;
    tcriticalsection m_lock; // guards m_stop and m_waiting
    bool m_stop { false };
    // Starts true, so a worker that has not reached its first wait does not count as busy.
    bool m_waiting { true };
};

} // namespace

// Null tells the worker that the list is empty, so tasks themselves must not be null. With A, B, C
// queued in that order, queue type 1 takes C and any other type takes A.
void* tmultiThreadworkdata::takeTask()
{
    tautolock guard(taskListLock);
    if (taskList.empty()) {
        MLOG(20, kTag, "accquireTask(),tasklist is empty.");
        return nullptr;
    }
    void* task = nullptr;
    if (queueType == ThreadsWorker::QUEUE_NEWEST_FIRST) {
        task = taskList.back();
        taskList.pop_back();
    } else {
        task = taskList.front();
        taskList.erase(taskList.begin());
    }
    MLOG(20, kTag, "accquireTask(),tasklist.size:%d,task:%p", static_cast<int>(taskList.size()), task);
    return task;
}

void tmultiThreadworkdata::cacheAddToTaskList()
{
    {
        tautolock taskGuard(taskListLock);
        tautolock cacheGuard(cacheLock);
        // Cleared in the same hold of the cache lock that empties the cache: an addition is either
        // part of this batch or starts the next hand-over.
        handOverPending = false;
        if (!cacheList.empty()) {
            taskList.insert(taskList.end(), cacheList.begin(), cacheList.end());
            cacheList.clear();
            MLOG(20, kTag, "tmultiThreadworkdata::cacheAddToTaskList():tasklist.size:%d",
                 static_cast<int>(taskList.size()));
        }
    }
    // Called after both locks are released, as the worker-list lock must not be taken inside them.
    wakeWorkers();
}

void tmultiThreadworkdata::wakeWorkers()
{
    tautolock guard(workerListLock);
    // A worker needs this lock to leave the list, so no pointer seen here can be destroyed during
    // the loop.
    for (tworkThread* worker : workers)
        worker->wake();
}

void tmultiThreadworkdata::startHandOverNoLock()
{
    ZASSERT_HELD(cacheLock);
    std::shared_ptr<tmultiThreadworkdata> self = shared_from_this();
    handOverThread = zarn::postRunThread([self] { self->cacheAddToTaskList(); }, kHandOverDelayMs);
}

ThreadsWorker::ThreadsWorker(tcallbacks* callbacks, int taskQueueType, int threadCount)
    : m_data(std::make_shared<tmultiThreadworkdata>())
{
    MLOG_SCOPE_F(5, kTag, "ThreadsWorker::ThreadsWorker", "taskquetype:%d,threadcount:%d", taskQueueType,
                    threadCount);
    m_data->callbacks = callbacks;
    m_data->queueType = taskQueueType;
    m_data->configuredCount = threadCount;
}

ThreadsWorker::~ThreadsWorker()
{
    MLOG_SCOPE(19, kTag, "ThreadsWorker::~ThreadsWorker()");
    {
        tautolock guard(m_data->workerListLock);
        for (tworkThread* worker : m_data->workers)
            worker->stopWork();
    }
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_stopWaitLimitMs.load());
    // The count takes the lock only for a moment on each look; holding it across the wait would
    // keep the workers from leaving the list.
    while (getWorkerCount() > 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zarn::tthreadhandle handOver;
    {
        tautolock guard(m_data->cacheLock);
        // The handle is copied out and waited for without the lock, since the hand-over itself
        // needs the cache lock to finish.
        handOver = m_data->handOverThread;
    }
    if (handOver)
        handOver->waitEnd();
}

void ThreadsWorker::addtask(void* task)
{
    {
        // Checked and created under one hold of the lock, so that additions
        // racing on several threads create one set of workers.
        tautolock guard(m_data->workerListLock);
        // With a negative thread count the list stays empty, so this runs on each addition and
        // creates nothing.
        if (m_data->workers.empty())
            createThreads();
    }
    MLOG_SCOPE_T(5, kTag, "ThreadsWorker::addtask", 1);
    bool handOverFailed = false;
    {
        tautolock guard(m_data->cacheLock);
        m_data->cacheList.push_back(task);
        MLOG(20, kTag, "ThreadsWorker::addCacheUnlock,taskobject:%p", task);
        // Additions at 0, 40 and 100 ms share the hand-over due at 150 ms; one made after it has
        // run starts another.
        if (!m_data->handOverPending) {
            m_data->handOverPending = true;
            m_data->startHandOverNoLock();
            handOverFailed = !m_data->handOverThread;
        }
    }
    // Without a hand-over thread the batch would wait for the next addition.
    if (handOverFailed)
        m_data->cacheAddToTaskList();
}

void ThreadsWorker::removetask()
{
    std::vector<void*> tasks;
    std::vector<void*> cached;
    {
        // Both at once, in the hand-over's order, so that no batch slips from
        // the cache to the task list in between.
        tautolock taskGuard(m_data->taskListLock);
        tautolock cacheGuard(m_data->cacheLock);
        tasks.swap(m_data->taskList);
        // A pending hand-over is not cancelled. It finds the cache empty, or takes along whatever
        // was added since, which then waits less than the full delay.
        cached.swap(m_data->cacheList);
    }
    // Called outside the pool locks: the tasks are no longer reachable.
    for (void* task : tasks) {
        MLOG(MLOG_DEBUG, kTag, "ThreadsWorker::removetask:%p", task);
        m_data->callbacks->deleteTask(false, task);
    }
    for (void* task : cached) {
        MLOG(MLOG_DEBUG, kTag, "ThreadsWorker::removetask:fromcache:%p", task);
        m_data->callbacks->deleteTask(false, task);
    }
}

// Adds a whole set on each call without looking for existing workers; addtask makes that check. It
// calls this with the worker-list lock already held, so the lock has to be re-entrant.
void ThreadsWorker::createThreads()
{
    MLOG(20, kTag, "ThreadsWorker::createThreads");
    tautolock guard(m_data->workerListLock);
    int count = workerCountFor(m_data->configuredCount, zarn::getProcessorCount());
    for (int i = 0; i < count; ++i) {
        char name[32];
        // The prefix has 14 characters and the number at most 11, so with the NUL 26 of the 32
        // bytes are used.
        std::snprintf(name, sizeof(name), "ThreadsWorker_%d", ++s_workerCounter);
        auto* worker = new tworkThread(name, m_data);
        m_data->workers.push_back(worker);
        if (!worker->start())
            delete worker; // never ran, so it does not delete itself; leaves the list
    }
}

bool ThreadsWorker::hasBusyWorker() const
{
    tautolock guard(m_data->workerListLock);
    for (tworkThread* worker : m_data->workers) {
        if (!worker->isWaiting())
            return true;
    }
    return false;
}

int ThreadsWorker::getWorkerCount() const
{
    tautolock guard(m_data->workerListLock);
    return static_cast<int>(m_data->workers.size());
}

// Cached tasks and those being processed are not counted. Reading this and then getCachedTaskCount
// can miss a batch handed over between the two calls.
int ThreadsWorker::getQueuedTaskCount() const
{
    tautolock guard(m_data->taskListLock);
    return static_cast<int>(m_data->taskList.size());
}

int ThreadsWorker::getCachedTaskCount() const
{
    tautolock guard(m_data->cacheLock);
    return static_cast<int>(m_data->cacheList.size());
}

int ThreadsWorker::workerCountFor(int configuredCount, int processorCount)
{
    // With 8 processors, 0 gives 7 workers, 3 gives 3 and -2 gives none; with one processor, 0
    // still gives 1.
    if (configuredCount != 0)
        return std::max(configuredCount, 0);
    return std::max(processorCount - 1, 1);
}

// Read once when a destructor begins to wait, so a later change does not affect that wait. Zero or
// less means no waiting for workers.
void ThreadsWorker::setStopWaitLimitMs(int limitMs) { s_stopWaitLimitMs.store(limitMs); }

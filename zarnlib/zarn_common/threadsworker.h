#pragma once
// A pool of worker threads over one shared list of opaque task pointers.
//
// addtask puts a task in a cache list; a short-lived hand-over thread moves the
// whole cache to the task list 150 ms after the first addition of a batch and
// wakes every worker, so a burst of additions reaches the workers as one
// batch. Each worker takes one task at a time, the newest first (queue type 1)
// or the oldest, and hands it to the callbacks object: process, afterProcess,
// then deleteTask (true). The pool knows nothing about tasks beyond their
// pointers.
//
// The pool does not own the callbacks object, which must outlive every call a
// worker makes into it. The pool's shared state is shared-owned by the pool,
// each worker and each hand-over thread: a worker still inside a callback when
// the destructor stops waiting for it (5 s) finishes safely and then ends.

#include <memory>

struct tmultiThreadworkdata;

class ThreadsWorker {
public:
    class tcallbacks {
    public:
        virtual void process(void* task) = 0;
        virtual void afterProcess(void* task) = 0;
        // Once for every task that leaves the pool: processed true after
        // processing, false when removed unprocessed. Must free the task.
        virtual void deleteTask(bool processed, void* task) = 0;

    protected:
        // The pool never deletes a callbacks object.
        ~tcallbacks() {}
    };

    enum { QUEUE_NEWEST_FIRST = 1 };

    // threadCount 0: one less than the processor count, at least 1; negative:
    // no worker. No thread starts before the first addtask.
    ThreadsWorker(tcallbacks* callbacks, int taskQueueType, int threadCount);
    ~ThreadsWorker();
    ThreadsWorker(const ThreadsWorker&) = delete;
    ThreadsWorker& operator=(const ThreadsWorker&) = delete;

    // Any thread; never waits for a worker.
    void addtask(void* task);
    // Every queued task (not those being processed) goes to deleteTask (false).
    void removetask();
    void createThreads();

    // Whether some worker is between waking and going back to wait.
    bool hasBusyWorker() const;
    int getWorkerCount() const;
    int getQueuedTaskCount() const;
    int getCachedTaskCount() const;

    static int workerCountFor(int configuredCount, int processorCount);
    // Test hook: how long the destructor waits for its workers (5000 ms).
    static void setStopWaitLimitMs(int limitMs);

private:
    std::shared_ptr<tmultiThreadworkdata> m_data;
};

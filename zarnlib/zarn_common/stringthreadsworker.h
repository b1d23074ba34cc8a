#pragma once
// One background computation per text key, run on a ThreadsWorker pool
// (newest key first), with the result kept under its key until the caller
// clears everything. A key is accepted once: while it is queued, running or
// finished, adding it again is refused. Keys are compared exactly (case
// matters). The caller adds, polls and clears from its own thread.
//
// The three callbacks create and free the caller's data:
// - process (key, data) -> result: on a worker thread, outside every lock;
//   a null result stores nothing, the key then stays known without a result.
// - delete-task (key, data): for every task that leaves the pool.
// - delete-result (key, result): for every stored result that is replaced or
//   cleared, and for a result that arrives for a key no longer known. It runs
//   under the key-table lock and must not call back into the pool.

#include <functional>

class TWideString;

class StringThreadsWorker {
public:
    typedef std::function<void*(const TWideString& key, void* data)> tprocess;
    typedef std::function<void(const TWideString& key, void* data)> tdeletetask;
    typedef std::function<void(const TWideString& key, void* result)> tdeleteresult;

    StringThreadsWorker(tprocess process, tdeletetask deleteTask, tdeleteresult deleteResult);
    // Clears everything (waiting for tasks in progress), then ends the pool.
    ~StringThreadsWorker();
    StringThreadsWorker(const StringThreadsWorker&) = delete;
    StringThreadsWorker& operator=(const StringThreadsWorker&) = delete;

    void setCallbacks(tprocess process, tdeletetask deleteTask, tdeleteresult deleteResult);
    void addtask(const TWideString& key);
    // Whether the key is known: queued, running or finished.
    bool hasTask(const TWideString& key);
    // The stored result, owned by the pool: valid until cleared.
    void* getTaskResult(const TWideString& key);
    // Queued tasks go to delete-task, then (once no task is in progress, polled
    // every 100 ms without a limit) every result to delete-result; afterwards
    // no key is known.
    void clearTaskAndResultList();
    // Tasks handed over to the workers and not yet taken by one.
    int getQueuedTaskCount() const;

private:
    struct StringThreadsWorkerImpl;
    StringThreadsWorkerImpl* m_impl { nullptr };
};

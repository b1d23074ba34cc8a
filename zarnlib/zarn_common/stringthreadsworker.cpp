/*
 * Runs at most one job per text key on a ThreadsWorker pool and keeps the outcome in a key table.
 * addtask reserves the key, then queues a wrapper; a worker comes back through the nested
 * callbacks to processTask, which stores the result, and to deleteTask, which frees the wrapper.
 * Callers and workers share the table and the three callbacks under one lock, and calls into the
 * pool are made without holding it. Clearing has to drain the pool before it empties the table,
 * otherwise a late result would find its key gone.
 */
#include "zarn_common/stringthreadsworker.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/threadsworker.h"
#include "zarn_common/twidestring.h"

static const char* const kTag = "zarn.mthr.str";
// A clear can return up to about this long after the last worker has gone idle.
static const int kBusyPollMs = 100;

namespace {

// Copies by length and folds no case, so two keys match only when their units are identical.
std::u16string keyOf(const TWideString& key) { return std::u16string(key.c_str(), static_cast<size_t>(key.length())); }

// The task handed to the pool; freed through deleteTask.
struct ttaskwrapper {
    explicit ttaskwrapper(const TWideString& key)
        : key(key)
    {
        MLOG(20, kTag, "ttaskwrapper::ttaskwrapper(),this:%p", static_cast<void*>(this));
    }

    TWideString key;
    void* data { nullptr };
};

// Keeps the original TWideString beside the UTF-16 map key because delete-result takes that type.
// A null result means the job is queued, running, or finished without a result.
struct tkeyentry {
    TWideString key;
    void* result { nullptr };
};

} // namespace

struct StringThreadsWorker::StringThreadsWorkerImpl {
    class tmultiThreadworkexCallbacks : public ThreadsWorker::tcallbacks {
    public:
        explicit tmultiThreadworkexCallbacks(StringThreadsWorkerImpl* owner) : m_owner(owner) {}
        // The cast back from void* holds because addtask is the only place that queues work, and
        // it queues nothing but ttaskwrapper objects.
        void process(void* task) override { m_owner->processTask(static_cast<ttaskwrapper*>(task)); }
        void afterProcess(void*) override {}
        void deleteTask(bool processed, void* task) override
        {
            m_owner->deleteTask(processed, static_cast<ttaskwrapper*>(task));
        }

    private:
        StringThreadsWorkerImpl* m_owner;
    };

    StringThreadsWorkerImpl()
    {
        MLOG(20, kTag, "StringThreadsWorkerImpl::StringThreadsWorkerImpl(),this:%p", static_cast<void*>(this));
    }

    void setCallbacks(tprocess newProcess, tdeletetask newDeleteTask, tdeleteresult newDeleteResult)
    {
        // A job that already copied the old process function finishes with it, while its later
        // delete-task step picks up the new callback.
        tautolock guard(lock);
        process = std::move(newProcess);
        deleteTaskCallback = std::move(newDeleteTask);
        deleteResult = std::move(newDeleteResult);
    }

    void processTask(ttaskwrapper* task)
    {
        tprocess run;
        {
            // Working on a copy keeps the lock free during a long computation and lets
            // setCallbacks replace the function meanwhile.
            tautolock guard(lock);
            run = process;
        }
        void* result = run ? run(task->key, task->data) : nullptr;
        MLOG(20, kTag, "ttaskwrapper:process():%s,result:%p", task->key.toAnsi().c_str(), result);
        if (result)
            updateSetTaskResult(task->key, result);
    }

    // A result for a key that is no longer known goes to delete-result rather
    // than being lost.
    void updateSetTaskResult(const TWideString& key, void* result)
    {
        tautolock guard(lock);
        auto it = keys.find(keyOf(key));
        if (it == keys.end()) {
            ZASSERT_AT("StringThreadsWorkerImpl::updateSetTaskResult");
            if (deleteResult)
                deleteResult(key, result);
            return;
        }
        if (it->second.result && deleteResult)
            deleteResult(key, it->second.result);
        it->second.result = result;
    }

    void deleteTask(bool processed, ttaskwrapper* task)
    {
        tdeletetask callback;
        {
            // A processed key stays in the table, which is what makes addtask refuse it later. The
            // callback is copied here and called after the lock is released.
            tautolock guard(lock);
            // An unprocessed key may be added again.
            if (!processed)
                keys.erase(keyOf(task->key));
            callback = deleteTaskCallback;
        }
        MLOG(20, kTag, "ttaskwrapper:dodeletetask():%s", task->key.toAnsi().c_str());
        if (callback)
            callback(task->key, task->data);
        // The wrapper goes last, since the log line and the callback above still read its key.
        delete task;
    }

    void clearTaskResultList()
    {
        MLOG_SCOPE(19, kTag, "clearTaskResultList");
        tautolock guard(lock);
        // The table holds plain pointers, so the results must be handed out before the entries are
        // dropped.
        for (auto& entry : keys) {
            if (entry.second.result && deleteResult)
                deleteResult(entry.second.key, entry.second.result);
        }
        keys.clear();
    }

    // Guards the key table and the callbacks.
    tcriticalsection lock;
    std::unordered_map<std::u16string, tkeyentry> keys;
    tprocess process;
    tdeletetask deleteTaskCallback;
    tdeleteresult deleteResult;
    tmultiThreadworkexCallbacks callbacks { this };
    // Declared after the callbacks it calls, so it ends first.
    std::unique_ptr<ThreadsWorker> pool;
};

StringThreadsWorker::StringThreadsWorker(tprocess process, tdeletetask deleteTask, tdeleteresult deleteResult)
    : m_impl(new StringThreadsWorkerImpl())
{
    // The callbacks are set only after the pool exists; that order works because no task can be
    // queued before the constructor returns.
    m_impl->pool = std::make_unique<ThreadsWorker>(&m_impl->callbacks, ThreadsWorker::QUEUE_NEWEST_FIRST, 0);
    m_impl->setCallbacks(std::move(process), std::move(deleteTask), std::move(deleteResult));
}

StringThreadsWorker::~StringThreadsWorker()
{
    clearTaskAndResultList();
    MLOG(20, kTag, "StringThreadsWorkerImpl::~StringThreadsWorkerImpl(),this:%p", static_cast<void*>(m_impl));
    m_impl->clearTaskResultList();
    // The pool ends while the table, lock and callbacks it may still call are alive; only then is
    // the rest deleted.
    m_impl->pool.reset();
    delete m_impl;
}

void StringThreadsWorker::setCallbacks(tprocess process, tdeletetask deleteTask, tdeleteresult deleteResult)
{
    m_impl->setCallbacks(std::move(process), std::move(deleteTask), std::move(deleteResult));
}

void StringThreadsWorker::addtask(const TWideString& key)
{
    MLOG(20, kTag, "StringThreadsWorker::addtask,taskobject:0x%x", 0u);
    ttaskwrapper* task = nullptr;
    {
        tautolock guard(m_impl->lock);
        // Duplicate test and reservation are one step under the lock, so two callers adding the
        // same key cannot both queue it.
        auto inserted = m_impl->keys.emplace(keyOf(key), tkeyentry { key, nullptr });
        if (inserted.second)
            task = new ttaskwrapper(key);
        else
            MLOG(MLOG_WARNING, kTag, "StringThreadsWorker::addtask:dup task:%s", key.toAnsi().c_str());
        MLOG(20, kTag, "StringThreadsWorker::addtask:result.tasklist.size:%d,%s",
             static_cast<int>(m_impl->keys.size()), key.toAnsi().c_str());
    }
    // Queued outside the lock, with the key already in the table, so a worker that finishes at
    // once still finds its entry.
    if (task)
        m_impl->pool->addtask(task);
}

bool StringThreadsWorker::hasTask(const TWideString& key)
{
    tautolock guard(m_impl->lock);
    return m_impl->keys.count(keyOf(key)) != 0;
}

void* StringThreadsWorker::getTaskResult(const TWideString& key)
{
    tautolock guard(m_impl->lock);
    auto it = m_impl->keys.find(keyOf(key));
    // Null covers three cases: unknown key, unfinished job, and a job that returned null. hasTask
    // tells the first from the others.
    return it == m_impl->keys.end() ? nullptr : it->second.result;
}

void StringThreadsWorker::clearTaskAndResultList()
{
    MLOG_SCOPE(19, kTag, "StringThreadsWorker::clearTaskAndResultList");
    // Emptying the queue first keeps the wait down to the jobs already running.
    m_impl->pool->removetask();
    while (m_impl->pool->hasBusyWorker())
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMs));
    m_impl->clearTaskResultList();
}

int StringThreadsWorker::getQueuedTaskCount() const { return m_impl->pool->getQueuedTaskCount(); }

/*
 * Carries a search from its start to its end report on a group of worker threads. A start ends the
 * previous search, resets the shared tsearchstate and launches the workers, which go through
 * OnMainCallBack into findImages_handler. There the file list is awaited, files are hashed as they
 * are handed out, and shared counters decide when a worker may go on to pairing, comparing or
 * sorting. Waiting threads sleep on `changed`, so code that alters something a wait looks at must
 * notify afterwards. A stop is a status that workers poll between files and inside their waits, so
 * it takes effect at those points.
 */
#include "vexolib/search/findimages_thread.h"

#include <algorithm>
#include <ctime>
#include <opencv2/core.hpp>
#include <pthread.h>
#include <unistd.h>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/core/vexomemory.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/search/vexosearchcaches.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/tsdatabundle.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestrings.h"

namespace {

const char* const TAG = "vaxi.findthr";

// The previous search gets this long to end before a start gives up.
const int END_WAIT_LIMIT_MS = 30000;
// An idle worker leaves this long after its search, or at once on an end
// request.
const uint32_t IDLE_LINGER_MS = 100;

// Null means that worker->start() is used.
tworkerstart s_startStep = nullptr;

void freeItems(std::vector<tvexoitem*>& items)
{
    for (tvexoitem* item : items)
        delete item;
    items.clear();
}

// Rounds up, so that `parts` shares of the returned size cover all n: 10 files for 4 workers give
// (10 + 3) / 4 = 3. No files give 0, and a `parts` below 1 counts as 1.
int ceilDiv(int64_t n, int parts)
{
    parts = std::max(parts, 1);
    return int((n + parts - 1) / parts);
}

// Writes without a lock, so it may run only after the previous workers have stopped. It must come
// before resetLists, which reads listMode.
void storeParameters(tsearchstate& state, int workers, tvexocallback callback, const char* excludedExts,
                     int typeFlags, int compareIndex, bool listMode, bool sortOnly, tsdatabundle* bundle)
{
    state.excludedExts.fromGb2312(excludedExts ? excludedExts : "");
    state.workerCount = workers;
    state.typeFlags = typeFlags;
    state.sameName = (typeFlags & VEXO_SEARCH_SAME_NAME) != 0;
    state.callback = callback;
    state.compareIndex = compareIndex;
    state.listMode = listMode;
    state.sortOnly = sortOnly;
    // The state owns its own copy of the bundle. A caller that passes the state's own pointer
    // keeps that copy; deleting it first would leave nothing to copy from.
    if (bundle != state.bundle) {
        delete state.bundle;
        state.bundle = bundle ? new tsdatabundle(*bundle) : nullptr;
    }
}

// The scan and hash ends begin equal to the start, so a phase that has not ended reads as zero
// seconds long. An endSeconds of 0 marks a search that is still open.
void resetStats(tsearchstate& state)
{
    double now = zarn::monotonicSeconds();
    state.startSeconds.store(now);
    state.scanEndSeconds.store(now);
    state.hashEndSeconds.store(now);
    state.endSeconds.store(0);
    state.pairNanoseconds.store(0);
    state.confirmNanoseconds.store(0);
    state.candidates.store(0);
    state.scored.store(0);
}

// Empties all that the previous search left and, for a list given file by file, builds its items.
// Items are deleted here, so no worker may still be using them.
void resetLists(tsearchstate& state, const TWideStrings* files)
{
    state.fileListReady.store(false);
    freeItems(state.allFiles);
    freeItems(state.compareFilesOwn);
    state.extensionList.clear();
    if (state.listMode && files) {
        for (int i = 0; i < files->count(); ++i) {
            const TWideString& path = (*files)[i];
            tfileinfo info;
            // A path without file information still gets an item, with size and time 0, so the
            // list keeps one entry for each given path.
            bool found = tfileutils::getFileInfo(path.c_str(), info) == 1;
            tvexoitem* item = new tvexoitem;
            item->setPath(path.c_str());
            item->size = found ? info.size : 0;
            item->time = found ? uint64_t(info.lastWriteTime) : 0;
            item->kind = isVideoFile(path.c_str()) ? 1 : 0;
            state.compareFilesOwn.push_back(item);
        }
    }
    {
        tautolock slices(state.sliceLock);
        tautolock guard(state.hashedLock);
        state.handout[0].clear();
        state.handout[1].clear();
        state.hashedAll.clear();
        state.hashedCompareOwn.clear();
        state.sorting = false;
    }
    {
        tautolock guard(state.cursorLock);
        state.pairCursor = 0;
        state.packedReady = false;
        state.packedHashes.clear();
        state.packedKinds.clear();
    }
    {
        tautolock guard(findimages_thread::result_lock());
        state.firstListHashed = 0;
        state.allHashed = 0;
        state.paired = 0;
        state.hashProgress.store(0);
        state.compareProgress.store(0);
    }
    state.folders.clear();
}

} // namespace

// The reference is bound on the first call, and C++ makes that binding thread-safe, so workers may
// call this at the same time.
tsearchstate& searchState()
{
    static tsearchstate& state = zarn::processLifetime<tsearchstate>();
    return state;
}

// Null and empty text give the same key.
std::u16string toKey(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Takes the stored length, so a zero character inside the text stays in the key; the pointer form
// above ends at the first one.
std::u16string toKey(const TWideString& text)
{
    return std::u16string(text.c_str(), size_t(text.length()));
}

// Creates the object without starting a thread, which lets the caller set the status and list the
// worker first.
findimages_thread::findimages_thread(bool master)
    : zarn::TThread("findimages", zarn::TThread::FLAG_DEL_AUTO)
    , m_master(master)
{
}

// The thread has to be stopped here and not in the base destructor: by then m_lock and m_status
// are gone and run() no longer resolves to this class.
findimages_thread::~findimages_thread()
{
    stopBeforeDestroy();
}

// Status writes go through m_lock so that the check-then-set at the end of a search in
// OnMainCallBack cannot be split by an end request.
void findimages_thread::setfinding(int status)
{
    {
        tautolock guard(m_lock);
        m_status.store(status, std::memory_order_release);
        MLOG(MLOG_VERBOSE, TAG, "findimages_thread::setfinding:%d,this:%p,threadHandle:%lu", status,
             static_cast<void*>(this), static_cast<unsigned long>(gettid()));
    }
    // Waits on `changed` test worker statuses; without this call they would not learn of the new
    // one in time.
    searchState().changed.notify();
}

bool findimages_thread::initializeThreadsFinding(int threads, const char** folders, int count,
                                                 tvexocallback callback, const char* excludedExts, int typeFlags,
                                                 bool sortOnly, int compareIndex, tsdatabundle* bundle)
{
    return initializeThreadsFindingEx(threads, folders, count, nullptr, callback, excludedExts, typeFlags, sortOnly,
                                      compareIndex, bundle);
}

// Answers true only when every worker runs. On a failed launch the workers already started are
// ended again, so no partial search stays behind.
bool findimages_thread::initializeThreadsFindingEx(int threads, const char** folders, int count,
                                                   const TWideStrings* files, tvexocallback callback,
                                                   const char* excludedExts, int typeFlags, bool sortOnly,
                                                   int compareIndex, tsdatabundle* bundle)
{
    tlogscope scope(MLOG_DEBUG, TAG, "findimages_thread::initializeThreadsFinding");
    bool haveFiles = files && files->count() > 0;
    bool listMode = compareIndex >= 0 || haveFiles;
    // In list mode the master compares and does not hash, so at least one more worker is needed: a
    // request for 1 thread becomes 2. Otherwise 0 or less becomes 1.
    int workers = std::max(listMode ? std::max(threads, 2) : threads, 1);
    if (compareIndex >= 0 && haveFiles)
        ZASSERT_AT("findimages_thread::initializeThreadsFindingEx");

    // A start that cannot stop the previous search changes nothing: the old
    // workers keep reading their own parameters.
    if (!waitRequestEndFinding(true, 30, nullptr)) {
        MLOG(MLOG_ERROR, TAG, "%s", "findimages_thread::initializeThreadsFinding() waitRequestEndFinding time out.");
        return false;
    }

    tsearchstate& state = searchState();
    storeParameters(state, workers, callback, excludedExts, typeFlags, compareIndex, listMode, sortOnly, bundle);
    resetLists(state, haveFiles ? files : nullptr);
    // A sort-only run works on the results already there, so they are kept.
    if (!sortOnly)
        clearResults();
    for (int i = 0; i < count; ++i) {
        const char* entry = folders ? folders[i] : nullptr;
        // Null entries and entries that begin with '-' are not folders to search.
        if (!entry || entry[0] == '-')
            continue;
        state.folders.push_back(fileNameToWide(entry));
    }
    state.lastReportTick.store(0);
    resetStats(state);

    int started = 0;
    {
        // The lock is held over the whole loop: a worker that is already running cannot leave the
        // list meanwhile, so pop_back below removes exactly the one that failed to start.
        tautolock guard(state.workersLock);
        state.workers.clear();
        for (; started < workers; ++started) {
            findimages_thread* worker = new findimages_thread(started == 0);
            state.workers.push_back(worker);
            // The status is set before the thread starts, since a worker that found itself idle
            // would only linger and leave without searching.
            worker->setfinding(fsRunRequested);
            if (!(s_startStep ? s_startStep(worker) : bool(worker->start()))) {
                // No thread runs this object: it would stay "run requested"
                // and every later start would wait for it in vain.
                state.workers.pop_back();
                delete worker;
                break;
            }
        }
    }
    if (started == workers)
        return true;
    MLOG(MLOG_ERROR, TAG, "findimages_thread::initializeThreadsFinding(),worker %d of %d failed to start, search ended.",
         started + 1, workers);
    // The counters still expect `workers` arrivals, so the started workers get out of their waits
    // only through this end request. It must run after workersLock is released, because leaving
    // the list needs that lock.
    waitRequestEndFinding(true, 30, nullptr);
    return false;
}

void vexo_setWorkerStartStep(tworkerstart step) { s_startStep = step; }

// Marks idle workers as well, which makes them leave at once instead of lingering. Locks are taken
// in the order workersLock, then each worker's m_lock.
void findimages_thread::reqEnd()
{
    MLOG(MLOG_VERBOSE, TAG, "%s", "findimages_thread::reqEnd");
    tsearchstate& state = searchState();
    tautolock guard(state.workersLock);
    for (findimages_thread* worker : state.workers)
        if (worker)
            worker->setfinding(fsEndRequested);
}

// A worker counts as active from its run request on, and also while an end request is pending;
// only fsIdle does not count.
bool findimages_thread::isWorking()
{
    tsearchstate& state = searchState();
    tautolock guard(state.workersLock);
    for (findimages_thread* worker : state.workers) {
        if (worker && worker->status() != fsIdle) {
            MLOG(MLOG_VERBOSE, TAG, "findimages_thread::isWorking(),thread id:%p is active.",
                 static_cast<void*>(worker));
            return true;
        }
    }
    return false;
}

// With requestEnd, idle workers are marked too and count as busy until leaveWorkerList takes them
// off, so success then means that the list has emptied, apart from `except`. Without it, workers
// that have gone idle are enough.
bool findimages_thread::waitRequestEndFinding(bool requestEnd, int timeout, findimages_thread* except)
{
    tlogscope scope(MLOG_DEBUG, TAG, "findimages_thread::waitRequestEndFinding");
    tsearchstate& state = searchState();
    {
        tautolock guard(state.workersLock);
        // finalized clears this flag once the list is empty, so a later call returns at once.
        if (!state.initialised)
            return true;
    }
    if (requestEnd)
        reqEnd();
    // Takes workersLock on each check, so the caller must not rely on the list staying unchanged
    // after the wait.
    auto allIdle = [&state, except] {
        tautolock guard(state.workersLock);
        findimages_thread* busy = nullptr;
        for (findimages_thread* worker : state.workers)
            if (worker && worker != except && worker->status() != fsIdle)
                busy = worker;
        if (busy)
            MLOG(MLOG_VERBOSE, TAG, "thread id:%p is active.", static_cast<void*>(busy));
        return busy == nullptr;
    };
    // The value of a positive timeout is not used as a length: 30 gives END_WAIT_LIMIT_MS, 30000
    // ms, as any other positive value would. Zero or less passes -1.
    if (!state.changed.waitUntil(allIdle, timeout > 0 ? END_WAIT_LIMIT_MS : -1)) {
        MLOG(MLOG_ERROR, TAG, "%s", "waitRequestEndFinding() time out.");
        return false;
    }
    MLOG(MLOG_DEBUG, TAG, "%s", "waitRequestEndFinding:all thread is close.");
    return true;
}

void findimages_thread::finalized()
{
    // No time limit here, as the caches emptied below may still be in use by a running worker.
    waitRequestEndFinding(true, -1, nullptr);
    tsearchstate& state = searchState();
    // The end request also wakes the idle workers, which then leave the list
    // at once; wait for them too, so that no worker thread outlives the
    // library.
    state.changed.waitUntil([&state] {
        tautolock guard(state.workersLock);
        if (!state.workers.empty())
            return false;
        state.initialised = false;
        return true;
    });
    // Waits for the dump of the last search, then empties every cache.
    vexo_uninitCompareFuns();
    // Gives OpenCV its default error handling back, so it no longer calls a handler of the
    // library.
    cv::redirectError(nullptr);
    vexoResetDataRoot();
}

void findimages_thread::run()
{
    OnMainCallBack();
}

// The life of a worker: a run request leads to one search, then idle, then a short linger and the
// exit. `served` records that a search was begun or reported, so the master sends one end report
// even when the stop comes before the search.
void findimages_thread::OnMainCallBack()
{
    uint32_t idleSince = zarn::tickCount32();
    bool served = false;
    for (;;) {
        int status = this->status();
        if (status == fsRunRequested) {
            served = true;
            setfinding(fsFinding);
            double start = zarn::monotonicSeconds();
            findImages_handler(this);
            MLOG(MLOG_INFO, TAG, "线程任务完成:%lu", static_cast<unsigned long>(gettid()));
            // The master reports the end before it turns idle, so that a new
            // start never overlaps its last report.
            if (m_master)
                finishSearch(start);
            {
                // Check and write must be one step under m_lock. An end request that arrived
                // during the search would otherwise be overwritten with idle, and whoever asked
                // for the end would see the worker linger.
                tautolock guard(m_lock);
                if (this->status() != fsEndRequested)
                    setfinding(fsIdle);
            }
            idleSince = zarn::tickCount32();
            continue;
        }
        if (status == fsEndRequested) {
            MLOG(MLOG_DEBUG, TAG, "findimages_thread::OnMainCallBack():got fsEndRequested,so exit thread %lu",
                 static_cast<unsigned long>(gettid()));
            // A stop that came before the master began its search still ends
            // that search for whoever waits for its end report.
            if (m_master && !served) {
                served = true;
                MLOG(MLOG_INFO, TAG, "%s", "search stopped before it began.");
                finishSearch(zarn::monotonicSeconds());
            }
            if (leaveWorkerList())
                return;
            continue;
        }
        // Unsigned subtraction stays right when the 32-bit tick wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        uint32_t idle = zarn::tickCount32() - idleSince;
        if (idle > IDLE_LINGER_MS) {
            MLOG(MLOG_DEBUG, TAG, "timeout to exit thread %lu", static_cast<unsigned long>(gettid()));
            if (leaveWorkerList())
                return;
            continue;
        }
        MLOG(MLOG_DEBUG, TAG, "%s", "thread is looping...");
        // The extra millisecond carries the wait past the limit, which is tested with >. After 40
        // ms idle it waits 61, so the next check sees at least 101 and the worker leaves. A status
        // change ends the wait early.
        searchState().changed.waitUntil([this, status] { return this->status() != status; },
                                        int(IDLE_LINGER_MS - idle) + 1);
    }
}

// Runs on the master's thread while its status is not yet idle, so a new start still waits for
// this report.
void findimages_thread::finishSearch(double startSeconds)
{
    tsearchstate& state = searchState();
    // The master leaves itself out: it is still busy by its own status and would wait for itself.
    waitRequestEndFinding(false, 30, this);
    int64_t files = int64_t(state.allFiles.size());
    int64_t compared = state.compareProgress.load();
    state.endSeconds.store(zarn::monotonicSeconds());
    notifyDirect(csFinished, compared, files, nullptr);
    MLOG(MLOG_VERBOSE, TAG, "%s", "notify csFinished");
    TAnsiString elapsed;
    elapsed.setDurationMs((zarn::monotonicSeconds() - startSeconds) * 1000.0);
    searchCachesSearchEnded();
    MLOG(MLOG_INFO, TAG, "所有查找任务完成:耗时:%s,忽略：%d,全部:%d", elapsed.c_str(), int(files - compared),
         int(files));
}

// True means that the worker is off the list and its thread must return now; false means that it
// has to go round its loop again.
bool findimages_thread::leaveWorkerList()
{
    tsearchstate& state = searchState();
    tautolock guard(state.workersLock);
    MLOG(MLOG_DEBUG, TAG, "%s", "g_threads_lock,ok.");
    // Checked under workersLock, so a worker that has been given a new run does not vanish from
    // the list with that run undone.
    if (status() == fsRunRequested) {
        MLOG(MLOG_INFO, TAG, "timeout,but new request for status:%d,so ignore:thread %lu", status(),
             static_cast<unsigned long>(gettid()));
        return false;
    }
    std::vector<findimages_thread*>& workers = state.workers;
    workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
    MLOG(MLOG_INFO, TAG, "%s", "线程将退出...");
    // Has to come before the guard is released: once the list is seen empty, finalized goes on to
    // tear down the caches.
    searchCachesReleaseThread();
    state.changed.notify();
    return true;
}

// Sleeps until the counter reaches the target or this worker is told to end. A stop is tested
// first and gives false even if the count is complete, so callers treat false as "leave now".
bool waitOtherThreadsFinish(findimages_thread* worker, int tsearchstate::*counter, int target)
{
    tsearchstate& state = searchState();
    bool reached = false;
    state.changed.waitUntil([&] {
        if (worker->endRequested())
            return true;
        tautolock guard(findimages_thread::result_lock());
        // Equality is enough, because resetLists zeroes the counters and addToCounter raises them
        // by one for each arriving worker.
        reached = state.*counter == target;
        if (!reached)
            MLOG(MLOG_VERBOSE, TAG, "thread %lu ,waiting other finish ...", static_cast<unsigned long>(gettid()));
        return reached;
    });
    return reached;
}

// Returns the value this call produced, read under the lock, so exactly one worker sees the full
// count: of 4 workers, only the last to arrive gets 4.
static int addToCounter(int tsearchstate::*counter)
{
    tsearchstate& state = searchState();
    int value;
    {
        tautolock guard(findimages_thread::result_lock());
        value = state.*counter += 1;
    }
    // Notified after the lock is released, since woken waiters take the same lock to read the
    // counter.
    state.changed.notify();
    return value;
}

// The search without a separate to-compare list: all workers hash, meet, and then pair; in a
// sort-only run the master sorts alone and the others return.
static void handleOneList(findimages_thread* worker)
{
    tsearchstate& state = searchState();
    int workers = state.workerCount;
    worker->calFileListHanmingDistances(LIST_TO_COMPARE, workers, state.sortOnly ? 100 : 0, true, csHashProgress);
    // The last worker to finish hashing ends the phase and announces the
    // comparison before it opens the barrier: a worker that passes the barrier
    // early must not report comparing ahead of that announcement.
    if (addToCounter(&tsearchstate::firstListHashed) == workers) {
        state.hashEndSeconds.store(zarn::monotonicSeconds());
        findimages_thread::notifyDirect(csWillBeginProgress, 0, state.hashProgress.load(), nullptr);
        MLOG(MLOG_VERBOSE, TAG, "%s", "notify csWillBeginProgress");
    }
    addToCounter(&tsearchstate::allHashed);
    // A worker adds to allHashed only after its firstListHashed step. With 4 workers, allHashed
    // therefore stays at 3 or less until the one that counted 4 has made the announcement. A
    // stopped worker still adds its count.
    if (!waitOtherThreadsFinish(worker, &tsearchstate::allHashed, workers))
        return;
    // The full-size decodes are over: their buffers go back to the system.
    if (worker->isMaster())
        vexoReleaseFreedMemory();
    if (state.sortOnly) {
        if (worker->isMaster())
            sortHamingDistances();
        return;
    }
    findImageHammingDistance(ceilDiv(int64_t(state.compareFiles().size()), workers), worker);
    addToCounter(&tsearchstate::paired);
    if (!worker->isMaster())
        return;
    bool allPaired = false;
    // The master waits for the others so that the record number is read only after every worker
    // has finished pairing. On a stop it returns without logging one.
    state.changed.waitUntil([&] {
        {
            tautolock guard(findimages_thread::result_lock());
            allPaired = state.paired >= workers;
        }
        return allPaired || worker->endRequested();
    });
    if (allPaired)
        MLOG(MLOG_INFO, TAG, "findimages finished,record number:%d", int(resultModel().pairKeys.size()));
}

// The hashing side of list mode, run by every worker but the master, hence one part fewer. The
// to-compare list must be finished first, as the master compares nothing before it is complete.
static void hashBothLists(findimages_thread* worker)
{
    tsearchstate& state = searchState();
    int parts = state.workerCount - 1;
    // With 10 files or fewer there are no progress reports, and hashOneFile then does not raise
    // hashProgress either.
    bool report = state.compareFiles().size() > 10;
    worker->calFileListHanmingDistances(LIST_TO_COMPARE, parts, 0, report, csHashCompareListProgress);
    if (addToCounter(&tsearchstate::firstListHashed) == parts)
        state.hashEndSeconds.store(zarn::monotonicSeconds());
    // Small batches let the master begin comparing while hashing goes on; with 0 the records would
    // come only at the end.
    worker->calFileListHanmingDistances(LIST_ALL_FILES, parts, 10, false, 0);
    addToCounter(&tsearchstate::allHashed);
}

// `next` is the index of the first all-files record not yet compared; each pass starts there and
// returns the new one.
static void compareWhileOthersHash(findimages_thread* master)
{
    tsearchstate& state = searchState();
    int others = state.workerCount - 1;
    if (state.workerCount <= 1)
        ZASSERT_AT("findimages_thread::findImages_handler");
    if (!waitOtherThreadsFinish(master, &tsearchstate::firstListHashed, others))
        return;
    findimages_thread::notifyDirect(csWillBeginProgress, 0, state.hashProgress.load(), nullptr);
    MLOG(MLOG_VERBOSE, TAG, "%s", "notify csWillBeginProgress");
    int next = vexo_find_till_compareListFinished(0, master);
    for (;;) {
        // The count is read before the comparing pass. Workers add to it after their last record
        // is handed in, so once it is full the final pass meets every record. Read afterwards, it
        // could hide records that came during the pass.
        int hashed;
        {
            tautolock guard(findimages_thread::result_lock());
            hashed = state.allHashed;
        }
        if (hashed >= others) {
            vexo_find_till_compareListFinished(next, master);
            vexoReleaseFreedMemory();
            return;
        }
        // Until more records come, the others have all hashed, or a stop.
        state.changed.waitUntil([&] {
            // hashedLock and the result lock are taken one after the other, never together, so
            // this check imposes no order between them.
            if (master->endRequested())
                return true;
            {
                tautolock guard(state.hashedLock);
                if (int(state.hashedAll.size()) > next)
                    return true;
            }
            tautolock guard(findimages_thread::result_lock());
            return state.allHashed >= others;
        });
        if (master->endRequested())
            return;
        next = vexo_find_till_compareListFinished(next, master);
    }
}

// Brings one worker through the phases and returns early on a stop. Cache loading starts before
// the scan so that both can overlap, and is waited for only when hashing is about to begin.
void findimages_thread::findImages_handler(findimages_thread* worker)
{
    tsearchstate& state = searchState();
    searchCachesStartLoads();
    if (worker->isMaster())
        preparingFindFiles(worker);
    if (worker->endRequested())
        return;
    // The acquire load makes the list contents visible along with the flag. The wait also ends on
    // a stop, so the flag has to be read again below.
    state.changed.waitUntil(
        [&] { return state.fileListReady.load(std::memory_order_acquire) || worker->endRequested(); });
    if (!state.fileListReady.load(std::memory_order_acquire))
        return;
    searchCachesWaitReady();
    if (!state.listMode)
        handleOneList(worker);
    else if (worker->isMaster())
        compareWhileOthersHash(worker);
    else
        hashBothLists(worker);
}

// Hashes one file of a list and hands its record (none when unreadable) to
// the hand-out, which publishes what is complete in list order.
static void hashOneFile(int list, int index, int batchSize, bool report, int state)
{
    // A cached hash saves the decoding; otherwise the thumbnail is read and hashed. The dimensions
    // go into the record either way.
    tsearchstate& search = searchState();
    std::vector<tvexoitem*>& files = list == LIST_TO_COMPARE ? search.compareFiles() : search.allFiles;
    const tvexoitem& item = *files[size_t(index)];
    tvexohashitem record;
    const bool cached = searchCachesFindHash(item, record.hash, record.width, record.height);
    bool readable = cached;
    if (!cached) {
        cv::Mat thumb = readImageMatFromCacheOrFile(item, compareThumbRequest(), record.width, record.height);
        readable = !thumb.empty();
        if (readable)
            record.hash = calculateImageHash(thumb, IMAGE_HASH_DCT);
    }
    if (!readable) {
        MLOG(MLOG_INFO, TAG, "Unable to load source image:%s", fileNameToBytes(item.path).c_str());
        // An unreadable file is reported at once, past the throttle, and still handed in below as
        // null: its place must be settled or the records behind it in list order would be held
        // back.
        findimages_thread::notifyDirect(csLoadFailed, search.hashProgress.load(), int64_t(files.size()), item.path);
    } else {
        record.item = item;
    }
    bool published;
    {
        tautolock guard(search.hashedLock);
        std::vector<tvexohashitem>& hashed = list == LIST_TO_COMPARE ? search.hashedCompare() : search.hashedAll;
        published = search.handout[list].finish(index, readable ? &record : nullptr, hashed, batchSize);
    }
    if (published)
        search.changed.notify();
    if (report) {
        {
            // The lock covers only the count, so the callback does not run under it.
            tautolock guard(findimages_thread::result_lock());
            search.hashProgress.fetch_add(1);
        }
        findimages_thread::notifyProgress(state, nullptr);
    }
}

// A stop: the files of `indexes` and those never handed out give no record.
static void giveUpHashing(int list, std::vector<int> indexes)
{
    // Publishing follows list order, so files that will never be hashed must be declared as such;
    // otherwise finished records behind them would stay unpublished.
    tsearchstate& search = searchState();
    {
        tautolock guard(search.sliceLock);
        std::vector<int> rest = search.handout[list].closeRest();
        indexes.insert(indexes.end(), rest.begin(), rest.end());
    }
    bool published;
    {
        tautolock guard(search.hashedLock);
        std::vector<tvexohashitem>& hashed = list == LIST_TO_COMPARE ? search.hashedCompare() : search.hashedAll;
        published = search.handout[list].giveUp(indexes, hashed);
    }
    if (published)
        search.changed.notify();
}

// Each hashing worker calls this with the same list and parts, so plan is called once per worker
// on one shared hand-out. Files are taken in groups under sliceLock, but hashed outside it so that
// the workers run in parallel.
void findimages_thread::calFileListHanmingDistances(int list, int parts, int batchSize, bool report, int state)
{
    tsearchstate& search = searchState();
    std::vector<tvexoitem*>& files = list == LIST_TO_COMPARE ? search.compareFiles() : search.allFiles;
    thashhandout& handout = search.handout[list];
    {
        // In list mode the master compares the all-files records while they
        // come, so they come in list order; elsewhere nobody reads a record
        // before all are hashed, and the big files go first.
        tautolock guard(search.sliceLock);
        handout.plan(files, parts, !(search.listMode && list == LIST_ALL_FILES));
    }
    for (;;) {
        std::vector<int> grab;
        {
            tautolock guard(search.sliceLock);
            grab = handout.take();
        }
        if (grab.empty())
            return;
        // A group need not be consecutive or sorted, so the lowest and highest index are logged:
        // 7, 2, 5 shows start 2, end 8. min_element may be dereferenced because an empty group has
        // returned above.
        MLOG(MLOG_VERBOSE, TAG, "findimages_thread::calFileListHanmingDistances(),start:%d,end:%d",
             *std::min_element(grab.begin(), grab.end()), *std::max_element(grab.begin(), grab.end()) + 1);
        for (size_t k = 0; k < grab.size(); ++k) {
            hashOneFile(list, grab[k], batchSize, report, state);
            // Tested after each file, so a stopped worker finishes the file in hand first.
            if (endRequested()) {
                // File k has already been handed in, so giving up begins at k + 1: a stop after
                // the second of files 4, 5, 6, 7 gives up 6 and 7, plus those never taken.
                giveUpHashing(list, std::vector<int>(grab.begin() + long(k) + 1, grab.end()));
                return;
            }
        }
    }
}

// The callback runs on the calling worker's thread, so it can be entered by several workers at
// once. `status` lives on this stack and must not be kept after the callback returns.
void findimages_thread::notifyDirect(int state, int64_t current, int64_t total, const char16_t* file)
{
    tsearchstate& search = searchState();
    if (!search.callback)
        return;
    tvexostatus status;
    status.state = state;
    status.current = current;
    status.total = total;
    status.file = file;
    search.callback(&status, search.bundle);
}

void findimages_thread::notifyProgress(int state, const char16_t* file)
{
    tsearchstate& search = searchState();
    uint32_t now = zarn::tickCount32();
    // The difference must exceed 1000 ms: 1000 is still held back, 1001 reports. Unsigned
    // arithmetic keeps this right when the tick wraps.
    if (uint32_t(now - search.lastReportTick.load()) <= 1000)
        return;
    search.lastReportTick.store(zarn::tickCount32());
    if (!search.callback)
        return;
    bool compareState = state == csCompareProgress || state == csListCompareProgress;
    int64_t current = compareState ? search.compareProgress.load() : search.hashProgress.load();
    int64_t total;
    if (state == csCompareProgress) {
        // Comparing counts against hashed records, not files, so unreadable files are not in this
        // total. The lock is needed for the size and is released before the callback runs.
        tautolock guard(search.hashedLock);
        total = int64_t(search.hashedCompare().size());
    } else if (state == csListCompareProgress) {
        total = int64_t(search.allFiles.size());
    } else if (state == csHashCompareListProgress) {
        total = int64_t(search.compareFiles().size());
    } else {
        // In list mode both lists are counted: 200 files and 5 to-compare files give 205;
        // otherwise the total is 200.
        total = int64_t(search.allFiles.size()) + (search.listMode ? int64_t(search.compareFilesOwn.size()) : 0);
    }
    notifyDirect(state, current, total, file);
}


/*
 * Sets up the library, starts searches, changes settings and gives outside readers access to the
 * hashed lists. Both kinds of search go through findimages_thread::initializeThreadsFinding and
 * differ in the arguments passed. A changed setting drops the cached thumbnails it affects. The
 * functions on the hashed lists hold hashedLock from start to end, so an index is valid within one
 * call, but a search may reorder the list between two calls.
 */
#include "vexolib/vexolib.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <string>
#include <unordered_set>
#include <vector>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/core/vexomemory.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestrings.h"

namespace {

const char* const TAG = "vexoapi";

int openCvErrorHandler(int status, const char* function, const char* message, const char* file, int line,
                       void*)
{
    // The texts may be null, which %s must not receive.
    MLOG(MLOG_ERROR, TAG, "status:%d,fun:%s,msg:%s,file:%s,line:%d", status, function ? function : "",
         message ? message : "", file ? file : "", line);
    return 0;
}

} // namespace

int vexo_hammingLimitFor(int minsim)
{
    // With minsim 85, e is 108 and the limit 20; with 100 it is 0. At 70, e is 89 and the limit
    // stays at 38, the widest given.
    int e = minsim * 1280 / 1000;
    return e < 90 ? 38 : 128 - e;
}

void vexo_init(const TWideString& root)
{
    // Installed first, so that OpenCV errors from the later steps are logged too.
    cv::redirectError(openCvErrorHandler);
    vexoTuneAllocator();
    vexoSetDataRoot(root);
    vexo_setSearchRunningQuery(&findimages_thread::isWorking);
    tsearchstate& state = searchState();
    {
        // The inner block frees cursorLock before workersLock is taken, so the two are not held
        // together here.
        tautolock guard(state.cursorLock);
        state.pairCursor = 0;
    }
    tautolock guard(state.workersLock);
    // Set last, once the settings above are in place.
    state.initialised = true;
}

bool vexo_folders(const char** folders, int count, const char* excludedExts, int typeFlags, int compareIndex,
                  tvexocallback callback, tsdatabundle* bundle)
{
    bool started = findimages_thread::initializeThreadsFinding(int(getProcessorCount()), folders, count, callback,
                                                               excludedExts, typeFlags, false, compareIndex,
                                                               bundle);
    if (!started)
        MLOG(MLOG_ERROR, TAG, "%s", "findimages_thread::initializeThreadsFinding(),failed.");
    return started;
}

bool vexo_similarList2(const char** folders, int count, tvexocallback callback, tsdatabundle* bundle)
{
    // Takes no excluded extensions and no compare folder, and asks for pictures and videos. The
    // true flag is what sets this mode apart from vexo_folders.
    bool started = findimages_thread::initializeThreadsFinding(
        int(getProcessorCount()), folders, count, callback, "", VEXO_SEARCH_PICTURES | VEXO_SEARCH_VIDEOS, true,
        -1, bundle);
    if (!started)
        MLOG(MLOG_ERROR, TAG, "%s", "findimages_thread::initializeThreadsFinding(),failed.");
    return started;
}

void vexo_setUseCacheDb(int on)
{
    bool use = on == 1;
    // Setting the same value again must not cost the cached thumbnails.
    if (g_use_cache_db == use)
        return;
    g_use_cache_db = use;
    {
        // Clearing writes nothing to the database. The block ends before the reload, which runs
        // without this lock as it does in relieveFullCache.
        tautolock guard(g_mat_cache_lock);
        clearImageMatCache();
    }
    if (use)
        tvexodb::updateloadcacheIfNeeded();
}

bool vexo_usesCacheDb()
{
    return g_use_cache_db;
}

int vexo_setVideoGrabFramePosTime(int posms)
{
    if (posms == g_grab_posms)
        return 0;
    MLOG(MLOG_DEBUG, TAG, "vexo_setVideoGrabFramePosTime,posms:%d", posms);
    // Stored before the drop, so that a thumbnail decoded after the drop is taken at the new
    // position.
    g_grab_posms = posms;
    removeVideoFileCache();
    return 1;
}

int64_t vexo_getHashedCount(int compareList)
{
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    return int64_t(compareList ? state.hashedCompare().size() : state.hashedAll.size());
}

// Holds the lock while the files are being deleted, so the indexes gathered in the first loop
// still fit the list when records are removed. An empty list gives false with 0 deleted.
bool vexo_deleteMarkedFiles(int* deleted)
{
    if (deleted)
        *deleted = 0;
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    std::vector<tvexohashitem>& list = state.hashedAll;
    if (list.empty())
        return false;
    std::unordered_set<std::u16string> seen;
    TWideStrings paths;
    // The first marked record of each path, by index; a second record of the
    // same path is not sent twice and stays.
    std::vector<size_t> sent;
    for (size_t i = 0; i < list.size(); ++i) {
        const char16_t* path = list[i].item.path;
        // insert reports false for a path already seen, and records without a path are passed
        // over.
        if (list[i].markedForDelete && path && seen.insert(path).second) {
            paths.add(path);
            sent.push_back(i);
        }
    }
    TWideStrings failed;
    const bool ok = paths.deleteFileList(true, &failed);
    std::unordered_set<std::u16string> stayed;
    for (int i = 0; i < failed.count(); ++i)
        stayed.insert(failed[i].c_str());
    std::vector<bool> drop(list.size(), false);
    // Only records that were sent can be dropped. With records 2, 5 and 7 sent and the file of 5
    // failing, 2 and 7 go and deleted is 2.
    for (size_t index : sent)
        drop[index] = stayed.count(list[index].item.path) == 0;
    // Rebuilding the list keeps the remaining records in their order.
    std::vector<tvexohashitem> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!drop[i])
            kept.push_back(std::move(list[i]));
    }
    list.swap(kept);
    if (deleted)
        *deleted = paths.count() - failed.count();
    return ok;
}

bool vexo_getHashedFile(int64_t index, tvexohashedfile* out)
{
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    const std::vector<tvexohashitem>& list = state.hashedAll;
    if (index < 0 || index >= int64_t(list.size()))
        return false;
    const tvexohashitem& record = list[size_t(index)];
    // With a null out the call only tells whether the record exists.
    if (out) {
        out->path = record.item.path ? record.item.path : u"";
        out->width = record.width;
        out->height = record.height;
        out->marked = record.markedForDelete != 0;
    }
    return true;
}

void vexo_setHashedMarks(const std::vector<int64_t>& indexes)
{
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    std::vector<tvexohashitem>& list = state.hashedAll;
    // Clearing and marking happen under one lock, so no reader holding it sees the list half
    // marked. Negative indexes are skipped as well, and repeated ones do no harm.
    for (tvexohashitem& record : list)
        record.markedForDelete = 0;
    for (int64_t index : indexes) {
        if (index >= 0 && index < int64_t(list.size()))
            list[size_t(index)].markedForDelete = 1;
    }
}

int64_t vexo_getHashedMarksOrMark(int64_t fallback, std::vector<int64_t>* marked)
{
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    std::vector<tvexohashitem>& list = state.hashedAll;
    const int64_t count = int64_t(list.size());
    std::vector<int64_t> found;
    for (int64_t i = 0; i < count; ++i) {
        if (list[size_t(i)].markedForDelete)
            found.push_back(i);
    }
    if (found.empty() && count > 0) {
        // With 10 records a fallback of 25 marks record 9, and -1 marks record 0.
        const int64_t row = std::max<int64_t>(0, std::min(fallback, count - 1));
        list[size_t(row)].markedForDelete = 1;
        found.push_back(row);
    }
    // The caller's old contents are replaced, also by an empty result. With a null pointer the
    // fallback record is still marked.
    if (marked)
        marked->swap(found);
    return count;
}

int64_t vexo_countHashedMarks()
{
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    int64_t count = 0;
    for (const tvexohashitem& record : state.hashedAll)
        count += record.markedForDelete ? 1 : 0;
    return count;
}

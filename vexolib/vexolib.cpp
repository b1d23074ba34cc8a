#include "vexolib/vexolib.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <string>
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
    MLOG(MLOG_ERROR, TAG, "status:%d,fun:%s,msg:%s,file:%s,line:%d", status, function ? function : "",
         message ? message : "", file ? file : "", line);
    return 0;
}

} // namespace

int vexo_hammingLimitFor(int minsim)
{
    int e = minsim * 1280 / 1000;
    return e < 90 ? 38 : 128 - e;
}

void vexo_init(const TWideString& root)
{
    cv::redirectError(openCvErrorHandler);
    vexoTuneAllocator();
    vexoSetDataRoot(root);
    vexo_setSearchRunningQuery(&findimages_thread::isWorking);
    tsearchstate& state = searchState();
    {
        tautolock guard(state.cursorLock);
        state.pairCursor = 0;
    }
    tautolock guard(state.workersLock);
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
    if (g_use_cache_db == use)
        return;
    g_use_cache_db = use;
    {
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
    std::vector<tvexohashitem> kept;
    kept.reserve(list.size());
    for (tvexohashitem& record : list) {
        const char16_t* path = record.item.path;
        if (record.markedForDelete && path && seen.insert(path).second) {
            paths.add(path);
            continue;
        }
        kept.push_back(std::move(record));
    }
    list.swap(kept);
    if (!paths.deleteFileList(true))
        return false;
    if (deleted)
        *deleted = paths.count();
    return true;
}

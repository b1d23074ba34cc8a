#include "vexolib/vexolib.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <string>
#include "vexolib/findimages_impl.h"
#include "vexolib/findimages_thread.h"
#include "vexolib/tvexodb.h"
#include "vexolib/vexomemory.h"
#include "vexolib/vexothumbcache.h"
#include "vexolib/vexothumbdecoders.h"
#include "vexolib/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestrings.h"

namespace {

const char* const TAG = "vexoapi";

tcriticalsection& rootLock()
{
    static tcriticalsection* lock = new tcriticalsection;
    return *lock;
}

TWideString& dataRoot()
{
    static TWideString* root = new TWideString;
    return *root;
}

int openCvErrorHandler(int status, const char* function, const char* message, const char* file, int line,
                       void*)
{
    MLOG(MLOG_ERROR, TAG, "status:%d,fun:%s,msg:%s,file:%s,line:%d", status, function ? function : "",
         message ? message : "", file ? file : "", line);
    return 0;
}

char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// The extension of the name part, upper-cased; empty when the name has no
// '.' or ends with one. Only '/' separates: '\' is a name character here.
std::u16string upperExtension(const char16_t* path)
{
    if (!path)
        return std::u16string();
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'/')
            name = p + 1;
    const char16_t* dot = nullptr;
    for (const char16_t* p = name; *p; ++p)
        if (*p == u'.')
            dot = p;
    if (!dot || !dot[1])
        return std::u16string();
    std::u16string ext;
    for (const char16_t* p = dot + 1; *p; ++p)
        ext += upperAscii(*p);
    return ext;
}

bool isListedFile(const char16_t* path, const char16_t* list)
{
    std::u16string ext = upperExtension(path);
    std::u16string text(list);
    if (!ext.empty()) {
        if (text.find(u"." + ext + u" ") == std::u16string::npos)
            return false;
        if (ext != u"DAT")
            return true;
    }
    const char* type = isWeChatDatFile(path, nullptr);
    if (!type)
        return false;
    std::u16string entry;
    for (const char* p = type; *p; ++p)
        entry += char16_t(static_cast<unsigned char>(*p));
    entry += u' ';
    return text.find(entry) != std::u16string::npos;
}

} // namespace

const char16_t* const kPictureExtensions = u" .JPG .BMP .PNG .JPEG .HEIC .GIF .TIF .WEBP .PSD .DNG .DAT .JFIF ";
const char16_t* const kVideoExtensions =
    u" .MP4 .AVI .MKV .MOV .M2TS .TS .MPG .3GP .WMV .RMVB .FLV .MPEG .ASF .MTS .AVC .M2T .DAT ";

int g_minsim = 85;
int g_hamming_limit = 19;
int g_min_file_size_kb = 10;

int vexo_hammingLimitFor(int minsim)
{
    int e = minsim * 1280 / 1000;
    return e < 90 ? 38 : 128 - e;
}

bool extensionInList(const char16_t* path, const char16_t* list)
{
    std::u16string ext = upperExtension(path);
    return !ext.empty() && std::u16string(list).find(u"." + ext + u" ") != std::u16string::npos;
}

void vexo_init(const TWideString& root)
{
    cv::redirectError(openCvErrorHandler);
    vexoTuneAllocator();
    {
        tautolock guard(rootLock());
        dataRoot() = root;
    }
    tsearchstate& state = searchState();
    {
        tautolock guard(state.cursorLock);
        state.pairCursor = 0;
    }
    tautolock guard(state.workersLock);
    state.initialised = true;
}

TWideString getDatasRootDir()
{
    tautolock guard(rootLock());
    if (dataRoot().isEmpty())
        ZASSERT_AT("getDatasRootDir");
    return dataRoot();
}

void vexoResetDataRoot()
{
    tautolock guard(rootLock());
    dataRoot().clear();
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

bool isImageFile(const char16_t* path)
{
    return isListedFile(path, kPictureExtensions);
}

bool isVideoFile(const char16_t* path)
{
    return isListedFile(path, kVideoExtensions);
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

/*
 * Holds the in-memory thumbnail cache and the steps around it. makeMatCacheKey and
 * currentFileFacts supply the key, size and write time that lookUpMatCache and
 * storeMatCacheEntryNoLock compare to tell a fresh entry from a stale one. The look-up takes the
 * lock itself, while storing, clearing and halving require the caller to hold it already.
 */
#include "vexolib/thumbs/tmatcache.h"

#include <fcntl.h>
#include <string_view>
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tfileutils.h"

tmatcache g_mat_cache;
tcriticalsection g_mat_cache_lock;
std::atomic<bool> g_use_system_thumb { true };

namespace {

const char* const kTag = "vaxi.funs";

} // namespace

size_t TWideStringHash::operator()(const TWideString& text) const
{
    return std::hash<std::u16string_view>()(std::u16string_view(text.c_str(), size_t(text.length())));
}

bool currentFileFacts(const char16_t* path, int64_t& size, uint64_t& time)
{
    tfileinfo info;
    std::string bytes = tfileutils::pathBytes(path);
    // A path that converts to no bytes counts as unreadable; on failure size and time stay
    // untouched.
    if (bytes.empty() || !tfileutils::statEntry(AT_FDCWD, bytes.c_str(), true, info))
        return false;
    size = info.size;
    time = uint64_t(info.lastWriteTime);
    return true;
}

bool lookUpMatCache(tmatcache& cache, tcriticalsection& lock, const TWideString& key, int64_t size, uint64_t time,
                    cv::Mat& mat, int& srcWidth, int& srcHeight)
{
    tautolock guard(lock);
    auto found = cache.find(key);
    if (found == cache.end() || !found->second->sameFile(size, time))
        return false;
    // Cloned under the lock, so the caller may change its matrix without altering the cached
    // pixels.
    mat = found->second->mat.clone();
    srcWidth = found->second->srcWidth;
    srcHeight = found->second->srcHeight;
    return true;
}

void storeMatCacheEntryNoLock(tmatcache& cache, tcriticalsection& lock, const TWideString& key,
                              std::unique_ptr<tmatcacheitem> entry, const char* caller)
{
    ZASSERT_HELD(lock);
    // When a fresh entry exists it stays and the new one is destroyed on return, as this function
    // owns it.
    auto found = cache.find(key);
    if (found == cache.end()) {
        cache.emplace(key, std::move(entry));
    } else if (!found->second->sameFile(entry->fileSize, entry->fileTime)) {
        // The file changed since the entry was made: the new thumbnail replaces it.
        found->second = std::move(entry);
    } else {
        MLOG(MLOG_VERBOSE, kTag, "%s,file is alread in cache:%s", caller, key.toAnsi().c_str());
    }
}

int thumbOrderFromSetting()
{
    return g_use_system_thumb ? THUMB_ORDER_SYSTEM_FIRST : THUMB_ORDER_SYSTEM_LAST;
}

TWideString makeMatCacheKey(const char16_t* path, int turnKind)
{
    TWideString key(path);
    if (turnKind == TURN_CW)
        key += u".r";
    else if (turnKind == TURN_CCW)
        key += u".nr";
    return key;
}

cv::Mat turnThumbMat(const cv::Mat& mat, int turnKind)
{
    if (mat.empty() || (turnKind != TURN_CW && turnKind != TURN_CCW))
        return mat;
    cv::Mat turned;
    // Transposing and then mirroring makes a quarter turn. Rows 1 2 / 3 4 transpose to 1 3 / 2 4;
    // flip code 1 then gives 3 1 / 4 2, clockwise, and code 0 gives 2 4 / 1 3, counter-clockwise.
    cv::transpose(mat, turned);
    cv::flip(turned, turned, turnKind == TURN_CW ? 1 : 0);
    return turned;
}

void clearImageMatCache()
{
    ZASSERT_HELD(g_mat_cache_lock);
    g_mat_cache.clear();
}

void releaseMatCachesHalf()
{
    ZASSERT_HELD(g_mat_cache_lock);
    MLOG_SCOPE(MLOG_DEBUG, kTag, "releaseMatCachesHalf");
    // Rounds down: five entries lose two, a single entry stays. Which ones go follows the hash
    // map's iteration order, not their age.
    size_t drop = g_mat_cache.size() / 2;
    for (auto it = g_mat_cache.begin(); drop > 0 && it != g_mat_cache.end(); --drop)
        it = g_mat_cache.erase(it);
}

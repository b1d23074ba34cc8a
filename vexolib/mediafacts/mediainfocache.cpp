/*
 * Keeps media facts in one lazily created hash map from exact path to owned record, guarded by a
 * single critical section. Functions with the NoLock suffix and the find only assert that the lock
 * is held, while the others take it themselves. Records loaded from the database may carry
 * unparsed text, which is turned into fields on the first find or list query. Pointers handed out
 * by the find stay good only while the lock is held, since a put, clear or removal can destroy the
 * record.
 */
#include "vexolib/mediafacts/mediainfocache.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include "vexolib/mediafacts/mediafacts.h"
#include "vexolib/mediafacts/tmediainfolist.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tstrfuncs.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const TAG = "mediainfo";

// 64-bit FNV-1a over the bytes of the UTF-16 units.
struct tpathhash {
    // Hashes length x 2 bytes, so a path of 4 units feeds 8 bytes. Paths that differ only in
    // letter case are separate keys.
    size_t operator()(const TWideString& path) const
    {
        uint64_t hash = 14695981039346656037ull;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(path.c_str());
        for (size_t i = 0, n = size_t(path.length()) * sizeof(char16_t); i < n; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
        return size_t(hash);
    }
};

typedef std::unordered_map<TWideString, std::unique_ptr<tmediainfoitem>, tpathhash> tmediainfomap;

tcriticalsection g_cacheLock;
std::unique_ptr<tmediainfomap> g_cache;

tmediainfomap& cacheMapNoLock()
{
    ZASSERT_HELD(g_cacheLock);
    if (!g_cache)
        g_cache.reset(new tmediainfomap);
    return *g_cache;
}

TAnsiString ansiPath(const char16_t* path)
{
    return TWideString(path).toAnsi();
}

// Fills the fields from the stored text at most once per record. A record without stored text is
// left as it is.
void parseOnFirstUseNoLock(const TWideString& path, tmediainfoitem& record)
{
    ZASSERT_HELD(g_cacheLock);
    if (record.m_parsed || record.m_storedText.isEmpty())
        return;
    // Set before parsing, so a text that fails is tried and logged once, not at every lookup.
    record.m_parsed = 1;
    if (!record.fromJson(record.m_storedText.c_str()))
        MLOG_I(TAG, "parse file.mediainfo.json failed:%s", path.toAnsi().c_str());
}

} // namespace

tcriticalsection& mediainfo_cache_lock()
{
    return g_cacheLock;
}

void mediainfo_cache_create()
{
    tautolock guard(g_cacheLock);
    cacheMapNoLock();
}

void mediainfo_cache_destroy()
{
    tautolock guard(g_cacheLock);
    g_cache.reset();
}

int mediainfo_cache_count()
{
    tautolock guard(g_cacheLock);
    return g_cache ? int(g_cache->size()) : 0;
}

tmediainfoitem* mediainfo_cache_find(const char16_t* path)
{
    ZASSERT_HELD(g_cacheLock);
    if (!g_cache)
        return nullptr;
    TWideString key(path);
    auto it = g_cache->find(key);
    if (it == g_cache->end())
        return nullptr;
    // Parsing waits until here, so loading many rows costs no JSON work for paths nobody asks
    // about.
    parseOnFirstUseNoLock(key, *it->second);
    return it->second.get();
}

tmediainfoitem mediainfo_cache_getCopy(const char16_t* path)
{
    tautolock guard(g_cacheLock);
    cacheMapNoLock();
    const tmediainfoitem* found = mediainfo_cache_find(path);
    // The copy is made while the guard is held, so the caller can use it after the lock is
    // released.
    return found ? *found : tmediainfoitem();
}

void mediainfo_cache_put(const char16_t* path, const tmediainfoitem& record)
{
    tautolock guard(g_cacheLock);
    std::unique_ptr<tmediainfoitem> copy(new tmediainfoitem(record));
    // Only the private copy is marked dirty; the caller's record is const and keeps its own flag.
    copy->m_dirty = 1;
    TWideString key(path);
    auto it = cacheMapNoLock().find(key);
    if (it == g_cache->end()) {
        g_cache->emplace(key, std::move(copy));
        return;
    }
    tmediainfoitem& present = *it->second;
    MLOG_I(TAG, "dup mediainfo:mask:%x->%x %s", present.m_changeMask, record.m_changeMask, ansiPath(path).c_str());
    // A record with hash id 0 has no file identity to compare, so equal facts are enough. With ids
    // 5 and 7 the file has changed, and the record is replaced even when the facts match.
    if (present == record && (!record.m_hashId || present.m_hashId == record.m_hashId)) {
        // The file was read again and gave what the database holds: from now
        // on this run trusts the record instead of reading the file at every
        // lookup. What is stored does not change.
        present.m_fromDatabase = 0;
        return;
    }
    // Destroys the previous record, so a pointer to it from an earlier find dangles from here on.
    it->second = std::move(copy);
}

void mediainfo_cache_findlist(tmediainfolist* out, const char16_t* pattern)
{
    if (!out)
        return;
    TAnsiString filter = ansiPath(pattern);
    MLOG_SCOPE_F(MLOG_DEBUG, TAG, "mediainfo_cache_findlist", "filter:%s", filter.c_str());
    // Cleared before the cache is checked, so the caller gets an empty list, not stale tasks, when
    // there is no map.
    out->clear();
    tautolock guard(g_cacheLock);
    if (!g_cache)
        return;
    for (auto& entry : *g_cache) {
        if (!wcsWildcardMatch(entry.first.c_str(), pattern))
            continue;
        tmediainfoitem& record = *entry.second;
        // Must run before the fields are copied, as width, height and the rest may still sit in
        // the unparsed text.
        parseOnFirstUseNoLock(entry.first, record);
        std::unique_ptr<tmediainfotask> task(new tmediainfotask);
        task->iid = int64_t(record.m_iid);
        task->hashId = record.m_hashId;
        task->width = record.m_width;
        task->height = record.m_height;
        memcpy(task->imageHash, record.m_imageHash, sizeof task->imageHash);
        task->path = fileNameToBytes(entry.first);
        task->storedText = record.m_storedText;
        out->append(std::move(task));
    }
}

bool mediainfo_cache_addLoadedNoLock(const TWideString& path, const tmediainfoitem& record)
{
    ZASSERT_HELD(g_cacheLock);
    // emplace leaves an existing entry alone, so facts already cached in this run win over the
    // database row.
    return cacheMapNoLock().emplace(path, std::unique_ptr<tmediainfoitem>(new tmediainfoitem(record))).second;
}

void mediainfo_cache_clearNoLock()
{
    ZASSERT_HELD(g_cacheLock);
    if (g_cache)
        g_cache->clear();
}

// The visitor may change a record but must not add or remove entries, which could invalidate the
// loop's iterator. Records are passed without parsing their stored text.
void mediainfo_cache_forEachNoLock(const std::function<void(const TWideString& path, tmediainfoitem& record)>& visit)
{
    ZASSERT_HELD(g_cacheLock);
    if (!g_cache)
        return;
    for (auto& entry : *g_cache)
        visit(entry.first, *entry.second);
}

void mediainfo_cache_removeIfNoLock(const std::function<bool(const tmediainfoitem& record)>& remove)
{
    ZASSERT_HELD(g_cacheLock);
    if (!g_cache)
        return;
    for (auto it = g_cache->begin(); it != g_cache->end();) {
        // erase returns the next entry, so the iterator advances by itself only when the record is
        // kept.
        if (remove(*it->second))
            it = g_cache->erase(it);
        else
            ++it;
    }
}

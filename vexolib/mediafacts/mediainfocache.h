#pragma once
// The process-wide memory cache of media facts: exact UTF-16 path to an owned
// record, under one critical section. Created at library start or by the
// first copy or put, destroyed at library end. The database half (loading,
// dumping, refreshing) keeps its rows in step with it.

#include <functional>
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/twidestring.h"

class tmediainfolist;

// Guards the map and every record in it.
tcriticalsection& mediainfo_cache_lock();
void mediainfo_cache_create();
// Destroys every record and the map.
void mediainfo_cache_destroy();
int mediainfo_cache_count();

// The caller holds mediainfo_cache_lock(). Null when there is no map or no
// record of the path. A record loaded with a minfo text is parsed on its
// first lookup.
tmediainfoitem* mediainfo_cache_find(const char16_t* path);
// A copy of the cached record, or a fresh record (not valid) when none.
tmediainfoitem mediainfo_cache_getCopy(const char16_t* path);
// Stores a dirty copy; a record already cached with the same facts stays as
// it is (it keeps its dirty flag). Takes mediainfo_cache_lock(); the facts
// read holds it already.
void mediainfo_cache_put(const char16_t* path, const tmediainfoitem& record);
// Empties `out` and fills it with a task for every cached path that matches
// the pattern ("*" and "?", case-sensitive), in the map's order.
void mediainfo_cache_findlist(tmediainfolist* out, const char16_t* pattern);

// For the database half (load, dump, refresh); each expects the caller to
// hold mediainfo_cache_lock(). A record read from the database is added as
// it is (not dirty); false, with nothing added, when the path is cached
// already.
bool mediainfo_cache_addLoadedNoLock(const TWideString& path, const tmediainfoitem& record);
// Destroys every record; the map stays.
void mediainfo_cache_clearNoLock();
void mediainfo_cache_forEachNoLock(
    const std::function<void(const TWideString& path, tmediainfoitem& record)>& visit);
void mediainfo_cache_removeIfNoLock(const std::function<bool(const tmediainfoitem& record)>& remove);

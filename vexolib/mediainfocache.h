#pragma once
// The process-wide memory cache of media facts: exact UTF-16 path to an owned
// record, under one critical section. Created at library start or by the
// first copy or put, destroyed at library end. The database half (loading,
// dumping, refreshing) keeps its rows in step with it.

#include "vexolib/tmediainfoitem.h"
#include "zarn_common/tautolock.h"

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
// The caller holds mediainfo_cache_lock(). Stores a dirty copy; a record
// already cached with the same facts stays as it is (it keeps its dirty flag).
void mediainfo_cache_put(const char16_t* path, const tmediainfoitem& record);
// Empties `out` and fills it with a task for every cached path that matches
// the pattern ("*" and "?", case-sensitive), in the map's order.
void mediainfo_cache_findlist(tmediainfolist* out, const char16_t* pattern);

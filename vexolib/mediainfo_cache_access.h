#pragma once
// What the database half of the media-facts cache needs of the memory cache.
// Every function but mediainfoCacheLock() expects the caller to hold that
// lock. Internal to vexolib.

#include <cstddef>
#include <functional>
#include "zarn_common/tautolock.h"

class TWideString;
class tmediainfoitem;

// The media cache lock: guards the map and every record in it.
tcriticalsection& mediainfoCacheLock();
size_t mediainfoCacheCount();
// Destroys every record.
void mediainfoCacheClear();
// Adds a record loaded from the database; false (nothing added) when the
// path is present already.
bool mediainfoCacheAdd(const TWideString& path, const tmediainfoitem& record);
// The record of the path as stored (not parsed), or null.
tmediainfoitem* mediainfoCacheRecord(const TWideString& path);
void mediainfoCacheForEach(const std::function<void(const TWideString& path, tmediainfoitem& record)>& visit);
void mediainfoCacheRemoveIf(const std::function<bool(const tmediainfoitem& record)>& remove);

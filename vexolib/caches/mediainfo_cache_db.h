#pragma once
// Writing the media-facts memory cache back to its database: every dirty
// record becomes a new row of mediainfotb. Log tag "mediainfo".

#include <cstdint>
#include "zarn_common/tansistring.h"

// Progress of a dump: (0, position, total, path, 0).
typedef void (*tmediainfodumpprogress)(int64_t, int64_t position, int64_t total, const char16_t* path, int64_t);

// Writes every dirty record as a new row, in one transaction. When the rows
// do not stand (a statement or the commit failed) the records stay dirty.
void mediainfo_cache_dump(tmediainfodumpprogress progress);

// The minfo text of the path's cached record when it is dirty (not yet
// written), else empty. Takes the media cache lock; leaves the flag alone.
TAnsiString mediainfo_cache_dirtyJson(const char16_t* path);

// Whether a dump runs now (the load waits for it).
bool mediainfo_cache_dumpRunning();

#pragma once
// Rows of the hash and thumbnail cache held in memory: the row cache that
// every search reads, and the row list a tidy works through.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"

// One row of the table imghash, blobs as stored.
struct tvexodbitem {
    int64_t IID { 0 };
    uint64_t hashid { 0 };   // the validity key
    int32_t width { 0 };     // the source picture's size, not the thumbnail's
    int32_t height { 0 };
    uint8_t imagehash[16] {};
    uint8_t imagehash2[16] {};
    uint8_t imagehash3[16] {};
};

// A row as the tidy handles it: its key text as stored, then its fields.
struct tvexodbrow {
    TAnsiString key;
    tvexodbitem item;
};

// The in-memory row cache: key bytes -> row.
struct tthumbdbcache {
    std::unordered_map<std::string, tvexodbitem> rows;
};

// The tidy row list; duplicates of a key stay in it.
struct tthumbdbrows {
    std::vector<tvexodbrow> rows;
};

// g_thumbdb_cache_lock guards g_thumbdb_cache, and g_thumbdb_rows while a load
// fills it; afterwards the one running tidy owns the row list. Never
// destroyed: background threads may still reach them at process exit.
extern tthumbdbcache& g_thumbdb_cache;
extern tthumbdbrows& g_thumbdb_rows;
extern tcriticalsection& g_thumbdb_cache_lock;

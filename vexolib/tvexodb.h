#pragma once
// The hash and thumbnail cache database, as far as the thumbnail road uses
// it. Until the database is built no thread gets a handle, so every caller
// takes its "no database" branch.

#include <opencv2/core.hpp>

// The in-memory rows of the database.
struct tthumbdbcache;
extern tthumbdbcache g_thumbdb_cache;

class tvexodb {
public:
    // This thread's handle; null when the database cannot be had.
    static tvexodb* singletonInThread();
    // Reloads `target` from the database through `handle`.
    static void updateLoadCache(tvexodb* handle, tthumbdbcache* target, bool skipStopWait, const char* filter);

    // The stored thumbnail of the file with its source size; empty when the
    // database has no row for it.
    cv::Mat getThumb(const char16_t* path, int thumbWidth, int thumbHeight, int& srcWidth, int& srcHeight);
};

// Writes the matrix-cache entries marked dumpToDb; the caller holds
// g_mat_cache_lock.
void dumpCacheToImgdb();

#pragma once
// The requests through which the rest of the system asks for cache work:
// writing a search's new thumbnails and hashes into the hash cache (the
// dump), refreshing or rebuilding both caches, asking whether such work runs,
// waiting for it, and releasing the comparison caches at shut-down. The work
// runs on one-shot background threads; each opens its own cache connections
// and releases them before it ends. Log tag "vaxi.funs".

#include <cstdint>

class TAnsiStrings;

// Starts the dump on a background thread (after a previous dump has ended).
void vexo_dumpCacheToImgdb();
// Returns when no dump thread runs; at once on the dump thread itself.
void waitDumpCacheThreadFinished();
// Breaks off a running refresh or rebuild, waits for its end, then clears the
// break flag so that new ones may run.
void notifyStopAndWaitRefreshDBOperation();

// Refreshes both caches for the folders (UTF-8 paths; null or empty: every
// row) on a background thread; returns once it is started.
void vexo_refreshdb(int imageStart, int mediaStart, const TAnsiStrings* folders);
// Rebuilds on a background thread: re-makes every thumbnail (imageStart 0
// deletes the thumb files first). Not while a search runs.
// How the caches learn whether a search runs (a rebuild during a search is
// the caller's error and asserts); vexo_init installs the search's answer.
void vexo_setSearchRunningQuery(bool (*running)());
void vexo_rebuilddb(int imageStart, int mediaStart, const TAnsiStrings* folders, int threadCount, int checkFlags);
bool vexo_isRefreshingDb();
bool vexo_isRebuildingDb();

// The application's cache information: rows of the in-memory row cache
// (loaded first when it is empty), and the bytes of the thumb files.
int64_t vexo_getThumbCacheCount();
int64_t vexo_getThumbCacheDataFilesSize();

// Shut-down of the comparison caches (once, at the library's end).
void vexo_uninitCompareFuns();
// Tests only: empties the caches as vexo_uninitCompareFuns does and lets both
// caches load again, as in a new process (each loads once per process).
void vexo_resetCachesForTesting();

// Writes the thumbnail matrix cache's entries marked dumpToDb as new rows and
// clears their flags; the caller holds g_mat_cache_lock.
void dumpCacheToImgdb();

#pragma once
// The maintenance state of the hash and thumbnail cache: the values by which
// loads, tidies, dumps and the clearing are cancelled and kept apart. Each is
// an atomic of its own; none is held together with another.

#include <atomic>

enum {
    LOAD_STATE_NONE = 0,     // not loaded yet (also after a load that found no database)
    LOAD_STATE_LOADING = 1,
    LOAD_STATE_LOADED = 2,
};

enum {
    REFRESH_STATE_NONE = 0,
    REFRESH_STATE_REFRESH = 1,
    REFRESH_STATE_REBUILD = 2,
};

// Load state of the in-memory row cache.
extern std::atomic<int> g_imgcache_load_state;
// Set by a clearing or the library end: a running load stops at its next row.
extern std::atomic<bool> g_imgcache_cancel_load;
// True while a load's SELECT runs.
extern std::atomic<bool> g_imgcache_loading;
// 0, or the operation of the refresh or rebuild under way.
extern std::atomic<int> g_imgcache_refresh_state;
// Set to break off a tidy; cleared only by notifyStopAndWaitRefreshDBOperation.
extern std::atomic<bool> g_imgcache_break_refresh;
// trefreshthread workers still running.
extern std::atomic<int> g_refresh_thread_count;

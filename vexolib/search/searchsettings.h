#pragma once
// The search's settings, written by the caller before it starts a search,
// and where the last search spent its time.

#include <cstdint>

// Type flags of vexo_folders.
enum {
    VEXO_SEARCH_PICTURES = 1,
    VEXO_SEARCH_VIDEOS = 2,
    VEXO_SEARCH_SAME_NAME = 4,
};

// Search settings, written by the caller before it starts a search; the
// workers read them without a lock.
extern int g_minsim;             // percent; a pair is kept at score >= g_minsim * 10
extern int g_hamming_limit;      // 0..128; candidates lie within this distance
extern int g_min_file_size_kb;   // files below this * 1000 bytes are left out; 0: no limit

// Where the last search spent its time, for the search driver and the
// benchmarks. Phases are wall-clock seconds from the start; the two sums are
// thread-seconds over all workers (pairing runs them in parallel).
struct tvexosearchstats {
    double scanSeconds { 0 };      // the folder walk
    double hashSeconds { 0 };      // thumbnails and hashes, up to the barrier
    double compareSeconds { 0 };   // pairing with confirmation, to the end
    double pairThreadSeconds { 0 };    // Hamming scans
    double confirmThreadSeconds { 0 }; // scoring candidates (compareImage)
    int64_t files { 0 };
    int64_t candidates { 0 };      // candidates within the Hamming limit
    int64_t scored { 0 };          // compareImage calls (compare cache misses)
};
tvexosearchstats vexo_getSearchStats();

#pragma once
// The search library's plain interface: start and end the library, start a
// search in one of its three modes, the search settings, the progress record
// and the classification of files as pictures or videos.
//
// All state is process-wide: one library, at most one search at a time. The
// progress callback runs on the search's worker threads, never on the caller's.

#include <cstdint>
#include "zarn_common/twidestring.h"

class tsdatabundle;

// The state field of tvexostatus (5 is not used).
enum tvexosearchstate {
    csHashProgress = 0,
    csWillBeginProgress = 1,
    csCompareProgress = 2,
    csFinished = 3,
    csLoadFailed = 4,
    csScanning = 6,
    csHashCompareListProgress = 7,
    csListCompareProgress = 8,
};

// Owned by the library; valid only during the callback.
struct tvexostatus {
    int state { 0 };
    int64_t current { 0 };
    int64_t total { 0 };
    const char16_t* file { nullptr }; // states 4 and 6, else null
    void* reserved { nullptr };
};

// Receives the library's copy of the caller's bundle, the same object for
// every call of one search.
typedef void (*tvexocallback)(tvexostatus* status, tsdatabundle* bundle);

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

// The Hamming limit that goes with a minimum similarity (85 gives 20).
int vexo_hammingLimitFor(int minsim);

void vexo_init(const TWideString& dataRoot);
TWideString getDatasRootDir();

// A duplicate search. Folder entries are UTF-8 paths; an entry that starts
// with '-' is not searched. `excludedExts` is GB2312: extensions without their
// dot, ';'-separated. `compareIndex` -1 compares all against all; otherwise it
// names (among the entries not starting with '-') the folder whose files form
// the to-compare list. False when the previous search did not end within 30 s.
bool vexo_folders(const char** folders, int count, const char* excludedExts, int typeFlags,
                  int compareIndex, tvexocallback callback, tsdatabundle* bundle);
// Hashes the files of all folders and sorts the hashed list by hash; keeps
// the results of the previous search.
bool vexo_similarList2(const char** folders, int count, tvexocallback callback, tsdatabundle* bundle);

// 1 turns the cache database on, any other value off.
void vexo_setUseCacheDb(int on);
bool vexo_usesCacheDb();
// 1 when the position changed (cached video thumbnails are then dropped).
int vexo_setVideoGrabFramePosTime(int posms);

bool isImageFile(const char16_t* path);
bool isVideoFile(const char16_t* path);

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

// Under the hashed-lists lock: the hashed to-compare list's length when
// `compareList` is not 0, else the hashed all-files list's.
int64_t vexo_getHashedCount(int compareList);
// Sends the files of the marked records of the hashed all-files list to the
// trash and removes those records. `deleted` receives the number of files.
bool vexo_deleteMarkedFiles(int* deleted);

#pragma once
// The search library's plain interface: start and end the library, start a
// search in one of its three modes, the search settings, the progress record
// and the classification of files as pictures or videos.
//
// All state is process-wide: one library, at most one search at a time. The
// progress callback runs on the search's worker threads, never on the caller's.

#include <cstdint>
#include <vector>
#include "vexolib/core/dataroot.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/search/searchsettings.h"
#include "vexolib/search/tvexostatus.h"
#include "zarn_common/twidestring.h"

// The Hamming limit that goes with a minimum similarity (85 gives 20).
int vexo_hammingLimitFor(int minsim);

void vexo_init(const TWideString& dataRoot);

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

// Takes the hashed-lists lock. The hashed to-compare list's length when
// `compareList` is not 0, else the hashed all-files list's.
int64_t vexo_getHashedCount(int compareList);
// Sends the files of the marked records of the hashed all-files list to the
// trash, file by file, and removes the records of the files that went (a file
// that cannot be trashed keeps its record and its mark). `deleted` receives
// the number of files that went. True when none failed.
bool vexo_deleteMarkedFiles(int* deleted);

// What a reader outside the search (the picture organiser) takes of one
// record of the hashed all-files list: a copy, since a search started
// meanwhile may empty or sort the list.
struct tvexohashedfile {
    TWideString path;
    int width { 0 };
    int height { 0 };
    bool marked { false };
};
// Copies record `index` under the hashed-lists lock; false when there is none.
bool vexo_getHashedFile(int64_t index, tvexohashedfile* out);
// Under the hashed-lists lock: clears every record's mark, then marks the
// records at `indexes` (indexes past the end are skipped).
void vexo_setHashedMarks(const std::vector<int64_t>& indexes);
// Under the hashed-lists lock: the indexes of the marked records in `marked`;
// when none is marked and the list is not empty, the record at `fallback`
// (clamped into the list) is marked and is the one index given. Answers the
// length of the list.
int64_t vexo_getHashedMarksOrMark(int64_t fallback, std::vector<int64_t>* marked);
// The number of marked records (under the lock).
int64_t vexo_countHashedMarks();

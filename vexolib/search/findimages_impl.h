#pragma once
// Search-wide state shared by the sources of the search: the start, the
// workers and scan, the pairing, the confirmation and the result model.
// Internal to the search; the library, its white-box tests and the pairing
// benchmark include it.

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "vexolib/core/dataroot.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/thashhandout.h"
#include "vexolib/core/timagehash.h"
#include "vexolib/search/tvexohashitem.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/search/tvexomatch.h"
#include "vexolib/caches/vexothumbcache.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tchangesignal.h"
#include "zarn_common/twidestring.h"

class tsdatabundle;
struct tvexopair;
struct tvexopairside;
struct tvexogroup;

struct tsearchstate {
    // Parameters of the current search: written by the start before the
    // workers are made (the thread start orders them), read by the workers.
    tvexocallback callback { nullptr };
    tsdatabundle* bundle { nullptr };
    int typeFlags { 0 };
    bool sameName { false };
    int compareIndex { -1 };
    bool listMode { false };
    bool sortOnly { false };
    int workerCount { 0 };
    TWideString excludedExts;
    std::vector<TWideString> folders;

    // The master writes the file lists only before it sets fileListReady;
    // the other workers read them only after.
    std::atomic<bool> fileListReady { false };
    TWideString extensionList;
    std::vector<tvexoitem*> allFiles;
    std::vector<tvexoitem*> compareFilesOwn;
    std::vector<tvexoitem*>& compareFiles() { return listMode ? compareFilesOwn : allFiles; }

    // Guarded by hashedLock (appends, list mode reads, sort flag, counts).
    tcriticalsection hashedLock;
    std::vector<tvexohashitem> hashedAll;
    std::vector<tvexohashitem> hashedCompareOwn;
    std::vector<tvexohashitem>& hashedCompare() { return listMode ? hashedCompareOwn : hashedAll; }
    bool sorting { false };

    // The hashing of list 0 (all files) and 1 (to compare): the plans and
    // cursors under sliceLock, the records on their way to the hashed lists
    // under hashedLock.
    tcriticalsection sliceLock;
    thashhandout handout[2];

    // Guarded by cursorLock: next record of the hashed to-compare list to pair,
    // and the packed copy of the hashes that the all-against-all scan reads.
    tcriticalsection cursorLock;
    int pairCursor { 0 };
    bool packedReady { false };
    std::vector<timagehash> packedHashes;
    std::vector<uint8_t> packedKinds;

    // Barrier counters, under the result lock.
    int firstListHashed { 0 };
    int allHashed { 0 };
    int paired { 0 };
    // Incremented under the result lock; read without it by the reports.
    std::atomic<int64_t> hashProgress { 0 };
    std::atomic<int64_t> compareProgress { 0 };
    // Millisecond tick (32-bit) of the last throttled report.
    std::atomic<uint32_t> lastReportTick { 0 };

    // Timing of the search for vexo_getSearchStats; written by the master
    // (phase ends) and by every worker (the sums, in nanoseconds).
    std::atomic<double> startSeconds { 0 };
    std::atomic<double> scanEndSeconds { 0 };
    std::atomic<double> hashEndSeconds { 0 };
    std::atomic<double> endSeconds { 0 };
    std::atomic<int64_t> pairNanoseconds { 0 };
    std::atomic<int64_t> confirmNanoseconds { 0 };
    std::atomic<int64_t> candidates { 0 };
    std::atomic<int64_t> scored { 0 };

    // Guarded by workersLock.
    tcriticalsection workersLock;
    std::vector<findimages_thread*> workers;
    bool initialised { false };

    // Notified after every change a thread of the search may wait for: the
    // file-list-ready flag, the barrier counters, new hashed records, a
    // worker's status, a worker leaving the list.
    zarn::tchangesignal changed;
};

// Never destroyed: worker threads that outlive a test or main() may still
// take its locks on their way out.
tsearchstate& searchState();

// The compare cache, under its own lock; never emptied while the process runs.
struct tcomparecache {
    tcriticalsection lock;
    std::unordered_map<std::u16string, int> scores;
};
tcomparecache& compareCache();

// The result model (pairs, groups, orders) and the pair-key set, under the
// result lock.
struct tresultmodel {
    std::vector<tvexopair*> pairs;
    bool showCheckedOnly { false };
    std::vector<tvexopair*> checkedOnly;
    std::vector<tvexogroup*> groups;
    // Member's own path -> (group, member index). Entries name the group
    // object, so moving groups in the list does not stale them.
    struct tgroupref {
        tvexogroup* group { nullptr };
        int64_t member { 0 };
    };
    std::unordered_map<std::u16string, tgroupref> pathIndex;
    // Whether the group list is in the current group order apart from the
    // groups in `displaced`, whose keys changed when a member joined them
    // (appending a member does not move its group).
    bool groupsInOrder { true };
    std::vector<tvexogroup*> displaced;
    int pairOrderKey { PAIR_KEY_SIMILARITY };
    bool pairOrderAscending { false };
    int groupOrderKey { GROUP_KEY_SIMILARITY };
    bool groupOrderAscending { false };
    std::unordered_set<std::u16string> pairKeys;
};
tresultmodel& resultModel();

// Milliseconds on the monotonic clock, wrapped to 32 bits like a tick count.
uint32_t tickCount32();
double monotonicSeconds();
int64_t monotonicNanoseconds();

std::u16string toKey(const char16_t* text);
std::u16string toKey(const TWideString& text);
// Index just past the last '/' of a path (0 when there is none).
int nameStart(const TWideString& path);
// The key of the pair-key set: original path, NUL, duplicate path.
std::u16string pairKey(const tvexopair& pair);

// Every record of the hashed all-files list whose kind matches and whose hash
// lies within the Hamming limit, except records of `path` itself (and, in a
// same-name search, records of another name). No lock: the list must not
// change meanwhile.
void findImageHammingDistanceNoLock(const timagehash& hash, const char16_t* path, bool video,
                                    std::vector<tvexomatch>& hits);
// Coarse similarity of a candidate at Hamming distance d.
inline int coarseSimilarity(int distance) { return (128 - distance) * 1000 / 128; }
// The hash of the thumbnail turned by 90 degrees (TURN_CW or TURN_CCW);
// the zero hash when the thumbnail cannot be had.
timagehash turnedThumbHash(tvexohashitem& record, int turn, bool* haveThumb);

// Original score of one file against another (area 1000, size 100, older
// time 10, smaller path 1).
int originalScore(const tvexopairside& x, const tvexopairside& y);
// Stores a confirmed pair once (pair-key set): into the pair list at its
// place in the pair order, and into the groups. Takes the result lock. False,
// with the pair freed, when the pair is stored already.
bool storePair(tvexopair* pair);
// For a newly stored pair; the caller holds the result lock.
void insertGroup(tvexopair* pair);
// Frees every pair and group, empties the pair-key set (results of a search
// start that does not keep them).
void clearResults();

// A file or folder by device and inode: two paths with the same identity are
// one file (the same folder listed twice, a link, a bind mount, a hard link).
struct tscanidentity {
    uint64_t device { 0 };
    uint64_t inode { 0 };
    bool operator==(const tscanidentity& other) const { return device == other.device && inode == other.inode; }
};
struct tscanidentityhash {
    size_t operator()(const tscanidentity& id) const { return std::hash<uint64_t>()(id.inode * 1000003u ^ id.device); }
};
// What a scan has met: files taken, folders walked.
struct tscanseen {
    std::unordered_set<tscanidentity, tscanidentityhash> files;
    std::unordered_set<tscanidentity, tscanidentityhash> folders;
};

// The walk of one folder entry, and the scan that fills the file lists.
// `seen` carries what earlier walks of the same scan met (null: this walk
// alone). findFilesInFolder is false (errno set) when the folder cannot be
// read or the file does not exist.
void preparingFindFiles(findimages_thread* master);
bool findFilesInFolder(std::vector<tvexoitem*>& target, findimages_thread* worker, const TWideString& path,
                       const char16_t* pattern, const TWideString& extensionList, tscanseen* seen = nullptr);
void removeExcludedExts(TWideString& extensionList);
bool waitOtherThreadsFinish(findimages_thread* worker, int tsearchstate::*counter, int target);

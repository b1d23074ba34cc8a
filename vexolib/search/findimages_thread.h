#pragma once
// The search workers. A search runs on N workers that the search start makes;
// the first is the master: it alone walks the folders and reports the phase
// changes and the end. The workers hash the files as they are handed out
// (thashhandout.h), meet at a barrier, then pair and confirm (all against
// all), or the master compares new records against the to-compare list while
// the others hash (list mode), or the master sorts the hashed list (sort
// only).
//
// The result model (pairs, groups and their orders, under the result lock)
// is reached through the static result_* functions.

#include <atomic>
#include <cstdint>
#include <vector>
#include "vexolib/search/searchsettings.h"
#include "vexolib/search/tvexostatus.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tthread.h"

class TWideString;
class TWideStrings;
class tvexohashitem;
struct tvexomatch;
struct tvexopair;
struct tvexogroup;

// The two file lists a search hashes (calFileListHanmingDistances).
enum {
    LIST_ALL_FILES = 0,
    LIST_TO_COMPARE = 1,
};

// Keys of the pair order (result_sortPairs, result_pairBefore).
enum {
    PAIR_KEY_ORIGINAL_PATH = 0,
    PAIR_KEY_DUPLICATE_PATH = 1,
    PAIR_KEY_SIMILARITY = 2,
};

// Keys of the group order (result_sortGroups); other values leave the order.
enum {
    GROUP_KEY_MEMBERS = 0,
    GROUP_KEY_SIMILARITY = 1,
    GROUP_KEY_PATH = 2,
    GROUP_KEY_SIZE = 3,
    GROUP_KEY_TIME = 4,
};

// result_setGroupChecks: both marks set, each inverted, or (any other mode)
// both cleared.
enum {
    GROUP_CHECKS_SET = 0,
    GROUP_CHECKS_INVERT = 1,
    GROUP_CHECKS_CLEAR = 2,
};

// Sides that result_selection_deleteFiles takes of each checked pair.
enum {
    DELETE_DUPLICATES = 0,
    DELETE_ORIGINALS = 1,
    DELETE_BOTH = 2,
};

// result_selection_moveFilesToFolder moves the original side for these two
// modes and the duplicate side for any other (the application passes 1).
enum {
    MOVE_ORIGINALS = 2,
    MOVE_ORIGINALS_ALSO = 4,
};

// vexo_result_selection_moveFilesTo: which file takes the other's place.
enum {
    OVERWRITE_DUPLICATE_WITH_ORIGINAL = 1,
    OVERWRITE_ORIGINAL_WITH_DUPLICATE = 2,
};

class findimages_thread;

// The start of one worker's thread, replaceable by tests; true when it runs.
// Set it while no search starts; null restores the thread start.
typedef bool (*tworkerstart)(findimages_thread* worker);
void vexo_setWorkerStartStep(tworkerstart step);

class findimages_thread : public zarn::TThread {
public:
    enum {
        fsIdle = 0,
        fsFinding = 1,
        fsRunRequested = 2,
        fsEndRequested = 3,
    };

    // Search start and end.
    static bool initializeThreadsFinding(int threads, const char** folders, int count, tvexocallback callback,
                                         const char* excludedExts, int typeFlags, bool sortOnly, int compareIndex,
                                         tsdatabundle* bundle);
    // A non-empty `files` list is the to-compare list given file by file.
    static bool initializeThreadsFindingEx(int threads, const char** folders, int count, const TWideStrings* files,
                                           tvexocallback callback, const char* excludedExts, int typeFlags,
                                           bool sortOnly, int compareIndex, tsdatabundle* bundle);
    static void reqEnd();
    static bool isWorking();
    // Timeout > 0: give up after 30 s. Answers true when no worker but
    // `except` is busy.
    static bool waitRequestEndFinding(bool requestEnd, int timeout, findimages_thread* except);
    // Ends the library: stops a running search and waits for every worker.
    static void finalized();

    int status() const { return m_status.load(std::memory_order_acquire); }
    bool isMaster() const { return m_master; }
    bool endRequested() const { return status() == fsEndRequested; }
    void setfinding(int status);

    // One worker's whole search, and the master's scan.
    static void findImages_handler(findimages_thread* worker);
    // Hashes files of LIST_TO_COMPARE or LIST_ALL_FILES as they are handed
    // out, until none is left; the records reach the hashed list in list
    // order, in batches of more than batchSize (0: all at the end).
    void calFileListHanmingDistances(int list, int parts, int batchSize, bool report, int state);
    // The throttled progress report: at most one a second across all workers.
    static void notifyProgress(int state, const char16_t* file);
    // Reports at once, bypassing the throttle.
    static void notifyDirect(int state, int64_t current, int64_t total, const char16_t* file);

    // Scores a candidate, keeps it when it reaches `minimum`, and stores it
    // once in the pairs and groups. True when the score reaches the minimum.
    static bool fineCompareImageHandle(int coarse, int minimum, tvexohashitem* a, tvexomatch* b, int turnA,
                                       int turnB, bool keepSides);

    // The result model. Functions marked "locks" take the result lock (it is
    // re-entrant, so a caller that holds it may call them); the others expect
    // the caller to hold it and assert that it does (their names are fixed,
    // so they do not carry the NoLock suffix of vexolib/README.md).
    static tcriticalsection& result_lock();
    static std::vector<tvexopair*>* result_getPairList(int which);    // locks for the flag only
    static void result_setShowCheckedOnly(bool on);                    // locks
    static void result_updateCheckedOnlyList();
    static tvexopair* result_getPairAt(int64_t index);                 // locks
    static tvexopair* result_getPairAtNoLock(int64_t index);
    static unsigned result_countCheckedPairs();                        // locks
    static int64_t result_getGroupCount();                             // locks
    static tvexogroup* result_getGroupAt(int64_t index);
    static tvexopair* result_getGroupMember(int64_t group, int64_t member);
    static int64_t result_countCheckedGroupFiles();                    // locks
    static void result_setGroupChecks(int mode);                       // locks
    static void result_sortGroups(int key, bool ascending);
    static void result_clearGroups();
    // Current orders (keys and directions as result_sortGroups takes them);
    // locks.
    static void result_getPairOrder(int* key, bool* ascending);
    static void result_setPairOrder(int key, bool ascending);
    static void result_getGroupOrder(int* key, bool* ascending);
    static void result_setGroupOrder(int key, bool ascending);
    // Whether pair a sorts ahead of pair b in the given order.
    static bool result_pairBefore(const tvexopair* a, const tvexopair* b, int key, bool ascending);

    // Selection rules of the two assistants: marks of the pair list, and of
    // the group members. Lock.
    static void result_selection_byRules(const char16_t* filter, bool filterOnOriginal, int ignored,
                                         int minimumSimilarity, bool sameNameOnly, bool sameFolderOnly);
    static void result_groupSelection_byRules(const char16_t* filter, int rule, int minimumSimilarity);
    // Sorts the pair list (and the checked-only list) when the order changes;
    // new pairs then enter at their place in it. Lock.
    static void result_sortPairs(int key, bool ascending);

    // File operations on the marked results. Each holds the result lock for
    // its whole run, file system calls included.
    // Deletes: the files to delete are appended to `out` and their pairs
    // leave the lists; the caller sends them to the trash
    // (result_trashDeletedFiles) after reloading its lists.
    static bool result_selection_deleteFiles(int mode, TWideStrings* out);
    static bool result_groupSelection_deleteFiles(TWideStrings* out);
    static bool result_groupRowSelection_deleteFiles(TWideStrings* out);
    // Sends the listed files to the trash, file by file, on the caller's
    // thread (not under the result lock). A file that cannot be trashed stays
    // where it is, is reported (level 2) and gets its pairs back. `trashed`
    // receives the number of files that went, `failed` those that stayed (a
    // file already gone is neither). True when none failed.
    static bool result_trashDeletedFiles(const TWideStrings& paths, int* trashed, int* failed = nullptr);
    // Moves into a folder; never over an existing file (level-3 report).
    static bool result_selection_moveFilesToFolder(int mode, const TWideString& folder, unsigned* moved);
    static bool result_groupSelection_moveFilesTo(const TWideString& folder, int* moved);
    // Overwrite: the mode says which file takes the other's place
    // (OVERWRITE_*).
    static bool vexo_result_selection_moveFilesTo(unsigned mode, int* moved);

protected:
    void run() override;

private:
    explicit findimages_thread(bool master);
    ~findimages_thread() override;

    void OnMainCallBack();
    void finishSearch(double startSeconds);
    bool leaveWorkerList();

    std::atomic<int> m_status { fsIdle };
    bool m_master { false };
    tcriticalsection m_lock; // serialises status changes
};

// Pairing (all against all, list mode, sort only).
void findImageHammingDistance(int grab, findimages_thread* worker);
int vexo_find_till_compareListFinished(int start, findimages_thread* master);
void sortHamingDistances();

// Candidate pairing by Hamming distance: all against all, list mode, and the
// sort of a sort-only search.

#include <algorithm>
#include <numeric>
#include <optional>
#include <opencv2/core.hpp>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/compare/vexofuns.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

// Finds records whose image hashes lie within g_hamming_limit bits of each other and hands them to
// the fine compare as they stand and turned by a quarter. In the all-against-all search, workers
// claim batches of records through a shared cursor and scan the whole hash list for each one. In
// list mode the master instead compares newly hashed records with the to-compare list, resuming
// from an index it got back earlier. Both ways read hashedAll, which the sort at the end reorders,
// so positions in that list are valid only until then.
const char* const TAG = "vaxi.funs";

bool samePath(const char16_t* a, const char16_t* b)
{
    return strcmp16(a, b) == 0;
}

// The all-against-all scan reads the hashes of one kind from a packed array
// (16 bytes a record, in list order) instead of walking the records; built
// once per search after every worker has hashed.
void ensurePackedHashes()
{
    tsearchstate& state = searchState();
    // The first worker to arrive builds the arrays while the others wait on the lock; they then
    // find packedReady set and go straight on to scanning.
    tautolock guard(state.cursorLock);
    if (state.packedReady)
        return;
    const std::vector<tvexohashitem>& records = state.hashedAll;
    state.packedHashes.resize(records.size());
    state.packedKinds.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        state.packedHashes[i] = records[i].hash;
        // Kinds are folded to 1 for video and 0 for everything else, the same two values
        // scanHashes compares with.
        state.packedKinds[i] = uint8_t(records[i].item.kind == 1 ? 1 : 0);
    }
    state.packedReady = true;
}

// Takes a record that already passed the distance and kind tests. A null name means that file
// names do not matter; otherwise the upper-cased names must be equal.
void addHit(const tvexohashitem& record, int distance, const char16_t* path, const TWideString* name,
            std::vector<tvexomatch>& hits)
{
    // The scanned list can hold the searched record itself, which at distance 0 would otherwise
    // come out as its own duplicate.
    if (samePath(record.item.path, path))
        return;
    if (name && upperFileName(record.item.path) != *name)
        return;
    hits.emplace_back();
    tvexomatch& hit = hits.back();
    hit.distance = distance;
    hit.width = record.width;
    hit.height = record.height;
    hit.item = record.item;
}

// Scope traces of the pairing loop, formatted only at the debug level.
void openScope(std::optional<tlogscope>& scope, const char* name, const tvexohashitem& record)
{
    if (g_mlogLevel >= MLOG_DEBUG)
        scope.emplace(MLOG_DEBUG, TAG, name, 20, " %s", fileNameToBytes(record.item.path).c_str());
}

// Runs the fine compare on every hit, whatever the earlier ones returned. The turn tells it how
// the taken side was rotated to give the hash that matched.
void confirmHits(tvexohashitem& taken, std::vector<tvexomatch>& hits, int turn)
{
    for (tvexomatch& hit : hits)
        findimages_thread::fineCompareImageHandle(coarseSimilarity(hit.distance), g_minsim * 10, &taken, &hit,
                                                  turn, TURN_NONE, false);
}

// Returns false without a fine compare when the distance is over the limit or both sides are the
// same file, so the caller goes on to the next rotation. Otherwise the answer is that of the fine
// compare, and true ends the attempts for this pair.
bool tryListPair(tvexohashitem& compared, const timagehash& comparedHash, const tvexohashitem& record, int turn)
{
    int distance = hammingDistance(comparedHash, record.hash);
    if (distance > g_hamming_limit || samePath(compared.item.path, record.item.path))
        return false;
    tvexomatch match;
    match.distance = distance;
    match.width = record.width;
    match.height = record.height;
    match.item = record.item;
    return findimages_thread::fineCompareImageHandle(coarseSimilarity(distance), g_minsim * 10, &compared, &match,
                                                     turn, TURN_NONE, true);
}

// Tries each listed file upright, then clockwise, then counterclockwise, and stops at the first
// accepted attempt. Both turns are needed because only the listed side is rotated here.
void compareWithList(const tvexohashitem& record, std::vector<tvexohashitem>& compareList)
{
    for (tvexohashitem& compared : compareList) {
        if (compared.item.kind != record.item.kind)
            continue;
        if (tryListPair(compared, compared.hash, record, TURN_NONE))
            continue;
        // The turned hash is computed on first need and kept for all later records. The flag is
        // set whether or not a thumbnail was found, so the work is not repeated.
        if (!compared.cwDone) {
            compared.cwDone = 1;
            compared.cwHash = turnedThumbHash(compared, TURN_CW, nullptr);
        }
        if (tryListPair(compared, compared.cwHash, record, TURN_CW))
            continue;
        if (!compared.ccwDone) {
            compared.ccwDone = 1;
            compared.ccwHash = turnedThumbHash(compared, TURN_CCW, nullptr);
        }
        tryListPair(compared, compared.ccwHash, record, TURN_CCW);
    }
}

} // namespace

// Without a thumbnail the result is a default hash that describes no picture; haveThumb, which may
// be null, is how a caller tells this apart from a real one.
timagehash turnedThumbHash(tvexohashitem& record, int turn, bool* haveThumb)
{
    cv::Mat thumb = record.getThumbMat();
    if (haveThumb)
        *haveThumb = !thumb.empty();
    if (thumb.empty())
        return timagehash();
    // Thumbnails are shared and never changed in place: turn a copy.
    cv::Mat turned;
    cv::transpose(thumb, turned);
    // Transposing and then mirroring gives a quarter turn. Rows ab/cd transpose to ac/bd; flip
    // code 1 reverses each row to ca/db, which is clockwise, and code 0 swaps the rows to bd/ac,
    // which is counterclockwise.
    cv::flip(turned, turned, turn == TURN_CW ? 1 : 0);
    return calculateImageHash(turned, IMAGE_HASH_DCT);
}

static void scanHashes(const timagehash& hash, const char16_t* path, bool video, std::vector<tvexomatch>& hits);

// Takes no lock, so the record list must not change during the call. The time added covers the
// hash scan only, since hits are confirmed by the caller afterwards.
void findImageHammingDistanceNoLock(const timagehash& hash, const char16_t* path, bool video,
                                    std::vector<tvexomatch>& hits)
{
    int64_t started = zarn::monotonicNanoseconds();
    scanHashes(hash, path, video, hits);
    searchState().pairNanoseconds.fetch_add(zarn::monotonicNanoseconds() - started);
}

static void scanHashes(const timagehash& hash, const char16_t* path, bool video, std::vector<tvexomatch>& hits)
{
    // Callers reuse one vector for many scans, so hits of the previous scan must go first.
    hits.clear();
    tsearchstate& state = searchState();
    const std::vector<tvexohashitem>& records = state.hashedAll;
    const int limit = g_hamming_limit;
    const uint8_t kind = video ? 1 : 0;
    TWideString name;
    const TWideString* sameName = nullptr;
    if (state.sameName) {
        name = upperFileName(path);
        sameName = &name;
    }
    // The packed arrays are used only when they are as long as the record list, as index i has to
    // address the same record in both. Otherwise the loop further down reads the records directly.
    if (state.packedReady && state.packedHashes.size() == records.size()) {
        const timagehash* hashes = state.packedHashes.data();
        const uint8_t* kinds = state.packedKinds.data();
        const size_t n = records.size();
        for (size_t i = 0; i < n; ++i) {
            int distance = hammingDistance(hash, hashes[i]);
            if (distance <= limit && kinds[i] == kind)
                addHit(records[i], distance, path, sameName, hits);
        }
        return;
    }
    for (const tvexohashitem& record : records) {
        if ((record.item.kind == 1) != video)
            continue;
        int distance = hammingDistance(hash, record.hash);
        if (distance <= limit)
            addHit(record, distance, path, sameName, hits);
    }
}

void findImageHammingDistance(int grab, findimages_thread* worker)
{
    tsearchstate& state = searchState();
    ensurePackedHashes();
    const int step = std::min(grab, 8);
    std::vector<tvexomatch> hits;
    for (;;) {
        int first, last;
        {
            // Claiming a range and moving the cursor is one step under the lock, so no two workers
            // get the same record. With 20 records and a step of 8 the ranges are 0-8, 8-16 and
            // 16-20; the next claim gets 20-20 and ends the worker.
            tautolock guard(state.cursorLock);
            first = state.pairCursor;
            last = std::min(first + step, int(state.hashedCompare().size()));
            state.pairCursor = std::max(last, first);
        }
        if (first >= last)
            return;
        for (int i = first; i < last; ++i) {
            // The cursor makes this record this worker's alone: its turned
            // hash and thumbnail are written by no one else.
            tvexohashitem& taken = state.hashedCompare()[size_t(i)];
            bool video = taken.item.kind == 1;
            {
                std::optional<tlogscope> scope;
                openScope(scope, "processOneFile", taken);
                findImageHammingDistanceNoLock(taken.hash, taken.item.path, video, hits);
                if (hits.size() > 1)
                    MLOG(MLOG_VERBOSE, TAG, "findImageHammingDistance,resultcount:%d", int(hits.size()));
                confirmHits(taken, hits, TURN_NONE);
            }
            {
                std::optional<tlogscope> scope;
                openScope(scope, "processOneFile.rotate", taken);
                // Stays true when the turned hash was computed earlier. It becomes false only if
                // this pass finds no thumbnail, and the default hash is then not searched for.
                bool haveThumb = true;
                if (!taken.cwDone) {
                    taken.cwDone = 1;
                    taken.cwHash = turnedThumbHash(taken, TURN_CW, &haveThumb);
                }
                if (haveThumb) {
                    // One direction is enough when every record gets its own pass: if B is A
                    // turned counterclockwise, then A is B turned clockwise, and the pass of B
                    // finds the pair.
                    findImageHammingDistanceNoLock(taken.cwHash, taken.item.path, video, hits);
                    if (hits.size() > 1)
                        MLOG(MLOG_VERBOSE, TAG, "rotatemode match count:%d", int(hits.size()));
                    confirmHits(taken, hits, TURN_CW);
                }
            }
            {
                tautolock guard(findimages_thread::result_lock());
                state.compareProgress.fetch_add(1);
            }
            findimages_thread::notifyProgress(csCompareProgress, nullptr);
            if (worker->endRequested())
                return;
        }
    }
}

// Compares the records from start onwards and returns the index of the first one not yet compared,
// to be passed as the next start. With start 5 and 8 records it handles 5, 6 and 7 and returns 8,
// unless a stop request ends it sooner.
int vexo_find_till_compareListFinished(int start, findimages_thread* master)
{
    tsearchstate& state = searchState();
    int i = start;
    state.hashedLock.enter();
    while (i < int(state.hashedAll.size())) {
        // A copy is needed because the lock is released during the compare, and a growing list may
        // move its records in memory. The size is read again on each round, so records added
        // meanwhile are included.
        tvexohashitem record(state.hashedAll[size_t(i)]);
        ++i;
        state.hashedLock.leave();
        // The to-compare list is complete before the master starts, and only
        // the master touches its turned hashes.
        int64_t started = zarn::monotonicNanoseconds();
        int64_t confirming = state.confirmNanoseconds.load();
        compareWithList(record, state.hashedCompareOwn);
        // Time spent confirming is counted separately and taken out here: 10 ms in total with 7 ms
        // of confirming adds 3 ms.
        state.pairNanoseconds.fetch_add(zarn::monotonicNanoseconds() - started -
                                        (state.confirmNanoseconds.load() - confirming));
        {
            tautolock guard(findimages_thread::result_lock());
            state.compareProgress.store(i);
        }
        findimages_thread::notifyProgress(csListCompareProgress, nullptr);
        // The lock is retaken before the stop test so that both ways out of the loop hold it for
        // the single leave below.
        state.hashedLock.enter();
        if (master && master->endRequested())
            break;
    }
    MLOG(MLOG_VERBOSE, TAG, "vexo_find_till_compareListFinished,wait %d...", i);
    state.hashedLock.leave();
    return i;
}

void sortHamingDistances()
{
    tsearchstate& state = searchState();
    {
        tautolock guard(state.hashedLock);
        // A second caller returns at once, without waiting for the running sort to finish.
        if (state.sorting) {
            MLOG(MLOG_DEBUG, TAG, "%s", "somebody is sorting ,ignore.");
            return;
        }
        state.sorting = true;
    }
    tlogscope scope(MLOG_DEBUG, TAG, "sortHamingDistances");
    // Sorted under the lock, so that the application's readers never see the
    // list half moved.
    tautolock guard(state.hashedLock);
    std::vector<tvexohashitem>& records = state.hashedAll;
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Orders by the first word ascending, then by the second descending: (3,5), (3,9), (1,0)
    // becomes (1,0), (3,9), (3,5). Sorting indices means each record is copied just once, into its
    // final place.
    std::sort(order.begin(), order.end(), [&records](size_t a, size_t b) {
        const timagehash& x = records[a].hash;
        const timagehash& y = records[b].hash;
        if (x.words[0] != y.words[0])
            return x.words[0] < y.words[0];
        return x.words[1] > y.words[1];
    });
    std::vector<tvexohashitem> sorted;
    sorted.reserve(records.size());
    for (size_t index : order)
        sorted.emplace_back(records[index]);
    records.swap(sorted);
    state.sorting = false;
}

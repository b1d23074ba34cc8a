// Pair confirmation: the real score of a candidate (compare cache or
// compareImage), the choice of the original, and the pairs and groups.

#include <algorithm>
#include <optional>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/search/compareimage.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tprocesslifetime.h"

namespace {

const char* const TAG = "vaxi.findthr";

TAnsiString bytesOf(const char16_t* path)
{
    return fileNameToBytes(path);
}

TAnsiString bytesOf(const TWideString& path)
{
    return fileNameToBytes(path);
}

// The turn is part of the key because the score comes from the turned thumbnails: the same two
// files at another turn need their own entry.
const char16_t* turnSuffix(int turn)
{
    return turn == TURN_CW ? u"R" : turn == TURN_CCW ? u"nR" : u"";
}

// Appends the value as four 16-bit units, lowest first: 0x12345 becomes 0x2345, 1, 0, 0. The fixed
// length keeps a zero unit from being taken for a separator. The result is no readable text, only
// something to hash and compare.
void appendNumber(std::u16string& key, uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        key += char16_t((value >> (16 * i)) & 0xFFFF);
}

// One side of a compare-cache key. Size and write time are part of it, so
// that an edited or replaced file is scored again; NULs keep the parts apart.
void appendSide(std::u16string& key, const tvexoitem& item, int turn)
{
    key += toKey(item.path);
    key += u'\0';
    key += turnSuffix(turn);
    key += u'\0';
    appendNumber(key, uint64_t(item.size));
    appendNumber(key, item.time);
    key += u'\0';
}

std::u16string compareKey(const tvexoitem& a, int turnA, const tvexoitem& b, int turnB)
{
    std::u16string key;
    appendSide(key, a, turnA);
    appendSide(key, b, turnB);
    return key;
}

// A hit returns without touching the thumbnails. The sizes compareImage reports are dropped here;
// the pair gets its sizes from the hashed records instead.
int cachedOrComputedScore(tvexohashitem* a, tvexomatch* b, int turnA, int turnB)
{
    tcomparecache& cache = compareCache();
    std::u16string key = compareKey(a->item, turnA, b->item, turnB);
    {
        tautolock guard(cache.lock);
        auto found = cache.scores.find(key);
        if (found != cache.scores.end())
            return found->second;
    }
    // Not held while scoring: two workers may score the same pair at once,
    // and the first store wins.
    int widthA = 0, heightA = 0, widthB = 0, heightB = 0;
    int64_t started = zarn::monotonicNanoseconds();
    int score = compareImage(a->item, b->item, widthA, heightA, widthB, heightB, turnA, turnB);
    tsearchstate& state = searchState();
    // Summed over all workers, so it can exceed the elapsed time; cache hits add to neither sum.
    state.confirmNanoseconds.fetch_add(zarn::monotonicNanoseconds() - started);
    state.scored.fetch_add(1);
    tautolock guard(cache.lock);
    cache.scores.emplace(key, score);
    // The key depends on the order of the sides, so the score is stored for the swapped pair too.
    cache.scores.emplace(compareKey(b->item, turnB, a->item, turnA), score);
    return score;
}

tvexopairside sideOf(const tvexoitem& item, int width, int height)
{
    tvexopairside side;
    side.path = item.path ? TWideString(item.path) : TWideString();
    side.width = width;
    side.height = height;
    side.size = item.size;
    side.time = item.time;
    return side;
}

// The caller holds the result lock. The binary search needs the list sorted by the model's current
// key and direction, so whoever changes those must re-sort the pairs as well. The new pair goes
// ahead of pairs that compare equal.
void insertPairInOrder(tresultmodel& model, tvexopair* pair)
{
    int key = model.pairOrderKey;
    bool ascending = model.pairOrderAscending;
    auto at = std::lower_bound(model.pairs.begin(), model.pairs.end(), pair,
                               [key, ascending](const tvexopair* existing, const tvexopair* added) {
                                   return findimages_thread::result_pairBefore(existing, added, key, ascending);
                               });
    model.pairs.insert(at, pair);
}

} // namespace

std::u16string pairKey(const tvexopair& pair)
{
    std::u16string key = toKey(pair.original.path);
    key += u'\0';
    key += toKey(pair.duplicate.path);
    return key;
}

tcomparecache& compareCache()
{
    static tcomparecache& cache = zarn::processLifetime<tcomparecache>();
    return cache;
}

// Each weight exceeds the sum of those below it, so the first criterion that differs decides. A
// 200x100 file that is smaller, newer and later by path gets 1000 against 111 for a 100x100 one.
// Areas are multiplied in 64 bits so that large sizes do not overflow.
int originalScore(const tvexopairside& x, const tvexopairside& y)
{
    int score = 0;
    int64_t areaX = int64_t(x.width) * int64_t(x.height);
    int64_t areaY = int64_t(y.width) * int64_t(y.height);
    if (areaX > areaY)
        score += 1000;
    if (x.size > y.size)
        score += 100;
    if (x.time < y.time)
        score += 10;
    if (strcmp16(x.path.c_str(), y.path.c_str()) < 0)
        score += 1;
    return score;
}

// The coarse score spares the costly one: Hamming distance 12 gives 906, which a minimum of 950
// rejects without a thumbnail being read. True means similar enough, also when the pair turns out
// to be stored already.
bool findimages_thread::fineCompareImageHandle(int coarse, int minimum, tvexohashitem* a, tvexomatch* b, int turnA,
                                               int turnB, bool keepSides)
{
    std::optional<tlogscope> scope;
    if (g_mlogLevel >= MLOG_DEBUG)
        scope.emplace(MLOG_DEBUG, TAG, "findimages_thread::fineCompareImageHandle", ",%s <-> %s",
                      bytesOf(a->item.path).c_str(), bytesOf(b->item.path).c_str());
    searchState().candidates.fetch_add(1);
    int score = coarse;
    if (score >= minimum)
        score = cachedOrComputedScore(a, b, turnA, turnB);
    if (g_mlogLevel >= MLOG_VERBOSE)
        MLOG(MLOG_VERBOSE, TAG, "fineCompareImageHandle:simr:%d,match:%d,%s<->%s", score, score >= minimum ? 1 : 0,
             bytesOf(a->item.path).c_str(), bytesOf(b->item.path).c_str());
    if (score < minimum)
        return false;

    tvexopair* pair = new tvexopair;
    pair->original = sideOf(a->item, a->width, a->height);
    pair->duplicate = sideOf(b->item, b->width, b->height);
    // Only a strictly lower score swaps the sides, so a tie leaves them as they came.
    if (!keepSides && originalScore(pair->original, pair->duplicate) < originalScore(pair->duplicate, pair->original))
        pair->swapSides();
    pair->similarity = score;
    if (g_mlogLevel >= MLOG_VERBOSE)
        MLOG(MLOG_VERBOSE, TAG, "fineCompareImageHandle,srcsize:%d,%d,dupsize:%d,%d,src:%s,dup:%s",
             pair->original.width, pair->original.height, pair->duplicate.width, pair->duplicate.height,
             bytesOf(pair->original.path).c_str(), bytesOf(pair->duplicate.path).c_str());

    // Hands the pair over: it may be freed in this call, so it must not be used afterwards.
    storePair(pair);
    return true;
}

// One hold of the lock covers both the key test and the insertions, so two workers confirming the
// same pair cannot both store it.
bool storePair(tvexopair* pair)
{
    tautolock guard(findimages_thread::result_lock());
    tresultmodel& model = resultModel();
    std::u16string key = pairKey(*pair);
    if (model.pairKeys.count(key)) {
        if (g_mlogLevel >= MLOG_INFO) {
            TAnsiString text = bytesOf(pair->original.path);
            text += bytesOf(pair->duplicate.path);
            MLOG(MLOG_INFO, TAG, "fineCompareImageHandle,file.pair is alread in cache:%s", text.c_str());
        }
        delete pair;
        return false;
    }
    insertPairInOrder(model, pair);
    // Only reads the pair and makes member records of its own, so the pair list and the groups do
    // not share objects.
    insertGroup(pair);
    model.pairKeys.insert(std::move(key));
    return true;
}

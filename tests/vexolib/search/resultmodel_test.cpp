/*
 * Checks how the shared result model orders, filters, marks and indexes pairs and groups, and that
 * functions needing a lock report its absence. The tests fill the model with addPair, act on it
 * through the findimages_thread functions, then read the lists back as plain paths. List 0 is the
 * full pair list, while list 1 is what is shown, either the same pairs or only the checked ones.
 * The model is global, so the fixture empties it around each test. Groups form from pairs with a
 * common original, and direct access to groups and members happens under result_lock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/logcapture.h"
#include "tests/vexolib/resultfixtures.h"
#include "vexolib/mediafacts/mediainfocache.h"

using namespace resultfixtures;
using strings = std::vector<std::string>;

namespace {

class ResultModel : public ::testing::Test {
protected:
    // Resetting before as well as after also covers results left behind by tests outside this
    // fixture.
    void SetUp() override { resetResults(); }
    void TearDown() override { resetResults(); }

    // Walks until result_getGroupAt returns null past the last group. It takes the lock itself and
    // is also called with the lock held, so the lock must allow its owner to enter again. The
    // paths are copied and stay valid after the release.
    static std::vector<std::string> groupPaths()
    {
        tautolock guard(findimages_thread::result_lock());
        std::vector<std::string> paths;
        for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g)
            paths.push_back(narrow(group->path));
        return paths;
    }
};

// One comparison of two loose pairs. Key 0 compares the original paths, 1 the duplicate paths and
// 2 the similarity.
struct tpairordercase {
    int key;
    bool ascending;
    tside aOriginal, aDuplicate;
    int aSimilarity;
    tside bOriginal, bDuplicate;
    int bSimilarity;
    bool aBeforeB;
};

TEST_F(ResultModel, PairOrderings)
{
    // In several rows the fields outside the key run the other way, such as duplicates /z and /a
    // beside originals /a/x and /b/x, so reading the wrong side gives the wrong answer. Equal keys
    // must give false in both directions, as a strict ordering for a sort requires.
    const tpairordercase cases[] = {
        { 0, true, { "/a/x" }, { "/z" }, 0, { "/b/x" }, { "/a" }, 0, true },
        { 0, false, { "/a/x" }, { "/z" }, 0, { "/b/x" }, { "/a" }, 0, false },
        { 0, false, { "/b/x" }, { "/z" }, 0, { "/a/x" }, { "/a" }, 0, true },
        // A prefix is smaller; upper-case letters have smaller code units.
        { 0, true, { "/a" }, { "/z" }, 0, { "/a/b" }, { "/z" }, 0, true },
        { 0, true, { "/A" }, { "/z" }, 0, { "/a" }, { "/z" }, 0, true },
        // Units compare unsigned: U+E000 sorts after 'a'.
        { 0, true, { "/a" }, { "/z" }, 0, { "/\xee\x80\x80" }, { "/z" }, 0, true },
        { 1, true, { "/z" }, { "/a/x" }, 0, { "/a" }, { "/b/x" }, 0, true },
        { 1, false, { "/z" }, { "/a/x" }, 0, { "/a" }, { "/b/x" }, 0, false },
        { 2, true, { "/z" }, { "/z" }, -5, { "/a" }, { "/a" }, 3, true },
        { 2, false, { "/z" }, { "/z" }, -5, { "/a" }, { "/a" }, 3, false },
        { 2, false, { "/z" }, { "/z" }, 900, { "/a" }, { "/a" }, 850, true },
        // Equal keys: neither comes first.
        { 2, false, { "/z" }, { "/z" }, 850, { "/a" }, { "/a" }, 850, false },
        { 2, true, { "/z" }, { "/z" }, 850, { "/a" }, { "/a" }, 850, false },
    };
    for (const tpairordercase& c : cases) {
        tvexopair a, b;
        a.original = sideOf(c.aOriginal);
        a.duplicate = sideOf(c.aDuplicate);
        a.similarity = c.aSimilarity;
        b.original = sideOf(c.bOriginal);
        b.duplicate = sideOf(c.bDuplicate);
        b.similarity = c.bSimilarity;
        EXPECT_EQ(findimages_thread::result_pairBefore(&a, &b, c.key, c.ascending), c.aBeforeB)
            << "key " << c.key << (c.ascending ? " asc " : " desc ") << c.aOriginal.path << " vs "
            << c.bOriginal.path;
    }
}

TEST_F(ResultModel, PairAtBoundsWithTheViewOnAndOff)
{
    // Only this pair is checked, so the shown list has two entries with the view off and one with
    // it on.
    addPair("/p/a", "/p/b", 900, true);
    addPair("/p/c", "/p/d", 800);
    for (bool view : { false, true }) {
        findimages_thread::result_setShowCheckedOnly(view);
        tautolock guard(findimages_thread::result_lock());
        int64_t shown = int64_t(findimages_thread::result_getPairList(1)->size());
        EXPECT_EQ(shown, view ? 1 : 2);
        EXPECT_EQ(findimages_thread::result_getPairAt(-1), nullptr);
        // The limit follows the shown list: with the view on, index 1 gives null although the full
        // list still has a second pair.
        EXPECT_EQ(findimages_thread::result_getPairAt(shown), nullptr);
        EXPECT_EQ(findimages_thread::result_getPairAtNoLock(-1), nullptr);
        EXPECT_EQ(findimages_thread::result_getPairAtNoLock(shown), nullptr);
        ASSERT_NE(findimages_thread::result_getPairAt(shown - 1), nullptr);
        EXPECT_EQ(narrow(findimages_thread::result_getPairAt(0)->original.path), "/p/a");
    }
}

TEST_F(ResultModel, CheckedOnlyView)
{
    // The pointers are used after further pairs are added, so a pair must keep its address while
    // the list grows.
    tvexopair* first = addPair("/p/a", "/p/b", 900);
    tvexopair* second = addPair("/p/c", "/p/d", 800);

    // On with nothing selected: an empty list, not the pair list.
    findimages_thread::result_setShowCheckedOnly(true);
    EXPECT_EQ(pairTexts(1), strings {});
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(pairTexts(0), (strings { "/p/a|/p/b", "/p/c|/p/d" }));

    // On again: nothing is rebuilt, a newly selected pair stays out.
    second->checked = 1;
    // The call acts only on a change of state. A caller that wants fresh contents has to switch
    // the view off first or update the list itself.
    findimages_thread::result_setShowCheckedOnly(true);
    EXPECT_EQ(pairTexts(1), strings {});

    // Off and on: rebuilt in pair-list order.
    first->checked = 1;
    findimages_thread::result_setShowCheckedOnly(false);
    EXPECT_EQ(pairTexts(1), (strings { "/p/a|/p/b", "/p/c|/p/d" }));
    findimages_thread::result_setShowCheckedOnly(true);
    EXPECT_EQ(pairTexts(1), (strings { "/p/a|/p/b", "/p/c|/p/d" }));

    // Counting looks at the pair list, whatever the view shows.
    second->checked = 0;
    addPair("/p/e", "/p/f", 700, true);
    // Both results are 2 for different reasons: the view still holds the first and second pair,
    // while the count finds the first and the new third one.
    EXPECT_EQ(pairTexts(1).size(), 2u);
    EXPECT_EQ(findimages_thread::result_countCheckedPairs(), 2u);
}

TEST_F(ResultModel, GroupChecks)
{
    // Mode 0 sets both marks, mode 1 only fileChecked, mode 2 neither. The unknown mode -1 clears
    // both, as mode 2 does.
    const struct {
        int mode;
        uint8_t checked, fileChecked;
    } cases[] = { { 0, 1, 1 }, { 1, 0, 1 }, { 2, 0, 0 }, { -1, 0, 0 } };
    addPair("/p/a", "/p/b", 900);
    for (const auto& c : cases) {
        {
            // Each round starts from checked 1 and fileChecked 0, so results of the previous mode
            // cannot carry over. The block ends the lock before the marks are set.
            tautolock guard(findimages_thread::result_lock());
            for (int m = 0; m < 2; ++m) {
                tvexopair* member = findimages_thread::result_getGroupMember(0, m);
                member->checked = 1;
                member->fileChecked = 0;
            }
        }
        findimages_thread::result_setGroupChecks(c.mode);
        tautolock guard(findimages_thread::result_lock());
        for (int m = 0; m < 2; ++m) {
            tvexopair* member = findimages_thread::result_getGroupMember(0, m);
            EXPECT_EQ(member->checked, c.checked) << "mode " << c.mode;
            EXPECT_EQ(member->fileChecked, c.fileChecked) << "mode " << c.mode;
        }
    }
    findimages_thread::result_setGroupChecks(0);
    // One pair makes a group of two members, the original at 0 and the duplicate at 1, and mode 0
    // has marked both files.
    EXPECT_EQ(findimages_thread::result_countCheckedGroupFiles(), 2);
    tautolock guard(findimages_thread::result_lock());
    EXPECT_EQ(findimages_thread::result_getGroupAt(-1), nullptr);
    EXPECT_EQ(findimages_thread::result_getGroupAt(1), nullptr);
    EXPECT_EQ(findimages_thread::result_getGroupMember(0, -1), nullptr);
    EXPECT_EQ(findimages_thread::result_getGroupMember(0, 2), nullptr);
    EXPECT_EQ(findimages_thread::result_getGroupMember(-1, 0), nullptr);
}

// A "?" in the order leaves that position unchecked, for groups whose keys are equal and may come
// in either order.
struct tgroupsortcase {
    int key;
    bool ascending;
    strings order; // group paths after the sort
};

// Groups: /g/a {2 members, member 1: sim 900, size 10, time 3},
// /g/A {3 members, sim 950, size -1, time 1}, /g/a1 {2 members, sim 870,
// size 20, time 7}.
TEST_F(ResultModel, GroupOrderings)
{
    addPair(tside { "/g/a" }, tside { "/g/a-dup", 100, 100, 10, 3 }, 900);
    addPair(tside { "/g/A" }, tside { "/g/A-dup", 100, 100, -1, 1 }, 950);
    // The second duplicate makes this the only group with three members. Its size 5 and time 9
    // must not count: sorting by time uses member 1, and with 9 instead of 1 this group would come
    // last in ascending order.
    addPair(tside { "/g/A" }, tside { "/g/A-dup2", 100, 100, 5, 9 }, 860);
    addPair(tside { "/g/a1" }, tside { "/g/a1-dup", 100, 100, 20, 7 }, 870);
    // Key 0 sorts by member count, 1 by similarity, 2 by path, 3 by size and 4 by time. Each sort
    // starts from the order the one before left; from the ascending key 1 row on, the expected
    // order differs from the previous one, so a sort that did nothing would fail.
    const tgroupsortcase cases[] = {
        { 0, false, { "/g/A", "?", "?" } },
        { 1, false, { "/g/A", "/g/a", "/g/a1" } },
        { 1, true, { "/g/a1", "/g/a", "/g/A" } },
        { 2, true, { "/g/A", "/g/a", "/g/a1" } },
        { 2, false, { "/g/a1", "/g/a", "/g/A" } },
        { 3, true, { "/g/a", "/g/a1", "/g/A" } }, // size -1 is the largest
        { 3, false, { "/g/A", "/g/a1", "/g/a" } },
        { 4, true, { "/g/A", "/g/a", "/g/a1" } },
        { 4, false, { "/g/a1", "/g/a", "/g/A" } },
    };
    for (const tgroupsortcase& c : cases) {
        {
            tautolock guard(findimages_thread::result_lock());
            findimages_thread::result_sortGroups(c.key, c.ascending);
        }
        strings order = groupPaths();
        // Stops here on a wrong count, since the loop below indexes three entries.
        ASSERT_EQ(order.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            if (c.order[i] != "?") {
                EXPECT_EQ(order[i], c.order[i]) << "key " << c.key << " position " << i;
            }
        }
    }
}

// A key outside 0..4 keeps the order but still rebuilds the path index.
TEST_F(ResultModel, UnknownGroupKeyRebuildsTheIndexOnly)
{
    addPair("/g/b", "/g/b2", 900);
    addPair("/g/a", "/g/a2", 800);
    addPair("/g/a", "/g/a3", 700);
    strings before = groupPaths();
    tautolock guard(findimages_thread::result_lock());
    tresultmodel& model = resultModel();
    // Emptied so that the entries found below can only come from the sort call.
    model.pathIndex.clear();
    findimages_thread::result_sortGroups(7, true);
    EXPECT_EQ(groupPaths(), before);
    size_t members = 0;
    for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g) {
        for (size_t m = 0; m < group->members.size(); ++m, ++members) {
            // Each member keeps its own path in its original side, duplicates included, and that
            // path is the key of the index.
            auto at = model.pathIndex.find(toKey(group->members[m]->original.path));
            ASSERT_NE(at, model.pathIndex.end());
            EXPECT_EQ(at->second.group, group);
            EXPECT_EQ(at->second.member, int64_t(m));
        }
    }
    // The groups have 2 and 3 members, so 5 entries are expected. Equal counts rule out leftover
    // entries besides those just found.
    EXPECT_EQ(model.pathIndex.size(), members);
}

TEST_F(ResultModel, SortingThePairList)
{
    addPair("/p/b", "/p/y", 900, true);
    addPair("/p/c", "/p/x", 800);
    addPair("/p/a", "/p/z", 850, true);
    findimages_thread::result_setShowCheckedOnly(true);
    EXPECT_EQ(pairTexts(0), (strings { "/p/b|/p/y", "/p/a|/p/z", "/p/c|/p/x" }));

    findimages_thread::result_sortPairs(0, true);
    EXPECT_EQ(pairTexts(0), (strings { "/p/a|/p/z", "/p/b|/p/y", "/p/c|/p/x" }));
    // The checked-only list follows the new order at once, without switching the view off and on.
    EXPECT_EQ(pairTexts(1), (strings { "/p/a|/p/z", "/p/b|/p/y" }));
    // By duplicate descending, z, y, x happens to give the same sequence as before. The ascending
    // sort that follows shows that key 1 is really used.
    findimages_thread::result_sortPairs(1, false);
    EXPECT_EQ(pairTexts(0), (strings { "/p/a|/p/z", "/p/b|/p/y", "/p/c|/p/x" }));
    findimages_thread::result_sortPairs(1, true);
    EXPECT_EQ(pairTexts(0), (strings { "/p/c|/p/x", "/p/b|/p/y", "/p/a|/p/z" }));

    // New pairs enter at their place in the stored order.
    addPair("/p/d", "/p/xa", 100);
    // /p/xa falls between /p/x and /p/y in the ascending duplicate order, which is index 1.
    EXPECT_EQ(pairTexts(0)[1], "/p/d|/p/xa");

    // The same order again: nothing is sorted.
    {
        tautolock guard(findimages_thread::result_lock());
        // Puts the list out of order behind the model's back. A real sort would bring /p/c to the
        // front again, so /p/d staying first shows the repeated request was skipped.
        std::swap(resultModel().pairs[0], resultModel().pairs[1]);
    }
    findimages_thread::result_sortPairs(1, true);
    EXPECT_EQ(pairTexts(0)[0], "/p/d|/p/xa");
}

TEST_F(ResultModel, SwapSidesKeepsSimilarityAndMarks)
{
    tvexopair pair;
    // All values differ, so a field that stayed on its old side would be noticed.
    pair.original = sideOf({ "/p/a", 10, 20, 30, 40 });
    pair.duplicate = sideOf({ "/p/b", 50, 60, 70, 80 });
    pair.similarity = 777;
    pair.checked = 1;
    pair.fileChecked = 0;
    pair.swapSides();
    EXPECT_EQ(narrow(pair.original.path), "/p/b");
    EXPECT_EQ(pair.original.width, 50);
    EXPECT_EQ(pair.original.height, 60);
    EXPECT_EQ(pair.original.size, 70);
    EXPECT_EQ(pair.original.time, 80u);
    EXPECT_EQ(narrow(pair.duplicate.path), "/p/a");
    EXPECT_EQ(pair.duplicate.width, 10);
    EXPECT_EQ(pair.duplicate.time, 40u);
    EXPECT_EQ(pair.similarity, 777);
    EXPECT_EQ(pair.checked, 1);
    EXPECT_EQ(pair.fileChecked, 0);
}

// Functions that expect their caller to hold a lock say so in the log when it
// does not, and answer as usual; under the lock they stay silent.
TEST_F(ResultModel, CallerHeldLocksAreChecked)
{
    addPair("/h/a", "/h/b", 900);
    // The names must match the text the log prints between colons. Lambdas without captures
    // convert to plain function pointers, and their own checks run in both passes, so the answer
    // is tested with and without the lock.
    const std::vector<std::pair<const char*, void (*)()>> calls {
        { "result_getGroupAt", [] { EXPECT_NE(findimages_thread::result_getGroupAt(0), nullptr); } },
        { "result_getGroupMember", [] { EXPECT_NE(findimages_thread::result_getGroupMember(0, 1), nullptr); } },
        { "result_getPairAtNoLock", [] { EXPECT_NE(findimages_thread::result_getPairAtNoLock(0), nullptr); } },
        { "result_sortGroups", [] { findimages_thread::result_sortGroups(GROUP_KEY_PATH, true); } },
        { "result_updateCheckedOnlyList", [] { findimages_thread::result_updateCheckedOnlyList(); } },
        { "mediainfo_cache_find", [] { mediainfo_cache_find(u"/h/none"); } },
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        {
            // The capture ends with this block, before the one for the unlocked call starts, so
            // messages of the two passes stay apart.
            testsupport::logCapture log(std::string("held_") + call.first);
            {
                // Both locks are taken for each call because the table mixes functions guarded by
                // one or the other.
                tautolock result(findimages_thread::result_lock());
                tautolock media(mediainfo_cache_lock());
                call.second();
            }
            EXPECT_FALSE(log.contains("lock not held")) << log.text();
        }
        testsupport::logCapture log(std::string("unheld_") + call.first);
        call.second();
        EXPECT_TRUE(log.contains(std::string(":") + call.first + ":")) << log.text();
        EXPECT_TRUE(log.contains("lock not held: ")) << log.text();
    }
}

} // namespace

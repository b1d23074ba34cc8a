// The original of a pair, the pair list's order, and how pairs make, grow
// and merge groups.

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

// Decimal megabytes, not 1024 x 1024.
const int64_t MB = 1000 * 1000;

tvexopairside side(const char* path, int width, int height, int64_t size, uint64_t time)
{
    tvexopairside s;
    s.path = fileNameToWide(path);
    s.width = width;
    s.height = height;
    s.size = size;
    s.time = time;
    return s;
}

std::string text(const TWideString& path)
{
    // The conversion returns a temporary, so its characters are copied into the string before it
    // goes away.
    return fileNameToBytes(path).c_str();
}

// The file that the confirmation keeps as the original of x and y.
std::string originalOf(const tvexopairside& x, const tvexopairside& y)
{
    // On equal scores x would win. The table therefore asks in both orders, where a tie would give
    // two different answers and fail one of them.
    return text(originalScore(x, y) < originalScore(y, x) ? y.path : x.path);
}

TEST(OriginalChoice, Table)
{
    const uint64_t older = 100, newer = 200;
    // Each row is built so that one criterion decides. In the first, B earns 100 for its size
    // against 10 for A's age. In the 64-bit size row, (5 << 32) + 1 cut to 32 bits would be 1 and
    // lose to 5,000,000, making /a/1 the original.
    struct {
        tvexopairside a, b;
        const char* original;
    } cases[] = {
        // size (100) beats age (10)
        { side("/p/A", 4000, 3000, 2 * MB, older), side("/p/B", 4000, 3000, 3 * MB, newer), "/p/B" },
        // area (1000) beats size (100)
        { side("/p/A", 800, 600, 5 * MB, older), side("/p/B", 1024, 768, 1 * MB, older), "/p/B" },
        // all equal: the smaller path
        { side("/b/x.jpg", 10, 10, 5, older), side("/a/x.jpg", 10, 10, 5, older), "/a/x.jpg" },
        { side("/a/x.jpg", 10, 10, 5, older), side("/a/x.jpg.bak", 10, 10, 5, older), "/a/x.jpg" },
        // upper-case letters have smaller code units
        { side("/a/x.jpg", 10, 10, 5, older), side("/a/X.jpg", 10, 10, 5, older), "/a/X.jpg" },
        // the older file, all else equal
        { side("/a/1", 10, 10, 5, newer), side("/a/2", 10, 10, 5, older), "/a/2" },
        // sizes beyond 4 GiB compare in 64 bits
        { side("/a/1", 10, 10, 5 * MB, older), side("/a/2", 10, 10, (int64_t(5) << 32) + 1, older), "/a/2" },
        // areas beyond 32 bits (65536 x 65536 would wrap to 0)
        { side("/a/1", 100, 100, 5, older), side("/a/2", 65536, 65536, 5, older), "/a/2" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(originalOf(c.a, c.b), c.original) << text(c.a.path) << " / " << text(c.b.path);
        EXPECT_EQ(originalOf(c.b, c.a), c.original) << text(c.b.path) << " / " << text(c.a.path);
    }
}

// Feeds pairs to storePair and reads back the shared pair and group lists. Files are single
// letters, so a group can be written as a short string such as "acb", with its reference first.
class ResultModelTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Clearing the results is not enough, since the view and the orders are process-wide settings
    // that tests change.
    static void reset()
    {
        clearResults();
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_setShowCheckedOnly(false);
        // Order 2 with false lists pairs by descending similarity. Group order 1 with false lists
        // groups by the similarity of their member 1, also descending. The expected lists below
        // rely on both.
        findimages_thread::result_setPairOrder(2, false);
        findimages_thread::result_setGroupOrder(1, false);
        findimages_thread::result_sortGroups(1, false);
    }

    // Files named by one letter; an earlier letter is an older file, so that
    // in every pair below the first named file outranks the second.
    static tvexopairside file(char name)
    {
        std::string path = std::string("/g/") + name;
        return side(path.c_str(), 100, 100, 1000, uint64_t(name));
    }

    static bool add(char original, char duplicate, int similarity)
    {
        tvexopair* pair = new tvexopair;
        pair->original = file(original);
        pair->duplicate = file(duplicate);
        pair->similarity = similarity;
        // True if the pair was stored, false if it was there already.
        return storePair(pair);
    }

    // Each group as its members' names, member 0 first.
    static std::vector<std::string> groups()
    {
        tautolock guard(findimages_thread::result_lock());
        // Dropping the three characters of "/g/" leaves one letter per member.
        std::vector<std::string> out;
        for (int64_t g = 0; findimages_thread::result_getGroupAt(g); ++g) {
            std::string names;
            for (const tvexopair* member : findimages_thread::result_getGroupAt(g)->members)
                names += text(member->original.path).substr(3);
            out.push_back(names);
        }
        return out;
    }

    // The pointer leads into the store, so callers hold the result lock while they use it.
    static const tvexopair* member(int64_t group, int64_t index)
    {
        return findimages_thread::result_getGroupMember(group, index);
    }
};

// The first pair makes "ab", and c enters at 950 ahead of b at 900. The third pair finds both
// files in the group already: it is stored as a pair but changes no member, so c stays at 950 and
// does not take 990.
TEST_F(ResultModelTest, ThreeAlikeFilesMakeOneGroup)
{
    EXPECT_TRUE(add('a', 'b', 900));
    EXPECT_TRUE(add('a', 'c', 950));
    EXPECT_TRUE(add('b', 'c', 990));
    EXPECT_EQ(groups(), std::vector<std::string>({ "acb" }));
    tautolock guard(findimages_thread::result_lock());
    EXPECT_EQ(member(0, 0)->similarity, 1000);
    EXPECT_EQ(text(member(0, 0)->duplicate.path), "/g/b");  // the pair that made the group
    EXPECT_EQ(member(0, 1)->similarity, 950);
    EXPECT_EQ(text(member(0, 1)->duplicate.path), "/g/a");
    EXPECT_EQ(text(member(0, 2)->duplicate.path), "/g/a");
}

// Here c is already a member when a arrives with it. The newcomer refers to b, the group's
// reference, and not to c, the file it was paired with. It keeps the 880 of its own pair, and b
// stays the reference although a is the older file.
TEST_F(ResultModelTest, JoiningThroughTheDuplicateSide)
{
    EXPECT_TRUE(add('b', 'c', 900));
    EXPECT_TRUE(add('a', 'c', 880));
    EXPECT_EQ(groups(), std::vector<std::string>({ "bca" }));
    tautolock guard(findimages_thread::result_lock());
    EXPECT_EQ(text(member(0, 2)->duplicate.path), "/g/b");
    EXPECT_EQ(member(0, 2)->similarity, 880);
}

// The linking pair b-d joins two ordinary members, so the duplicate's group goes into the
// original's. As a former reference c stood at 1000, which would put it first, so it takes the 800
// of d. The 850 of the linking pair appears on no member.
TEST_F(ResultModelTest, TwoGroupsMerge)
{
    EXPECT_TRUE(add('a', 'b', 900));
    EXPECT_TRUE(add('c', 'd', 800));
    EXPECT_EQ(groups(), std::vector<std::string>({ "ab", "cd" }));
    EXPECT_TRUE(add('b', 'd', 850));
    std::vector<std::string> merged = groups();
    // An ASSERT, because the checks below index the first group.
    ASSERT_EQ(merged.size(), 1u);
    // c and d tie at 800 and may come in either order.
    EXPECT_EQ(merged[0].substr(0, 2), "ab");
    EXPECT_TRUE(merged[0].substr(2) == "cd" || merged[0].substr(2) == "dc") << merged[0];
    tautolock guard(findimages_thread::result_lock());
    // c and d take a as their reference; c takes the similarity of d.
    for (int64_t m = 1; m < 4; ++m)
        EXPECT_EQ(text(member(0, m)->duplicate.path), "/g/a") << m;
    EXPECT_EQ(member(0, 2)->similarity, 800);
    EXPECT_EQ(member(0, 3)->similarity, 800);
}

// The opposite direction: c, the duplicate of the linking pair, is a reference, so "ab" goes into
// "cd" and a gives up its 1000. Member 1 may be a or b, and the checks on it hold for either.
TEST_F(ResultModelTest, MergeIntoTheDuplicatesGroupWhenItIsAReference)
{
    EXPECT_TRUE(add('a', 'b', 900));
    EXPECT_TRUE(add('c', 'd', 800));
    // c is the reference of its group: the original's group goes into it.
    EXPECT_TRUE(add('b', 'c', 870));
    std::vector<std::string> merged = groups();
    ASSERT_EQ(merged.size(), 1u);
    // a takes b's similarity (900): the two tie ahead of d (800).
    EXPECT_TRUE(merged[0] == "cabd" || merged[0] == "cbad") << merged[0];
    tautolock guard(findimages_thread::result_lock());
    EXPECT_EQ(member(0, 1)->similarity, 900);  // a took b's similarity
    EXPECT_EQ(text(member(0, 1)->duplicate.path), "/g/c");
}

TEST_F(ResultModelTest, APairIsStoredOnce)
{
    EXPECT_TRUE(add('a', 'b', 900));
    // The repeat is refused by its return value, and the list keeps its length.
    EXPECT_FALSE(add('a', 'b', 900));
    tautolock guard(findimages_thread::result_lock());
    EXPECT_EQ(findimages_thread::result_getPairList(0)->size(), 1u);
}

// A new pair goes before those of equal similarity. When i-j arrives with 850, the list holds 900,
// 850, 850, 800, and it lands at index 1.
TEST_F(ResultModelTest, PairsEnterAheadOfEqualOnes)
{
    add('a', 'b', 900);
    add('c', 'd', 850);
    add('e', 'f', 850);
    add('g', 'h', 800);
    add('i', 'j', 850);
    tautolock guard(findimages_thread::result_lock());
    const std::vector<tvexopair*>& pairs = *findimages_thread::result_getPairList(0);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(text(pairs[1]->original.path), "/g/i");
    std::vector<int> similarities;
    for (const tvexopair* pair : pairs)
        similarities.push_back(pair->similarity);
    EXPECT_EQ(similarities, std::vector<int>({ 900, 850, 850, 850, 800 }));
}

// Pair order 1 with true sorts by the duplicate's path, ascending. By the original's path the
// result would be d, c, f.
TEST_F(ResultModelTest, PairOrderByPath)
{
    {
        // The order is set before any pair exists, so the insertions themselves must follow it.
        // The inner scope releases the lock before they begin.
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_setPairOrder(1, true);
    }
    add('a', 'd', 900);
    add('b', 'c', 850);
    add('e', 'f', 950);
    tautolock guard(findimages_thread::result_lock());
    std::vector<std::string> duplicates;
    for (const tvexopair* pair : *findimages_thread::result_getPairList(0))
        duplicates.push_back(text(pair->duplicate.path));
    EXPECT_EQ(duplicates, std::vector<std::string>({ "/g/c", "/g/d", "/g/f" }));
}

// Groups rank by their member 1, so e's group, listed at 700, is worth 990 once g has joined. It
// moves to the front only when h-i adds a group.
TEST_F(ResultModelTest, GroupsFollowTheGroupOrder)
{
    add('a', 'b', 900);
    add('c', 'd', 950);
    add('e', 'f', 700);
    EXPECT_EQ(groups(), std::vector<std::string>({ "cd", "ab", "ef" }));
    // A member append does not move its group...
    add('e', 'g', 990);
    EXPECT_EQ(groups(), std::vector<std::string>({ "cd", "ab", "egf" }));
    // ...but the next new group puts the list in order again.
    add('h', 'i', 600);
    EXPECT_EQ(groups(), std::vector<std::string>({ "egf", "cd", "ab", "hi" }));
    tautolock guard(findimages_thread::result_lock());
    // Under order 0 with true, e's group comes last. It is the only one with three members; by
    // path it would be third.
    findimages_thread::result_setGroupOrder(0, true);
    findimages_thread::result_sortGroups(0, true);
    EXPECT_EQ(text(findimages_thread::result_getGroupAt(3)->path), "/g/e");
}

// Random pairs over a few hundred files: the groups are exactly the connected
// files, each file once, members after the first in descending similarity,
// and the list in the group order.
TEST_F(ResultModelTest, GroupsAreTheConnectedFiles)
{
    // A fixed seed, and plain remainders instead of a library distribution, give the same pairs on
    // each run, so a failure can be repeated.
    std::mt19937 random(7);
    const int files = 300;
    // A union-find forest kept beside the store as an independent model of what is connected. Each
    // file starts as its own root.
    std::vector<int> parent(files);
    for (int i = 0; i < files; ++i)
        parent[size_t(i)] = i;
    // Follows parents up to the root and points each visited file at its grandparent, which keeps
    // later lookups short.
    auto root = [&parent](int x) {
        while (parent[size_t(x)] != x)
            x = parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        return x;
    };
    // Starting at 1000 gives all names four digits, so text order equals number order. With all
    // else equal the smaller path is the original, which is why the pair below uses min and max.
    auto name = [](int i) { return "/r/" + std::to_string(1000 + i); };
    // Files that occur in a stored pair; the others belong to no group.
    std::set<int> used;
    for (int k = 0; k < 400; ++k) {
        int x = int(random() % files), y = int(random() % files);
        if (x == y)
            continue;
        tvexopair* pair = new tvexopair;
        pair->original = side(name(std::min(x, y)).c_str(), 10, 10, 10, 10);
        pair->duplicate = side(name(std::max(x, y)).c_str(), 10, 10, 10, 10);
        // 850 to 999, below the 1000 of a reference.
        pair->similarity = 850 + int(random() % 150);
        if (storePair(pair)) {
            // Hangs one tree under the other; if both are one tree already, this changes nothing.
            parent[size_t(root(x))] = root(y);
            used.insert(x);
            used.insert(y);
        }
    }
    std::map<int, std::set<std::string>> expected;
    for (int i : used)
        expected[root(i)].insert(name(i));
    // Which file the model has as root means nothing to the store, so only the sets of names are
    // compared.
    std::set<std::set<std::string>> expectedGroups;
    for (const auto& entry : expected)
        expectedGroups.insert(entry.second);

    tautolock guard(findimages_thread::result_lock());
    std::set<std::set<std::string>> actualGroups;
    // A set of names would hide a file listed twice. The total against the number of used files
    // shows that each occurs once.
    size_t memberCount = 0;
    // Above any similarity, so the first group passes.
    int previous = 2000;
    for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g) {
        std::set<std::string> names;
        // Must stop the test on failure, since member 1 is read next.
        ASSERT_GE(group->members.size(), 2u);
        EXPECT_LE(group->members[1]->similarity, previous);
        previous = group->members[1]->similarity;
        for (size_t m = 0; m < group->members.size(); ++m) {
            names.insert(text(group->members[m]->original.path));
            // Starts at 2 because the reference stands first by role, not by similarity.
            if (m >= 2) {
                EXPECT_LE(group->members[m]->similarity, group->members[m - 1]->similarity);
            }
            // After all merges each member must refer to the current reference, not to that of a
            // group since dissolved.
            if (m >= 1) {
                EXPECT_TRUE(group->members[m]->duplicate.path == group->members[0]->original.path);
            }
        }
        memberCount += group->members.size();
        actualGroups.insert(names);
    }
    EXPECT_EQ(memberCount, used.size());
    EXPECT_EQ(actualGroups, expectedGroups);
}

TEST_F(ResultModelTest, ViewsAndMarks)
{
    add('a', 'b', 900);
    add('c', 'd', 800);
    tautolock guard(findimages_thread::result_lock());
    // An index outside the list gives null instead of failing, at both ends.
    EXPECT_EQ(findimages_thread::result_getPairAt(-1), nullptr);
    EXPECT_EQ(findimages_thread::result_getPairAt(2), nullptr);
    ASSERT_NE(findimages_thread::result_getPairAt(1), nullptr);
    findimages_thread::result_setShowCheckedOnly(true);
    // No pair is checked yet, so the checked-only list is empty, while list 0 keeps both pairs.
    EXPECT_TRUE(findimages_thread::result_getPairList(1)->empty());
    EXPECT_EQ(findimages_thread::result_getPairList(0)->size(), 2u);
    // Turning the view on again rebuilds nothing.
    (*findimages_thread::result_getPairList(0))[1]->checked = 1;
    findimages_thread::result_setShowCheckedOnly(true);
    EXPECT_TRUE(findimages_thread::result_getPairList(1)->empty());
    // Only the change from off to on rebuilds the list, which now picks up the mark set above.
    findimages_thread::result_setShowCheckedOnly(false);
    findimages_thread::result_setShowCheckedOnly(true);
    ASSERT_EQ(findimages_thread::result_getPairList(1)->size(), 1u);
    // result_getPairAt follows the shown view: the pair at 800 is index 1 of the full list and
    // index 0 here.
    EXPECT_EQ(findimages_thread::result_getPairAt(0)->similarity, 800);
    EXPECT_EQ(findimages_thread::result_countCheckedPairs(), 1u);

    tvexopair* m = findimages_thread::result_getGroupMember(0, 0);
    // Set beforehand so that the 0 expected below proves that the call clears this mark while it
    // sets fileChecked.
    m->checked = 1;
    findimages_thread::result_setGroupChecks(1);
    EXPECT_EQ(m->checked, 0);
    EXPECT_EQ(m->fileChecked, 1);
    // Two groups of two members, all marked by the one call.
    EXPECT_EQ(findimages_thread::result_countCheckedGroupFiles(), 4);
    findimages_thread::result_setGroupChecks(-1);
    EXPECT_EQ(findimages_thread::result_countCheckedGroupFiles(), 0);
    EXPECT_EQ(findimages_thread::result_getGroupMember(0, 2), nullptr);
    EXPECT_EQ(findimages_thread::result_getGroupMember(-1, 0), nullptr);
}

} // namespace

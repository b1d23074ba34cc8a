/*
 * Tests the rules that mark results, first on hand-built data and then on the shared result store.
 * The table tests fill a pair or a group from a row, call pairChosenByRules or markGroupByRules
 * directly and compare the marks with the row. The fixture tests add pairs to the process-wide
 * results, run the result_ functions over them and read the marks back from the stored pairs and
 * groups. Those tests need the store reset around them, and they walk the group list under the
 * result lock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/vexolib/resultfixtures.h"
#include "vexolib/results/vexoselect.h"

using namespace resultfixtures;

namespace {

// One row: the pair's paths and similarity, then the rule settings, then the expected answer. Rows
// are positional aggregates, so two swapped bools still compile; a new field has to be added in
// step with the rows.
struct tpairrulecase {
    const char* what;
    std::string original, duplicate;
    int similarity;
    const char16_t* filter;
    // Chooses the side whose path must contain the filter. The other side must not contain it:
    // with the filter on the duplicate side, two paths under /data/Photos are refused.
    bool filterOnOriginal;
    // Inclusive: against 850 a similarity of 849 fails and 850 passes. The -10 of other rows lets
    // even similarity 0 through.
    int minimum;
    // Both conditions must hold when both are set. Names compare with ASCII case folded, folders
    // exactly, so /e/a and /E/A are two folders.
    bool sameName, sameFolder;
    bool chosen;
};

TEST(SelectionRules, PairRules)
{
    const tpairrulecase cases[] = {
        { "no filter, -10 takes every pair", "/e/a.jpg", "/d/b.jpg", 0, u"", false, -10, false, false, true },
        { "null filter", "/e/a.jpg", "/d/b.jpg", 0, nullptr, false, -10, false, false, true },
        { "below the minimum", "/e/a.jpg", "/d/b.jpg", 849, nullptr, false, 850, false, false, false },
        { "at the minimum", "/e/a.jpg", "/d/b.jpg", 850, nullptr, false, 850, false, false, true },
        { "filter on the duplicate side, ASCII case folded", "/e/x.jpg", "/data/Photos/2019/x.jpg", 900,
          u"/data/photos", false, -10, false, false, true },
        { "both sides contain the filter", "/data/Photos/a/x.jpg", "/data/Photos/2019/x.jpg", 900, u"/data/photos",
          false, -10, false, false, false },
        { "filter only on the other side", "/data/photos/x.jpg", "/e/x.jpg", 900, u"/data/photos", false, -10, false,
          false, false },
        { "filter on the original side", "/data/photos/x.jpg", "/e/x.jpg", 900, u"/data/photos", true, -10, false,
          false, true },
        { "filter anywhere in the path", "/e/photos/a.jpg", "/f/a.jpg", 900, u"photos", true, -10, false, false,
          true },
        { "filter inside a name", "/e/old/photos-backup/a.jpg", "/f/a.jpg", 900, u"photos", true, -10, false, false,
          true },
        { "filter and the minimum", "/e/photos/a.jpg", "/f/a.jpg", 800, u"photos", true, 850, false, false, false },
        { "non-ASCII letters are not folded", "/e/Été/a.jpg", "/f/a.jpg", 900, u"été", true, -10, false, false,
          false },
        { "non-ASCII letters, same case", "/e/été/a.jpg", "/f/a.jpg", 900, u"été", true, -10, false, false, true },
        { "same name ignoring case", "/e/IMG_1.JPG", "/f/img_1.jpg", 900, nullptr, false, -10, true, false, true },
        { "different names", "/e/IMG_1.JPG", "/e/IMG_1 (1).JPG", 900, nullptr, false, -10, true, false, false },
        { "':' is a name character", "/x/a:b.jpg", "/y/a:b.jpg", 900, nullptr, false, -10, true, false, true },
        { "':' does not split the name", "/x/b.jpg", "/y/a:b.jpg", 900, nullptr, false, -10, true, false, false },
        { "'\\' does not split the name", "/x/b.jpg", "/y/a\\b.jpg", 900, nullptr, false, -10, true, false, false },
        { "same folder", "/e/a/x.jpg", "/e/a/y.jpg", 900, nullptr, false, -10, false, true, true },
        { "folders differ in case only", "/e/a/x.jpg", "/E/A/y.jpg", 900, nullptr, false, -10, false, true, false },
        { "a sub-folder is another folder", "/e/a/x.jpg", "/e/a/b/x.jpg", 900, nullptr, false, -10, false, true,
          false },
        { "'\\' is no separator", "/e/a\\x.jpg", "/e/a/x.jpg", 900, nullptr, false, -10, false, true, false },
        { "same name and folder", "/e/a/x.jpg", "/e/a/X.JPG", 900, nullptr, false, -10, true, true, true },
        { "same name, other folder", "/e/a/x.jpg", "/e/b/x.jpg", 900, nullptr, false, -10, true, true, false },
    };
    for (const tpairrulecase& c : cases) {
        tvexopair pair;
        // The 'été' rows set a narrow literal, converted here, against a char16_t filter, so the
        // conversion must give the same code units for the match to hold.
        pair.original.path = wide(c.original);
        pair.duplicate.path = wide(c.duplicate);
        pair.similarity = c.similarity;
        tpairrules rules;
        // Null and empty both mean no filter, as the first two rows check.
        rules.filter = c.filter;
        rules.filterOnOriginal = c.filterOnOriginal;
        rules.minimumSimilarity = c.minimum;
        rules.sameNameOnly = c.sameName;
        rules.sameFolderOnly = c.sameFolder;
        EXPECT_EQ(pairChosenByRules(pair, rules), c.chosen) << c.what;
    }
}

// A group member as the rows give it. Member 0 has similarity 1000, the value that the reference
// of a stored group carries.
struct tmember {
    std::string path;
    int width, height;
    // Signed, yet the rule 6 row expects -1 to count as the largest size: the members of 10 and 7
    // are marked and the one of -1 is kept.
    int64_t size;
    uint64_t time;
    int similarity;
};

struct tgrouprulecase {
    const char* what;
    std::vector<tmember> members;
    // Names what is kept, and the rest is marked: 1 the oldest, 2 the newest, 5 the smallest, 6
    // the largest, 7 the shortest path, 8 the longest. Ties are all kept. Rule 0 narrows in
    // several steps, and the other numbers tried here mark nothing.
    int rule;
    // A member below this stays unmarked even if the rule is against it: with 850, the member at
    // 800 is left alone although its time 5 is newer than the kept 1.
    int minimum;
    // A member whose path contains this text, ASCII case folded, is never marked; "/KEEP/" covers
    // "/keep/a.jpg". Null protects nothing.
    const char16_t* protect;
    std::string marks; // '1' for a marked member (both marks), in member order
};

// Paths of 10 and 12 units.
const char* const P10a = "/p/aaa.jpg";
const char* const P12a = "/p/bbbbb.jpg";
// Ties with P12a in length, so rule 7 marks both and rule 8 keeps both.
const char* const P12b = "/p/ccccc.jpg";

TEST(SelectionRules, GroupRules)
{
    // Rule 0 keeps the largest area, then the largest size, the oldest time and the longest path,
    // each step among those left. Times 5, 5, 9 drop the third member, then lengths 10 and 12 drop
    // the first, giving "101". In the 64-bit row 70000 x 70000 is 4,900,000,000, which in 32
    // unsigned bits would wrap to 605,032,704 and lose to 2,500,000,000.
    const tgrouprulecase cases[] = {
        { "rule 1 keeps both of the oldest",
          { { P10a, 10, 10, 5, 5, 1000 }, { P12a, 10, 10, 5, 5, 900 }, { P12b, 10, 10, 5, 9, 900 } }, 1, 850,
          nullptr, "001" },
        { "rule 2 keeps the newest",
          { { P10a, 10, 10, 5, 1, 1000 }, { P12a, 10, 10, 5, 3, 900 }, { P12b, 10, 10, 5, 3, 900 } }, 2, 850,
          nullptr, "100" },
        { "best similarity below the minimum",
          { { P10a, 10, 10, 5, 1, 1000 }, { P12a, 10, 10, 5, 3, 800 }, { P12b, 10, 10, 5, 9, 790 } }, 1, 850,
          nullptr, "000" },
        { "rule 5 keeps the smallest",
          { { P10a, 10, 10, 10, 1, 1000 }, { P12a, 10, 10, 5, 1, 900 }, { P12b, 10, 10, 7, 1, 900 } }, 5, -10,
          nullptr, "101" },
        { "rule 6 keeps the largest; -1 is the largest size",
          { { P10a, 10, 10, 10, 1, 1000 }, { P12a, 10, 10, -1, 1, 900 }, { P12b, 10, 10, 7, 1, 900 } }, 6, -10,
          nullptr, "101" },
        { "rule 7 keeps the shortest path",
          { { P12a, 10, 10, 1, 1, 1000 }, { P10a, 10, 10, 1, 1, 900 }, { P12b, 10, 10, 1, 1, 900 } }, 7, -10,
          nullptr, "101" },
        { "rule 8 keeps the longest paths",
          { { P12a, 10, 10, 1, 1, 1000 }, { P10a, 10, 10, 1, 1, 900 }, { P12b, 10, 10, 1, 1, 900 } }, 8, -10,
          nullptr, "010" },
        { "rules 3 and 4 mark nothing",
          { { P10a, 10, 10, 10, 1, 1000 }, { P12a, 10, 10, 5, 3, 900 } }, 3, -10, nullptr, "00" },
        { "rule 4", { { P10a, 10, 10, 10, 1, 1000 }, { P12a, 10, 10, 5, 3, 900 } }, 4, -10, nullptr, "00" },
        { "rule 9", { { P10a, 10, 10, 10, 1, 1000 }, { P12a, 10, 10, 5, 3, 900 } }, 9, -10, nullptr, "00" },
        { "rule -1", { { P10a, 10, 10, 10, 1, 1000 }, { P12a, 10, 10, 5, 3, 900 } }, -1, -10, nullptr, "00" },
        { "an ineligible member is not marked",
          { { P10a, 10, 10, 5, 9, 1000 }, { P12a, 10, 10, 5, 1, 900 }, { P12b, 10, 10, 5, 5, 800 } }, 1, 850,
          nullptr, "100" },
        { "a protected member is not marked",
          { { "/keep/a.jpg", 10, 10, 5, 9, 1000 }, { P12a, 10, 10, 5, 1, 900 }, { P12b, 10, 10, 5, 5, 900 } }, 1,
          850, u"/KEEP/", "001" },
        { "rule 0 narrows by time, then by path length",
          { { P10a, 10, 10, 5, 5, 1000 }, { P12a, 10, 10, 5, 5, 900 }, { P12b, 10, 10, 5, 9, 900 } }, 0, 850,
          nullptr, "101" },
        { "rule 0: area first, then size",
          { { P10a, 10, 10, 50, 1, 1000 }, { P12a, 20, 10, 5, 9, 900 }, { P12b, 20, 10, 7, 9, 900 } }, 0, -10,
          nullptr, "110" },
        { "rule 0 with a protected largest member",
          { { P10a, 10, 10, 5, 1, 1000 }, { "/keep/big.jpg", 20, 20, 5, 1, 900 }, { P12b, 10, 10, 5, 1, 900 } }, 0,
          -10, u"keep", "101" },
        { "rule 0: a protected member that drops out stays unmarked",
          { { "/keep/a.jpg", 10, 10, 5, 1, 1000 }, { P12a, 20, 20, 5, 1, 900 }, { P12b, 10, 10, 5, 1, 900 } }, 0,
          -10, u"keep", "001" },
        { "rule 0: areas in 64 bits",
          { { P10a, 50000, 50000, 5, 1, 1000 }, { P12a, 70000, 70000, 5, 1, 900 } }, 0, -10, nullptr, "10" },
        { "rule 0: ties beyond every step stay",
          { { P12a, 10, 10, 5, 1, 1000 }, { P12b, 10, 10, 5, 1, 900 } }, 0, -10, nullptr, "00" },
    };
    for (const tgrouprulecase& c : cases) {
        tvexogroup group;
        for (const tmember& m : c.members) {
            tvexopair* member = new tvexopair;
            // Only the original side is filled, because in a group member that side is the file
            // itself; the duplicate side names the reference.
            member->original = sideOf({ m.path, m.width, m.height, m.size, m.time });
            member->similarity = m.similarity;
            // Starting from set marks gives the all-zero rows their force: a rule that returned
            // without clearing would read "11" instead of "00".
            member->checked = member->fileChecked = 1; // marks by hand are overwritten
            group.members.push_back(member);
        }
        markGroupByRules(group, c.protect, c.rule, c.minimum);
        std::string marks;
        for (const tvexopair* member : group.members) {
            // The string below records only one of the two marks, so their agreement is checked
            // separately.
            EXPECT_EQ(member->checked, member->fileChecked) << c.what;
            marks += member->checked ? '1' : '0';
        }
        EXPECT_EQ(marks, c.marks) << c.what;
    }
}

// For tests on the process-wide store. Resetting on both sides keeps out what an earlier test left
// and leaves nothing for the next.
class SelectionOnResults : public ::testing::Test {
protected:
    void SetUp() override { resetResults(); }
    void TearDown() override { resetResults(); }
};

// Every pair's mark is overwritten, whether or not the checked-only view
// shows it, and the checked-only list is not rebuilt.
TEST_F(SelectionOnResults, PairRulesOverwriteEveryMark)
{
    tvexopair* chosen = addPair("/d/photos/a.jpg", "/e/a.jpg", 900);
    tvexopair* byHand = addPair("/e/b.jpg", "/f/b.jpg", 950, true);
    // The checked-only list is built at this moment, when only the second pair carries a mark.
    findimages_thread::result_setShowCheckedOnly(true);
    findimages_thread::result_selection_byRules(u"PHOTOS", true, 0, -10, false, false);
    EXPECT_EQ(chosen->checked, 1);
    EXPECT_EQ(byHand->checked, 0);
    // List 1 is the checked-only one. It still shows the second pair, whose mark is now 0, because
    // the rules change marks and not lists.
    EXPECT_EQ(pairTexts(1), std::vector<std::string> { "/e/b.jpg|/f/b.jpg" });

    // With a minimum of 920 the pair at 900 loses its mark and the one at 950 regains it, though
    // neither call touched the shown list.
    findimages_thread::result_selection_byRules(nullptr, false, 0, 920, false, false);
    EXPECT_EQ(chosen->checked, 0);
    EXPECT_EQ(byHand->checked, 1);
}

TEST_F(SelectionOnResults, GroupRulesOverEveryGroup)
{
    // The two pairs share no file, so they make two groups. Rule 1 keeps the older file of each:
    // times 1 and 2 mark a2.jpg, times 4 and 3 mark b.jpg.
    addPair(tside { "/g/a.jpg", 10, 10, 5, 1 }, tside { "/g/a2.jpg", 10, 10, 5, 2 }, 900);
    addPair(tside { "/g/b.jpg", 10, 10, 5, 4 }, tside { "/g/b2.jpg", 10, 10, 5, 3 }, 800);
    findimages_thread::result_groupSelection_byRules(nullptr, 1, -10);
    EXPECT_EQ(findimages_thread::result_countCheckedGroupFiles(), 2);
    tautolock guard(findimages_thread::result_lock());
    // The index runs until result_getGroupAt returns null past the last group.
    for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g)
        for (tvexopair* member : group->members)
            EXPECT_EQ(member->fileChecked != 0, narrow(member->original.path) == "/g/a2.jpg" ||
                                                     narrow(member->original.path) == "/g/b.jpg")
                << narrow(member->original.path);
    // The group at 800 now falls below the minimum, so its earlier mark is cleared and one mark
    // remains. The guard above is still held during this call.
    findimages_thread::result_groupSelection_byRules(nullptr, 1, 850);
    EXPECT_EQ(findimages_thread::result_countCheckedGroupFiles(), 1);
}

} // namespace

/*
 * Runs the delete, move and overwrite operations of the result model on real files in a temporary
 * tree, then checks both sides: where the files ended and which pairs and groups are left. A test
 * stores pairs by relative path, which creates the files and records their places, calls an
 * operation, and compares lists, counters, notices and trash entries. A delete takes two calls:
 * the first drops the pairs and lists the files, the second sends that list to the trash. Model,
 * notifier and rename hook outlive a test, so the table-driven tests run TearDown and SetUp before
 * each case.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "tests/vexolib/filetree.h"
#include "tests/vexolib/logcapture.h"
#include "tests/vexolib/resultfixtures.h"
#include "vexolib/results/vexomovefile.h"
#include "vexolib/core/vexonotify.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/twidestrings.h"

using namespace resultfixtures;
using strings = std::vector<std::string>;

namespace {

// Notice texts are compared byte for byte, so these constants match only while the ANSI code page
// gives the same bytes as this source; the GBK test has to spell its text out.
const std::string kMoveFailed = "移动文件失败";
const std::string kTargetExists = "目标文件已经存在,忽略移动";
const std::string kTargetTrashed = "目标文件已经存在,已移到回收站";
const std::string kTrashFailed = "删除文件失败";

// A notice as the tests expect it. Failed moves and failed trashing come with level 2, an occupied
// target with level 3.
struct tnotice {
    int level;
    std::string text;
    std::string path; // relative to the tree's files folder
    bool operator==(const tnotice& o) const { return level == o.level && text == o.text && path == o.path; }
};

// Lets gtest print a readable notice when two notice lists differ.
std::ostream& operator<<(std::ostream& out, const tnotice& n)
{
    return out << "{" << n.level << "," << n.text << "," << n.path << "}";
}

// One pair of a test, by paths relative to the tree.
struct tp {
    // The cases give falling similarities, so the pairs come back from the model in the order they
    // are written here.
    std::string original, duplicate;
    int similarity;
    bool checked;
};

// Takes the place of the rename call and reports two different file systems, which forces the move
// onto its copying path although the test tree lies on one.
int failWithExdev(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

class FileOps : public ::testing::Test {
protected:
    // Also called by hand from the tests with several cases, so it must bring back a full starting
    // state: empty model, no notices, a new tree and a notifier that records into m_notices.
    void SetUp() override
    {
        resetResults();
        m_notices.clear();
        m_tree = std::make_unique<filetree::ttree>();
        ASSERT_FALSE(m_tree->root().empty());
        // The path is made relative at the moment the notice arrives, so m_tree must be alive for
        // as long as this notifier is installed.
        vexo_setLogNotifier(new zarn::tNotifyFunction<void, tloglevel, const TAnsiString&, const TWideString&>(
            [this](tloglevel level, const TAnsiString& text, const TWideString& path) {
                m_notices.push_back({ int(level), text.c_str(), relative(narrow(path)) });
            }));
    }
    void TearDown() override
    {
        // The notifier goes first because its lambda uses m_tree, which is destroyed last. The
        // rename hook is cleared as well, or the next test would inherit a failing rename.
        vexo_setLogNotifier(nullptr);
        vexo_setRenameForTesting(nullptr);
        resetResults();
        m_tree.reset();
    }

    // Cuts off the files folder: its path plus "/b/y.jpg" gives "b/y.jpg". A path outside that
    // folder comes back whole, so a wrong location shows up in full in the failure text. The '/'
    // at the end of the prefix keeps a sibling folder with a longer name from matching.
    std::string relative(const std::string& path) const
    {
        std::string prefix = m_tree->files() + "/";
        return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    }
    std::string full(const std::string& rel) const { return m_tree->path(rel); }

    void makeFile(const std::string& rel)
    {
        // Pairs of one case may share a file: X-Y and Y-Z need Y once, so a name that exists is
        // left alone. lstat looks at the name itself, without following a link.
        struct stat facts;
        if (lstat(full(rel).c_str(), &facts) != 0)
            m_tree->make(rel);
    }

    void store(const std::vector<tp>& pairs)
    {
        // Files are made before their pair is stored. addPair gives null for a pair that is in the
        // model already, so a case listing the same pair twice fails here.
        for (const tp& p : pairs) {
            makeFile(p.original);
            makeFile(p.duplicate);
            ASSERT_NE(addPair(full(p.original), full(p.duplicate), p.similarity, p.checked), nullptr);
        }
        // The starting point for expectNothingLost. A test that adds or removes files after store
        // must take it again.
        m_before = m_tree->places();
    }

    // Sequence 0 is the full pair list, 1 the checked-only view. The text is split at the first
    // '|', so test paths must not contain that character.
    strings relativePairs(int which = 0) const
    {
        strings texts;
        for (const std::string& text : pairTexts(which)) {
            size_t bar = text.find('|');
            texts.push_back(relative(text.substr(0, bar)) + "|" + relative(text.substr(bar + 1)));
        }
        return texts;
    }

    // Keeps the order of groups and members, so comparisons check the order too.
    std::vector<strings> relativeGroups() const
    {
        std::vector<strings> groups;
        for (const strings& group : groupTexts()) {
            strings members;
            for (const std::string& member : group)
                members.push_back(relative(member));
            groups.push_back(members);
        }
        return groups;
    }

    // Order is kept here as well: a test states the sequence in which files were listed, not just
    // which ones.
    strings relativeList(const TWideStrings& list) const
    {
        strings texts;
        for (int i = 0; i < list.count(); ++i)
            texts.push_back(relative(narrow(list[i])));
        return texts;
    }

    // The trash holds exactly these files (relative paths), each with a
    // well-formed .trashinfo naming its original path.
    void expectTrashHolds(const strings& expected) const
    {
        // Both sides are sorted before comparing, so the order of the trash entries does not
        // matter, while an extra, missing or doubled entry still fails.
        strings originals;
        for (const filetree::ttrashentry& entry : m_tree->trashEntries()) {
            EXPECT_TRUE(entry.wellFormed) << entry.name;
            // Ties the two records together: the file that began at the path named in the
            // .trashinfo must be the one stored under this entry's name.
            EXPECT_EQ(m_tree->placeOf(relative(entry.originalPath)), "trash:" + entry.name);
            originals.push_back(relative(entry.originalPath));
        }
        std::sort(originals.begin(), originals.end());
        strings sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(originals, sorted);
    }

    void expectNothingLost() const { EXPECT_TRUE(filetree::nothingLost(m_before, m_tree->places())); }
    std::string placeOf(const std::string& rel) const { return m_tree->placeOf(rel); }
    // True when the file that started at this path is still there. A different file that has since
    // taken the name does not count.
    bool exists(const std::string& rel) const { return placeOf(rel) == "files/" + rel; }

    // First half of a delete: the pairs leave the model and the paths are returned, but the files
    // stay on disk until the list is passed to result_trashDeletedFiles.
    TWideStrings deleteSelected(int mode)
    {
        TWideStrings out;
        EXPECT_TRUE(findimages_thread::result_selection_deleteFiles(mode, &out));
        return out;
    }

    // Sets one mark on group members: fileChecked for a file ticked by itself, checked for a
    // selected row. The result lock is held for the whole walk because it follows pointers into
    // the model. A path that is in no group is skipped silently.
    void markMembers(const strings& paths, uint8_t tvexopair::*mark)
    {
        tautolock guard(findimages_thread::result_lock());
        for (int64_t g = 0; tvexogroup* group = findimages_thread::result_getGroupAt(g); ++g)
            for (tvexopair* member : group->members)
                for (const std::string& rel : paths)
                    if (narrow(member->original.path) == full(rel))
                        member->*mark = 1;
    }

    std::unique_ptr<filetree::ttree> m_tree;
    filetree::tplaces m_before;
    // In order of arrival. SetUp empties it; a test with two rounds clears it in between.
    std::vector<tnotice> m_notices;
};

struct tdeletecase {
    const char* what;
    std::vector<tp> pairs;
    int mode;
    // Listed is compared in order. Remaining must hold twice, after the pairs are dropped and
    // again after the files are trashed. ignoreLine tells whether the log must say that Z was
    // passed over.
    strings listed;
    strings remaining;
    bool ignoreLine;
};

TEST_F(FileOps, DeleteModes)
{
    // Mode 0 lists the duplicates of the selected pairs, 1 the originals, 2 both. In the first
    // case X-Y lists Y; Y-Z would then list Z, but its partner Y is going already, so Z is passed
    // over and logged. Y-Z still leaves the model because it names Y. In mode 1 the same pairs
    // list X and then Y, since neither partner was listed before.
    const tdeletecase cases[] = {
        { "mode 0, X-Y then Y-Z: Z's partner is listed already",
          { { "X", "Y", 900, true }, { "Y", "Z", 800, true } }, 0, { "Y" }, {}, true },
        { "mode 0, X-Y then Z-Y: Y once", { { "X", "Y", 900, true }, { "Z", "Y", 800, true } }, 0, { "Y" }, {}, false },
        { "mode 1, X-Y then Y-Z: both originals", { { "X", "Y", 900, true }, { "Y", "Z", 800, true } }, 1,
          { "X", "Y" }, {}, false },
        { "mode 1, X-Y then X-Z: X once", { { "X", "Y", 900, true }, { "X", "Z", 800, true } }, 1, { "X" }, {},
          false },
        { "mode 2 lists both sides, each once",
          { { "X", "Y", 900, true }, { "Y", "Z", 800, true }, { "W", "V", 700, false } }, 2, { "X", "Y", "Z" },
          { "W|V" }, false },
        { "unselected pairs naming a listed file go too",
          { { "X", "Y", 900, true }, { "Q", "Y", 800, false }, { "P", "Q", 700, false } }, 0, { "Y" }, { "P|Q" },
          false },
        { "paths compare exactly", { { "d/X.jpg", "d/Y.jpg", 900, true }, { "d/x.jpg", "D/Y.jpg", 800, false } }, 0,
          { "d/Y.jpg" }, { "d/x.jpg|D/Y.jpg" }, false },
        { "an unknown mode lists nothing", { { "X", "Y", 900, true } }, 5, {}, { "X|Y" }, false },
        { "nothing selected", { { "X", "Y", 900, false } }, 0, {}, { "X|Y" }, false },
    };
    for (const tdeletecase& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already run SetUp once, so each case first tears down what is there. The last
        // case is cleaned up by gtest itself.
        TearDown();
        SetUp();
        store(c.pairs);
        TWideStrings out;
        {
            // The capture covers the delete call alone, and the line is looked for while the
            // capture is still alive.
            tlogcapture log(m_tree->root());
            out = deleteSelected(c.mode);
            EXPECT_EQ(log.has("ignore delete,because it is handled with other. it is :" + full("Z")), c.ignoreLine);
        }
        EXPECT_EQ(relativeList(out), c.listed);
        EXPECT_EQ(relativePairs(), c.remaining);

        // Starting at -1 shows that the counter is really written: for an empty list the call
        // still succeeds and must store 0.
        int trashed = -1;
        EXPECT_TRUE(findimages_thread::result_trashDeletedFiles(out, &trashed));
        EXPECT_EQ(trashed, int(c.listed.size()));
        expectTrashHolds(c.listed);
        EXPECT_EQ(relativePairs(), c.remaining);
        EXPECT_TRUE(m_notices.empty());
        expectNothingLost();
    }
}

TEST_F(FileOps, DeletesLeaveTheCheckedOnlyViewWithoutDroppedPairs)
{
    store({ { "X", "Y", 900, true }, { "P", "Q", 800, true }, { "Y", "Z", 700, true } });
    findimages_thread::result_setShowCheckedOnly(true);
    {
        // Unselected after the view was built: still in the view, and still
        // taken out when its file goes.
        tautolock guard(findimages_thread::result_lock());
        // Index 2 is Y-Z, the pair with the lowest similarity. It loses its mark, yet it names Y,
        // which goes with X-Y. The braces release the lock before the delete starts.
        findimages_thread::result_getPairAtNoLock(2)->checked = 0;
    }
    TWideStrings out = deleteSelected(0);
    EXPECT_EQ(relativeList(out), (strings { "Y", "Q" }));
    // The view must shrink together with the full list; otherwise it would still show Y-Z after
    // the list had dropped it.
    EXPECT_EQ(relativePairs(1), strings {});
    EXPECT_EQ(relativePairs(0), strings {});
    expectNothingLost();
}

// The groups follow the pairs: a file that left by a pair delete, move or
// overwrite leaves its group.
TEST_F(FileOps, PairOperationsRebuildTheGroups)
{
    store({ { "A", "B", 900, true }, { "A", "C", 850, false }, { "D", "E", 800, false } });
    // A-B and A-C share A and so form one group of three; D-E has no link to them.
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "A", "B", "C" }, { "D", "E" } }));
    TWideStrings out = deleteSelected(0);
    EXPECT_EQ(relativeList(out), strings { "B" });
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "A", "C" }, { "D", "E" } }));
    expectNothingLost();

    TearDown();
    SetUp();
    store({ { "A", "B", 900, true }, { "A", "C", 850, false }, { "D", "E", 800, false } });
    mkdir(full("dest").c_str(), 0755);
    unsigned moved = 0;
    // Mode 1 moves the duplicate side, so B leaves both its folder and its group, while A and C
    // stay together through their own pair.
    EXPECT_TRUE(findimages_thread::result_selection_moveFilesToFolder(1, wide(full("dest")), &moved));
    EXPECT_EQ(1u, moved);
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "A", "C" }, { "D", "E" } }));
    expectNothingLost();

    TearDown();
    SetUp();
    store({ { "A", "B", 900, true }, { "A", "C", 850, false }, { "D", "E", 800, false } });
    int overwritten = 0;
    // Mode 2 keeps B and trashes A. Both A-B and A-C name A, so both pairs go, and C is left in no
    // group although its file was not touched.
    EXPECT_TRUE(findimages_thread::vexo_result_selection_moveFilesTo(2, &overwritten));
    EXPECT_EQ(0, overwritten); // B stays where it is: both share a folder
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "D", "E" } }));
    expectNothingLost();
}

TEST_F(FileOps, GroupDeletesRebuildTheGroups)
{
    const struct {
        const char* what;
        // Chooses the mark and the delete call together: rows uses the checked mark with the row
        // call, otherwise fileChecked goes with the file call.
        bool rows;
        strings marked;
        strings listed;
        strings remaining;
        std::vector<strings> groups;
    } cases[] = {
        { "checked files", false, { "B" }, { "B" }, { "A|C", "D|E" }, { { "A", "C" }, { "D", "E" } } },
        { "two selected rows", true, { "B", "E" }, { "B", "E" }, { "A|C" }, { { "A", "C" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        store({ { "A", "B", 900, false }, { "A", "C", 850, false }, { "D", "E", 800, false } });
        markMembers(c.marked, c.rows ? &tvexopair::checked : &tvexopair::fileChecked);
        TWideStrings out;
        if (c.rows)
            EXPECT_TRUE(findimages_thread::result_groupRowSelection_deleteFiles(&out));
        else
            EXPECT_TRUE(findimages_thread::result_groupSelection_deleteFiles(&out));
        EXPECT_EQ(relativeList(out), c.listed);
        EXPECT_EQ(relativePairs(), c.remaining);
        EXPECT_EQ(relativeGroups(), c.groups);
        // The counter is optional; null is passed when the number is of no interest.
        EXPECT_TRUE(findimages_thread::result_trashDeletedFiles(out, nullptr));
        expectTrashHolds(c.listed);
        EXPECT_EQ(relativeGroups(), c.groups);
        expectNothingLost();
    }
}

// A trash that cannot be written: every file stays, each is reported, and
// its pairs (and, for a group delete, its groups) come back.
TEST_F(FileOps, UnwritableTrashKeepsFilesAndPairs)
{
    store({ { "X", "Y", 900, true }, { "Y", "Z", 800, false }, { "P", "Q", 700, false } });
    // Blocked before the delete, yet the first call still succeeds: it changes the model only, and
    // the failure appears when the files are to be trashed.
    m_tree->blockTrash();
    TWideStrings out = deleteSelected(0);
    EXPECT_EQ(relativePairs(), strings { "P|Q" });
    int trashed = -1;
    EXPECT_FALSE(findimages_thread::result_trashDeletedFiles(out, &trashed));
    EXPECT_EQ(trashed, 0);
    EXPECT_TRUE(exists("Y"));
    EXPECT_EQ(m_notices, (std::vector<tnotice> { { 2, kTrashFailed, "Y" } }));
    // Both pairs naming Y return, the unselected Y-Z too, and in their old order ahead of P-Q.
    EXPECT_EQ(relativePairs(), (strings { "X|Y", "Y|Z", "P|Q" }));
    expectNothingLost();

    m_notices.clear();
    markMembers({ "Q" }, &tvexopair::fileChecked);
    // Still holds Y from the first round, which must not be mixed with the result of the second.
    out.clear();
    EXPECT_TRUE(findimages_thread::result_groupSelection_deleteFiles(&out));
    EXPECT_EQ(relativeList(out), strings { "Q" });
    // The group of X, Y and Z exists again, which shows that the pairs restored in the first round
    // count for grouping.
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "X", "Y", "Z" } }));
    EXPECT_FALSE(findimages_thread::result_trashDeletedFiles(out, &trashed));
    EXPECT_EQ(m_notices, (std::vector<tnotice> { { 2, kTrashFailed, "Q" } }));
    EXPECT_EQ(relativePairs(), (strings { "X|Y", "Y|Z", "P|Q" }));
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "X", "Y", "Z" }, { "P", "Q" } }));
    expectNothingLost();
}

// One file of the batch cannot leave its folder: it alone is reported and
// listed again; the other reaches the trash and is counted.
TEST_F(FileOps, EachTrashResultIsCheckedAndCounted)
{
    store({ { "a/X", "a/Y", 900, true }, { "b/P", "b/Q", 800, true } });
    // Nothing can be taken out of an immutable folder, not even by root. Setting the flag needs
    // privileges and a file system that supports it, hence the skip.
    if (!m_tree->makeImmutable("b"))
        GTEST_SKIP() << "chattr +i is not available here";
    TWideStrings out = deleteSelected(0);
    EXPECT_EQ(relativeList(out), (strings { "a/Y", "b/Q" }));
    int trashed = -1;
    // One failure makes the result false, but the counter still tells how many files did go: 1 of
    // 2. Only the pair of the file that stayed comes back.
    EXPECT_FALSE(findimages_thread::result_trashDeletedFiles(out, &trashed));
    EXPECT_EQ(trashed, 1);
    expectTrashHolds({ "a/Y" });
    EXPECT_TRUE(exists("b/Q"));
    EXPECT_EQ(m_notices, (std::vector<tnotice> { { 2, kTrashFailed, "b/Q" } }));
    EXPECT_EQ(relativePairs(), strings { "b/P|b/Q" });
    expectNothingLost();
}

struct tmovecase {
    const char* what;
    int mode;
    std::string folder; // relative; "" is the empty text
    bool result;
    unsigned moved;
    // Both are empty when no file is expected to move, and the place check is then left out.
    std::string movedFrom, movedTo;
    strings remaining;
};

TEST_F(FileOps, MovesToAFolder)
{
    // Mode 1 takes the duplicate side, modes 2 and 4 the original. The moved file's pair leaves
    // the model, and the unselected second pair stays.
    const tmovecase cases[] = {
        { "duplicate side into a folder given without '/'", 1, "dest", true, 1, "b/y.jpg", "dest/y.jpg",
          { "a/w.jpg|c/v.jpg" } },
        { "the same with a final '/'", 1, "dest/", true, 1, "b/y.jpg", "dest/y.jpg", { "a/w.jpg|c/v.jpg" } },
        { "mode 2: the original side", 2, "dest", true, 1, "a/x.jpg", "dest/x.jpg", { "a/w.jpg|c/v.jpg" } },
        { "mode 4: the original side", 4, "dest", true, 1, "a/x.jpg", "dest/x.jpg", { "a/w.jpg|c/v.jpg" } },
        { "an empty folder moves nothing", 1, "", false, 0, "", "", { "a/x.jpg|b/y.jpg", "a/w.jpg|c/v.jpg" } },
    };
    for (const tmovecase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        store({ { "a/x.jpg", "b/y.jpg", 900, true }, { "a/w.jpg", "c/v.jpg", 800, false } });
        mkdir(full("dest").c_str(), 0755);
        // A value no case expects, so the empty folder case proves that 0 is stored even when the
        // call refuses.
        unsigned moved = 99;
        // full("") would name a place in the tree, so the empty folder is passed as a truly empty
        // text.
        TWideString folder = c.folder.empty() ? TWideString() : wide(full(c.folder));
        EXPECT_EQ(findimages_thread::result_selection_moveFilesToFolder(c.mode, folder, &moved), c.result);
        EXPECT_EQ(moved, c.moved);
        if (!c.movedFrom.empty()) {
            EXPECT_EQ(placeOf(c.movedFrom), "files/" + c.movedTo);
        }
        EXPECT_EQ(relativePairs(), c.remaining);
        EXPECT_TRUE(m_notices.empty());
        expectNothingLost();
    }
}

TEST_F(FileOps, MoveOntoAnExistingNameKeepsBothFiles)
{
    store({ { "a/x.jpg", "b/y.jpg", 900, true }, { "a/u.jpg", "b/t.jpg", 800, true } });
    m_tree->make("dest/y.jpg");
    // dest/y.jpg was made after store, so the places are taken again to include it.
    m_before = m_tree->places();
    unsigned moved = 99;
    // The clash on y.jpg makes the result false but does not stop the batch: t.jpg is still moved
    // and counted, and the refused pair stays in the list.
    EXPECT_FALSE(findimages_thread::result_selection_moveFilesToFolder(1, wide(full("dest")), &moved));
    EXPECT_EQ(moved, 1u);
    EXPECT_TRUE(exists("b/y.jpg"));
    EXPECT_TRUE(exists("dest/y.jpg"));
    EXPECT_EQ(placeOf("b/t.jpg"), "files/dest/t.jpg");
    EXPECT_EQ(m_notices, (std::vector<tnotice> { { 3, kTargetExists, "b/y.jpg" } }));
    EXPECT_EQ(relativePairs(), strings { "a/x.jpg|b/y.jpg" });
    expectNothingLost();
}

TEST_F(FileOps, MoveAcrossFileSystemsKeepsDataAndWriteTime)
{
    store({ { "a/x.jpg", "b/y.jpg", 900, true } });
    // utimensat takes the access time first and the write time second; only the second is checked
    // after the move. The nanoseconds are set so that a copy rounded to whole seconds would fail.
    const struct timespec times[2] = { { 1500000000, 0 }, { 1400000000, 123456700 } };
    ASSERT_EQ(utimensat(AT_FDCWD, full("b/y.jpg").c_str(), times, 0), 0);
    mkdir(full("dest").c_str(), 0755);
    vexo_setRenameForTesting(&failWithExdev);
    unsigned moved = 0;
    EXPECT_TRUE(findimages_thread::result_selection_moveFilesToFolder(1, wide(full("dest")), &moved));
    EXPECT_EQ(moved, 1u);
    EXPECT_EQ(placeOf("b/y.jpg"), "files/dest/y.jpg");
    struct stat facts {};
    ASSERT_EQ(stat(full("dest/y.jpg").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1400000000);
    EXPECT_EQ(facts.st_mtim.tv_nsec, 123456700);
    EXPECT_EQ(relativePairs(), strings {});
    expectNothingLost();
}

TEST_F(FileOps, FailedMoveIsReportedInTheAnsiCodePage)
{
    store({ { "a/x.jpg", "b/y.jpg", 900, true } });
    // Removed behind the model's back: the pair still names the file, so the move fails for want
    // of a source.
    ASSERT_EQ(unlink(full("b/y.jpg").c_str()), 0);
    m_before = m_tree->places();
    setAnsiCharsetForTesting("GBK");
    unsigned moved = 99;
    // The target folder exists and has no y.jpg, which leaves the missing source as the cause of
    // the failure.
    bool ok = findimages_thread::result_selection_moveFilesToFolder(1, wide(full("a")), &moved);
    // Put back straight after the call, since TearDown does not reset the charset.
    setAnsiCharsetForTesting(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(m_notices, (std::vector<tnotice> { { 2, "\xd2\xc6\xb6\xaf\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc", "b/y.jpg" } }));
    EXPECT_EQ(relativePairs(), strings { "a/x.jpg|b/y.jpg" });
    expectNothingLost();
}

TEST_F(FileOps, GroupMoveRebuildsTheGroups)
{
    store({ { "A", "B", 900, false }, { "A", "C", 850, false }, { "D", "E", 800, false } });
    mkdir(full("dest").c_str(), 0755);
    // C goes and A-B keeps its group. E was D's only partner, so that group disappears.
    markMembers({ "C", "E" }, &tvexopair::fileChecked);
    int moved = 0;
    EXPECT_TRUE(findimages_thread::result_groupSelection_moveFilesTo(wide(full("dest")), &moved));
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(placeOf("C"), "files/dest/C");
    EXPECT_EQ(placeOf("E"), "files/dest/E");
    EXPECT_EQ(relativePairs(), strings { "A|B" });
    EXPECT_EQ(relativeGroups(), (std::vector<strings> { { "A", "B" } }));
    expectNothingLost();
}

struct toverwritecase {
    const char* what;
    std::vector<tp> pairs;
    strings others; // files in no pair
    unsigned mode;
    bool result;
    // Stays -1 where the call refuses the mode, because the counter is then not written.
    int moved;
    std::vector<std::pair<std::string, std::string>> places; // file -> where it ends ("trash" for the trash)
    strings remaining;
    std::vector<tnotice> notices;
};

TEST_F(FileOps, Overwrite)
{
    // The kept file moves into its partner's folder under its own name: a/x.jpg over b/y.jpg ends
    // as b/x.jpg. Other pairs naming it follow to the new path, and pairs naming the trashed file
    // are dropped. In the last two cases two files want a name in turn: a/x.jpg needs b/x.jpg,
    // which is itself waiting to become c/x.jpg, so a/x.jpg stays and is reported, although
    // b/y.jpg has already gone to the trash.
    const toverwritecase cases[] = {
        { "mode 1: the original takes the duplicate's place",
          { { "a/x.jpg", "b/y.jpg", 900, true },
            { "a/x.jpg", "c/w.jpg", 850, false },
            { "b/y.jpg", "c/z.jpg", 800, false },
            { "c/v.jpg", "a/x.jpg", 700, false } },
          {}, 1, true, 1,
          { { "a/x.jpg", "b/x.jpg" },
            { "b/y.jpg", "trash" },
            { "c/w.jpg", "c/w.jpg" },
            { "c/z.jpg", "c/z.jpg" },
            { "c/v.jpg", "c/v.jpg" } },
          { "b/x.jpg|c/w.jpg", "c/v.jpg|b/x.jpg" }, {} },
        { "mode 2: the duplicate takes the original's place", { { "a/x.jpg", "b/y.jpg", 900, true } }, {}, 2, true, 1,
          { { "a/x.jpg", "trash" }, { "b/y.jpg", "a/y.jpg" } }, {}, {} },
        { "both in one folder: the duplicate goes, the original stays", { { "a/x.jpg", "a/y.jpg", 900, true } }, {}, 1,
          true, 0, { { "a/x.jpg", "a/x.jpg" }, { "a/y.jpg", "trash" } }, {}, {} },
        { "two selected pairs sharing a file: only the first",
          { { "a/x.jpg", "b/y.jpg", 900, true }, { "a/x.jpg", "c/z.jpg", 800, true } }, {}, 1, true, 1,
          { { "a/x.jpg", "b/x.jpg" }, { "b/y.jpg", "trash" }, { "c/z.jpg", "c/z.jpg" } }, { "b/x.jpg|c/z.jpg" }, {} },
        { "folders differing in case are two folders", { { "a/x.jpg", "A/y.jpg", 900, true } }, {}, 1, true, 1,
          { { "a/x.jpg", "A/x.jpg" }, { "A/y.jpg", "trash" } }, {}, {} },
        { "mode 3 changes nothing", { { "a/x.jpg", "b/y.jpg", 900, true } }, {}, 3, false, -1,
          { { "a/x.jpg", "a/x.jpg" }, { "b/y.jpg", "b/y.jpg" } }, { "a/x.jpg|b/y.jpg" }, {} },
        { "mode 0 changes nothing", { { "a/x.jpg", "b/y.jpg", 900, true } }, {}, 0, false, -1,
          { { "a/x.jpg", "a/x.jpg" }, { "b/y.jpg", "b/y.jpg" } }, { "a/x.jpg|b/y.jpg" }, {} },
        { "a third file at the new path goes to the trash, reported",
          { { "a/x.jpg", "b/y.jpg", 900, true }, { "b/x.jpg", "c/q.jpg", 800, false } }, {}, 1, true, 1,
          { { "a/x.jpg", "b/x.jpg" }, { "b/y.jpg", "trash" }, { "b/x.jpg", "trash" }, { "c/q.jpg", "c/q.jpg" } },
          {}, { { 3, kTargetTrashed, "b/x.jpg" } } },
        { "a file at the new path that still has to move is not trashed",
          { { "a/x.jpg", "b/y.jpg", 900, true }, { "b/x.jpg", "c/w.jpg", 800, true } }, {}, 1, false, 1,
          { { "a/x.jpg", "a/x.jpg" }, { "b/y.jpg", "trash" }, { "b/x.jpg", "c/x.jpg" }, { "c/w.jpg", "trash" } }, {},
          { { 2, kMoveFailed, "a/x.jpg" } } },
        { "a file this overwrite moved is not trashed",
          { { "a/x.jpg", "c/y.jpg", 900, true }, { "b/x.jpg", "c/z.jpg", 800, true } }, {}, 1, false, 1,
          { { "a/x.jpg", "c/x.jpg" }, { "b/x.jpg", "b/x.jpg" }, { "c/y.jpg", "trash" }, { "c/z.jpg", "trash" } }, {},
          { { 2, kMoveFailed, "b/x.jpg" } } },
    };
    for (const toverwritecase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        store(c.pairs);
        for (const std::string& other : c.others)
            m_tree->make(other);
        m_before = m_tree->places();
        int moved = -1;
        EXPECT_EQ(findimages_thread::vexo_result_selection_moveFilesTo(c.mode, &moved), c.result);
        EXPECT_EQ(moved, c.moved);
        // Forces a case to name the place of every file, so no unexpected change can slip by
        // unstated.
        EXPECT_EQ(c.places.size(), m_before.size()) << "every file's place is stated";
        for (const auto& place : c.places) {
            std::string where = placeOf(place.first);
            if (place.second == "trash") {
                // Matches the start of the text only; the name inside the trash is left open.
                EXPECT_EQ(where.rfind("trash:", 0), 0u) << place.first << " is at " << where;
            } else {
                EXPECT_EQ(where, "files/" + place.second) << place.first;
            }
        }
        EXPECT_EQ(relativePairs(), c.remaining);
        EXPECT_EQ(m_notices, c.notices);
        for (const filetree::ttrashentry& entry : m_tree->trashEntries())
            EXPECT_TRUE(entry.wellFormed) << entry.name;
        expectNothingLost();
    }
}

// A destination that cannot reach the trash: nothing moves, and the pairs
// whose destination did go are dropped with it.
TEST_F(FileOps, OverwriteAfterAFailedBatch)
{
    // The replaced files b/y.jpg and c/t.jpg are trashed before anything moves. The first goes,
    // the second is stuck in its immutable folder, and that cancels both moves.
    store({ { "a/x.jpg", "b/y.jpg", 900, true },
            { "d/u.jpg", "c/t.jpg", 800, true },
            { "a/x.jpg", "e/s.jpg", 700, false } });
    if (!m_tree->makeImmutable("c"))
        GTEST_SKIP() << "chattr +i is not available here";
    int moved = -1;
    EXPECT_FALSE(findimages_thread::vexo_result_selection_moveFilesTo(1, &moved));
    EXPECT_EQ(moved, 0);
    EXPECT_TRUE(exists("a/x.jpg"));
    EXPECT_TRUE(exists("d/u.jpg"));
    EXPECT_TRUE(exists("c/t.jpg"));
    expectTrashHolds({ "b/y.jpg" });
    // a/x.jpg|b/y.jpg is gone with its trashed file. The pair with e/s.jpg keeps the old path of
    // a/x.jpg, because that file did not move.
    EXPECT_EQ(relativePairs(), (strings { "d/u.jpg|c/t.jpg", "a/x.jpg|e/s.jpg" }));
    expectNothingLost();
}

} // namespace

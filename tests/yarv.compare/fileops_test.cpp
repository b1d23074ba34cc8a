// File operations of the main window on a real file tree with its own trash:
// what is selected is what is acted on, deletions reach the trash file by
// file, moves never overwrite, and after every operation each file of the
// tree is still somewhere (in place, moved, or in the trash).

#include <sys/stat.h>
#include <unistd.h>

#include "resultsfixture.h"
#include "support/testprocess.h"
#include "vexolib/search/findimages_thread.h"

namespace apptest {
namespace {

using resultfixtures::addPair;
using resultfixtures::pairTexts;

// Each test builds its pairs with pairOf, whose last argument says whether the pair is selected,
// then drives the window and compares the tree with a snapshot taken before. Tests that leave
// answer alone rely on the fixture's starting value confirming the question.
class fileOps : public resultsTest {
protected:
    std::vector<std::string> pairsLeft() { return pairTexts(); }
};

TEST_F(fileOps, DuplicateSharedByThreeSelectedPairsGoesToTheTrashOnceAndTakesAllItsPairs)
{
    // Three selected pairs name the same second file, so a delete that worked pair by pair would
    // meet b/dup.jpg three times. The fourth pair is unselected and shares no file with them, so
    // it has to survive.
    pairOf("a/one.jpg", "b/dup.jpg", 990, true);
    pairOf("a/two.jpg", "b/dup.jpg", 980, true);
    pairOf("a/three.jpg", "b/dup.jpg", 970, true);
    pairOf("c/keep.jpg", "c/keep2.jpg", 960, false);
    window->doReloadResultList(true, true, 3);
    const filetree::tplaces before = tree.places();
    answer = 1;

    // Mode 0 deletes the second file of each selected pair. The deletion goes on after this call
    // returns, which is why the wait icon is checked before waitDeletions and again after it.
    window->deleteSelectedFiles(0);
    // The question counts the selected pairs; the status the files.
    ASSERT_EQ(std::vector<std::string>({ "将删除 3 个重复文件" }), asked);
    EXPECT_TRUE(window->waitIconShown());
    ASSERT_TRUE(waitDeletions());

    EXPECT_EQ("成功删除 1 个文件", window->statusText());
    EXPECT_FALSE(window->waitIconShown());
    const std::vector<filetree::ttrashentry> entries = tree.trashEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(tree.path("b/dup.jpg"), entries[0].originalPath);
    EXPECT_TRUE(entries[0].wellFormed);
    // The trash is also read through the trash-list command, so the entry has to make sense to a
    // program other than the tree's own reader.
    std::string listed;
    ASSERT_EQ(0, testsupport::runProcess({ "trash-list" }, &listed));
    EXPECT_NE(std::string::npos, listed.find(tree.path("b/dup.jpg"))) << listed;
    EXPECT_EQ(std::vector<std::string>({ "c/keep.jpg|c/keep2.jpg" }), relPairs());
    // The list view is counted apart from the results behind it: four pairs less the three that
    // named dup.jpg leave one row.
    EXPECT_EQ(1, window->pairs()->getItemsCount());
    EXPECT_TRUE(filetree::nothingLost(before, tree.places()));
    EXPECT_EQ("trash:dup.jpg", tree.placeOf("b/dup.jpg"));
}

TEST_F(fileOps, CancelLeavesFilesAndListsAsTheyWere)
{
    struct tcase {
        int page;
        int mode;
        const char* question;
    };
    // Page 1 counts the two selected pairs: mode 0 their duplicates, mode 1 their originals, mode
    // 2 both sides. Page 2 counts files ticked one by one, and just one is ticked below, so its
    // question says 1 although both pairs are still selected.
    const tcase cases[] = {
        { 1, 0, "将删除 2 个重复文件" },
        { 1, 1, "将删除 2 个原文件" },
        { 1, 2, "将删除 2 对原文件和重复文件" },
        { 2, 0, "将删除 1 个选定文件" },
    };
    pairOf("x/p.jpg", "x/q.jpg", 990, true);
    pairOf("y/p.jpg", "y/q.jpg", 980, true);
    {
        // The result lock is held while a member is reached through its pointer, and the block
        // ends it before any operation of the window runs.
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_getGroupMember(0, 1)->fileChecked = 1;
    }
    const filetree::tplaces before = tree.places();
    const std::vector<std::string> pairs = pairsLeft();
    answer = 2;
    // A declined question must change nothing, so the four cases can share one setup and one
    // snapshot. Only asked has to be emptied, or the questions of earlier rounds would pile up in
    // it.
    for (const tcase& c : cases) {
        asked.clear();
        window->page = c.page;
        window->deleteSelectedFiles(c.mode);
        EXPECT_EQ(std::vector<std::string>({ c.question }), asked) << c.mode;
        EXPECT_EQ(0, window->runningDeletions());
        EXPECT_EQ(pairs, pairsLeft());
        EXPECT_EQ(before, tree.places());
    }
}

TEST_F(fileOps, WithoutConfirmationDeletingStartsAtOnce)
{
    ASSERT_TRUE(tappsettings::instance()->setConfirmDelete(false));
    pairOf("p/o.jpg", "p/d.jpg", 990, true);
    window->deleteSelectedFiles(0);
    // An empty list of questions shows that the setting skipped the question itself, not that the
    // question was put and confirmed.
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(waitDeletions());
    EXPECT_EQ("trash:d.jpg", tree.placeOf("p/d.jpg"));
    EXPECT_TRUE(pairsLeft().empty());
}

TEST_F(fileOps, GroupPageDeleteKeyTakesTheSelectedRowsAndTheButtonTheCheckedOnes)
{
    pairOf("g/a.jpg", "g/b.jpg", 990, false);
    pairOf("h/a.jpg", "h/b.jpg", 980, false);
    window->page = 2;
    // A selected row in the first group, a ticked box in the second.
    std::string rowFile, boxFile;
    // The two marks are different fields: checked is the selected row, fileChecked the ticked box.
    // The paths are copied to strings under the lock, because the deletion rebuilds the groups and
    // the member pointers must not be used after that.
    auto mark = [&] {
        tautolock guard(findimages_thread::result_lock());
        tvexopair* row = findimages_thread::result_getGroupMember(0, 0);
        tvexopair* box = findimages_thread::result_getGroupMember(1, 1);
        row->checked = 1;
        box->fileChecked = 1;
        rowFile = rel(resultfixtures::narrow(row->original.path));
        boxFile = rel(resultfixtures::narrow(box->original.path));
    };
    mark();
    const filetree::tplaces before = tree.places();

    // The key goes by the selected row, so the ticked file in the other group has to stay where it
    // is.
    window->onDeleteKey();
    ASSERT_EQ(std::vector<std::string>({ "将删除 1 个选定文件" }), asked);
    ASSERT_TRUE(waitDeletions());
    // rfind with position 0 can match only at the start, so 0 means the place begins with
    // "trash:". The file name after it is left open, since the test does not fix which file of the
    // group a row holds.
    EXPECT_EQ(0u, tree.placeOf(rowFile).rfind("trash:", 0)) << rowFile;
    EXPECT_EQ("files/" + boxFile, tree.placeOf(boxFile));

    // The groups were made anew without the deleted file: mark again.
    {
        // The first group lost one of its two files and is gone, so the other group has moved from
        // index 1 to 0. Indexes and pointers taken before the deletion no longer apply.
        tautolock guard(findimages_thread::result_lock());
        ASSERT_NE(nullptr, findimages_thread::result_getGroupAt(0));
        ASSERT_EQ(nullptr, findimages_thread::result_getGroupAt(1));
        findimages_thread::result_getGroupMember(0, 1)->fileChecked = 1;
        boxFile = rel(resultfixtures::narrow(findimages_thread::result_getGroupMember(0, 1)->original.path));
    }
    asked.clear();
    // The button asks the same question as the key but takes the ticked box: no row is selected
    // here, and the one file counted is boxFile.
    window->onBtnClick(window->boundView("btnDelDupFile"), "btnDelDupFile", kelm::PointInt {}, 0, 0);
    ASSERT_EQ(std::vector<std::string>({ "将删除 1 个选定文件" }), asked);
    ASSERT_TRUE(waitDeletions());
    EXPECT_EQ(0u, tree.placeOf(boxFile).rfind("trash:", 0)) << boxFile;
    EXPECT_TRUE(filetree::nothingLost(before, tree.places()));
    EXPECT_EQ(2u, tree.trashEntries().size());
}

TEST_F(fileOps, DeletingAWholeGroupTakesOnlyThatGroupsFiles)
{
    pairOf("k/a.jpg", "k/b.jpg", 990, false);
    pairOf("m/a.jpg", "m/b.jpg", 980, false);
    // Before the group list was ever filled there is no current group: the
    // operation says so and touches nothing.
    window->page = 2;
    const filetree::tplaces before = tree.places();
    window->onDeleteGroup();
    EXPECT_EQ(std::vector<std::string>({ "未选定分组" }), asked);
    EXPECT_EQ(before, tree.places());

    // Unlike the plain assignment to page above, showPage also fills the group list, and without
    // that there is no group to make current.
    showPage(2);
    window->setCurrentGroupRow({ 0, 1 });
    {
        // A row of the other group is selected at this moment.
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_getGroupMember(1, 0)->checked = 1;
    }
    asked.clear();
    window->onDeleteGroup();
    // The count of 2 is k/a.jpg and k/b.jpg, the members of the current group. Had the selected
    // row in the other group been added, the question would say 3.
    EXPECT_EQ(std::vector<std::string>({ "将删除 2 个选定文件" }), asked);
    ASSERT_TRUE(waitDeletions());
    EXPECT_EQ("trash:a.jpg", tree.placeOf("k/a.jpg"));
    EXPECT_EQ("trash:b.jpg", tree.placeOf("k/b.jpg"));
    EXPECT_EQ("files/m/a.jpg", tree.placeOf("m/a.jpg"));
    EXPECT_EQ("files/m/b.jpg", tree.placeOf("m/b.jpg"));
    EXPECT_TRUE(filetree::nothingLost(before, tree.places()));
    EXPECT_EQ(std::vector<std::string>({ "m/a.jpg|m/b.jpg" }), relPairs());
}

TEST_F(fileOps, AMoveOntoAnExistingNameSkipsItAndOverwritesNothing)
{
    pairOf("src/o1.jpg", "src/same.jpg", 990, true);
    pairOf("src/o2.jpg", "src/new.jpg", 980, true);
    tree.make("target/same.jpg");
    const filetree::tplaces before = tree.places();
    // The folder dialog takes its answer from this script, so the answer must be pushed before the
    // move opens the dialog.
    kelm::scriptedFileDialogs().pushAnswer(fileNameToWide(tree.path("target").c_str()));
    window->moveSelectFilesToFolder(1);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("将把选定的 2 个重复文件移动到 " + tree.path("target") + " 文件夹下", asked[0]);
    port->pumpUntilIdle();

    // Two files were selected; same.jpg meets a taken name and new.jpg does not, which gives the
    // text for a partial failure with a count of 1.
    EXPECT_EQ("部分重复文件移动失败，成功移动 1 个文件", window->statusText());
    EXPECT_EQ("files/src/same.jpg", tree.placeOf("src/same.jpg"));
    EXPECT_EQ("files/target/same.jpg", tree.placeOf("target/same.jpg"));
    EXPECT_EQ("files/target/new.jpg", tree.placeOf("src/new.jpg"));
    // Only the pair whose duplicate really moved leaves the results; the pair of the skipped file
    // stays and can be acted on again.
    EXPECT_EQ(std::vector<std::string>({ "src/o1.jpg|src/same.jpg" }), relPairs());
    EXPECT_TRUE(filetree::nothingLost(before, tree.places()));
    // This has to stop the test when the log is empty, because back() on an empty container is
    // undefined.
    ASSERT_FALSE(window->opLogs().empty());
    // A warning: about the move as a whole (1) or about the file kept (4).
    const int type = window->opLogs().back().type;
    EXPECT_TRUE(type == 1 || type == 4) << type;
}

TEST_F(fileOps, ACrossDeviceMoveKeepsContentAndTime)
{
    // mkdtemp writes the final name over the six X characters, so it needs a writable array, not a
    // string literal.
    char pattern[] = "/dev/shm/yarvmoveXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string target = pattern;
    struct stat treeFacts {}, shmFacts {};
    ASSERT_EQ(0, stat(tree.files().c_str(), &treeFacts));
    ASSERT_EQ(0, stat(target.c_str(), &shmFacts));
    // A rename cannot cross file systems, so with differing device numbers the move has to copy
    // the content and remove the source. On one device the test would prove nothing about that.
    ASSERT_NE(treeFacts.st_dev, shmFacts.st_dev) << "/dev/shm must be another file system";

    pairOf("far/o.jpg", "far/d.jpg", 990, true);
    const std::string source = tree.path("far/d.jpg");
    // The second entry is the modification time. Its nanoseconds expose a copy that carries over
    // whole seconds only.
    struct timespec times[2] = { { 1600000000, 0 }, { 1600000000, 123456789 } };
    ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), times, 0));
    ASSERT_TRUE(tappsettings::instance()->setConfirmMove(false));
    window->doMoveSelectFilesToFolder(1, fileNameToWide(target.c_str()));

    struct stat moved {};
    const std::string arrived = target + "/d.jpg";
    EXPECT_EQ(0, stat(arrived.c_str(), &moved));
    EXPECT_EQ(filetree::ttree::contentOf("far/d.jpg"), testsupport::readFile(arrived));
    EXPECT_EQ(1600000000, moved.st_mtim.tv_sec);
    EXPECT_EQ(123456789, moved.st_mtim.tv_nsec);
    // The file has left the tree altogether, so it has no place in it. That is why this test
    // checks the arrived copy and does not call nothingLost.
    EXPECT_EQ("", tree.placeOf("far/d.jpg"));
    EXPECT_EQ("成功移动 1 个重复文件到 " + target, window->statusText());
    EXPECT_TRUE(pairsLeft().empty());
    // The target lies outside the test's tree and is removed by hand. The checks after the move
    // are EXPECTs, so this line is reached even when one of them fails.
    testsupport::runProcess({ "rm", "-rf", target });
}

TEST_F(fileOps, MoveOutcomeTexts)
{
    // Nothing selected: nothing moves, and the status says so.
    pairOf("n/o.jpg", "n/d.jpg", 990, false);
    window->doMoveSelectFilesToFolder(1, fileNameToWide(tree.path("n").c_str()));
    EXPECT_EQ("一个文件都没有移动", window->statusText());
    // Every target taken.
    {
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_getPairAt(0)->checked = 1;
    }
    tree.make("t/d.jpg");
    // The only selected duplicate meets a taken name, so no file moves at all. This gives a text
    // of its own, different from the partial failure and from an empty selection.
    window->doMoveSelectFilesToFolder(1, fileNameToWide(tree.path("t").c_str()));
    EXPECT_EQ("重复文件移动失败", window->statusText());
    EXPECT_EQ("files/n/d.jpg", tree.placeOf("n/d.jpg"));
    EXPECT_EQ("files/t/d.jpg", tree.placeOf("t/d.jpg"));
}

TEST_F(fileOps, BothReplaceModes)
{
    struct tcase {
        int mode;
        const char* question;
        const char* trashed;   // the file that gives up its place
        const char* movedFrom; // the file that takes it
        const char* movedTo;
    };
    // In mode 1 the original moves into the duplicate's folder and the duplicate goes to the
    // trash; mode 2 is the mirror image. The moving file keeps its own name: v/orig.jpg ends as
    // w/orig.jpg, not as w/dup.jpg.
    const tcase cases[] = {
        { 1, "将把 1 个原文件移动替换重复文件", "w/dup.jpg", "v/orig.jpg", "files/w/orig.jpg" },
        { 2, "将把 1 个重复文件移动替换原文件", "v/orig.jpg", "w/dup.jpg", "files/v/dup.jpg" },
    };
    for (const tcase& c : cases) {
        // The round before has moved one file and trashed the other, so results and both folders
        // are cleared and the pair is made again. The snapshot must come after that, or it would
        // describe the wrong files.
        resultfixtures::resetResults();
        testsupport::runProcess({ "rm", "-rf", tree.files() + "/v", tree.files() + "/w" });
        pairOf("v/orig.jpg", "w/dup.jpg", 990, true);
        const filetree::tplaces before = tree.places();
        asked.clear();
        window->replaceSelectedFiles(c.mode);
        EXPECT_EQ(std::vector<std::string>({ c.question }), asked);
        port->pumpUntilIdle();
        EXPECT_EQ("成功移动 1 个文件", window->statusText()) << c.mode;
        EXPECT_EQ(0u, tree.placeOf(c.trashed).rfind("trash:", 0)) << c.mode;
        EXPECT_EQ(c.movedTo, tree.placeOf(c.movedFrom)) << c.mode;
        EXPECT_TRUE(filetree::nothingLost(before, tree.places())) << c.mode;
    }
}

TEST_F(fileOps, AFileThatCannotBeTrashedStaysAndIsCountedAsFailed)
{
    tree.blockTrash();
    pairOf("f/o.jpg", "f/d.jpg", 990, true);
    pairOf("f/o2.jpg", "f/d2.jpg", 980, true);
    window->doReloadResultList(true, true, 1);
    const filetree::tplaces before = tree.places();
    window->deleteSelectedFiles(0);
    ASSERT_TRUE(waitDeletions());
    EXPECT_EQ("删除 2 个文件失败", window->statusText());
    // Equal snapshots say more than nothingLost would: no file may have changed its place, not
    // even by a move that could be traced.
    EXPECT_EQ(before, tree.places());
    // Their pairs came back.
    EXPECT_EQ(2u, pairsLeft().size());
}

TEST_F(fileOps, TheWaitIconStaysUntilTheLastDeletionEnds)
{
    pairOf("w1/o.jpg", "w1/d.jpg", 990, true);
    window->deleteSelectedFiles(0);
    pairOf("w2/o.jpg", "w2/d.jpg", 980, true);
    window->deleteSelectedFiles(0);
    // The first deletion may already have ended by now, so at least one is expected to be running,
    // not exactly two.
    EXPECT_GE(window->runningDeletions(), 1);
    // Events are handled one at a time, so the icon is compared with the counter after each step
    // and not just at the end. The limit of 2000 rounds keeps a deletion that never ends from
    // hanging the test.
    for (int i = 0; i < 2000 && window->runningDeletions() > 0; ++i) {
        if (!port->pumpOne())
            port->waitForEvents(5);
        EXPECT_EQ(window->runningDeletions() > 0, window->waitIconShown());
    }
    EXPECT_EQ(0, window->runningDeletions());
    EXPECT_FALSE(window->waitIconShown());
    EXPECT_EQ(2u, tree.trashEntries().size());
}

TEST_F(fileOps, TheDeleteKeyActsByPage)
{
    pairOf("d/o.jpg", "d/d.jpg", 990, true);
    window->page = 0;
    window->onDeleteKey();
    EXPECT_EQ(1, window->removedFolders);
    window->page = 3;
    window->onDeleteKey();
    // The pair stays selected through pages 0 and 3, so a key press that reached the file deletion
    // there would have asked a question. Page 0 removes folders instead, and page 3 does nothing.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(1u, pairsLeft().size());
    window->page = 1;
    window->onDeleteKey();
    EXPECT_EQ(std::vector<std::string>({ "将删除 1 个重复文件" }), asked);
    ASSERT_TRUE(waitDeletions());
    EXPECT_TRUE(pairsLeft().empty());
}

TEST_F(fileOps, TheSelectedRowsOfThePairListAreWhatIsDeleted)
{
    pairOf("s/1.jpg", "s/1d.jpg", 995, false);
    pairOf("s/2.jpg", "s/2d.jpg", 990, false);
    pairOf("s/3.jpg", "s/3d.jpg", 985, false);
    window->doReloadResultList(false, false, 1);
    // Nothing was selected before: the reload did not pick a row.
    window->pairs()->setSelectIndexs(kelm::TIndexList { 0, 2 });
    // This carries the rows selected in the view over to the pair data that the deletion works
    // from.
    window->updateSelectedFileItemDatas();
    const filetree::tplaces before = tree.places();
    // Mode 1 takes the originals of rows 0 and 2. The unselected row between them would show a
    // shift in the indexes while pairs are being removed.
    window->deleteSelectedFiles(1);
    ASSERT_TRUE(waitDeletions());
    EXPECT_EQ("trash:1.jpg", tree.placeOf("s/1.jpg"));
    EXPECT_EQ("files/s/2.jpg", tree.placeOf("s/2.jpg"));
    EXPECT_EQ("trash:3.jpg", tree.placeOf("s/3.jpg"));
    EXPECT_EQ(std::vector<std::string>({ "s/2.jpg|s/2d.jpg" }), relPairs());
    EXPECT_TRUE(filetree::nothingLost(before, tree.places()));
}


} // namespace
} // namespace apptest

// The result lists over a fixture model: texts, the selection kept across
// reloads, reloads of a hidden page, sorting by header clicks.

#include "apptestsupport.h"
#include "resultsfixture.h"
#include "kelm/control/listviewheader.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/popupmenulistview.h"
#include "kelm/view/tnotifyparams.h"
#include "support/recordingshell.h"
#include "kelm/control/buttongroup.h"
#include "vexolib/search/tvexostatus.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/resulttexts.h"

namespace apptest {
namespace {

using resultfixtures::addPair;
using resultfixtures::pairTexts;

class resultLists : public resultsTest {
protected:
    // The similarity falls by one from pair to pair, so the pairs are added in descending order
    // and row i holds i.jpg and its "d" file. The files need not exist, and the window's list does
    // not change until a reload.
    void addPairs(int count)
    {
        for (int i = 0; i < count; ++i)
            addPair("/l/" + std::to_string(i) + ".jpg", "/l/" + std::to_string(i) + "d.jpg", 999 - i);
    }
    std::vector<int> checkedRows()
    {
        std::vector<int> rows;
        // Held over the whole loop: the NoLock getter takes no lock itself, and the pair pointers
        // are only good while the model cannot change. The getter returns null past the last row,
        // which ends the loop.
        tautolock guard(findimages_thread::result_lock());
        for (int i = 0; tvexopair* pair = findimages_thread::result_getPairAtNoLock(i); ++i)
            if (pair->checked)
                rows.push_back(i);
        return rows;
    }
    // Takes pairs off the end of the model only; the list on screen keeps its old rows until the
    // next reload. At least count pairs must be there, since back() is not defined on an empty
    // vector.
    void dropLastPairs(int count)
    {
        tautolock guard(findimages_thread::result_lock());
        std::vector<tvexopair*>& pairs = resultModel().pairs;
        for (int i = 0; i < count; ++i) {
            // The key goes first because pairKey() reads the pair that is deleted next. Left
            // behind, it would stand for a pair that no longer exists.
            resultModel().pairKeys.erase(pairKey(*pairs.back()));
            delete pairs.back();
            pairs.pop_back();
        }
    }
};

TEST_F(resultLists, KeepSelectionClampsTheOldCurrentRow)
{
    addPairs(5);
    window->doReloadResultList(true, false, 1);
    // Without an old row the first one is chosen.
    EXPECT_EQ(std::vector<int>({ 0 }), checkedRows());
    EXPECT_EQ(0, window->pairs()->getSelectIndex());
    // Moves the selection in the list; updateSelectedFileItemDatas() then carries it over to the
    // checked marks of the pairs.
    window->pairs()->setSelectIndex(4, true);
    window->updateSelectedFileItemDatas();
    // The selected pair goes: the row at the old index, clamped, is chosen.
    {
        tautolock guard(findimages_thread::result_lock());
        // With the mark cleared no checked pair is left, so the reload has only the old row index
        // to go by.
        findimages_thread::result_getPairAtNoLock(4)->checked = 0;
    }
    dropLastPairs(2);
    window->doReloadResultList(true, false, 1);
    EXPECT_EQ(3, window->pairs()->getItemsCount());
    // The old index 4 is beyond the three rows left and is brought down to the last one, 2.
    EXPECT_EQ(std::vector<int>({ 2 }), checkedRows());
    EXPECT_EQ(2, window->pairs()->getSelectIndex());
    // Without keepSelection nothing is chosen.
    {
        tautolock guard(findimages_thread::result_lock());
        // Cleared by hand so that an empty result below can only mean that the reload chose no
        // row.
        findimages_thread::result_getPairAtNoLock(2)->checked = 0;
    }
    window->doReloadResultList(false, false, 1);
    EXPECT_TRUE(checkedRows().empty());
    // An empty view selects nothing.
    resultfixtures::resetResults();
    window->doReloadResultList(true, false, 1);
    EXPECT_EQ(0, window->pairs()->getItemsCount());
    EXPECT_EQ(-1, window->pairs()->getSelectIndex());
}

TEST_F(resultLists, AReloadOfAHiddenPageOnlyMarksItDirty)
{
    addPairs(3);
    // Page 2 holds the groups, so the pair list is hidden while the reload below asks for it. The
    // last argument of doReloadResultList() picks the lists: 1 the pairs, 2 the groups, 3 both.
    window->page = 2;
    window->doReloadResultList(true, false, 1);
    EXPECT_TRUE(window->isPairListDirty());
    EXPECT_EQ(0, window->pairs()->getItemsCount());
    window->page = 1;
    // Called directly because the test only set the page field; no tab was clicked that would have
    // reported the change.
    window->onPageChanged();
    EXPECT_FALSE(window->isPairListDirty());
    EXPECT_EQ(3, window->pairs()->getItemsCount());
    EXPECT_EQ(std::vector<int>({ 0 }), checkedRows());
    // Back again without a pending reload: the rows stay as they are.
    addPairs(4);
    window->onPageChanged();
    // The model has grown, but without the dirty mark a page change does not fill the list again.
    EXPECT_EQ(3, window->pairs()->getItemsCount());
}

// A search shows the pair page through the tab bar; its end fills the
// list shown, and the group list when its tab is clicked.
TEST_F(resultLists, ASearchsEndFillsTheListsShownThroughTheTabBar)
{
    auto* tabs = dynamic_cast<kelm::TabBar*>(window->boundView("titleTabbar"));
    ASSERT_NE(nullptr, tabs);
    // Starts on another tab, so that going to tab 1 below is a real change of page.
    tabs->setTabIndex(0);
    port->pumpUntilIdle();
    addPair("/t/a.jpg", "/t/b.jpg", 990);
    addPair("/t/a.jpg", "/t/c.jpg", 980);
    addPair("/t/d.jpg", "/t/e.jpg", 970);
    addPair("/t/f.jpg", "/t/g.jpg", 960);
    tabs->setTabIndex(1);
    port->pumpUntilIdle();
    // The end of the search asks for both lists. The pair list is on screen and fills at once,
    // while the group list is only marked dirty until its tab is opened.
    window->onSearchProgress(csFinished, TWideString());
    port->pumpUntilIdle();
    EXPECT_FALSE(window->isPairListDirty());
    EXPECT_EQ(4, window->pairs()->getItemsCount());
    EXPECT_EQ(0, window->pairs()->getSelectIndex());
    EXPECT_TRUE(window->isGroupListDirty());
    tabs->setTabIndex(2);
    port->pumpUntilIdle();
    EXPECT_FALSE(window->isGroupListDirty());
    // Four pairs give three groups, because the two pairs that share /t/a.jpg join: a, b, c, then
    // d, e, then f, g.
    EXPECT_EQ(3, window->groups()->getGroupCount());
}

// The header lays its columns side by side (fixed widths as they are, the
// others sharing the rest), and every row's cells lie under their columns.
TEST_F(resultLists, RowCellsLieUnderTheirHeaderColumns)
{
    addPair("/c/a.jpg", "/c/b.jpg", 990);
    addPair("/c/a.jpg", "/c/c.jpg", 980);
    const struct {
        int page;
        std::vector<const char*> cells; // by column; null: none
        std::vector<int> fixedWidthsDp; // by column; 0: shares the rest
    } cases[] = {
        { 1, { "srcCell", "dupCell", "svalue" }, { 0, 0, 80 } },
        { 2, { nullptr, "svalue", "sfilename", "filesize", "filedate" }, { 104, 60, 0, 80, 140 } },
    };
    for (const auto& c : cases) {
        showPage(c.page);
        window->doReloadResultList(true, false, 3);
        // The rectangles are read only after several rounds of running posted work and laying out,
        // so that a layout caused by an earlier round is done as well.
        for (int i = 0; i < 3; ++i) {
            port->pumpUntilIdle();
            window->layoutIfNeeded(false);
        }
        kelm::ListView* list = c.page == 1 ? window->pairs() : window->groups();
        kelm::View* header = list->getHeader()->getView();
        // An ASSERT, because the loop below uses one index for the header's children and for the
        // expected cells.
        ASSERT_EQ(c.cells.size(), static_cast<size_t>(header->childCount())) << c.page;
        kelm::View* row = list->getItemView(c.page == 1 ? 0 : 1);
        ASSERT_NE(nullptr, row) << c.page;
        // Where the next column has to begin: at the right edge of the one before. A gap or an
        // overlap therefore fails at the column where it starts, and after the last column x must
        // equal the header's width.
        int x = 0;
        for (size_t k = 0; k < c.cells.size(); ++k) {
            const kelm::RectInt column = header->childAt(static_cast<int>(k))->getRect();
            EXPECT_EQ(x, column.x) << c.page << ":" << k;
            // Compares dp with pixels directly, which holds only at a display scale of 1.
            if (c.fixedWidthsDp[k] > 0)
                EXPECT_EQ(c.fixedWidthsDp[k], column.width) << c.page << ":" << k;
            x = column.x + column.width;
            // Skipped only after x has moved on, so a column without a named cell still takes its
            // place in the sum.
            if (!c.cells[k])
                continue;
            kelm::View* cell = row->findViewByName(c.cells[k], true);
            ASSERT_NE(nullptr, cell) << c.cells[k];
            EXPECT_EQ(column.x, cell->getRect().x) << c.cells[k];
            EXPECT_EQ(column.width, cell->getRect().width) << c.cells[k];
        }
        EXPECT_EQ(header->getRect().width, x) << c.page;
    }
}

// The buttons floating over the lists sit at the bottom right, each about
// as wide as its text (a wrapped width took the whole list's).
TEST_F(resultLists, FloatingButtonsKeepToTheBottomRight)
{
    const std::pair<const char*, int> buttons[] = { { "selAllBtn", 1 }, { "showSelBtn", 1 }, { "deSelBtn", 1 },
        { "selAllBtnGroup", 2 }, { "deSelBtnGroup", 2 }, { "showSelBtnGroup", 2 }, { "delAllLogBtn", 3 } };
    for (const auto& [name, page] : buttons) {
        kelm::View* button = window->boundView(name);
        ASSERT_NE(nullptr, button) << name;
        // The page has to be the one the button lies on, since a hidden page need not be laid out.
        showPage(page);
        // Made visible by the test itself, whatever the selection would decide, and hidden again
        // at the end of the turn.
        button->setVisibility(kelm::VISIBILITY_SHOWN);
        port->pumpUntilIdle();
        window->layoutIfNeeded(false);
        const kelm::RectInt rect = button->getRect();
        // A view's rectangle is relative to its parent, so only the parent's width and height are
        // used below, not its position.
        const kelm::RectInt parent = button->getParent()->getRect();
        // The limits catch both a button with hardly any width and one stretched to the width of
        // the list.
        EXPECT_GT(rect.width, 30) << name;
        EXPECT_LT(rect.width, 100) << name;
        EXPECT_GT(rect.x, parent.width / 2) << name;
        EXPECT_LE(rect.x + rect.width, parent.width - button->getMargins().right) << name;
        EXPECT_LE(rect.y + rect.height, parent.height - button->getMargins().bottom) << name;
        EXPECT_GT(rect.y, parent.height / 2) << name;
        button->setVisibility(kelm::VISIBILITY_HIDDEN);
    }
}

// A double click opens the file of the cell under the pointer: the names
// and thumbnails of either side; the similarity opens nothing.
TEST_F(resultLists, ADoubleClickOpensTheFileOfTheCellUnderThePointer)
{
    // Records what the window asks the shell to open, so that no program is started for these
    // files, which do not exist.
    testsupport::recordingShell shell;
    addPair("/d/original.jpg", "/d/duplicate.jpg", 990);
    window->doReloadResultList(true, false, 1);
    for (int i = 0; i < 3; ++i) {
        port->pumpUntilIdle();
        window->layoutIfNeeded(false);
    }
    kelm::ListView* list = window->pairs();
    kelm::View* row = list->getItemView(0);
    ASSERT_NE(nullptr, row);
    const struct {
        const char* cell;
        std::vector<std::string> opened;
    } cases[] = {
        { "sfilename", { "/d/original.jpg" } },
        { "sfilethumb", { "/d/original.jpg" } },
        { "dfilename", { "/d/duplicate.jpg" } },
        { "dfilethumb", { "/d/duplicate.jpg" } },
        { "svalue", {} },
    };
    for (const auto& c : cases) {
        // Cleared on each turn: the empty list expected for "svalue" would otherwise still hold
        // the files of the cells before it.
        shell.calls.clear();
        kelm::View* cell = row->findViewByName(c.cell, true);
        ASSERT_NE(nullptr, cell) << c.cell;
        // The cell's middle as the list reports a double click there.
        const kelm::PointInt at = kelm::View::mapPointToAncestor(
            cell, list, cell->getRect().width / 2, cell->getRect().height / 2);
        kelm::tClickNotifyParams click { at.x, at.y, 0, 0 };
        // The address of click travels as an integer, so the structure must stay alive until
        // fireNotify() returns.
        list->fireNotify("vdc", reinterpret_cast<int64_t>(&click));
        std::vector<std::string> opened;
        for (const auto& call : shell.calls)
            opened.push_back(call.target);
        EXPECT_EQ(c.opened, opened) << c.cell;
    }
}

// The menus of the result pages: none on an empty list; "删除原文件" only
// with a current row; the delete button's drop list leaves out "删除重复文件"
// on the pair page (the button does that), the list's menu offers it.
TEST_F(resultLists, TheFloatButtonsSelectInvertFilterAndExchange)
{
    addPairs(4);
    // Loaded without keeping a selection, so no row is checked before selectAllPairs().
    window->doReloadResultList(false, false, 3);
    kelm::ListView* list = window->pairs();
    ASSERT_NE(nullptr, list);
    window->selectAllPairs();
    EXPECT_EQ((std::vector<int> { 0, 1, 2, 3 }), checkedRows());
    // Selecting a single row takes the marks off the other three, which gives the inversion
    // something to turn round.
    list->setSelectIndex(1, true);
    window->updateSelectedFileItemDatas();
    ASSERT_EQ((std::vector<int> { 1 }), checkedRows());
    window->invertPairSelection();
    EXPECT_EQ((std::vector<int> { 0, 2, 3 }), checkedRows());

    // The selected pairs exchange their sides; the others stay.
    window->exchangeSelectedPairs();
    {
        tautolock guard(findimages_thread::result_lock());
        // Pairs 0, 2 and 3 are checked, so 0d.jpg is now an original and 3.jpg a duplicate, while
        // the unchecked pair 1 keeps its sides.
        EXPECT_EQ("/l/0d.jpg", utf8(findimages_thread::result_getPairAtNoLock(0)->original.path));
        EXPECT_EQ("/l/1.jpg", utf8(findimages_thread::result_getPairAtNoLock(1)->original.path));
        EXPECT_EQ("/l/3.jpg", utf8(findimages_thread::result_getPairAtNoLock(3)->duplicate.path));
    }

    // With a selection the checked-only view switches on; without one it goes off.
    window->toggleShowCheckedOnly();
    {
        tautolock guard(findimages_thread::result_lock());
        // The three checked pairs only. The lock is held because the list is shared with the
        // search.
        EXPECT_EQ(3u, findimages_thread::result_getPairList(1)->size());
    }
    list->setSelectIndex(-1, true);
    window->toggleShowCheckedOnly();
    {
        tautolock guard(findimages_thread::result_lock());
        EXPECT_EQ(4u, findimages_thread::result_getPairList(1)->size());
    }

    // The group page's buttons check every member, then invert.
    window->setAllGroupChecks(0);
    const int64_t members = findimages_thread::result_countCheckedGroupFiles();
    // The four pairs share no file, so they make four groups of two, eight members in all. Mode 0
    // checks every one of them, and inverting with mode 1 brings the count back to 0.
    EXPECT_EQ(8, members);
    window->setAllGroupChecks(1);
    EXPECT_EQ(0, findimages_thread::result_countCheckedGroupFiles());
}

TEST_F(resultLists, MenusFollowTheListsAndTheButton)
{
    // One menu object serves both lists and the delete button, so each way of opening it has to
    // set the items it needs and cannot rely on what the last one left.
    auto* menu = dynamic_cast<kelm::PopupMenu*>(window->boundView("filePopupMenu"));
    ASSERT_NE(nullptr, menu);
    kelm::View* groups = window->groups();
    // Looks the item up by name on each use, so no pointer into the menu is kept while it changes;
    // null means there is no such item.
    auto item = [&](const char* name) -> kelm::tPopupMenuItemDatas* {
        const int index = menu->getItemIndex(name);
        return index >= 0 ? menu->getListView()->getItem(index) : nullptr;
    };
    ASSERT_NE(nullptr, item("itemDelDup"));
    ASSERT_NE(nullptr, item("itemDelSrc"));
    // True stops the menu from opening, false lets it open.
    EXPECT_TRUE(window->onResultListPopupMenuBefore(*window->pairs(), *menu)) << "an empty list shows no menu";
    EXPECT_TRUE(window->onResultListPopupMenuBefore(*groups, *menu));

    addPairs(2);
    window->doReloadResultList(true, false, 3);
    // Comes before the list's own call on purpose: it hides "itemDelDup", and the list's call must
    // make it visible again.
    window->onDeleteButtonDropViewBefore(*menu);
    EXPECT_FALSE(item("itemDelDup")->visible);
    EXPECT_FALSE(window->onResultListPopupMenuBefore(*window->pairs(), *menu));
    EXPECT_TRUE(item("itemDelDup")->visible);

    window->pairs()->setSelectIndex(-1, true);
    // The enabled state is worked out when the menu is shown, so it is hidden and shown again
    // after the current row changes.
    menu->show();
    EXPECT_FALSE(item("itemDelSrc")->enable);
    menu->hide();
    window->pairs()->setSelectIndex(1, true);
    menu->show();
    EXPECT_TRUE(item("itemDelSrc")->enable);
    menu->hide();
    port->pumpUntilIdle();
}

TEST_F(resultLists, HeaderClicksSortThePairs)
{
    // The three columns give three different orders, and none is the order of adding: by original
    // a, b, c; by duplicate c, b, a; by similarity b (900), c (920), a (950).
    addPair("/s/b.jpg", "/s/y.jpg", 900);
    addPair("/s/a.jpg", "/s/z.jpg", 950);
    addPair("/s/c.jpg", "/s/x.jpg", 920);
    const struct {
        // Column 0 is the original's path, 1 the duplicate's and 2 the similarity. For paths an
        // orderAsc of 1 means A to Z, but for the similarity it means high to low.
        int64_t column, orderAsc;
        std::vector<std::string> order;
    } cases[] = {
        // The first click on 相似度 (showing its indicator) reports false:
        // from low to high; the second from high to low.
        { 2, 0, { "/s/b.jpg|/s/y.jpg", "/s/c.jpg|/s/x.jpg", "/s/a.jpg|/s/z.jpg" } },
        { 2, 1, { "/s/a.jpg|/s/z.jpg", "/s/c.jpg|/s/x.jpg", "/s/b.jpg|/s/y.jpg" } },
        { 0, 1, { "/s/a.jpg|/s/z.jpg", "/s/b.jpg|/s/y.jpg", "/s/c.jpg|/s/x.jpg" } },
        { 0, 0, { "/s/c.jpg|/s/x.jpg", "/s/b.jpg|/s/y.jpg", "/s/a.jpg|/s/z.jpg" } },
        { 1, 1, { "/s/c.jpg|/s/x.jpg", "/s/b.jpg|/s/y.jpg", "/s/a.jpg|/s/z.jpg" } },
    };
    // The cases run on one model, each starting from the order the last one left, so the result
    // must not depend on the order before the click.
    for (const auto& c : cases) {
        window->onResultListSort(window->pairs(), c.column, c.orderAsc);
        EXPECT_EQ(c.order, pairTexts()) << c.column << "," << c.orderAsc;
        EXPECT_EQ(3, window->pairs()->getItemsCount());
    }
}

TEST_F(resultLists, RowsShowPathsAndSimilarity)
{
    // The similarity is kept in tenths of a percent. 1001 lies above the full 1000 and is shown as
    // "100*".
    addPair("/r/a.jpg", "/r/b.jpg", 1001);
    window->doReloadResultList(true, false, 3);
    port->pumpUntilIdle();
    kelm::View* row = window->pairs()->getItemView(0);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(std::string("/r/a.jpg"), std::string(row->findViewByName("sfilename", true)->getText().toUtf8().c_str()));
    EXPECT_EQ(std::string("/r/b.jpg"), std::string(row->findViewByName("dfilename", true)->getText().toUtf8().c_str()));
    EXPECT_EQ(std::string("100*"), std::string(row->findViewByName("svalue", true)->getText().toUtf8().c_str()));
    // The name of a row's view carries its index in the list.
    EXPECT_EQ("lvi0", std::string(row->getName().c_str()));
}

TEST_F(resultLists, GroupHeadersCarryTheCaptions)
{
    // The first group has two members; the second has three, because IMG_2.JPG is in two pairs.
    addPair("/g/IMG_1.JPG", "/g/IMG_1b.JPG", 990);
    addPair("/g/IMG_2.JPG", "/g/IMG_2b.JPG", 980);
    addPair("/g/IMG_2.JPG", "/g/IMG_2c.JPG", 970);
    showPage(2);
    kelm::GroupListView* list = window->groups();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2, list->getGroupCount());
    EXPECT_EQ("分组1:IMG_1.JPG", std::string(list->getGroup(0)->getCaption().toUtf8().c_str()));
    // The member count stands in the caption only when a group has more than two, and the name is
    // that of its first member.
    EXPECT_EQ("分组2(3):IMG_2.JPG", std::string(list->getGroup(1)->getCaption().toUtf8().c_str()));
    EXPECT_EQ(3, list->getGroup(1)->getItemCount());
    // Kept selection: the first member of the first group.
    EXPECT_EQ(0, window->currentGroupRow().group);
    EXPECT_EQ(0, window->currentGroupRow().item);
    // One group alone: the file name only.
    resultfixtures::resetResults();
    addPair("/g/IMG_9.JPG", "/g/IMG_9b.JPG", 990);
    window->doReloadResultList(true, false, 2);
    // With a single group there is nothing to number, so the caption drops the "分组" part.
    ASSERT_EQ(1, list->getGroupCount());
    EXPECT_EQ("IMG_9.JPG", std::string(list->getGroup(0)->getCaption().toUtf8().c_str()));
}

TEST_F(resultLists, GroupRowsShowMemberTexts)
{
    // Only the first side has a file size, 2048 bytes, which its row shows as 2KB.
    addPair(resultfixtures::tside { "/m/a.jpg", 100, 100, 2048, 1 }, resultfixtures::tside { "/m/b.jpg" }, 955);
    showPage(2);
    // Row views are named by group and by member within the group, both counted from 0.
    kelm::View* first = window->groups()->findViewByName("group_0_0", true);
    kelm::View* second = window->groups()->findViewByName("group_0_1", true);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // The first member is the original and shows a word in place of a number; the other shows its
    // similarity, 955 as 95.5.
    EXPECT_EQ("原图", std::string(first->findViewByName("svalue", true)->getText().toUtf8().c_str()));
    EXPECT_EQ("95.5", std::string(second->findViewByName("svalue", true)->getText().toUtf8().c_str()));
    EXPECT_EQ("2KB", std::string(first->findViewByName("filesize", true)->getText().toUtf8().c_str()));
    EXPECT_EQ("/m/a.jpg", std::string(first->findViewByName("sfilename", true)->getText().toUtf8().c_str()));
}

TEST_F(resultLists, HeaderClicksSortTheGroups)
{
    addPair("/q/b.jpg", "/q/b2.jpg", 900);
    addPair("/q/a.jpg", "/q/a2.jpg", 950);
    addPair("/q/c.jpg", "/q/c2.jpg", 920);
    showPage(2);
    // Stands for each group by its first member, the original here. at() throws on an empty group
    // instead of reading past its end.
    auto groupPaths = [] {
        std::vector<std::string> paths;
        for (const auto& members : resultfixtures::groupTexts())
            paths.push_back(members.at(0));
        return paths;
    };
    const struct {
        int64_t column, orderAsc;
        std::vector<std::string> order;
    } cases[] = {
        // "文件名" once (no indicator, orderAsc still true): Z to A.
        { 2, 1, { "/q/c.jpg", "/q/b.jpg", "/q/a.jpg" } },
        // "相似度" once (its indicator flips orderAsc to false): low to high.
        { 1, 0, { "/q/b.jpg", "/q/c.jpg", "/q/a.jpg" } },
        { 1, 1, { "/q/a.jpg", "/q/c.jpg", "/q/b.jpg" } },
    };
    for (const auto& c : cases) {
        // Calls the handler with the values a header click reports. The groups change places but
        // their number must stay the same.
        window->onGroupListSort(window->groups(), c.column, c.orderAsc);
        EXPECT_EQ(c.order, groupPaths()) << c.column << "," << c.orderAsc;
        EXPECT_EQ(3, window->groups()->getGroupCount());
    }
    // With no groups a click changes nothing.
    resultfixtures::resetResults();
    // Must neither fail nor add a row when there is nothing to sort.
    window->onGroupListSort(window->groups(), 2, 1);
    EXPECT_EQ(0, window->groups()->getGroupCount());
}

TEST_F(resultLists, ADoubleClickOnAGroupHeaderSelectsTheWholeGroup)
{
    addPair("/d/a.jpg", "/d/b.jpg", 990);
    addPair("/d/a.jpg", "/d/c.jpg", 980);
    addPair("/e/a.jpg", "/e/b.jpg", 970);
    showPage(2);
    // The item index -1 stands for the header of group 0.
    window->onGroupItemDoubleClick(0, -1);
    const kelm::GroupListView::TSelectedIndexs* selected = window->groups()->getSelectedIndexs();
    ASSERT_NE(nullptr, selected);
    // The selection has one entry for each group, with the chosen members listed inside it, so a
    // whole group of three is one entry with three items.
    ASSERT_EQ(1, selected->count());
    EXPECT_EQ(0, selected->at(0)->group);
    EXPECT_EQ(3, selected->at(0)->items.count());
    tautolock guard(findimages_thread::result_lock());
    for (int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(1, findimages_thread::result_getGroupMember(0, i)->checked) << i;
    // The mark of the other group's first member stays clear, so the selection did not reach
    // beyond the group that was clicked.
    EXPECT_EQ(0, findimages_thread::result_getGroupMember(1, 0)->checked);
}

TEST_F(resultLists, TheCheckBoxOfARowTicksItsMember)
{
    addPair("/t/a.jpg", "/t/b.jpg", 990);
    showPage(2);
    kelm::View* row = window->groups()->findViewByName("group_0_1", true);
    ASSERT_NE(nullptr, row);
    kelm::View* box = row->findViewByName("fileCheckbox", true);
    ASSERT_NE(nullptr, box);
    // Changes only the box on screen; onGroupItemChecked() then carries the state to the member.
    box->setChecked(true);
    window->onGroupItemChecked(box, 0, 1);
    {
        tautolock guard(findimages_thread::result_lock());
        // fileChecked is the tick in the box and is kept apart from checked, the mark that follows
        // the row selection.
        EXPECT_EQ(1, findimages_thread::result_getGroupMember(0, 1)->fileChecked);
        EXPECT_EQ(0, findimages_thread::result_getGroupMember(0, 0)->fileChecked);
    }
    EXPECT_EQ(1, findimages_thread::result_countCheckedGroupFiles());
    // A reload in between (the group is gone): the click finds no member.
    resultfixtures::resetResults();
    // The box belongs to a row made before the results were emptied. The handler has to look the
    // member up again by its indexes and do nothing when it is gone.
    window->onGroupItemChecked(box, 0, 1);
    EXPECT_EQ(0, findimages_thread::result_countCheckedGroupFiles());
}

} // namespace
} // namespace apptest

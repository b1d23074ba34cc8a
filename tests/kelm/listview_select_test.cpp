// List selection as tables of click scripts, the message glue (a press on
// empty space, keys), the rubber band with and without ctrl, the header's
// column clicks, resizing and row cells, and the grouped list: its flat
// rows, per-group selection, one rebuild per turn and separate recycling of
// header and item rows.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/control/listview_impl.h"
#include "kelm/control/listviewheader.h"
#include "kelm/core/displaymetrics.h"
#include "kelmlog.h"
#include "listview_support.h"
#include "windowfixture.h"

using namespace kelm;
using listtest::listFixture;

namespace {

// PRESS runs only the button-down half of a click, RELEASE only the button-up half, and CLICK runs
// both in that order. The halves are kept apart because some choices are made on the press and
// others wait for the release.
enum tStepKind { PRESS, RELEASE, CLICK };

struct step {
    tStepKind kind;
    uint32_t flags;
    int index;
};

// One row of the table. The expected values hold after the whole script, and notifications is the
// total over all its steps, not the count of the last one.
struct selectionCase {
    const char* name;
    std::vector<step> script;
    int current;
    // In ascending order, as getSelectIndexs gives them, whatever order the script selected them
    // in.
    std::vector<int64_t> selected;   // getSelectIndexs
    int notifications;
};

// Turns the list into a plain vector, which EXPECT_EQ can compare with a literal and print item by
// item on a mismatch.
std::vector<int64_t> values(const TIndexList& list)
{
    return list.values();
}

} // namespace

// Calls updateDownItemSelection directly, with true for the press and false for the release, so no
// mouse positions are involved. Each script starts on a new list, so no selection is carried from
// one case to the next.
TEST(ListViewSelection, ClickScripts)
{
    const uint32_t C = KEYFLAG_CTRL;
    const uint32_t S = KEYFLAG_SHIFT;
    const uint32_t R = KEYFLAG_RIGHT;
    // A shift click selects from the anchor, which a further shift click does not move: after 3
    // and shift 7, shift 1 gives 1 to 3. A shift click counts two notifications, so that script
    // totals 1 + 2 + 2 = 5. A plain press inside a selection of several keeps it, and only the
    // release reduces it to one item. A right release keeps a selection that contains the item and
    // otherwise replaces it.
    const selectionCase cases[] = {
        { "click 3", { { CLICK, 0, 3 } }, 3, { 3 }, 1 },
        { "ctrl 5 after 3", { { CLICK, 0, 3 }, { CLICK, C, 5 } }, 5, { 3, 5 }, 2 },
        { "ctrl 3 again", { { CLICK, 0, 3 }, { CLICK, C, 5 }, { CLICK, C, 3 } }, 3, { 5 }, 3 },
        { "shift 7 after 3", { { CLICK, 0, 3 }, { CLICK, S, 7 } }, 7, { 3, 4, 5, 6, 7 }, 3 },
        { "then shift 1", { { CLICK, 0, 3 }, { CLICK, S, 7 }, { CLICK, S, 1 } }, 1, { 1, 2, 3 }, 5 },
        { "press keeps three", { { CLICK, 0, 3 }, { CLICK, S, 5 }, { PRESS, 0, 4 } }, 5, { 3, 4, 5 }, 3 },
        { "release leaves one", { { CLICK, 0, 3 }, { CLICK, S, 5 }, { CLICK, 0, 4 } }, 4, { 4 }, 4 },
        { "right on selected", { { CLICK, 0, 3 }, { CLICK, S, 5 }, { RELEASE, R, 4 } }, 5, { 3, 4, 5 }, 3 },
        { "right on unselected", { { CLICK, 0, 3 }, { CLICK, S, 5 }, { RELEASE, R, 8 } }, 8, { 8 }, 4 },
        { "ctrl press changes nothing", { { CLICK, 0, 3 }, { PRESS, C, 6 } }, 3, { 3 }, 1 },
    };
    for (const selectionCase& c : cases) {
        listFixture f;
        f.list->setItemsCount(20, 0);
        // Creates the working views, which the loop over first() to last() below uses without a
        // null check.
        f.layOut();
        int notified = 0;
        // Attached after the items are set, so only the script's own changes are counted.
        f.list->setOnDidSelectChanged([&](ListView*, int) { ++notified; });
        for (const step& s : c.script) {
            // Both conditions hold for CLICK, which therefore runs the press and then the release
            // with the same flags and index.
            if (s.kind != RELEASE)
                f.impl()->updateDownItemSelection(s.flags, s.index, true);
            if (s.kind != PRESS)
                f.impl()->updateDownItemSelection(s.flags, s.index, false);
        }
        EXPECT_EQ(f.list->getSelectIndex(), c.current) << c.name;
        EXPECT_EQ(values(f.list->getSelectIndexs()), c.selected) << c.name;
        EXPECT_EQ(notified, c.notifications) << c.name;
        // Working views show the selection.
        for (int i = f.first(); i <= f.last(); ++i) {
            const bool on = isControlStateOn(f.list->getItemView(i)->getControlStates(), STATE_SELECTED);
            const bool want = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
            EXPECT_EQ(on, want) << c.name << " item " << i;
        }
    }
}

// A single selected item is kept only as the current index. The stored list stays empty, and
// getSelectIndexs still answers { 3 }, so code that reads m_selectIndexs directly must not take an
// empty list for no selection.
TEST(ListViewSelection, AClickLeavesTheStoredSelectionEmpty)
{
    listFixture f;
    f.list->setItemsCount(10, 0);
    f.impl()->updateDownItemSelection(0, 3, true);
    f.impl()->updateDownItemSelection(0, 3, false);
    EXPECT_TRUE(f.impl()->m_selectIndexs.isEmpty());
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 3 }));
}

// Of 9, 2 and 40 the last lies past the ten items and is dropped, and the rest come back sorted.
// The current item moves to 9, yet no callback runs, since this selection comes from the program
// and not from the user.
TEST(ListViewSelection, SetSelectIndexsDropsStrangersAndDoesNotNotify)
{
    listFixture f;
    f.list->setItemsCount(10, 0);
    int notified = 0;
    f.list->setOnDidSelectChanged([&](ListView*, int) { ++notified; });
    f.list->setSelectIndexs(TIndexList { 9, 2, 40 });
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 2, 9 }));
    EXPECT_EQ(f.list->getSelectIndex(), 9);
    EXPECT_EQ(notified, 0);
}

// Unlike setSelectIndexs, inverse and selectAll do notify, once per call and only if something
// changed.
TEST(ListViewSelection, InverseAndSelectAll)
{
    listFixture f;
    f.list->setItemsCount(5, 0);
    f.list->setSelectIndex(1, true);
    f.list->setSelectIndexs(TIndexList { 1, 3 });
    int notified = 0;
    f.list->setOnDidSelectChanged([&](ListView*, int) { ++notified; });
    // Of five items 1 and 3 are selected, so the inverse is 0, 2 and 4. The old current item is no
    // longer among them, and the current index moves to 0.
    f.list->inverse();
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 0, 2, 4 }));
    EXPECT_EQ(f.list->getSelectIndex(), 0);
    EXPECT_EQ(notified, 1);
    f.list->selectAll();
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(notified, 2);
    // Everything is selected already, so the count must stay at 2.
    f.list->selectAll();
    EXPECT_EQ(notified, 2);
}

// The point at y 300 lies below the three rows. With ctrl held the selection must survive a press
// there; without it the selection is cleared and reported with index -1.
TEST(ListViewSelection, APressOnEmptySpaceClearsAndNotifiesOnce)
{
    listFixture f;
    f.list->setItemsCount(3, 0);
    f.layOut();
    f.list->setSelectIndexs(TIndexList { 0, 2 });
    std::vector<int> notified;
    f.list->setOnDidSelectChanged([&](ListView*, int index) { notified.push_back(index); });
    auto press = [&](uint32_t flags) {
        Message down(MSG_MOUSE_DOWN_LEFT, 20, 300);
        // The third parameter carries the key flags. The left button's flag is set while the
        // button goes down and is absent from the release message below.
        down.params[2] = KEYFLAG_LEFT | flags;
        f.list->onMessage(down);
        Message up(MSG_MOUSE_UP_LEFT, 20, 300);
        up.params[2] = flags;
        f.list->onMessage(up);
    };
    press(KEYFLAG_CTRL);
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 0, 2 }));
    EXPECT_TRUE(notified.empty());
    press(0);
    EXPECT_TRUE(f.list->getSelectIndexs().isEmpty());
    // One entry for a whole press and release: the release must not report the cleared selection
    // again.
    EXPECT_EQ(notified, (std::vector<int> { -1 }));
}

TEST(ListViewSelection, KeysMoveTheCurrentItemAndCtrlASelectsAll)
{
    listFixture f(300, 200);
    f.list->setItemHeight(40);
    f.list->setItemsCount(30, 0);
    f.layOut();
    std::vector<int> clicked;
    f.list->setOnItemClick([&](ListView*, View*, int index, int) { clicked.push_back(index); });
    // The message carries the address of params as an integer. That works because onMessage
    // handles it before the lambda returns, while params is still alive. The result tells whether
    // the list used the key.
    auto key = [&](int code, int modifiers) {
        tKeyNotifyParams params;
        params.keyCode = code;
        params.down = 1;
        params.modifiers = modifiers;
        Message message(MSG_KEY, reinterpret_cast<int64_t>(&params));
        return f.list->onMessage(message);
    };
    // Up has nowhere to go from no current item and is left unhandled, while down starts at item
    // 0.
    EXPECT_FALSE(key(38, 0));   // up with no current item
    EXPECT_TRUE(key(40, 0));
    EXPECT_EQ(f.list->getSelectIndex(), 0);
    for (int i = 0; i < 6; ++i)
        key(40, 0);
    // One press reached item 0 and six more reach 6. With rows of 40 that item ends at 280, past
    // the list's height of 200, so the list has to scroll to show it.
    EXPECT_EQ(f.list->getSelectIndex(), 6);
    // Scrolled into view: its bottom is the last visible row.
    EXPECT_EQ(f.rectOf(6).bottom() - f.scrollY(), f.list->getClientRect().bottom());
    EXPECT_TRUE(key(38, 0));
    EXPECT_EQ(f.list->getSelectIndex(), 5);
    // Moving by key reports the new item through the same callback as a mouse click.
    EXPECT_EQ(clicked.back(), 5);
    // Ctrl + up reports the item above but the current item stays.
    EXPECT_TRUE(key(38, 1));
    EXPECT_EQ(clicked.back(), 4);
    EXPECT_EQ(f.list->getSelectIndex(), 5);
    EXPECT_TRUE(key('A', 1));
    EXPECT_EQ(f.list->getSelectIndexs().count(), 30);
    // With multiple selection off ctrl + A is not used by the list, so the key is reported as
    // unhandled.
    f.list->setMultiSelect(false);
    EXPECT_FALSE(key('A', 1));
}

// With rows of 40 and no scrolling, the row under a point is y / 40, which gives the expected rows
// of each band: 50 and 60 lie in row 1, 130 in row 3 and 170 in row 4.
TEST(ListViewSelection, TheRubberBandSelectsWhatItCoversAndCtrlInverts)
{
    listFixture f(300, 400);
    f.list->setItemHeight(40);
    f.list->setItemsCount(30, 0);
    f.layOut();
    auto move = [&](int y, uint32_t flags) {
        Message message(MSG_MOUSE_MOVED, 20, y);
        message.params[2] = flags;
        f.list->onMessage(message);
    };
    // Without modifiers: the rows under the band.
    ASSERT_TRUE(f.list->onBeginDrag(PointInt { 20, 50 }, PointInt { 20, 90 }, 0));
    move(170, 0);
    // The band runs from y 50 to 170 and covers rows 1 to 4. The current item is the row at the
    // moving end.
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 1, 2, 3, 4 }));
    EXPECT_EQ(f.list->getSelectIndex(), 4);
    move(60, 0);
    // Shrinking the band to y 60 must let go of rows 2 to 4: the selection follows the band as it
    // is now and does not pile up what it once touched.
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 1 }));
    Message up(MSG_MOUSE_UP_RIGHT, 20, 60);
    f.list->onMessage(up);
    EXPECT_FALSE(f.impl()->m_selecting);

    // With ctrl: what was selected before the band is inverted under it and
    // comes back when the band leaves it.
    f.list->setSelectIndexs(TIndexList { 2, 3 });
    // No press message comes before this drag, so the selection the band starts from is put in
    // place by hand. The ctrl band needs it to know what to invert and what to bring back.
    f.impl()->m_restoreSelectIndexs = f.impl()->m_selectIndexs;
    ASSERT_TRUE(f.list->onBeginDrag(PointInt { 20, 50 }, PointInt { 20, 130 }, KEYFLAG_CTRL));
    // The band covers rows 1 to 3, of which 2 and 3 were selected. Inverting leaves only row 1.
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 1 }));
    move(60, KEYFLAG_CTRL);
    // Now only row 1 is under the band. It stays inverted, and rows 2 and 3 return to their
    // earlier selected state.
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 1, 2, 3 }));
    // Switching the band off ends the one in progress at once, and the next attempt to start one
    // is refused.
    f.list->setDrawSelectionRectEnable(false);
    EXPECT_FALSE(f.impl()->m_selecting);
    EXPECT_FALSE(f.list->onBeginDrag(PointInt { 20, 50 }, PointInt { 20, 130 }, 0));
}

// ---- Header.

namespace {

// A list of 400 by 300 with three columns of 100 under a visible header and fifty rows of three
// cells. The cells start with a width different from the columns', so a test can tell that the
// header has resized them.
struct headerFixture : listFixture {
    headerFixture() : listFixture(400, 300)
    {
        ListViewHeader* header = list->getHeader();
        for (int i = 0; i < 3; ++i) {
            ListViewHeaderItem* column = header->addColumn();
            column->setWidth(100);
        }
        header->show();
        // Rows of three cells side by side.
        list->setOnCreateItemView([this](ListView*, int) -> View* {
            ++n.created;
            auto* row = new listtest::itemView(&n.destroyed);
            for (int i = 0; i < 3; ++i) {
                auto* cell = new View();
                // 50 rather than the columns' 100: RowCellsFollowTheColumns expects 100 here,
                // which can then only have come from the column.
                cell->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 50 });
                cell->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
                cell->setAlign(0x100);
                row->addChild(cell);
            }
            return row;
        });
        list->setItemHeight(30);
        list->setItemsCount(50, 0);
        layOut();
        layOut();
    }
    ListViewHeader* header() { return list->getHeader(); }
    View* cell(int column) { return header()->getColumn(column)->getView(); }
    // Goes straight to the cell's click handler and sends no mouse messages, so the edge test for
    // resizing plays no part.
    void click(int column)
    {
        View* c = cell(column);
        c->onClick(PointInt { 10, 10 }, c->getId(), 0);
    }
};

} // namespace

// The first click on a column sorts ascending and each further click on it turns the order round,
// giving 1, 0, 1, 0. Going to column 1 starts at ascending again, although column 0 was left
// descending.
TEST(ListViewHeader, ColumnClicksToggleTheOrderAndMoveTheIndicator)
{
    headerFixture f;
    std::vector<std::pair<int64_t, int64_t>> clicks;
    f.header()->setOnColumnClick([&](View*, int64_t column, int64_t asc) { clicks.emplace_back(column, asc); });
    f.click(0);
    f.click(0);
    f.click(0);
    f.click(0);
    f.click(1);
    const std::vector<std::pair<int64_t, int64_t>> expected { { 0, 1 }, { 0, 0 }, { 0, 1 }, { 0, 0 }, { 1, 1 } };
    EXPECT_EQ(clicks, expected);
    EXPECT_TRUE(f.header()->getColumn(1)->hasIndicator());
    EXPECT_FALSE(f.header()->getColumn(0)->hasIndicator());
    // The indicator is also a control state on the header cell's view, and both have to move
    // together.
    EXPECT_TRUE(isControlStateOn(f.cell(1)->getControlStates(), STATE_HASINDICATOR));
    EXPECT_FALSE(isControlStateOn(f.cell(0)->getControlStates(), STATE_HASINDICATOR));
    // A column that does not allow clicks is silent.
    f.header()->getColumn(2)->setAllowClick(false);
    EXPECT_FALSE(f.cell(2)->isClickable());
}

// Two heights are in play: getHeight keeps answering the nominal 30, while the header's view is 36
// times the density high. The list makes room with the second one by starting at a negative scroll
// position. At density 1 that is -36, so row 0 at content y 0 appears 36 below the client area's
// top.
TEST(ListViewHeader, TheRowsStartBelowTheHeaderAndTheNominalHeightStays)
{
    headerFixture f;
    EXPECT_EQ(f.header()->getHeight(), 30);
    const int headerHeight = f.header()->getView()->getRect().height;
    EXPECT_EQ(headerHeight, static_cast<int>(36 * DisplayMetrics::instance().density));
    EXPECT_EQ(f.scrollY(), -headerHeight);
    EXPECT_EQ(f.rectOf(0).y - f.scrollY(), f.list->getClientRect().y + headerHeight);
    // makeVisible of a row above puts it just below the header.
    f.list->makeVisible(40);
    // The call before has scrolled down to row 40, so row 20 is now above the visible part and has
    // to be brought in from the top. At 30 a row it starts at 600, and at density 1 the scroll
    // position becomes 564, not 600, which would hide it behind the header.
    f.list->makeVisible(20);
    EXPECT_EQ(f.rectOf(20).y - f.scrollY(), f.list->getClientRect().y + headerHeight);
    // Column 3 is one past the last of the three, and asking for it gives null.
    EXPECT_EQ(f.header()->getColumn(3), nullptr);
    f.header()->setColumnCount(0);
    EXPECT_EQ(f.header()->getColumnCount(), 0);
}

TEST(ListViewHeader, RowCellsFollowTheColumns)
{
    headerFixture f;
    // Makes sure that the loops below look at several rows; over an empty range they would pass
    // without checking anything.
    ASSERT_GE(f.last(), 3);
    for (int i = f.first(); i <= f.last(); ++i)
        EXPECT_EQ(f.list->getItemView(i)->childAt(1)->getWidthParam().value, 100) << i;
    // A width change reaches every working row.
    int changed = -1;
    f.header()->setOnColumnWidthChanged([&](View*, int64_t column, int64_t) { changed = static_cast<int>(column); });
    // A width set by code is reported through the same callback as one changed by the user, with
    // the column's index.
    f.header()->getColumn(1)->setWidth(140);
    f.layOut();
    EXPECT_EQ(changed, 1);
    for (int i = f.first(); i <= f.last(); ++i)
        EXPECT_EQ(f.list->getItemView(i)->childAt(1)->getWidthParam().value, 140) << i;
    // A hidden column hides its cells in rows laid afterwards.
    f.header()->getColumn(2)->setVisible(false);
    f.list->updateItems(true);
    for (int i = f.first(); i <= f.last(); ++i)
        EXPECT_EQ(f.list->getItemView(i)->childAt(2)->getVisibility(), VISIBILITY_HIDDEN) << i;
    // Hiding the column reaches the cells in the rows, while the visibility of the header's own
    // cell view is left as it was.
    EXPECT_EQ(f.cell(2)->getVisibility(), VISIBILITY_SHOWN);
}

// The rows have three child views, so cell index 7 points at none of them, and the fourth column
// has no cell in any row. Laying out, scrolling and refreshing must cope with both.
TEST(ListViewHeader, AssignedCellIndexesAndLateColumnsStayInBounds)
{
    headerFixture f;
    // An index past the columns and a column added after the rows were made.
    f.header()->getColumn(0)->setAssignViewIndex(7);
    f.header()->addColumn();
    f.list->setItemsCount(50, 0);
    f.layOut();
    f.scrollTo(200);
    f.list->updateItems(true);
    // Each holder keeps one entry per column, four now, even though its row has only three
    // children.
    for (tItemHolder* holder : f.impl()->m_workingViews)
        EXPECT_EQ(static_cast<int>(holder->cells.size()), 4);
}

// Covers which parts of a header cell count as edges, the limits of a drag and where the freed
// width goes. The cells' x positions are relative to the cell that gets the message, so a drag to
// the left can reach negative values.
TEST(ListViewHeader, ResizingStopsAtTheMinimumAndTheLastColumnMakesUp)
{
    headerFixture f;
    View* first = f.cell(0);
    View* last = f.cell(2);
    // The narrowest width a drag can reach, scaled with the display's density.
    const int min = static_cast<int>(10 * DisplayMetrics::instance().density);
    auto send = [&](View* cell, uint32_t id, int x) {
        Message message(id, x, 5);
        message.params[2] = KEYFLAG_LEFT;
        return cell->onMessage(message);
    };
    // The cursor request asks the edge test alone (a press on a cell that is
    // no edge is still the cell's own press, which starts its click).
    auto edge = [&](int column, int x) { return send(f.cell(column), MSG_SET_CURSOR, x); };
    struct edgeCase {
        int column;
        int x;
        bool edge;
    };
    // Within 2 px of a side counts as an edge and the middle does not. The first cell's left side
    // is the exception, since there is no column before it to resize.
    const edgeCase edges[] = { { 0, 2, false }, { 0, 50, false }, { 0, 98, true }, { 1, 2, true }, { 1, 98, true },
        { 2, 2, true }, { 2, 98, true } };
    for (const edgeCase& c : edges)
        EXPECT_EQ(edge(c.column, c.x), c.edge) << c.column << "@" << c.x;
    // A press on the first cell's left 5 px resizes nothing.
    send(first, MSG_MOUSE_DOWN_LEFT, 2);
    send(first, MSG_MOUSE_MOVED, -40);
    send(first, MSG_MOUSE_UP_LEFT, -40);
    f.layOut();
    // Even though the pointer moved to -40, the width is untouched, because the press did not
    // start on an edge.
    EXPECT_EQ(first->getWidthParam().value, 100);
    ASSERT_TRUE(send(first, MSG_MOUSE_DOWN_LEFT, 98));
    send(first, MSG_MOUSE_MOVED, -40);
    f.layOut();
    // The pointer at -40 asks for less than the minimum, so the width stops there.
    EXPECT_EQ(first->getWidthParam().value, min);
    // The last column takes what the first one gave up. At density 1 the first goes from 100 to 10
    // and the last from 100 to 190, so the sum stays at 300.
    EXPECT_EQ(last->getWidthParam().value, 100 + 100 - min);
    EXPECT_EQ(first->getRect().width + f.cell(1)->getRect().width + last->getRect().width, 300);
    send(first, MSG_MOUSE_UP_LEFT, -40);
    // Dragging the last column changes only that column.
    ASSERT_TRUE(send(last, MSG_MOUSE_DOWN_LEFT, last->getRect().width - 2));
    // The new width is the pointer's x itself, not the old width plus the distance moved. At
    // density 1 the press is at 188 of 190, and moving to 150 gives 150, not 152.
    send(last, MSG_MOUSE_MOVED, 150);
    send(last, MSG_MOUSE_UP_LEFT, 150);
    f.layOut();
    EXPECT_EQ(last->getWidthParam().value, 150);
    EXPECT_EQ(first->getWidthParam().value, min);
    EXPECT_EQ(f.cell(1)->getWidthParam().value, 100);
    // A column that is not resizable offers no edge on either side.
    f.header()->getColumn(1)->setResizable(false);
    // The left edge of a cell belongs to the column before it. With column 1 fixed, its own right
    // edge and the left edge of cell 2 are both off, while the left edge of cell 1 still resizes
    // column 0.
    EXPECT_FALSE(edge(1, 98));
    EXPECT_FALSE(edge(2, 2));
    EXPECT_TRUE(edge(1, 2));
}

// ---- Grouped list.

namespace {

// A grouped list of 300 by 200 with rows of 20, laid out without a window. It counts the views the
// list asks for and remembers which of them are headings, so tests can follow how rows are
// recycled.
struct groupFixture {
    viewtest::hooksScope scope;
    int headersMade { 0 };
    int headersGone { 0 };
    int itemsMade { 0 };
    std::vector<View*> headerViews;
    // Declared last and so destroyed first: heading views that go with the list still report to
    // headerViews and headersGone, which must be alive at that point. It is also created after
    // scope, which sets up the hooks.
    viewtest::held<GroupListView> list;

    groupFixture()
    {
        viewtest::installStandinScrollbars(scope.hooks(), listtest::kBar);
        list->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 300 });
        list->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 200 });
        list->setItemHeight(20);
        list->setOnCreateGroupHeaderView([this](GroupListView*, int) -> View* {
            ++headersMade;
            auto* view = new View();
            headerViews.push_back(view);
            // A heading the list drops goes: forget it, its address may
            // come back as an item row's.
            view->registerNotify(
                "vwd",
                [this](View* gone, int64_t) {
                    // The search finds its entry, as each heading is added once when made and
                    // taken out only here. erase must not be given end().
                    headerViews.erase(std::find(headerViews.begin(), headerViews.end(), gone));
                    ++headersGone;
                },
                "test.gone");
            return view;
        });
        list->setOnCreateItemView([this](GroupListView*, int, int) -> View* {
            ++itemsMade;
            return new View();
        });
    }
    // The callbacks capture the fixture or locals of a test. Those locals are gone by now, so the
    // callbacks are removed before the list itself is destroyed.
    ~groupFixture()
    {
        list->setOnCreateGroupHeaderView(nullptr);
        list->setOnCreateItemView(nullptr);
        list->setOnBindItemView(nullptr);
        list->setOnItemClick(nullptr);
    }
    void layOut()
    {
        list->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, 300 }, tMeasureSpec { tMeasureSpec::MODE_EXACT, 200 }, 0);
        list->layout(RectInt { 0, 0, 300, 200 }, 0);
    }
    // Tells headings by address, which is reliable only because addresses of destroyed headings
    // are taken out of headerViews.
    bool isHeader(View* view) const
    {
        return std::find(headerViews.begin(), headerViews.end(), view) != headerViews.end();
    }
};

} // namespace

// Each group takes one row for its heading and one for each item, so the groups give 3 + 1 + 4 = 8
// rows. An item of -1 stands for the heading, and an empty group still has one.
TEST(GroupListView, FlatRowsOfTwoZeroAndThreeItems)
{
    groupFixture f;
    f.list->addGroup(2, TWideString(u"a"), TWideString());
    f.list->addGroup(0, TWideString(u"b"), TWideString());
    f.list->addGroup(3, TWideString(u"c"), TWideString());
    f.list->rebuildIfPending();
    EXPECT_EQ(f.list->getItemsCount(), 8);
    const struct {
        int flat;
        int64_t group;
        int64_t item;
    } rows[] = { { 0, 0, -1 }, { 1, 0, 0 }, { 2, 0, 1 }, { 3, 1, -1 }, { 4, 2, -1 }, { 5, 2, 0 }, { 6, 2, 1 },
        { 7, 2, 2 }, { 8, -1, -1 }, { -1, -1, -1 } };
    for (const auto& row : rows) {
        const GroupListView::tLocated at = f.list->locate(row.flat);
        EXPECT_EQ(at.group, row.group) << row.flat;
        // Outside the rows only the group of -1 is promised, so the item is not compared there.
        if (row.group >= 0)
            EXPECT_EQ(at.item, row.item) << row.flat;
    }
}

TEST(GroupListView, SelectionPerGroup)
{
    groupFixture f;
    for (int g = 0; g < 4; ++g)
        f.list->addGroup(3, TWideString(u"g"), TWideString());
    // The rebuild runs first when selecting in the same turn as adding.
    f.list->setSelectIndex(GroupListView::tLocated { 2, 1 });
    // Four groups of three items take four rows each, so the heading of group 2 is row 8 and its
    // item 1 is row 8 + 1 + 1 = 10.
    EXPECT_EQ(f.list->getSelectIndex(), 10);
    const GroupListView::tLocated current = f.list->getGroupSelectIndex();
    EXPECT_EQ(current.group, 2);
    EXPECT_EQ(current.item, 1);
    // {g, -1} selects no row; {g, [-1]} selects the group's header row.
    f.list->setSelectIndex(GroupListView::tLocated { 1, -1 });
    EXPECT_EQ(f.list->getSelectIndex(), -1);
    GroupListView::tGroupSelection entries[2];
    entries[0].group = 3;
    // Groups and items are given out of order on purpose; the results below come back sorted by
    // group and then by item.
    entries[0].items = TIndexList { 2, 0 };
    entries[1].group = 1;
    entries[1].items = TIndexList { -1, 1 };
    f.list->setSelectedIndexs(entries, 2);
    // Group 1 has its heading at row 4, so -1 and 1 become 4 and 6. Group 3 has its heading at row
    // 12, so 0 and 2 become 13 and 15.
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 4, 6, 13, 15 }));
    const GroupListView::TSelectedIndexs* selection = f.list->getSelectedIndexs();
    ASSERT_EQ(selection->count(), 2);
    // Counts rows over all groups, with the heading of group 1 among them.
    EXPECT_EQ(selection->totalCount(), 4);
    EXPECT_EQ(selection->at(0)->group, 1);
    EXPECT_EQ(values(selection->at(0)->items), (std::vector<int64_t> { -1, 1 }));
    EXPECT_EQ(selection->at(1)->group, 3);
    EXPECT_EQ(values(selection->at(1)->items), (std::vector<int64_t> { 0, 2 }));
    EXPECT_EQ(selection->at(2), nullptr);
}

// Item 2 of a group of two would compute to flat row 3, which is the heading of the next group.
// The index has to be checked against its own group, or the wrong group would be selected.
TEST(GroupListView, AnItemPastItsGroupIsIgnored)
{
    groupFixture f;
    f.list->addGroup(2, TWideString(u"a"), TWideString());
    f.list->addGroup(2, TWideString(u"b"), TWideString());
    f.list->rebuildIfPending();
    // Has to exist before the calls it listens to, as the test looks for their message at the end.
    kelmtest::traceCapture trace("grouplist_outofrange");
    f.list->setSelectIndex(GroupListView::tLocated { 0, 2 });
    EXPECT_EQ(f.list->getSelectIndex(), -1);
    GroupListView::tGroupSelection entry;
    entry.group = 0;
    entry.items = TIndexList { 1, 5 };
    f.list->setSelectedIndexs(&entry, 1);
    // The entry is not refused as a whole: item 1 is kept as row 2 and only item 5 is dropped.
    EXPECT_EQ(values(f.list->getSelectIndexs()), (std::vector<int64_t> { 2 }));
    EXPECT_TRUE(trace.contains("is not in group"));
}

// Group sizes run from 0 to 4, so headings come at changing distances and an empty group puts two
// of them next to each other. A view handed to the wrong kind of row would show up as a mismatch
// between isHeader and locate.
TEST(GroupListView, HeaderAndItemRowsAreNeverRecycledIntoEachOther)
{
    groupFixture f;
    for (int g = 0; g < 300; ++g)
        f.list->addGroup(g % 5, TWideString(u"g"), TWideString());
    f.list->rebuildIfPending();
    f.layOut();
    for (int y = 0; y < 12000; y += 37) {
        f.list->scrollTo(0, y);
        // A first index of -1, when no rows are working, ends the loop at once.
        for (int i = f.list->listImpl()->m_firstWorkingIndex; i >= 0 && i <= f.list->listImpl()->m_lastWorkingIndex;
             ++i) {
            View* view = f.list->getItemView(i);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(f.isHeader(view), f.list->locate(i).item == -1) << i;
        }
    }
    // Once the cache holds both kinds, scrolling makes nothing new.
    const int headers = f.headersMade;
    const int items = f.itemsMade;
    // Goes back with another step size, so rows come into view at other offsets than on the way
    // down. At most two new views in all are allowed for.
    for (int y = 12000; y >= 0; y -= 41)
        f.list->scrollTo(0, y);
    EXPECT_LE(f.headersMade - headers + f.itemsMade - items, 2);
}

// Far jumps replace the rows in view and make the list drop headings. If dropped headings were
// kept alive, made minus gone would grow with every jump.
TEST(GroupListView, HeadingsTheCacheDropsGo)
{
    groupFixture f;
    for (int g = 0; g < 3000; ++g)
        f.list->addGroup(2 + g % 4, TWideString(u"g"), TWideString());
    f.list->rebuildIfPending();
    f.layOut();
    // A fixed seed makes each run take the same jumps.
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i)
        f.list->scrollTo(0, static_cast<int>(random() % 200000));
    // Live headings: the working ones and what the cache holds, not every
    // heading ever made.
    EXPECT_GT(f.headersGone, 0);
    EXPECT_LE(f.headersMade - f.headersGone, 30);
}

// The flat row is turned back into group and item: with two items per group, row 3 is the heading
// of group 1 and row 4 its first item. Row 99 is past the six rows and, even with a null view,
// must be ignored without a callback.
TEST(GroupListView, ItemClicksCarryGroupAndItem)
{
    groupFixture f;
    f.list->addGroup(2, TWideString(u"a"), TWideString());
    f.list->addGroup(2, TWideString(u"b"), TWideString());
    f.list->rebuildIfPending();
    f.layOut();
    std::vector<std::pair<int, int>> clicks;
    f.list->setOnItemClick([&](GroupListView*, View*, int group, int item, int64_t, int) {
        clicks.emplace_back(group, item);
    });
    f.list->onItemClick(f.list->getItemView(4), 4, 0);
    f.list->onItemClick(f.list->getItemView(3), 3, 0);
    f.list->onItemClick(nullptr, 99, 0);
    const std::vector<std::pair<int, int>> expected { { 1, 0 }, { 1, -1 } };
    EXPECT_EQ(clicks, expected);
}

// ---- The message glue through a window.

class ListViewWindow : public windowtest::windowTest {};

// Sends the mouse in at the window, so the whole way through hit testing, selection and both click
// callbacks is covered. Other tests in this file call the list directly.
TEST_F(ListViewWindow, AClickOnARowSelectsItAndReportsItsIndex)
{
    showWindow(400, 300);
    auto* list = new ListView();
    list->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    list->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    list->setItemHeight(30);
    list->setOnCreateItemView([](ListView*, int) -> View* { return new View(); });
    win->addChild(list);
    list->setItemsCount(100, 0);
    // The row's view and its place in the window must exist before getRectInWindow is asked, hence
    // the pump and the forced layout first.
    port->pumpUntilIdle();
    win->layoutIfNeeded(true);
    // The general click listener gets the item's index as the auxiliary value. One entry in each
    // vector shows that a click is reported once on each path.
    std::vector<int64_t> aux;
    list->setOnClickListener([&](View*, tClickNotifyParams* params) { aux.push_back(params->auxValue); }, "test");
    std::vector<int> items;
    list->setOnItemClick([&](ListView*, View*, int index, int) { items.push_back(index); });
    const RectInt row = list->getItemView(3)->getRectInWindow();
    win->onPlatformWinMouse(MSG_MOUSE_DOWN_LEFT, row.x + 10, row.y + 10, KEYFLAG_LEFT);
    win->onPlatformWinMouse(MSG_MOUSE_UP_LEFT, row.x + 10, row.y + 10, 0);
    port->pumpUntilIdle();
    EXPECT_EQ(list->getSelectIndex(), 3);
    EXPECT_EQ(items, (std::vector<int> { 3 }));
    EXPECT_EQ(aux, (std::vector<int64_t> { 3 }));
    // The callback writes to a local of this test, and the list lives on in the window after the
    // body ends.
    list->setOnItemClick(nullptr);
}

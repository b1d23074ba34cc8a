// The tree view in a window on the null port: flattening the expanded part
// of the tree into rows, the arrows (clicked through the window like a
// user's), indentation by depth, the selection that follows its node when
// rows come and go, and callbacks that change the tree under the click.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/listview_impl.h"
#include "kelm/control/treeview.h"
#include "kelm/port/null/platformwindow_null.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// Converts back to UTF-8 so that comparisons print readable text when they fail. The return value
// copies the characters before the temporary goes away.
std::string narrow(const TWideString& text)
{
    return text.toUtf8().c_str();
}

// Starts each test with the same shown tree: rows A, A1, A2 and B, with B1 hidden in the collapsed
// B. Clicks travel through the window's message path, so hit testing and the tree's own handlers
// are part of what is tested.
class treeViewTest : public windowtest::windowTest {
protected:
    void SetUp() override
    {
        windowtest::windowTest::SetUp();
        context = builtinContext();
        showWindow(400, 400);
        tree = new TreeView(context);
        tree->setWidthParam(fixed(300));
        tree->setHeightParam(fixed(360));
        win->addChild(tree);
        // Root: A (expanded: A1, A2), B (collapsed: B1).
        tree->beginUpdate();
        a = tree->addNode(nullptr, wide("A"));
        a1 = tree->addNode(a, wide("A1"));
        a2 = tree->addNode(a, wide("A2"));
        b = tree->addNode(nullptr, wide("B"));
        b1 = tree->addNode(b, wide("B1"));
        tree->setExpanded(a, true);
        tree->endUpdate();
        settle();
    }
    // The select handlers capture locals of the test body, which are gone by now, so the handler
    // is removed before the window is torn down. A test that destroyed the tree has set the
    // pointer to null.
    void TearDown() override
    {
        if (tree)
            tree->setOnSelectNode(nullptr);
        windowtest::windowTest::TearDown();
    }
    // Handles pending messages, forces the layout, then pumps again for whatever the layout itself
    // posted. Tests that change the tree directly call this before looking at positions.
    void settle()
    {
        port->pumpUntilIdle();
        win->layoutIfNeeded(true);
        port->pumpUntilIdle();
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int i = 0; i < tree->getItemsCount(); ++i) {
            // A row without a node shows up as a question mark in the comparison instead of
            // crashing the test.
            TreeViewNode* node = tree->getNodeOfRow(i);
            out.push_back(node ? narrow(node->getText()) : "?");
        }
        return out;
    }
    // Finds a named view inside the node's row: nclv is the arrow, ncv the text and niv the icon.
    // Null means that the row has no view at present or no such part.
    View* part(TreeViewNode* node, const char* name)
    {
        View* row = tree->getItemView(node->getRowIndex());
        if (!row)
            return nullptr;
        return row->findViewByName(name, true);
    }
    // A press and release in the middle of a view, through the window.
    void clickOn(View* view)
    {
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_NE(view, nullptr);
        // Mouse input is in window coordinates, so the view's rectangle is mapped up to the window
        // first. The view is not used after this, as the click may destroy it.
        const RectInt r = View::mapRectToAncestor(view, win, RectInt { 0, 0, view->getRect().width,
            view->getRect().height });
        clickAt(r.x + r.width / 2, r.y + r.height / 2);
    }
    void clickAt(int x, int y)
    {
        // The pointer is moved there before the press. The press carries the left-button flag and
        // the release does not, since the button is up by then.
        platformWindow()->injectMouse(MSG_MOUSE_MOVED, x, y, 0);
        platformWindow()->injectMouse(MSG_MOUSE_DOWN_LEFT, x, y, KEYFLAG_LEFT);
        platformWindow()->injectMouse(MSG_MOUSE_UP_LEFT, x, y, 0);
        settle();
    }
    // The arrow's left edge in tree coordinates, so arrows in different rows can be compared; -1
    // when the node has no arrow view.
    int arrowLeft(TreeViewNode* node)
    {
        View* arrow = part(node, "nclv");
        return arrow ? View::mapPointToAncestor(arrow, tree, 0, 0).x : -1;
    }

    ResContext* context { nullptr };
    // A test that removes the tree must set this to null, because TearDown calls it otherwise.
    TreeView* tree { nullptr };
    TreeViewNode* a { nullptr };
    TreeViewNode* a1 { nullptr };
    TreeViewNode* a2 { nullptr };
    TreeViewNode* b { nullptr };
    TreeViewNode* b1 { nullptr };
};

} // namespace

// Rows are numbered depth first through expanded nodes. B1 sits in the collapsed B and so has no
// row, -1, until the click on B's arrow opens it as row 4.
TEST_F(treeViewTest, TheExpandedPartOfTheTreeBecomesTheRows)
{
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "A1", "A2", "B" }));
    const struct {
        TreeViewNode** node;
        int row;
    } before[] = { { &a, 0 }, { &a1, 1 }, { &a2, 2 }, { &b, 3 }, { &b1, -1 } };
    for (const auto& c : before)
        EXPECT_EQ((*c.node)->getRowIndex(), c.row) << narrow((*c.node)->getText());

    clickOn(part(b, "nclv"));
    EXPECT_TRUE(b->isExpanded());
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "A1", "A2", "B", "B1" }));
    EXPECT_EQ(b1->getRowIndex(), 4);
    ASSERT_NE(tree->getItemView(4), nullptr) << "the new row is shown";
    EXPECT_EQ(narrow(part(b1, "ncv")->getText()), "B1");
}

TEST_F(treeViewTest, ArrowsShowTheStateAndALeafsArrowDoesNothing)
{
    // Two clicks bring B back to collapsed, so its arrow is checked after having shown both
    // states.
    clickOn(part(b, "nclv"));
    clickOn(part(b, "nclv"));   // B collapsed again
    View* expanded = part(a, "nclv");
    View* collapsed = part(b, "nclv");
    View* leaf = part(a1, "nclv");
    ASSERT_TRUE(expanded && collapsed && leaf);
    EXPECT_NE(expanded->getBackground(), nullptr);
    EXPECT_NE(collapsed->getBackground(), nullptr);
    EXPECT_NE(expanded->getBackground(), collapsed->getBackground()) << "down and right arrows differ";
    EXPECT_EQ(leaf->getBackground(), nullptr);
    EXPECT_FALSE(leaf->isClickable());

    // A leaf has nothing to expand, so the click must change neither the rows nor its expanded
    // flag.
    clickOn(leaf);
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "A1", "A2", "B" }));
    EXPECT_FALSE(a1->isExpanded());
}

// Clicking the text selects the row and tells the handler once, with the node and its row 2.
// Opening and closing B, which lies below A2, changes neither the selected node nor its row, so
// nothing more is told.
TEST_F(treeViewTest, ArrowClicksNeverChangeTheSelectionButRowClicksDo)
{
    std::vector<std::pair<std::string, int>> told;
    tree->setOnSelectNode([&told](TreeView*, TreeViewNode* node, int row) {
        told.emplace_back(node ? narrow(node->getText()) : "null", row);
    });
    clickOn(part(a2, "ncv"));
    EXPECT_EQ(tree->getSelectNode(), a2);
    EXPECT_EQ(tree->getSelectIndex(), 2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(std::string("A2"), 2));

    clickOn(part(b, "nclv"));
    EXPECT_EQ(tree->getSelectNode(), a2);
    EXPECT_EQ(tree->getSelectIndex(), 2);
    clickOn(part(b, "nclv"));
    EXPECT_EQ(tree->getSelectNode(), a2);
    EXPECT_EQ(told.size(), 1u) << "arrows tell nothing";
}

TEST_F(treeViewTest, EachLevelIndentsByOneArrowWidth)
{
    // Gives a third level to measure: A at depth 0, A1 at 1 and A11 at 2 indent by 0, 1 and 2
    // arrow widths.
    TreeViewNode* a11 = tree->addNode(a1, wide("A11"));
    tree->setExpanded(a1, true);
    // The tree was changed by calls rather than through a click, so the new rows need this before
    // their views can be measured.
    settle();
    const int width = part(a, "nclv")->getRect().width;
    EXPECT_EQ(width, tree->getRowHeight()) << "the arrow is square";
    EXPECT_EQ(arrowLeft(a1) - arrowLeft(a), width);
    EXPECT_EQ(arrowLeft(a11) - arrowLeft(a), 2 * width);
    EXPECT_EQ(arrowLeft(b), arrowLeft(a));
    // The text follows its arrow.
    View* text = part(a11, "ncv");
    EXPECT_GT(View::mapPointToAncestor(text, tree, 0, 0).x, arrowLeft(a11));
}

// A node inside a collapsed branch has no row, so selecting it selects no
// other node's row; the selection follows its node through a collapse or an
// expand, to its nearest shown ancestor when it is hidden.
TEST_F(treeViewTest, TheSelectionFollowsItsNodeAndHiddenNodesHaveNoRow)
{
    std::vector<std::string> told;
    tree->setOnSelectNode([&told](TreeView*, TreeViewNode* node, int) {
        told.push_back(node ? narrow(node->getText()) : "null");
    });
    // Selecting by a call does not tell the handler. Neither does a row number that changes under
    // the same node, which is why the list at the end holds a single entry.
    tree->setSelectNode(b);
    EXPECT_EQ(tree->getSelectIndex(), 3);
    clickOn(part(a, "nclv"));   // collapse A: rows A, B
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ(a1->getRowIndex(), -1);
    EXPECT_EQ(a2->getRowIndex(), -1);
    EXPECT_EQ(tree->getSelectNode(), b);
    EXPECT_EQ(tree->getSelectIndex(), 1) << "B moved up to row 1";
    // The row's view must have moved on with the index: the selected state belongs to row 1, where
    // B is now.
    EXPECT_TRUE(tree->getItemView(1)->getControlStates() & stateOnBits(STATE_SELECTED));

    tree->setSelectNode(a1);   // hidden: no row of another node lights up
    EXPECT_EQ(tree->getSelectIndex(), -1);

    clickOn(part(a, "nclv"));   // expand A again
    tree->setSelectNode(a2);
    EXPECT_EQ(tree->getSelectIndex(), 2);
    // The selected A2 loses its row, so the selection moves up to A. This changes the node, not
    // just its row, so the handler is told.
    clickOn(part(a, "nclv"));   // collapse A: A2 is hidden, A takes the selection
    EXPECT_EQ(tree->getSelectNode(), a);
    EXPECT_EQ(tree->getSelectIndex(), 0);
    EXPECT_EQ(told, (std::vector<std::string> { "A" })) << "the move to the ancestor is told";
}

// The selected A21 is inside the removed A2 and goes with it, so the selection moves to the parent
// of the removed node, A in row 0. The rows are right at once; the views are checked after
// settling.
TEST_F(treeViewTest, RemovingASubtreeMovesTheSelectionToItsParent)
{
    TreeViewNode* a21 = tree->addNode(a2, wide("A21"));
    tree->setExpanded(a2, true);
    tree->setSelectNode(a21);
    EXPECT_EQ(tree->getSelectIndex(), 3);
    tree->removeNode(a2);
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "A1", "B" }));
    EXPECT_EQ(tree->getSelectNode(), a);
    EXPECT_EQ(tree->getSelectIndex(), 0);
    settle();
    EXPECT_EQ(narrow(part(b, "ncv")->getText()), "B");
}

// The handler runs in the middle of the press and removes the very node it was given, so the tree
// must not use that node once the handler returns.
TEST_F(treeViewTest, ASelectHandlerMayRemoveTheNodeItWasToldAbout)
{
    tree->setOnSelectNode([](TreeView* t, TreeViewNode* node, int) {
        // The name check limits the removal to A1; when the handler is told about A2 or B, it does
        // nothing.
        if (node && narrow(node->getText()) == "A1")
            t->removeNode(node);
    });
    clickOn(part(a1, "ncv"));
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "A2", "B" }));
    // The press selected A1, which went; the release lands on A2, now in
    // the row under the pointer.
    EXPECT_EQ(tree->getSelectNode(), a2);
    EXPECT_EQ(tree->getSelectIndex(), 1);
    // A further click shows that the selection still works after the removal.
    clickOn(part(b, "ncv"));
    EXPECT_EQ(tree->getSelectNode(), b);
}

TEST_F(treeViewTest, TextsIconsAndALargeTreeBind)
{
    tree->setNodeText(a2, wide("renamed"));
    // The text view of a row already shown is updated at once, without settling.
    EXPECT_EQ(narrow(part(a2, "ncv")->getText()), "renamed");
    BoxDrawable* box = newBox(16, 16, 0xff3080c0);
    tree->setNodeIcon(b, box);
    // The node keeps its own reference to the icon, so the test can drop this one before the row
    // is bound.
    box->release();
    settle();
    View* icon = part(b, "niv");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getBackground(), b->getIcon());
    EXPECT_EQ(part(a, "niv"), nullptr) << "a row made for a node without icon has no icon view";

    tree->beginUpdate();
    for (int i = 0; i < 2000; ++i)
        tree->addNode(b1, wide(("leaf " + std::to_string(i)).c_str()));
    // Both levels must be open for the leaves to become rows, since B1 is itself inside B.
    tree->setExpanded(b, true);
    tree->setExpanded(b1, true);
    tree->endUpdate();
    settle();
    // The 2000 leaves plus A, A1, A2, B and B1.
    EXPECT_EQ(tree->getItemsCount(), 2005);
    // The tree is 360 pixels high, so the number of row views must depend on that height and not
    // on the number of rows.
    EXPECT_LT(tree->listImpl()->workingCount(), 40) << "only the visible rows have views";
}

// The tree is removed from inside its own click handling, so the code that called the handler must
// notice this and not touch the tree afterwards.
TEST_F(treeViewTest, ASelectHandlerMayDestroyTheTree)
{
    bool told = false;
    tree->setOnSelectNode([this, &told](TreeView* t, TreeViewNode*, int) {
        told = true;
        // Cleared before the removal so that neither the rest of the test nor TearDown uses the
        // old pointer; the handler goes on with its parameter.
        tree = nullptr;
        win->removeChild(t);
    });
    View* row = part(a2, "ncv");
    clickOn(row);
    EXPECT_TRUE(told);
    EXPECT_EQ(tree, nullptr);
    // A later click must not reach the removed tree through anything the window remembered from
    // the first one.
    clickAt(100, 100);
}

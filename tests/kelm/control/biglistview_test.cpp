// The big list headless, with stand-in scroll bars: positions past 2^31
// pixels stay exact (a hundred million rows of 40 px scroll to the last row),
// the scroll bar shows the list's own origin plus the anchor's position, a
// position asked twice loads once, the horizontal bar is ignored, and rows
// of varying heights come back to row 0 at the top.

#include <gtest/gtest.h>

#include <cstdint>
#include "controltestsupport.h"
#include "kelm/control/biglistview.h"
#include "kelm/control/listview_impl.h"
#include "kelmlog.h"
#include "standinscrollbar.h"
#include "viewtestsupport.h"

using namespace kelm;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 400;
constexpr int kBar = 10;

struct bigList {
    viewtest::hooksScope scope;
    viewtest::held<BigListView> list;
    int binds { 0 };
    // Height of row i when the list has no fixed item height.
    std::function<int(int)> heightOf { [](int) { return 40; } };

    bigList(int count, int itemHeight)
    {
        viewtest::installStandinScrollbars(scope.hooks(), kBar);
        list->impl()->vscrollbar = "vbar";
        list->impl()->hscrollbar = "hbar";
        list->setWidthParam(controltest::fixed(kWidth));
        list->setHeightParam(controltest::fixed(kHeight));
        list->setItemHeight(itemHeight);
        list->setOnCreateItemView([](ListView*, int) -> View* { return new View(); });
        list->setOnBindItemView([this](ListView* l, View* view, int index, tBindItemType) {
            ++binds;
            view->setWidthParam(controltest::kMatch);
            if (l->getItemHeight() <= 0)
                view->setHeightParam(controltest::fixed(heightOf(index)));
        });
        list->setItemsCount(count, 0);
        layOut();
    }
    ~bigList()
    {
        list->setOnCreateItemView(nullptr);
        list->setOnBindItemView(nullptr);
    }
    void layOut()
    {
        list->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, kWidth }, tMeasureSpec { tMeasureSpec::MODE_EXACT, kHeight },
            0);
        list->layout(RectInt { 0, 0, list->getMeasuredWidth(), list->getMeasuredHeight() }, 0);
        list->requestUpdateScrollbars(true);
    }
    viewtest::StandinScrollbar* bar() const
    {
        return dynamic_cast<viewtest::StandinScrollbar*>(list->impl()->vScrollbarView);
    }
    RectInt visible() const { return list->listImpl()->getVisibleRect(true); }
    RectInt rectOf(int row) const
    {
        View* view = list->getItemView(row);
        return view ? list->listImpl()->outerRect(view) : RectInt { -1, -1, -1, -1 };
    }
};

} // namespace

TEST(BigListView, AHundredMillionRowsScrollToTheLastRowExactly)
{
    constexpr int kRows = 100000000;
    bigList big(kRows, 40);
    const int viewport = big.visible().height;
    const int64_t extent = int64_t { kRows } * 40;
    EXPECT_EQ(big.list->getContentExtent(), extent);
    ASSERT_EQ(big.list->getMaxScrollPosition(), extent - viewport);
    ASSERT_NE(big.bar(), nullptr) << "the rows exceed the list";
    EXPECT_EQ(big.bar()->m_max, extent - viewport) << "the bar's range is the whole list";

    // Positions on both sides of 2^31 and 2^32, asked three ways: the
    // 64-bit call, the scroll bar and an absolute scroll-to message.
    const int64_t positions[] = { (int64_t { 1 } << 31) - 7, (int64_t { 1 } << 31) + 17, int64_t { 3000000000 } + 13,
        extent - viewport };
    for (int way = 0; way < 3; ++way) {
        for (int64_t position : positions) {
            big.list->scrollToPosition(0);
            if (way == 0) {
                big.list->scrollToPosition(position);
            } else if (way == 1) {
                big.bar()->setPosition(position, true, true);
            } else {
                Message message(MSG_SCROLL_TO, 0, position);
                message.params[2] = 1;
                big.list->onMessage(message);
            }
            ASSERT_EQ(big.list->getListScrollPosition(), position) << way;
            const int first = static_cast<int>(position / 40);
            EXPECT_EQ(big.list->getFirstVisibleIndex(), first) << position;
            EXPECT_EQ(big.list->getAnchorIndex(), first);
            EXPECT_EQ(big.list->getAnchorPosition(), int64_t { first } * 40);
            // The row stands where the 64-bit position puts it, to the pixel.
            EXPECT_EQ(big.rectOf(first).y, big.visible().y - static_cast<int>(position % 40)) << position;
            EXPECT_LT(big.list->impl()->scrollY, 40) << "the list's own origin stays small";
            EXPECT_EQ(big.bar()->m_position, position);
        }
    }
    // At the end the last row's bottom is the rows' bottom.
    EXPECT_EQ(big.list->getLastVisibleIndex(), kRows - 1);
    EXPECT_EQ(big.rectOf(kRows - 1).bottom(), big.visible().bottom());
    EXPECT_FALSE(big.list->scrollToPosition(extent * 2)) << "past the end is the end";
    EXPECT_LT(big.list->listImpl()->workingCount(), 20);
    // Item records exist for the rows seen: a page each for the places visited.
    EXPECT_LE(big.list->listImpl()->m_items.pagesMade(), 8u);
}

TEST(BigListView, TheScrollBarShowsTheOwnOriginPlusTheAnchorsPosition)
{
    bigList big(100000, 40);
    big.list->scrollToPosition(1234567);
    const int64_t shown = big.list->impl()->scrollY + big.list->getAnchorPosition();
    EXPECT_EQ(shown, 1234567);
    EXPECT_EQ(big.bar()->m_position, shown);
    int64_t mapped = big.list->impl()->scrollY;
    ASSERT_TRUE(big.list->mapScrollYToScrollbar(mapped));
    EXPECT_EQ(mapped, shown);
    // A scroll in the list's own frame moves from there.
    big.list->scrollTo(0, big.list->impl()->scrollY + 100);
    EXPECT_EQ(big.list->getListScrollPosition(), 1234667);
}

TEST(BigListView, APositionAskedTwiceLoadsOnce)
{
    bigList big(100000, 40);
    EXPECT_TRUE(big.list->scrollToPosition(500000));
    const int loads = big.list->getLoadCount();
    const int binds = big.binds;
    EXPECT_FALSE(big.list->scrollToPosition(500000));
    big.bar()->setPosition(500000, true, true);
    EXPECT_EQ(big.list->getLoadCount(), loads);
    EXPECT_EQ(big.binds, binds);
}

TEST(BigListView, AVerticalListIgnoresTheHorizontalBarWithItsLogLine)
{
    bigList big(1000, 40);
    big.list->scrollToPosition(800);
    kelmtest::traceCapture log("BigListHorizontal");
    big.list->setScrollX(50);
    EXPECT_TRUE(log.contains("vertical-mode:ignore onScrollbarChangeX"));
    EXPECT_EQ(big.list->impl()->scrollX, 0);
    EXPECT_EQ(big.list->getListScrollPosition(), 800);
    int64_t x = 7;
    ASSERT_TRUE(big.list->mapScrollXToScrollbar(x));
    EXPECT_EQ(x, 7) << "the cross axis shows the list's own position";
}

TEST(BigListView, RowsOfVaryingHeightsComeBackToRowZeroAtTheTop)
{
    bigList big(0, 0);
    big.heightOf = [](int i) { return 20 + (i * 7) % 50; };
    big.list->setItemsCount(50000, 0);
    big.layOut();
    for (int64_t p = 0; p <= 30000; p += 170)
        big.list->scrollToPosition(p);
    EXPECT_GT(big.list->getFirstVisibleIndex(), 100);
    for (int64_t p = 30000; p >= 0; p -= 170) {
        big.list->scrollToPosition(p);
        // Rows follow each other without gaps or overlaps.
        for (int i = big.list->listImpl()->m_firstWorkingIndex; i < big.list->listImpl()->m_lastWorkingIndex; ++i)
            ASSERT_EQ(big.rectOf(i).bottom(), big.rectOf(i + 1).y) << i << " at " << p;
    }
    big.list->scrollToPosition(0);
    EXPECT_EQ(big.list->getFirstVisibleIndex(), 0);
    EXPECT_EQ(big.list->getAnchorPosition(), 0);
    EXPECT_EQ(big.rectOf(0).y, big.visible().y);
    // A far jump and back.
    big.list->scrollToPosition(big.list->getMaxScrollPosition());
    EXPECT_EQ(big.list->getLastVisibleIndex(), 49999);
    EXPECT_EQ(big.rectOf(49999).bottom(), big.visible().bottom());
    big.list->makeItemFirstVisible(0);
    EXPECT_EQ(big.list->getFirstVisibleIndex(), 0);
    EXPECT_EQ(big.rectOf(0).y, big.visible().y);
}

TEST(BigListView, TheTagMakesABigListWithTheListsClassAndStyle)
{
    Component* made = Component::createFromXmlText("<BigListView/>", controltest::builtinContext(), nullptr);
    ASSERT_NE(made, nullptr);
    made->addRef();
    EXPECT_NE(dynamic_cast<BigListView*>(made), nullptr);
    EXPECT_STREQ(made->className(), "ListView");
    EXPECT_EQ(static_cast<View*>(made)->getDefaultStyleNames().back(), TAnsiString("kelm:ListViewStyle"));
    made->release();
}

TEST(BigListView, OddSizesAndCountsChangedFarDownStaySound)
{
    bigList big(100000000, 40);
    big.list->scrollToPosition(int64_t { 3500000000 });
    // Fewer rows than the anchor's index: the list starts again at the top.
    big.list->setItemsCount(3, 0);
    big.layOut();
    EXPECT_EQ(big.list->getListScrollPosition(), 0);
    EXPECT_EQ(big.list->getFirstVisibleIndex(), 0);
    EXPECT_EQ(big.list->getLastVisibleIndex(), 2);
    EXPECT_EQ(big.rectOf(0).y, big.visible().y);
    EXPECT_FALSE(big.list->scrollToPosition(5000)) << "three rows do not scroll";

    // A list without height places no new rows wherever it is scrolled.
    big.list->setItemsCount(1000, 0);
    const int working = big.list->listImpl()->workingCount();
    big.list->setHeightParam(controltest::fixed(0));
    big.list->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, kWidth }, tMeasureSpec { tMeasureSpec::MODE_EXACT, 0 }, 0);
    big.list->layout(RectInt { 0, 0, kWidth, 0 }, 0);
    const int binds = big.binds;
    big.list->scrollToPosition(4000);
    big.list->scrollToPosition(20000);
    EXPECT_LE(big.list->listImpl()->workingCount(), working);
    EXPECT_EQ(big.binds, binds);
    big.list->setItemsCount(0, 0);
    EXPECT_FALSE(big.list->scrollToPosition(100));
}

// Item rectangles of varying heights: after a jump the anchor's rectangle
// starts at the visible top and every working row stands at its rectangle
// moved by as much; the list's own origin stays within the anchor row; a
// relayout re-places the rows in the same frame; the way back lands on row 0.
TEST(BigListView, ItemRectanglesArePlacedAroundTheAnchorAfterAJump)
{
    constexpr int kRows = 5000;
    bigList big(0, 40);
    auto heightOf = [](int i) { return 30 + (i % 3) * 10; };
    big.list->setOnLayoutItemRects([&](ListView*, const RectInt& client, RectInt* rects, int count) {
        int y = client.y;
        for (int i = 0; i < count; ++i) {
            rects[i] = RectInt { client.x, y, client.width, heightOf(i) };
            y += heightOf(i);
        }
    });
    big.list->setItemsCount(kRows, 0);
    big.layOut();
    const RectInt client = big.list->getClientRect();
    int64_t extent = 0;
    for (int i = 0; i < kRows; ++i)
        extent += heightOf(i);
    EXPECT_EQ(big.list->getContentExtent(), extent);
    auto rowTop = [&](int row) {
        RectInt q;
        EXPECT_TRUE(big.list->getItemCustomizeRect(row, q));
        return static_cast<int64_t>(q.y - client.y);
    };
    auto expectPlaced = [&](int64_t position, const char* what) {
        SCOPED_TRACE(what);
        const int anchor = big.list->getAnchorIndex();
        ASSERT_GE(anchor, 0);
        EXPECT_EQ(big.list->getAnchorPosition(), rowTop(anchor));
        EXPECT_LE(rowTop(anchor), position);
        EXPECT_GT(rowTop(anchor) + heightOf(anchor), position) << "the anchor holds the top";
        EXPECT_EQ(big.list->impl()->scrollY, position - rowTop(anchor));
        EXPECT_EQ(big.rectOf(anchor).y, client.y);
        const tlistviewimpl* l = big.list->listImpl();
        ASSERT_GE(l->m_lastWorkingIndex, anchor + 8) << "the viewport is filled";
        for (int i = l->m_firstWorkingIndex; i <= l->m_lastWorkingIndex; ++i) {
            const RectInt o = big.rectOf(i);
            EXPECT_EQ(o.y - client.y, rowTop(i) - rowTop(anchor)) << i;
            EXPECT_EQ(o.height, heightOf(i)) << i;
            EXPECT_EQ(big.list->onGetViewGlobalBounds(i, big.list->getItemView(i)).y, o.y) << i;
        }
        EXPECT_EQ(big.bar()->m_position, position);
    };
    const int64_t far = rowTop(3217) + 7;
    big.list->scrollToPosition(far);
    expectPlaced(far, "a jump far down");
    big.list->layout(RectInt { 0, 0, kWidth, kHeight - 30 }, 0);
    expectPlaced(far, "a shorter list keeps the frame");
    big.layOut();
    expectPlaced(far, "so does the old height again");
    for (bool all : { true, false }) {
        big.list->listImpl()->doRecalculateWorkingViews(all);
        expectPlaced(far, all ? "the list re-places all working rows" : "the list re-places the shown rows");
    }
    big.list->scrollTo(0, big.list->impl()->scrollY + 55);
    expectPlaced(far + 55, "a scroll in the list's own frame");
    big.list->scrollToPosition(big.list->getMaxScrollPosition());
    EXPECT_EQ(big.rectOf(kRows - 1).bottom(), big.visible().bottom()) << "the last row ends at the bottom";
    big.list->scrollToPosition(0);
    expectPlaced(0, "back at the top");
    EXPECT_EQ(big.list->getFirstVisibleIndex(), 0);
    big.list->setOnLayoutItemRects(nullptr);
}

// A row's bounds follow its 64-bit global position, counted from the anchor
// whose top is the client rect's top: far past 2^31 pixels they stay exact,
// a row off the working range included; a null view is an empty rect and an
// assertion line.
TEST(BigListView, RowBoundsFarPastTwoToThe31AreCountedFromTheAnchor)
{
    constexpr int kRows = 100000000;
    bigList big(kRows, 40);
    const int64_t position = int64_t { 3000000000 } + 13;
    big.list->scrollToPosition(position);
    const int anchor = big.list->getAnchorIndex();
    const int64_t anchorPos = big.list->getAnchorPosition();
    ASSERT_EQ(anchorPos, int64_t { anchor } * 40);
    ASSERT_GT(anchorPos, int64_t { 1 } << 31);
    const int clientTop = big.list->getClientRect().y;
    for (int row : { anchor, anchor + 3, anchor + 9 }) {
        View* view = big.list->getItemView(row);
        ASSERT_NE(view, nullptr) << row;
        const RectInt b = big.list->onGetViewGlobalBounds(row, view);
        EXPECT_EQ(anchorPos + (b.y - clientTop), int64_t { row } * 40) << row;
        EXPECT_EQ(b.height, 40) << row;
        EXPECT_EQ(b.x, big.rectOf(row).x);
        EXPECT_EQ(big.list->getItemGlobalTop(row, view), int64_t { row } * 40);
    }
    View loose;
    const int off = anchor + 100000;
    const RectInt b = big.list->onGetViewGlobalBounds(off, &loose);
    EXPECT_EQ(anchorPos + (b.y - clientTop), int64_t { off } * 40) << "a row without a working view";

    kelmtest::traceCapture log("BigListNullBounds");
    const RectInt none = big.list->onGetViewGlobalBounds(anchor, nullptr);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_TRUE(log.contains("kelm::BigListView::onGetViewGlobalBounds")) << log.text();
}

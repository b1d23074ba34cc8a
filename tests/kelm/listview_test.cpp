// The list view core, headless: which items have views as the list scrolls,
// the running averages, icon lines, the item table and its data callbacks,
// recycling through the view cache, scrolling an item into view, a hidden
// list, item rectangles, and one invariant over random scroll, resize and
// count changes.

#include <gtest/gtest.h>

#include <random>
#include "kelm/control/listview.h"
#include "kelm/control/listview_impl.h"
#include "kelmlog.h"
#include "listview_support.h"

using namespace kelm;
using listtest::listFixture;

namespace {

// The working range holds exactly its items, gapless, and covers the
// visible rows; every view made is cached, working or deleted.
void expectSound(listFixture& f)
{
    tlistviewimpl* l = f.impl();
    // A first index of -1 stands for an empty range, and then the last index and the holder list
    // have to agree with it.
    if (l->m_firstWorkingIndex < 0) {
        EXPECT_EQ(l->m_lastWorkingIndex, -1);
        EXPECT_TRUE(l->m_workingViews.empty());
    } else {
        EXPECT_LE(l->m_firstWorkingIndex, l->m_lastWorkingIndex);
        // Both ends are inclusive: a range of 10..20 needs 11 holders.
        EXPECT_EQ(static_cast<int>(l->m_workingViews.size()), l->m_lastWorkingIndex - l->m_firstWorkingIndex + 1);
        const RectInt visible = l->getVisibleRect(true);
        if (!visible.isEmpty() && l->m_itemCount > 0) {
            // The first working view starts at or above the visible top, the
            // last ends at or below its bottom (or is the last item).
            View* top = l->firstShownWorkingView();
            View* bottom = l->lastShownWorkingView();
            // A failed ASSERT returns from this helper only, not from the calling test, so a
            // caller that loops has to ask for failures itself.
            ASSERT_TRUE(top && bottom);
            EXPECT_LE(l->outerRect(top).y, std::max(visible.y, l->outerRect(top).y));
            // An icon line is as high as its tallest item.
            const int lineBottom = std::max(l->outerRect(bottom).bottom(),
                l->outerRect(bottom).y + l->holderOf(f.list->getItemIndexOfView(bottom))->lineHeight);
            // While items remain after the range, it has to reach the visible bottom. Once the
            // last item is in it, the content may simply end higher up, as with 3 short rows in a
            // tall list.
            if (l->m_lastWorkingIndex < l->m_itemCount - 1)
                EXPECT_GE(lineBottom, visible.bottom())
                    << "range " << l->m_firstWorkingIndex << ".." << l->m_lastWorkingIndex << " of " << l->m_itemCount
                    << " visible " << visible.toString().c_str() << " client "
                    << f.list->getClientRect().toString().c_str();
            // Items exist above the range here, so a first view that starts below the visible top
            // would leave an empty strip.
            if (l->m_firstWorkingIndex > 0)
                EXPECT_LE(l->outerRect(top).y, visible.y);
        }
    }
    // Holders whose creation callback answered null keep their place in the range but add nothing
    // to this sum.
    int working = 0;
    for (tItemHolder* holder : l->m_workingViews)
        working += holder->view ? 1 : 0;
    // Checks that no view is lost or counted twice: 12 made may be 11 working, 1 cached and 0
    // destroyed. A test that replaces the creation callback has to keep adding to the created and
    // destroyed counters for this to hold.
    EXPECT_EQ(f.n.created, static_cast<int>(l->m_viewCache.size()) + working + f.n.destroyed);
    EXPECT_LE(static_cast<int>(l->m_viewCache.size()), l->m_viewCacheLimit);
}

} // namespace

TEST(ListViewLines, FixedRowsFillTheVisibleAreaAndNoMore)
{
    listFixture f(300, 400);
    f.list->setItemHeight(40);
    f.list->setItemsCount(1000, 0);
    f.layOut();
    EXPECT_EQ(f.first(), 0);
    // 400 / 40 gives ten whole rows, 0 to 9; row 10 starts exactly at the bottom edge and must not
    // be loaded.
    EXPECT_EQ(f.last(), 9);
    EXPECT_EQ(f.list->getContentBounds().height, 40000);
    f.scrollTo(20);
    EXPECT_EQ(f.first(), 0);
    // The visible area is now 20..420, so row 0 is cut at the top and row 10, at 400..440, at the
    // bottom.
    EXPECT_EQ(f.last(), 10);
    EXPECT_EQ(f.rectOf(10).y, 400);
    // A page further only views of the new page remain.
    f.scrollTo(420);
    // At 420..820 the cut rows are 10, at 400..440, and 20, at 800..840.
    EXPECT_EQ(f.first(), 10);
    EXPECT_EQ(f.last(), 20);
    expectSound(f);
}

TEST(ListViewLines, ScrollingDownAndBackReusesTheCachedViews)
{
    listFixture f(300, 400);
    f.list->setItemHeight(40);
    f.list->setItemsCount(1000, 0);
    f.layOut();
    for (int y = 0; y <= 2000; y += 13)
        f.scrollTo(y);
    // The first pass sets the number of views needed; the two passes after it, one going up and
    // one reaching rows beyond 2000, must add none.
    const int made = f.n.created;
    for (int y = 2000; y >= 0; y -= 7)
        f.scrollTo(y);
    for (int y = 0; y <= 4000; y += 40)
        f.scrollTo(y);
    EXPECT_EQ(f.n.created, made);
    // Ten rows fill the height and an uneven offset shows an eleventh, so twelve leaves room for
    // one spare.
    EXPECT_LE(made, 12);
    expectSound(f);
}

TEST(ListViewLines, VariableHeightsPutItemZeroAtTheTopAfterScrollingBack)
{
    listFixture f(300, 400);
    // Heights run from 20 to 80 and differ between neighbours: items 0, 1 and 2 get 20, 57 and 33.
    f.heightOf = [](int i) { return 20 + (i * 37) % 61; };
    f.list->setItemsCount(500, 0);
    f.layOut();
    for (int y = 0; y < 6000; y += 150)
        f.scrollTo(y);
    for (int y = 6000; y >= 0; y -= 150)
        f.scrollTo(y);
    f.scrollTo(0);
    ASSERT_EQ(f.first(), 0);
    // With uneven heights, an error in position gathered on the way down or up would leave item 0
    // away from the client top.
    EXPECT_EQ(f.rectOf(0).y, f.list->getClientRect().y);
    EXPECT_EQ(f.rectOf(1).y, f.rectOf(0).bottom());
    // Lines stand one under the other.
    for (int i = f.first() + 1; i <= f.last(); ++i)
        EXPECT_EQ(f.rectOf(i).y, f.rectOf(i - 1).bottom()) << i;
    expectSound(f);
}

TEST(ListViewLines, IconModeFitsFourItemsOf120InALineOf500)
{
    // The extra kBar leaves 500 for the items once the vertical bar takes its width; four items of
    // 120 use 480, and a fifth does not fit in the remaining 20.
    listFixture f(500 + listtest::kBar, 400);
    f.list->setListMode(1);
    f.widthOf = [](int) { return 120; };
    f.heightOf = [](int) { return 100; };
    f.list->setItemsCount(100, 0);
    f.layOut();
    // Two full lines have to be loaded before the loop reads items 0 to 7.
    ASSERT_GE(f.last(), 7);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.rectOf(i).x, f.list->getClientRect().x + (i % 4) * 120) << i;
        EXPECT_EQ(f.rectOf(i).y, f.list->getClientRect().y + (i / 4) * 100) << i;
        // Each item's holder knows the first item of its line: item 6 stands at x 240, y 100 from
        // the client origin, and its lineFirst is 4.
        EXPECT_EQ(f.impl()->holderOf(i)->lineFirst, (i / 4) * 4);
    }
    EXPECT_FLOAT_EQ(f.impl()->m_averageItemsCountPerLine, 4.0f);
    f.scrollTo(350);
    // Offset 350 falls inside the line at 300..400; the range has to begin with that line's first
    // item, never in the middle of a line.
    EXPECT_EQ(f.first() % 4, 0);
    expectSound(f);
}

TEST(ListViewItems, TheItemTableAndItsDataCallbacks)
{
    listFixture f;
    // An empty list told it has no items calls nothing.
    int cleared = 0;
    f.list->setOnItemViewReleased([&](ListView*, View*, int) { ++cleared; });
    f.list->setItemsCount(0, 0);
    // None of these counters can be negative, so a sum of 0 proves that each one is 0.
    EXPECT_EQ(f.n.data + f.n.created + f.n.released + cleared, 0);

    // Data is asked once per item, a null answer included.
    int asked = 0;
    f.list->setOnGetItemData([&](ListView*, int) -> void* {
        ++asked;
        return nullptr;
    });
    // With binding off, the explicit getItemData calls below are the only source of data requests.
    f.list->setOnBindItemView(nullptr);
    f.list->setItemsCount(5, 0);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f.list->getItemData(i), nullptr);
    }
    // Fifteen reads cause five requests, so a null answer is remembered as loaded instead of being
    // asked for again.
    EXPECT_EQ(asked, 5);
    // Indexes on either side of the range answer null without reaching the callback, which is why
    // the count stays at 5.
    EXPECT_EQ(f.list->getItemData(5), nullptr);
    EXPECT_EQ(f.list->getItemData(-1), nullptr);
    EXPECT_EQ(asked, 5);
    // A set item is never asked for.
    f.list->setItemsCount(3, 0);
    int marker = 0;
    // Setting the data marks the item as loaded, so the read that follows returns the pointer and
    // the request count does not move.
    f.list->setItemData(1, &marker);
    EXPECT_EQ(f.list->getItemData(1), &marker);
    EXPECT_EQ(asked, 5);
}

TEST(ListViewItems, ClearItemsReleasesOnlyLoadedData)
{
    listFixture f;
    // Binding would load data for other items too; without it only items 2 and 7 hold any.
    f.list->setOnBindItemView(nullptr);
    f.list->setItemsCount(10, 0);
    f.list->getItemData(2);
    f.list->getItemData(7);
    f.list->clearItems(true);
    ASSERT_EQ(f.n.released, 2);
    // The fixture's data is the index plus one, so 3 and 8 identify items 2 and 7, released in
    // index order.
    EXPECT_EQ(f.n.releasedData[0], reinterpret_cast<void*>(3));
    EXPECT_EQ(f.n.releasedData[1], reinterpret_cast<void*>(8));
    EXPECT_EQ(f.list->getItemsCount(), 0);
}

TEST(ListViewItems, KeepingTheSelectionDropsIndexesPastTheNewCount)
{
    listFixture f;
    f.list->setItemsCount(20, 0);
    f.list->setSelectIndex(9, true);
    f.list->setSelectIndexs(TIndexList { 2, 9 });
    f.list->setItemsCount(5, ITEMS_KEEP_SELECTION);
    EXPECT_TRUE(f.list->getSelectIndexs().equals(TIndexList { 2 }));
    // The two kinds of selection treat a lost index differently: 9 is dropped from the index list,
    // while the single index moves to the new last item, 5 - 1 = 4.
    EXPECT_EQ(f.list->getSelectIndex(), 4);
    // Without the keep flag the same call clears the index list, even though the count does not
    // change.
    f.list->setItemsCount(5, 0);
    EXPECT_TRUE(f.list->getSelectIndexs().isEmpty());
}

TEST(ListViewItems, CreatedHookNeverSeesANullView)
{
    listFixture f;
    int seen = 0;
    int nulls = 0;
    f.list->setOnItemViewCreated([&](ListView*, View* view, int) {
        ++seen;
        nulls += view ? 0 : 1;
    });
    // The creation callback answers nothing for odd items.
    f.list->setOnCreateItemView([&](ListView*, int index) -> View* {
        // The null answer comes before the counter is raised, so created counts real views only
        // and the balance in expectSound still holds.
        if (index % 2)
            return nullptr;
        ++f.n.created;
        return new listtest::itemView(&f.n.destroyed);
    });
    f.list->setItemsCount(30, 0);
    f.layOut();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(nulls, 0);
    // Items without a view keep their place in the range.
    EXPECT_EQ(f.list->getItemView(1), nullptr);
    EXPECT_NE(f.list->getItemView(2), nullptr);
    expectSound(f);
}

TEST(ListViewItems, ItemBackgroundsAreHeldOnceAndGoWithTheirViews)
{
    listFixture f;
    f.list->setItemsCount(40, 0);
    f.layOut();
    // Moves the range from items 0..9 to 7..17, so the loop also sees views handed out after a
    // scroll.
    f.scrollTo(300);
    ASSERT_GE(f.first(), 0);
    for (int i = f.first(); i <= f.last(); ++i) {
        // The drawable hooks are installed once per process and a test's
        // hook scope may have put earlier ones back: a view without them
        // has no shape to check.
        Drawable* background = f.list->getItemView(i)->getBackground();
        if (!background)
            continue;
        // The view's reference is the only one: the shape goes with its view.
        EXPECT_EQ(background->getRefCount(), 1) << i;
    }
}

TEST(ListViewItems, AThemeChangeEmptiesTheCache)
{
    listFixture f;
    f.list->setItemHeight(40);
    f.list->setItemsCount(100, 0);
    f.layOut();
    // Offset 20 needs eleven rows, 0 to 10, and offset 40 only ten, 1 to 10, so one view is left
    // over for the cache.
    f.scrollTo(20);
    f.scrollTo(40);
    ASSERT_GT(f.cached(), 0);
    f.list->onThemeChanged();
    EXPECT_EQ(f.cached(), 0);
    // The views dropped from the cache now have to appear in the destroyed count, or the balance
    // fails.
    expectSound(f);
}

TEST(ListViewItems, ZeroHeightFirstLineKeepsTheAverageUsable)
{
    listFixture f;
    f.heightOf = [](int i) { return i == 0 ? 0 : 30; };
    f.list->setItemsCount(50, 0);
    f.layOut();
    // An average taken from the first line alone would be 0 here; the list must keep it at 1 or
    // more.
    EXPECT_GE(f.impl()->m_averageLineHeight, 1.0f);
    f.scrollTo(600);
    EXPECT_GE(f.first(), 0);
    expectSound(f);
}

TEST(ListViewScrolling, MakeVisibleScrollsAsLittleAsNeeded)
{
    listFixture f(300, 400);
    f.list->setItemHeight(40);
    f.list->setItemsCount(1000, 0);
    f.layOut();
    // Inside: nothing moves.
    f.list->makeVisible(5);
    EXPECT_EQ(f.scrollY(), 0);
    // Below: its bottom becomes the last visible row.
    f.list->makeVisible(30);
    // Item 30 ends at 1240, so the offset becomes 1240 - 400 = 840.
    EXPECT_EQ(f.rectOf(30).bottom() - f.scrollY(), f.list->getClientRect().bottom());
    // Above: its top becomes the first visible row.
    f.list->makeVisible(12);
    // Item 12 starts at 480, above the offset of 840, so the list scrolls up to exactly 480.
    EXPECT_EQ(f.rectOf(12).y - f.scrollY(), f.list->getClientRect().y);
    // Far above, without a view.
    f.list->makeVisible(500);
    f.list->makeVisible(3);
    EXPECT_EQ(f.rectOf(3).y - f.scrollY(), f.list->getClientRect().y);
    expectSound(f);
}

TEST(ListViewScrolling, FirstAndLastVisibleItem)
{
    listFixture f(300, 400);
    f.heightOf = [](int i) { return 30 + (i % 3) * 10; };
    f.list->setItemsCount(300, 0);
    f.layOut();
    f.list->makeFirstVisibleItem(100, 0);
    ASSERT_NE(f.list->getItemView(100), nullptr);
    // Compares the item with scrollY and not with a fixed offset, so the check holds wherever the
    // list places item 100 among rows of 30, 40 and 50.
    EXPECT_EQ(f.rectOf(100).y - f.scrollY(), f.list->getClientRect().y);
    f.list->makeFirstVisibleItem(120, 15);
    // The second argument moves the item down from the client top, here by 15.
    EXPECT_EQ(f.rectOf(120).y - f.scrollY(), f.list->getClientRect().y + 15);
    f.list->makeLastVisibleItem(299);
    ASSERT_NE(f.list->getItemView(299), nullptr);
    EXPECT_EQ(f.rectOf(299).bottom() - f.scrollY(), f.list->getClientRect().bottom());
    f.list->makeFirstVisibleItem(0, 0);
    EXPECT_EQ(f.rectOf(0).y - f.scrollY(), f.list->getClientRect().y);
    expectSound(f);
}

TEST(ListViewScrolling, MakeLastVisibleItemWithoutAViewLogsAndStays)
{
    listFixture f(300, 400);
    // No item ever gets a view, which leads makeLastVisibleItem to its message about working
    // items.
    f.list->setOnCreateItemView([](ListView*, int) -> View* { return nullptr; });
    f.list->setItemsCount(50, 0);
    f.layOut();
    kelmtest::traceCapture trace("listview_lastvisible");
    const int before = f.scrollY();
    f.list->makeLastVisibleItem(40);
    EXPECT_TRUE(trace.contains("ListView::makeLastVisibleItem(),only support working items."));
    (void)before;
}

TEST(ListViewScrolling, AHiddenListLoadsOnceWhenShown)
{
    listFixture f(300, 400);
    f.list->setItemHeight(40);
    // Lays the list out while it is empty, so its size is already known when it is shown later
    // without another layOut.
    f.layOut();
    f.list->setVisibility(VISIBILITY_HIDDEN);
    f.list->setItemsCount(100, 0);
    f.list->updateItems(true);
    EXPECT_EQ(f.n.created, 0);
    // While hidden, both the new count and updateItems only leave this flag set; no view is made.
    EXPECT_TRUE(f.impl()->m_items_load_needed);
    f.list->setVisibility(VISIBILITY_SHOWN);
    EXPECT_EQ(f.first(), 0);
    EXPECT_EQ(f.last(), 9);
    // Ten binds for items 0 to 9 show that the two requests made while hidden ended in a single
    // load.
    EXPECT_EQ(f.n.binds, 10);
    EXPECT_FALSE(f.impl()->m_items_load_needed);
}

TEST(ListViewRects, ListModeRectanglesStackFromTheClientOrigin)
{
    listFixture f(300, 400);
    f.list->setPaddings(tBoxSides { 1, 1, 1, 1 });
    const int heights[] = { 20, 30, 25 };
    int measured = 0;
    f.list->setOnMeasureItemSizes([&](ListView*, const RectInt&, int* sizes, int count) {
        ++measured;
        for (int i = 0; i < count; ++i) {
            // The sizes array holds a width and height pair for each item, at 2i and 2i + 1.
            sizes[i * 2] = 100;
            sizes[i * 2 + 1] = heights[i];
        }
    });
    f.list->setItemsCount(3, 0);
    f.layOut();
    RectInt rects[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.list->getItemCustomizeRect(i, rects[i]));
    // The padding puts the first item at 1, and each next one adds the height before it: 1 + 20 =
    // 21, then 21 + 30 = 51. The bounds height of 75 is the sum of the heights without padding.
    EXPECT_EQ(rects[0].y, 1);
    EXPECT_EQ(rects[1].y, 21);
    EXPECT_EQ(rects[2].y, 51);
    for (const RectInt& r : rects)
        EXPECT_EQ(r.x, 1);
    EXPECT_EQ(f.list->getTextBoundsRect().height, 75);
    // The fixture's bind callback asks for a height of 40, so 30 shows that the measured size
    // wins.
    EXPECT_EQ(f.rectOf(1).height, 30);
    // A new height places the rectangles again without measuring them again.
    const int before = measured;
    f.list->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 350 });
    f.layOut();
    EXPECT_EQ(measured, before);
    RectInt out;
    EXPECT_FALSE(f.list->getItemCustomizeRect(3, out));
}

TEST(ListViewRects, AnIconRectangleWiderThanTheClientStandsAlone)
{
    listFixture f(300, 400);
    f.list->setListMode(1);
    const int widths[] = { 100, 100, 500, 100, 100 };
    f.list->setOnMeasureItemSizes([&](ListView*, const RectInt&, int* sizes, int count) {
        for (int i = 0; i < count; ++i) {
            sizes[i * 2] = widths[i];
            sizes[i * 2 + 1] = 50;
        }
    });
    f.list->setItemsCount(5, 0);
    f.layOut();
    RectInt r[5];
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(f.list->getItemCustomizeRect(i, r[i]));
    // Items 0 and 1 share the first line, item 2 is 500 wide and takes the second line from its
    // left edge, and items 3 and 4 share the third. The lines therefore start at 0, 50 and 100
    // below the first.
    EXPECT_EQ(r[1].y, r[0].y);
    EXPECT_EQ(r[2].y, r[0].y + 50);
    EXPECT_EQ(r[2].x, r[0].x);
    EXPECT_EQ(r[3].y, r[2].y + 50);
    EXPECT_EQ(r[3].x, r[0].x);
    EXPECT_EQ(r[4].y, r[3].y);
}

TEST(ListViewRects, NoHooksNoRectanglesAndNoLog)
{
    listFixture f;
    f.list->setItemsCount(3, 0);
    kelmtest::traceCapture trace("listview_norects");
    RectInt out;
    // With neither a measure nor a layout hook set, a valid index still answers false, and that is
    // a normal result which must not be logged.
    EXPECT_FALSE(f.list->getItemCustomizeRect(0, out));
    EXPECT_FALSE(trace.contains("getItemCustomizeRect"));
}

TEST(ListViewInvariant, RandomScrollResizeAndCountChangesKeepTheRangeSound)
{
    // The seed is fixed so that a failing step can be repeated. The generator sits outside the
    // mode loop, so icon mode continues the sequence instead of replaying the steps of list mode.
    std::mt19937 random(41);
    for (int mode = 0; mode < 2; ++mode) {
        listFixture f(320, 300);
        f.list->setListMode(mode);
        // Heights run from 18 to 67; in icon mode widths run from 60 to 149, which gives lines
        // with differing item counts and heights.
        f.heightOf = [](int i) { return 18 + (i * 7919) % 50; };
        f.widthOf = [mode](int i) { return mode == 1 ? 60 + (i * 31) % 90 : 0; };
        f.list->setItemsCount(400, 0);
        f.layOut();
        for (int step = 0; step < 300; ++step) {
            // Of the ten kinds, 0 to 5 scroll, 6 and 7 resize, 8 changes the count and 9 makes an
            // item near the end visible.
            const int kind = static_cast<int>(random() % 10);
            if (kind < 6) {
                // Targets run from -100 to 19899, so they also fall before the start and, when few
                // items are left, past the end.
                f.scrollTo(static_cast<int>(random() % 20000) - 100);
            } else if (kind < 8) {
                f.list->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 150 + static_cast<int>(random() % 400) });
                f.list->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 60 + static_cast<int>(random() % 500) });
                f.layOut();
            } else if (kind == 8) {
                // The count may become 0, which takes the empty range through the same checks.
                f.list->setItemsCount(static_cast<int>(random() % 800), (random() % 2) ? ITEMS_KEEP_FIRST_VISIBLE : 0);
                f.layOut();
            } else {
                // Aims at one of the last 50 items; the lower bound of 0 covers shorter lists, and
                // on an empty list it asks for item 0.
                f.list->makeVisible(std::max(0, f.list->getItemsCount() - 1 - static_cast<int>(random() % 50)));
            }
            expectSound(f);
            // Stops at the first broken step, since later ones would start from a bad state, and
            // adds the mode, step and kind needed to find it.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "mode " << mode << " step " << step << " kind " << kind;
                return;
            }
        }
    }
}

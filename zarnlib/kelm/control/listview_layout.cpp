// ListView: placement of the working views in lines (list mode: one item a
// line; icon mode: as many as fit), keeping the working range matched to the
// visible area, the running averages that estimate the content before every
// item was measured, measuring, content bounds, scrolling an item into view
// and the empty hint.

#include <algorithm>
#include <cmath>
#include "kelm/control/listview_impl.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// The wrap-content extents are capped here; an empty visible size of a
// wrap-content list is taken as 30000.
constexpr int kWrapContentCap = 10000;
constexpr int kWrapContentViewport = 30000;
// makeFirstVisibleItem gives up converging after this many rounds.
constexpr int kMaxFirstVisibleRounds = 10;

// Converting a double outside the int range is undefined in C++, so large estimates are clamped
// first: 3e9 gives 2147483647, while 2.9 gives 2 and -2.9 gives -2.
int truncToInt(double value)
{
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// All four sides are compared, not just top and bottom. makeVisible gives the inner rectangle the
// outer one's x and width beforehand, which leaves the vertical test to decide. An empty rectangle
// on either side answers false.
bool containsVertically(const RectInt& outer, const RectInt& inner)
{
    if (outer.isEmpty() || inner.isEmpty())
        return false;
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right()
        && inner.bottom() <= outer.bottom();
}

} // namespace

// ---- Geometry.

int tlistviewimpl::headerHeight()
{
    return m_header.shownHeight();
}

// The area below the header, moved by the scroll offset into the coordinates the items are laid
// out in. With client y 0, height 400, a header of 40 and scrollY 100 it is y 140, height 360.
// With scrollAxisOnly the horizontal offset is left out, so lines start at the same x however far
// the list is scrolled sideways. A header taller than the client area makes the height negative,
// so callers test for empty.
RectInt tlistviewimpl::getVisibleRect(bool scrollAxisOnly)
{
    const RectInt c = m_listView->getClientRect();
    const int h = headerHeight();
    RectInt r { c.x, c.y + h, c.width, c.height - h };
    r.y += m_listView->impl()->scrollY;
    if (!scrollAxisOnly)
        r.x += m_listView->impl()->scrollX;
    return r;
}

// Includes the margins. Visibility, line tops and content bounds are worked out with this
// rectangle, so neighbouring lines meet without a gap.
RectInt tlistviewimpl::outerRect(View* view)
{
    return m_listView->onGetViewGlobalBounds(view);
}

// Overlap is strict: an item spanning 100 to 140 is not visible in a rectangle that starts at 140.
// A holder without a view passes null here and counts as not visible.
bool tlistviewimpl::visibleIn(View* view, const RectInt& rect, bool scrollAxisOnly)
{
    if (!view)
        return false;
    const RectInt o = outerRect(view);
    if (o.isEmpty() || rect.isEmpty())
        return false;
    const bool vertical = o.y < rect.bottom() && rect.y < o.bottom();
    if (scrollAxisOnly)
        return vertical;
    return vertical && o.x < rect.right() && rect.x < o.right();
}

// One ancestor that is not shown is enough to answer false, even when the list itself is shown.
// updateLoadItems uses this to put off creating views.
bool tlistviewimpl::isShownInTree()
{
    for (View* view = m_listView; view; view = view->getParent()) {
        if (view->getVisibility() != VISIBILITY_SHOWN)
            return false;
    }
    return true;
}

RectInt ListView::onGetViewGlobalBounds(View* view)
{
    if (!view) {
        ZASSERT_AT("ListView::onGetViewGlobalBounds");
        return RectInt {};
    }
    // The rectangle grows outwards by the margins: a view at 10,20 sized 100x30 with margins of 5
    // gives 5,15 sized 110x40.
    const RectInt& r = view->getRect();
    const tBoxSides& m = view->getMargins();
    return RectInt { r.x - m.left, r.y - m.top, r.width + m.left + m.right, r.height + m.top + m.bottom };
}

// ---- Running averages.

void tlistviewimpl::updateLineHeight(int height)
{
    // With a fixed item height the average is left as it is; a line that differs is just logged.
    if (m_itemHeight > 0) {
        if (height > m_itemHeight)
            MLOG(17, kListTag, "lineHeight(%d) big than constHeight(%d),listview:%s", height, m_itemHeight,
                m_listView->toString().c_str());
        else if (height != m_itemHeight)
            MLOG(17, kListTag, "lineHeight(%d) <> constHeight(%d),listview:%s", height, m_itemHeight,
                m_listView->toString().c_str());
        return;
    }
    // Running mean over the lines counted so far: with 3 lines averaging 20, a new line of 40
    // gives (3 * 20 + 40) / 4 = 25. The count is not raised here. The caller does that afterwards,
    // and raising it first would give the old average too much weight.
    const float n = static_cast<float>(m_useLineCount);
    // At least 1: the index at a position divides by it.
    m_averageLineHeight = std::max(1.0f, (n * m_averageLineHeight + static_cast<float>(height)) / (n + 1.0f));
    MLOG(20, kListTag, "m_averageLineHeight:%f", static_cast<double>(m_averageLineHeight));
}

// Has to run after updateLineHeight for the same line: both averages weigh by m_useLineCount, and
// this method raises it. A line that is laid out again is counted again.
void tlistviewimpl::noteIconLine(int items)
{
    const float n = static_cast<float>(m_useLineCount);
    m_averageItemsCountPerLine
        = std::max(1.0f, (n * m_averageItemsCountPerLine + static_cast<float>(items)) / (n + 1.0f));
    MLOG(20, kListTag, "m_averageItemsCountPerLine:%f,uselinecount:%d",
        static_cast<double>(m_averageItemsCountPerLine), m_useLineCount);
    ++m_useLineCount;
}

PointInt tlistviewimpl::measureItemPosition(int index)
{
    if (index < 0 || index >= m_itemCount) {
        ZASSERT_AT("tlistviewimpl::measureItemPosition");
        return PointInt {};
    }
    if (hasRects() && index < static_cast<int>(m_itemRects->size())) {
        const RectInt& r = (*m_itemRects)[static_cast<size_t>(index)];
        return PointInt { r.x, r.y };
    }
    const RectInt c = m_listView->getClientRect();
    const int line = truncToInt(static_cast<double>(index) / m_averageItemsCountPerLine);
    return PointInt { c.x, c.y + truncToInt(static_cast<double>(line) * m_averageLineHeight) };
}

// Bottom of the item's line rather than its top: with 4 items a line and an average height of 25,
// index 10 ends 3 * 25 = 75 below the client top. The index is not checked for the estimate, so
// callers pass a valid one.
int tlistviewimpl::itemEndPosition(int index)
{
    if (hasRects() && index >= 0 && index < static_cast<int>(m_itemRects->size()))
        return (*m_itemRects)[static_cast<size_t>(index)].bottom();
    const RectInt c = m_listView->getClientRect();
    const int line = truncToInt(static_cast<double>(index) / m_averageItemsCountPerLine);
    return c.y + truncToInt((static_cast<double>(line) + 1.0) * m_averageLineHeight);
}

// The inverse of measureItemPosition for the top of the given rectangle. The estimate can lie past
// the last item when the list is scrolled beyond its content, so the caller has to check it
// against the item count.
int tlistviewimpl::itemIndexAtPosition(const RectInt& visible)
{
    if (!hasRects()) {
        const RectInt c = m_listView->getClientRect();
        const double lines
            = std::max(0.0, std::trunc(static_cast<double>(visible.y - c.y) / std::max(1.0f, m_averageLineHeight)));
        return truncToInt(lines * m_averageItemsCountPerLine);
    }
    const std::vector<RectInt>& rects = *m_itemRects;
    if (rects.front().y >= visible.bottom())
        return 0;
    // The rectangles stand in item order, their bottoms rising: the first
    // whose last row reaches the rect's top.
    auto it = std::partition_point(
        rects.begin(), rects.end(), [&](const RectInt& r) { return r.y + r.height - 1 < visible.y; });
    // Scrolled past the end of the rectangles: the last item is the nearest one.
    if (it == rects.end())
        return m_itemCount - 1;
    // The rectangle falls into a gap between two items. The -1 tells loadVisibleItems that there
    // is nothing to lay out.
    if (it->y > visible.bottom() - 1)
        return -1;
    return static_cast<int>(it - rects.begin());
}

// ---- Loading.

void tlistviewimpl::updateLoadItems()
{
    MLOG_SCOPE_F(19, kListTag, "ListView::updateLoadItems", ":%s", m_listView->toString().c_str());
    // While the list or an ancestor is not shown, no views are made. The flag remembers the
    // request and onDidShownChanged carries it out later.
    if (!isShownInTree()) {
        m_items_load_needed = true;
        return;
    }
    m_items_load_needed = false;
    if (isStatic() && (m_itemCount == 0 || m_itemModel.isEmpty()))
        return;
    tViewHold hold(m_listView);
    // The item rectangles have to be current before loading, since loadVisibleItems picks its
    // whole path by whether they exist.
    ensureItemRectList(false);
    const int oldFirst = m_firstWorkingIndex;
    const int oldLast = m_lastWorkingIndex;
    // The hook can take over the loading by answering true; the default path runs otherwise.
    if (!m_listView->onUpdateLoadItems())
        loadVisibleItems();
    m_listView->invalidate();
    // The bars may have been decided before these rows were there (a list
    // filled before its first layout, or rows loaded once placed): they are
    // asked again when the rows moved the content.
    tviewimpl* d = m_listView->impl();
    if (d->scrollbarMode != 0 && d->laidOut && !d->updatingScrollbars
        && m_listView->getContentBounds() != d->scrollbarsDecidedOn)
        m_listView->requestUpdateScrollbars(true);
    if (oldFirst != m_firstWorkingIndex || oldLast != m_lastWorkingIndex)
        MLOG(20, kListTag, "listview %s,startIndex:%d,endIndex:%d", m_listView->toString().c_str(),
            m_firstWorkingIndex, m_lastWorkingIndex);
}

// Trims the working range to what is visible, then grows it upwards and downwards from the lines
// that remain. If none remain, it starts again at the index estimated from the scroll position. A
// static list is not trimmed: its start indexes stay -1, so it is laid out from item 0.
void tlistviewimpl::loadVisibleItems()
{
    int first = -1;
    int last = -1;
    if (!isStatic()) {
        first = getFirstVisibleItemIndex(true, nullptr, true);
        // When no first item was found, the range has been released already or the area is empty,
        // so there is no end to trim.
        if (first >= 0)
            last = getLastVisibleItemIndex(true, nullptr, true);
    }
    RectInt r = getVisibleRect(true);
    if (r.width < 1 || r.height < 1) {
        bool wrap = false;
        if (m_listView->getWidthParam().mode == tLayoutParam::MODE_WRAP_CONTENT) {
            r.width = kWrapContentViewport;
            wrap = true;
        }
        if (m_listView->getHeightParam().mode == tLayoutParam::MODE_WRAP_CONTENT) {
            r.height = kWrapContentViewport;
            wrap = true;
        }
        if (!wrap)
            return;
    }
    // m_contentEnd was recorded for the old viewport, where lines may have broken differently.
    // Keeping it would hold the content bounds at an outdated end.
    if (!hasRects() && (r.width != m_viewportSize.x || r.height != m_viewportSize.y)) {
        m_viewportSize = PointInt { r.width, r.height };
        m_contentEnd = PointInt {};
    }
    if (m_itemCount <= 0)
        return;
    // With item rectangles nothing is estimated: the visible index is looked up and the rest of
    // the list is offered from there. A static list starts at 0 and asks for everything.
    if (hasRects()) {
        const int start = isStatic() ? 0 : itemIndexAtPosition(r);
        if (start >= 0)
            dolayoutCustomizeItems(r, start, m_itemCount - 1, isStatic(), true, PointInt {});
        return;
    }
    int next = 0;
    PointInt pos { r.x, r.y };
    if (first >= 0 && last >= 0) {
        // The range starts at item 0 already, so there is nothing above to add.
        if (m_firstWorkingIndex < 1) {
            MLOG(20, kListTag, "ignore bacward layoutlines.");
        } else if (View* top = firstShownWorkingView()) {
            // Grows upwards from the top edge of the first shown view. This runs before the
            // forward pass because it may shift every line when it reaches item 0.
            layoutLinesAndFixTop(false, false, r, m_firstWorkingIndex - 1, 0, PointInt { r.x, outerRect(top).y });
        }
        // Taken after the backward pass: fixing the top may have moved the lines.
        last = std::min(last, m_lastWorkingIndex);
        tItemHolder* holder = holderOf(last);
        if (holder && holder->view) {
            View* view = holder->view;
            // Top of the last visible line plus that line's height: a view at 205 with a top
            // margin of 5 in a line of 40 continues at 240. In icon mode lineHeight is the tallest
            // item of the line, so the next line clears taller neighbours too.
            pos.y = view->getRect().y - view->getMargins().top + holder->lineHeight;
        } else {
            ZASSERT_AT("tlistviewimpl::updateLoadItems");
        }
        next = last + 1;
    } else {
        // Nothing of the old range is visible, as after a long jump, so the averages choose where
        // to begin.
        next = isStatic() ? 0 : itemIndexAtPosition(r);
        // The estimate lies beyond the last item, so no line would fall into the visible area.
        if (next > m_itemCount - 1)
            return;
        if (next < 0) {
            ZASSERT_AT("tlistviewimpl::updateLoadItems");
            next = 0;
        }
        bool created = false;
        // Makes the range begin at the estimated item. The range is empty here after trimming, so
        // the items before this one are not created.
        if (!layoutLines_abtainView(next, &created, PointInt { r.width, r.height }, true))
            return;
        const RectInt c = m_listView->getClientRect();
        const int line = truncToInt(static_cast<double>(next) / m_averageItemsCountPerLine);
        // The line is placed where measureItemPosition would put it, not at the top of the visible
        // area. The first line may therefore begin a little above that area, just as it would
        // after ordinary scrolling.
        pos = PointInt { r.x, c.y + truncToInt(static_cast<double>(line) * m_averageLineHeight) };
    }
    if (next <= m_itemCount - 1)
        layoutForward(false, r, next, pos);
    updateItemMaxWidth();
}

// Leading holders without a view or with a hidden one are passed over, as in the layouts, so the
// result can belong to a later index than m_firstWorkingIndex. Hidden items take no space, which
// makes this view's top the top of the range.
View* tlistviewimpl::firstShownWorkingView()
{
    for (tItemHolder* holder : m_workingViews) {
        if (holder->view && holder->view->getVisibility() != VISIBILITY_HIDDEN)
            return holder->view;
    }
    return nullptr;
}

View* tlistviewimpl::lastShownWorkingView()
{
    for (auto it = m_workingViews.rbegin(); it != m_workingViews.rend(); ++it) {
        if ((*it)->view && (*it)->view->getVisibility() != VISIBILITY_HIDDEN)
            return (*it)->view;
    }
    return nullptr;
}

// Runs towards the last item, but unless all is set a list that is not static stops once the area
// is filled. Returns the last index given a place, or -1 when there was none.
int tlistviewimpl::layoutForward(bool all, const RectInt& r, int start, PointInt pos)
{
    if (m_listMode == 1)
        return layoutLines(true, all, r, start, m_itemCount - 1, pos);
    return layoutListViewLines(true, all, r, start, m_itemCount - 1, pos);
}

// ---- Trimming the working range.

int tlistviewimpl::getFirstVisibleItemIndex(bool remove, const RectInt* rect, bool scrollAxisOnly)
{
    // With remove set, the holders in front of the answer are released as well. Without it the
    // call just looks, as getFirstVisibleIndex needs.
    const RectInt r = rect ? *rect : getVisibleRect(false);
    if (r.isEmpty()) {
        MLOG(20, kListTag, "ListView::getFirstVisibleItemIndex(),visiblerect is empty:%s", r.toString().c_str());
        return -1;
    }
    int found = -1;
    for (size_t k = 0; k < m_workingViews.size(); ++k) {
        if (visibleIn(m_workingViews[k]->view, r, scrollAxisOnly)) {
            found = static_cast<int>(k);
            break;
        }
    }
    // Nothing in the range is visible. Trimming then drops the whole range, and loadVisibleItems
    // starts a new one from the estimate.
    if (found < 0) {
        if (remove && !m_workingViews.empty())
            releaseFront(workingCount());
        return -1;
    }
    const int index = m_firstWorkingIndex + found;
    if (m_listMode != 1) {
        if (remove && found > 0) {
            MLOG(20, kListTag, "getFirstVisibleItemIndex:remove front item:%d", m_firstWorkingIndex);
            releaseFront(found);
        }
        return index;
    }
    // Icon lines are kept or dropped whole. If items 8 to 11 share a line and just the tall item
    // 10 still reaches into the area, the answer is 8, so items 8 and 9 keep their views. A
    // negative lineFirst means the holder has no line recorded and stands for itself.
    const int lineFirst = m_workingViews[static_cast<size_t>(found)]->lineFirst;
    const int answer = lineFirst >= 0 ? lineFirst : index;
    if (remove) {
        if (answer > m_firstWorkingIndex) {
            MLOG(20, kListTag, "getFirstVisibleItemIndex:remove front item:%d", m_firstWorkingIndex);
            releaseFront(answer - m_firstWorkingIndex);
        } else if (answer < m_firstWorkingIndex) {
            // The line began before the range did. There is nothing to release, and the answer
            // lies outside the working range, so callers must not assume a holder for it.
            MLOG(20, kListTag, "getFirstVisibleItemIndex:findfirstindex(index:%d) is before firstworkingitem(index:%d)",
                answer, m_firstWorkingIndex);
        }
    }
    return answer;
}

// Mirror of getFirstVisibleItemIndex, searching from the back and releasing the holders behind the
// answer.
int tlistviewimpl::getLastVisibleItemIndex(bool remove, const RectInt* rect, bool scrollAxisOnly)
{
    const RectInt r = rect ? *rect : getVisibleRect(false);
    if (r.isEmpty()) {
        MLOG(20, kListTag, "ListView::updateLoadItems(),visiblerect is empty:%s", r.toString().c_str());
        return -1;
    }
    int found = -1;
    // The index is unsigned, so it is tested before it is lowered; a k >= 0 condition would not
    // end the loop.
    for (size_t k = m_workingViews.size(); k-- > 0;) {
        if (visibleIn(m_workingViews[k]->view, r, scrollAxisOnly)) {
            found = static_cast<int>(k);
            break;
        }
    }
    if (found < 0) {
        if (remove && !m_workingViews.empty()) {
            MLOG(20, kListTag, "getLastVisibleItemIndex:no workingview in viewrect(%s),will remove all workingviews",
                r.toString().c_str());
            releaseBack(workingCount());
        }
        return -1;
    }
    const int index = m_firstWorkingIndex + found;
    // Holders behind the visible one: a range of 5 to 14 has 10 holders, and a match at position 6
    // (item 11) leaves 10 - 1 - 6 = 3 to release.
    const int after = workingCount() - 1 - found;
    if (m_listMode != 1) {
        if (remove && after > 0) {
            MLOG(20, kListTag, "getLastVisibleItemIndex:remove end item:%d,bounds:%s,viewrect:%s", m_lastWorkingIndex,
                r.toString().c_str(), r.toString().c_str());
            releaseBack(after);
        }
        return index;
    }
    // The whole icon line stays, as at the front. The recorded end can lie past
    // m_lastWorkingIndex, which is why loadVisibleItems limits the answer to the range again.
    const int lineLast = m_workingViews[static_cast<size_t>(found)]->lineLast;
    const int answer = lineLast >= 0 ? lineLast : index;
    if (remove) {
        if (answer < m_lastWorkingIndex) {
            MLOG(20, kListTag, "getLastVisibleItemIndex:remove front item:%d", m_lastWorkingIndex);
            releaseBack(m_lastWorkingIndex - answer);
        } else if (answer > m_lastWorkingIndex) {
            MLOG(20, kListTag, "getLastVisibleItemIndex:findfirstindex(index:%d) is after lastworkingitem(index:%d)",
                answer, m_lastWorkingIndex);
        }
    }
    return answer;
}

// ---- Growing the working range.

tItemHolder* tlistviewimpl::layoutLines_abtainView(int index, bool* created, const PointInt& size, bool measure)
{
    if (created)
        *created = false;
    if (index < 0 || index >= m_itemCount) {
        ZASSERT_AT("tlistviewimpl::layoutLines_abtainView");
        MLOG(MLOG_ERROR, kListTag, "layoutLines_abtainView,invalid index:%d", index);
        return nullptr;
    }
    // An item already in the range is returned as it is; the measure argument has no effect on it,
    // and created stays false.
    if (tItemHolder* holder = holderOf(index))
        return holder;
    // One item onto an end of the range. An item that gets no view keeps an
    // empty holder, so the range stays gapless; the layouts skip it.
    auto obtain = [&](int i) -> tItemHolder* {
        tItemHolder* holder = abtainView(i);
        if (!holder)
            holder = new tItemHolder(nullptr, 0);
        if (m_workingViews.empty()) {
            m_workingViews.push_back(holder);
            m_firstWorkingIndex = m_lastWorkingIndex = i;
        } else if (i == m_lastWorkingIndex + 1) {
            m_workingViews.push_back(holder);
            m_lastWorkingIndex = i;
        } else {
            // The remaining case is the item directly before the range. The callers below go one
            // index at a time, which keeps the position in m_workingViews equal to index minus
            // m_firstWorkingIndex.
            m_workingViews.insert(m_workingViews.begin(), holder);
            m_firstWorkingIndex = i;
        }
        // The limit follows the largest working range so far and does not shrink here.
        m_viewCacheLimit = std::max(m_viewCacheLimit, workingCount());
        if (measure && holder->view)
            holder->view->measure(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, size.x },
                tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, size.y }, 0);
        return holder;
    };
    // Fills the gap first: with a range of 5 to 9 and index 12, items 10 and 11 are obtained
    // before 12; for index 2 it is 4 and 3. An empty range has no neighbours, so it can start at
    // any index at no extra cost.
    if (!m_workingViews.empty()) {
        if (index < m_firstWorkingIndex - 1) {
            MLOG(20, kListTag, "layoutLines_abtainView,need pre load more items:i:%d,firstWorkingIndex:%d", index,
                m_firstWorkingIndex);
            while (m_firstWorkingIndex - 1 > index)
                obtain(m_firstWorkingIndex - 1);
        } else if (index > m_lastWorkingIndex + 1) {
            MLOG(20, kListTag, "layoutLines_abtainView,need after load more items:i:%d,firstWorkingIndex:%d", index,
                m_firstWorkingIndex);
            while (m_lastWorkingIndex + 1 < index)
                obtain(m_lastWorkingIndex + 1);
        }
    }
    tItemHolder* holder = obtain(index);
    // Speaks for the requested item alone; gap items made on the way are not reported.
    if (created)
        *created = true;
    MLOG(20, kListTag, "workviews.count:%d,startindex:%d,endIndex:%d", workingCount(), m_firstWorkingIndex,
        m_lastWorkingIndex);
    return holder;
}

// ---- List lines.

RectInt tlistviewimpl::placeViewInLine(const RectInt& r, View* view, int lineTop)
{
    // Alignment bits of the list and the item are combined, and the width mode adds one that the
    // tests below check first. An item that matches its parent or wraps its content therefore
    // starts at the left, even if a centre or right bit is set.
    int align = m_listView->getChildrenAlign() | view->getAlign();
    const int widthMode = view->getWidthParam().mode;
    if (widthMode == tLayoutParam::MODE_MATCH_PARENT || widthMode == tLayoutParam::MODE_NOT_SET)
        align |= 0x800;
    else if (widthMode == tLayoutParam::MODE_WRAP_CONTENT)
        align |= 0x100;
    const tBoxSides& m = view->getMargins();
    const int w = view->getMeasuredWidth();
    const int h = view->getMeasuredHeight();
    int x = 0;
    if (align & (0x100 | 0x800))
        x = r.x + m.left;
    else if (align & 0x400)
        x = r.x + m.left + (r.width - w - m.left - m.right) / 2;
    else if (align & 0x200)
        x = r.x + r.width - w - m.right;
    else
        x = view->getLeftParam().value;
    int y = lineTop + m.top;
    // A floating item ignores its line and is placed within the whole visible rectangle. Just the
    // view's own alignment counts for this, not the one the list gives its children.
    if (view->impl()->isFloat) {
        const int vertical = view->getAlign();
        if (vertical & 9)
            y = r.y + m.top;
        else if (vertical & 4)
            y = r.y + m.top + (r.height - h - m.bottom - m.top) / 2;
        else if (vertical & 2)
            y = r.bottom() - h - m.bottom;
        else
            y = view->getTopParam().value;
    }
    return RectInt { x, y, w, h };
}

// The caller makes sure that the holder has a measured view. Setting lineHeight and counting the
// line are also left to the caller.
void tlistviewimpl::layoutLine_listViewMode(tItemHolder* holder, const RectInt& r, int lineTop)
{
    if (hasRects())
        ZASSERT_AT("tlistviewimpl::layoutLine_listViewMode");
    View* view = holder->view;
    view->layout(placeViewInLine(r, view, lineTop), 0);
}

// Lays one item per line from begin to end. Going forward pos.y is the top of the next line, going
// backward the bottom edge of the line above. Returns the last index placed, or -1 if no item got
// a place.
int tlistviewimpl::layoutListViewLines(bool forward, bool all, const RectInt& r, int begin, int end, PointInt pos)
{
    MLOG_SCOPE_F(20, kListTag, "layoutListViewLines", ",beginindex:%d,endindex:%d", begin, end);
    // The edge is read before the loop because obtaining items moves it. Items that were inside
    // the range are laid out again even outside the visible area, so their positions stay
    // consistent.
    const int bound = forward ? m_lastWorkingIndex : m_firstWorkingIndex;
    const int step = forward ? 1 : -1;
    int laid = -1;
    for (int i = begin; forward ? i <= end : i >= end; i += step) {
        // Stops at the first new item that would start outside the area: with a range of 3 to 8
        // and a bottom of 400, item 8 is still placed at 420, but item 9 is not created. A static
        // list runs on to the end.
        if (!all && !isStatic()) {
            if (forward && i > bound && pos.y >= r.bottom())
                break;
            if (!forward && i < bound && pos.y <= r.y)
                break;
        }
        bool created = false;
        tItemHolder* holder = layoutLines_abtainView(i, &created, PointInt { r.width, r.height }, true);
        // An item without a view or with a hidden one stays in the range but takes no space, so
        // pos is not moved.
        if (!holder || !holder->view || holder->view->getVisibility() == VISIBILITY_HIDDEN)
            continue;
        View* view = holder->view;
        const tBoxSides& m = view->getMargins();
        const int extent = view->getMeasuredHeight() + m.top + m.bottom;
        // Kept on the holder so that a later pass can continue below this line without measuring
        // it again.
        holder->lineHeight = extent;
        layoutLine_listViewMode(holder, r, forward ? pos.y : pos.y - extent);
        updateLineHeight(extent);
        ++m_useLineCount;
        // Without a fixed height the step uses the height the view has after its layout, not the
        // measured one, so the next line follows the space the view really takes.
        const int advance = m_itemHeight != 0 ? m_itemHeight : view->getRect().height + m.top + m.bottom;
        pos.y += forward ? advance : -advance;
        laid = i;
    }
    return laid;
}

// ---- Icon lines.

void tlistviewimpl::layoutLine_iconView_lineSubItems(int first, int last, int lineHeight, const RectInt& line)
{
    if (hasRects())
        ZASSERT_AT("tlistviewimpl::layoutLine_iconView_lineSubItems");
    int x = line.x;
    for (int i = first; i <= last; ++i) {
        tItemHolder* holder = holderOf(i);
        if (!holder)
            continue;
        // Holders without a shown view get the line data too. Trimming reads lineFirst and
        // lineLast from whichever item is visible, and the range must be cut at line borders.
        holder->lineHeight = lineHeight;
        holder->lineFirst = first;
        holder->lineLast = last;
        View* view = holder->view;
        if (!view || view->getVisibility() == VISIBILITY_HIDDEN)
            continue;
        const tBoxSides& m = view->getMargins();
        const RectInt rect { x + m.left, line.y + m.top, view->getMeasuredWidth(), view->getMeasuredHeight() };
        view->layout(rect, 0);
        x = rect.right() + m.right;
    }
    // The height is averaged before noteIconLine raises the shared line count.
    updateLineHeight(lineHeight);
    // Hidden items within the line are counted: items 8 to 11 make 4 even if one is hidden. The
    // average turns item indexes into lines, and those indexes include hidden items.
    noteIconLine(last - first + 1);
}

// Collects items until a line is full, places the line and goes on with the next. Going backward
// the lines are filled from the last item towards the first and stacked upwards from pos.y.
// Returns the outermost index placed in the given direction, or -1.
int tlistviewimpl::layoutLines(bool forward, bool all, const RectInt& r, int start, int end, PointInt pos)
{
    MLOG_SCOPE_F(20, kListTag, "layoutLines", ",forward:%d,%d-%d", forward ? 1 : 0, start, end);
    // The edges from before the loop: lines that begin inside the old range are laid out again
    // wherever they stand, and just lines beyond it are subject to the stop test.
    const int firstBound = m_firstWorkingIndex;
    const int lastBound = m_lastWorkingIndex;
    const int step = forward ? 1 : -1;
    auto inRange = [&](int i) { return forward ? i <= end : i >= end; };
    int result = -1;
    int i = start;
    // An item that ended the previous line: it starts the next one.
    int pending = -1;
    bool pendingCreated = false;
    std::vector<int> members;
    // A pending item keeps the loop going even when i has passed the end; otherwise the last item
    // would be left without a line.
    while (pending >= 0 || inRange(i)) {
        const int lineStart = pending >= 0 ? pending : i;
        if (!all) {
            const bool stop = forward ? (lineStart > lastBound && pos.y >= r.bottom())
                                      : (lineStart < firstBound && r.y >= pos.y);
            if (stop) {
                // It got a view but no place: it goes again.
                if (pending >= 0 && pendingCreated) {
                    if (forward)
                        releaseBack(1);
                    else
                        releaseFront(1);
                }
                break;
            }
        }
        members.clear();
        int used = 0;
        int tallest = 0;
        bool ended = false;
        // A line counts as full once its width is reached exactly, so the next item is not created
        // just to find that it does not fit. Three items of 100 in a width of 300 end the line
        // this way.
        auto add = [&](int index, View* view) {
            const tBoxSides& m = view->getMargins();
            used += view->getMeasuredWidth() + m.left + m.right;
            tallest = std::max(tallest, view->getMeasuredHeight() + m.top + m.bottom);
            members.push_back(index);
            ended = used >= r.width;
        };
        if (pending >= 0) {
            tItemHolder* holder = holderOf(pending);
            if (holder && holder->view)
                add(pending, holder->view);
            pending = -1;
        }
        while (!ended && inRange(i)) {
            bool created = false;
            tItemHolder* holder = layoutLines_abtainView(i, &created, PointInt { r.width, r.height }, true);
            const int index = i;
            // Moved on before the checks below, so a hidden or empty item is passed over and does
            // not stall the loop.
            i += step;
            if (!holder || !holder->view || holder->view->getVisibility() == VISIBILITY_HIDDEN)
                continue;
            View* view = holder->view;
            const tBoxSides& m = view->getMargins();
            const int outerWidth = view->getMeasuredWidth() + m.left + m.right;
            // The first item is accepted whatever its width, so an item wider than the list gets a
            // line to itself. With items of 110 in a width of 300, the third would make 330 and is
            // put off to the next line.
            if (!members.empty() && used + outerWidth > r.width) {
                pending = index;
                // Remembers whether this call made the view. An item that was in the range before
                // must not be released when the pass stops.
                pendingCreated = created;
                break;
            }
            add(index, view);
        }
        // The rest of the range had no shown items, so there is no line to place.
        if (members.empty())
            break;
        // A fixed item height sets the spacing of the lines, while the measured tallest height is
        // what the holders and the averages receive below.
        const int lineHeight = m_itemHeight > 0 ? m_itemHeight : tallest;
        RectInt line { r.x, pos.y, r.width, lineHeight };
        if (forward) {
            pos.y += lineHeight;
        } else {
            // Going backward pos.y is the bottom of the new line, so the height has to come off
            // before the top is known.
            pos.y -= lineHeight;
            line.y = pos.y;
        }
        // Backward passes collect the indexes in falling order, such as 7, 6, 5, 4. The lowest and
        // highest are taken so that the line is still placed from left to right as 4 to 7.
        const auto [low, high] = std::minmax_element(members.begin(), members.end());
        MLOG(20, kListTag, "line,start:%d,end:%d,linerect:%s,linemaxheight:%d", *low, *high,
            line.toString().c_str(), tallest);
        layoutLine_iconView_lineSubItems(*low, *high, tallest, line);
        result = forward ? *high : *low;
    }
    return result;
}

int tlistviewimpl::layoutLinesAndFixTop(bool forward, bool all, const RectInt& r, int start, int end, PointInt pos)
{
    int result = m_listMode == 1 ? layoutLines(forward, all, r, start, end, pos)
                                 : layoutListViewLines(forward, all, r, start, end, pos);
    // The correction is needed only when a backward pass with varying heights has brought item 0
    // into the range. Before that there is no known top to compare with.
    if (forward || m_itemHeight > 0 || m_firstWorkingIndex != 0)
        return result;
    // Example: lines placed upwards from an estimated position can leave item 0 at -12 while the
    // client top is 0. Laying out forward from 0 then moves the whole range by 12, since layouts
    // cover the existing range even outside the visible area.
    View* first = viewOf(0);
    const RectInt c = m_listView->getClientRect();
    if (first && outerRect(first).y != c.y) {
        // The averages drifted: item 0 must stand at the top of the content.
        result = layoutForward(false, r, 0, PointInt { c.x, c.y });
    }
    return result;
}

// ---- Re-placing the working views.

void tlistviewimpl::doRecalculateWorkingViews(bool all)
{
    if (m_workingViews.empty())
        return;
    const RectInt r = getVisibleRect(true);
    if (r.isEmpty())
        return;
    MLOG_SCOPE(20, kListTag, "tlistviewimpl::doRecalculateWorkingViews");
    const bool relaid = ensureItemRectList(false);
    if (!all && !isStatic()) {
        // Fresh item rectangles make the old view positions useless for trimming, so every view is
        // moved first. The inner call passes true and skips this block, so it goes one level deep.
        if (relaid)
            doRecalculateWorkingViews(true);
        getFirstVisibleItemIndex(true, nullptr, true);
        getLastVisibleItemIndex(true, nullptr, true);
    }
    // Checked after trimming, which may have released the whole range. The hook can also take over
    // the placement by answering true.
    if (m_listView->onRecalculateWorkingViews() || m_workingViews.empty())
        return;
    if (hasRects()) {
        // With all set just the existing views are moved; otherwise the pass may go on past the
        // range and fill the area.
        const int last = all ? m_lastWorkingIndex : m_itemCount - 1;
        if (!m_listView->onLayoutCustomizeItems(r, m_firstWorkingIndex, last, all))
            dolayoutCustomizeItems(r, m_firstWorkingIndex, last, all || isStatic(), false, PointInt {});
        return;
    }
    View* first = firstShownWorkingView();
    if (!first)
        return;
    const RectInt c = m_listView->getClientRect();
    PointInt start;
    // A first view at item 0 that was not laid out has no usable position, so the content top is
    // used. In other cases the first shown view stays where it is and the rest follow it, which
    // keeps the visible rows from jumping.
    if (m_firstWorkingIndex == 0 && viewOf(0) == first && !first->impl()->laidOut) {
        start = PointInt { c.x, c.y };
    } else {
        const RectInt o = outerRect(first);
        start = PointInt { o.x, o.y };
    }
    // After a width change an icon line may have room for more items, so the pass may run past the
    // range. In list mode it ends with the current range, and updateLoadItems adds further rows.
    const int end = (m_listMode == 1 && !all) ? m_itemCount - 1 : m_lastWorkingIndex;
    if (m_listMode == 1)
        layoutLines(true, all, r, m_firstWorkingIndex, end, start);
    else
        layoutListViewLines(true, all, r, m_firstWorkingIndex, end, start);
    updateItemMaxWidth();
}

// The maximum grows with the views seen so far and is not lowered here; a change of the list's
// size resets it. Rows that scroll away therefore do not make the content narrower again.
void tlistviewimpl::updateItemMaxWidth()
{
    if (hasRects())
        ZASSERT_AT("tlistviewimpl::updateItemMaxWidth");
    PointInt size = m_itemMaxSize;
    for (tItemHolder* holder : m_workingViews) {
        View* view = holder->view;
        if (!view || view->getVisibility() == VISIBILITY_HIDDEN)
            continue;
        const RectInt o = outerRect(view);
        // An icon line holds several items, so its extent is the right edge of the item furthest
        // out. In list mode the item's own outer width is the extent.
        const int width = m_listMode == 1 ? view->getRect().right() + view->getMargins().right : o.width;
        size.x = std::max(size.x, width);
        size.y = std::max(size.y, o.height);
    }
    // Tells the list about a new size just when it differs, since this runs after each loading
    // pass.
    if (size.x == m_itemMaxSize.x && size.y == m_itemMaxSize.y)
        return;
    m_itemMaxSize = size;
    m_listView->onDidContentSizeChanged(size.x - m_listView->getTextMarginRect().x, size.y);
}

// ---- Content bounds.

RectInt tlistviewimpl::onCalculateContentBounds()
{
    if (hasRects()) {
        const RectInt& a = m_itemRects->front();
        const RectInt& z = m_itemRects->back();
        RectInt bounds { a.x, a.y, 0, 0 };
        int right = a.right();
        // The bottoms rise in item order, so the last rectangle gives the height, but the widest
        // item can be anywhere and has to be searched for.
        for (const RectInt& rect : *m_itemRects)
            right = std::max(right, rect.right());
        bounds.width = right - a.x;
        bounds.height = z.bottom() - a.y;
        return bounds;
    }
    // A rectangle list exists but holds nothing: the content is an empty spot inside the paddings,
    // not an estimate from averages.
    if (m_itemRects) {
        const tBoxSides& p = m_listView->getPaddings();
        return RectInt { p.left, p.top, 0, 0 };
    }
    const RectInt margin = m_listView->getTextMarginRect();
    const int w = m_itemMaxSize.x - margin.x;
    // Estimate for the full list: 100 items at 4 a line and 25 a line give 625. The working views
    // below replace whichever ends of it are known.
    const int h = truncToInt(static_cast<double>(m_itemCount) / m_averageItemsCountPerLine * m_averageLineHeight);
    if (!isStatic() && (w < 1 || h < 1))
        return RectInt {};
    RectInt b { margin.x, margin.y, w, h };
    View* first = firstShownWorkingView();
    View* last = lastShownWorkingView();
    if (first && last) {
        // Item 0 is placed, so the real top is known. The bottom is kept and the height adjusted,
        // so that moving the top does not move the estimated end.
        if (m_firstWorkingIndex == 0) {
            const int bottom = b.bottom();
            b.y = outerRect(first).y;
            b.height = bottom - b.y;
        }
        // The last item is placed, so the end is exact. It is remembered for when the item leaves
        // the range again; without that the bounds would fall back to the estimate while scrolling
        // up.
        if (isWorking(m_itemCount - 1)) {
            m_contentEnd = PointInt { b.x + w, outerRect(last).bottom() };
            b.width = m_contentEnd.x - b.x;
            b.height = m_contentEnd.y - b.y;
        } else if (m_contentEnd.x != 0 || m_contentEnd.y != 0) {
            b.width = m_contentEnd.x - b.x;
            b.height = m_contentEnd.y - b.y;
        }
        // With varying heights the estimate can fall short of rows already placed. Content that
        // has more items beyond the range is kept one unit past it: a last row ending at 700
        // against an estimate of 625 gives an end of 701, so scrolling can go on.
        if (m_itemHeight == 0) {
            if (!isWorking(m_itemCount - 1)) {
                const int g = outerRect(last).bottom();
                if (g >= b.bottom())
                    b.height = g - b.y + 1;
            }
            if (m_firstWorkingIndex > 0) {
                const int g = outerRect(first).y;
                // The same at the top: a first row at -30 with items still before it moves the top
                // to -31 and keeps the bottom.
                if (g <= b.y) {
                    const int bottom = b.bottom();
                    b.y = g - 1;
                    b.height = bottom - b.y;
                }
            }
        }
    }
    MLOG(20, kListTag, "onCalculateContentBounds:%s", b.toString().c_str());
    return b;
}

// ---- Scrolling.

void tlistviewimpl::scrollListTo(int position)
{
    Message message(MSG_SCROLL_TO, m_listView->impl()->scrollX, position);
    m_listView->onMessage(message);
}

// Scrolls when item 0 stands below the top of the given rectangle: a top at 0 with the rectangle
// at -20 leaves a gap of 20, and scrollY goes from -20 to 0. Returns true just when it scrolled.
// If the range does not begin at item 0, the empty space is for the loading to fill.
bool tlistviewimpl::closeTopGap(RectInt r)
{
    if (m_firstWorkingIndex != 0)
        return false;
    View* first = firstShownWorkingView();
    if (!first)
        return false;
    const int gap = outerRect(first).y - r.y;
    if (gap <= 0)
        return false;
    scrollListTo(m_listView->impl()->scrollY + gap);
    return true;
}

void tlistviewimpl::alignListEnds()
{
    if (m_itemCount <= 0 || m_listView->getClientRect().isEmpty())
        return;
    if (m_workingViews.empty()) {
        m_listView->makeFirstVisibleItem(0, 0);
        return;
    }
    // Moved by the scroll offset so that it can be compared with the item rectangles.
    RectInt r = m_listView->getScrollViewRect();
    r.x += m_listView->impl()->scrollX;
    r.y += m_listView->impl()->scrollY;
    // The top goes first. A list shorter than its area has free space at the bottom as well, and
    // closing that one would push item 0 out of place.
    if (closeTopGap(r))
        return;
    if (!isWorking(m_itemCount - 1))
        return;
    View* last = lastShownWorkingView();
    if (!last)
        return;
    // Free space under the last item: an area ending at 1000 and a last row ending at 940 leave 60
    // to scroll back. The last item has to be in the range, or the end is not known.
    int below = r.bottom() - outerRect(last).bottom();
    if (below < 1)
        return;
    // With all items in the range, the move is limited to what is hidden above: if item 0 is 20
    // above the area, the list goes back 20 and not 60. At 0 nothing is moved, so a short list
    // stays at its top.
    if (isWorking(0)) {
        View* first = firstShownWorkingView();
        const int above = first ? outerRect(first).y - r.y : 0;
        if (above < 1 && -above < below)
            below = -above;
    }
    if (below < 1)
        return;
    scrollListTo(m_listView->impl()->scrollY - below);
    // Follows the scroll by hand. Rows loaded on the way may have brought in item 0 with a gap
    // above it, so the top is checked once more.
    r.y -= below;
    closeTopGap(r);
}

// Drops the remembered end, and the bounds go back to the estimate until the last item is in the
// range again.
void tlistviewimpl::resetExtentsForSize()
{
    m_contentEnd = PointInt {};
}

void ListView::makeVisible(int index)
{
    tlistviewimpl* l = m_list;
    if (index < 0 || index >= l->m_itemCount) {
        ZASSERT_AT("ListView::makeVisible");
        return;
    }
    if (onMakeVisible(index))
        return;
    tViewHold hold(this);
    const RectInt r = l->getVisibleRect(false);
    const RectInt c = getClientRect();
    const int header = l->headerHeight();
    int top = 0;
    int end = 0;
    if (View* view = l->viewOf(index)) {
        RectInt extent = view->getRect();
        // Takes the horizontal position out of the question, so an item that is merely wider than
        // the list still counts as visible.
        extent.x = r.x;
        extent.width = r.width;
        if (containsVertically(r, extent))
            return;
        // An item that reaches out at the bottom is moved up just far enough to show its end. An
        // item at or above the top edge is aligned to the top by the code below.
        if (extent.y > r.y) {
            makeLastVisibleItem(index);
            return;
        }
        requestUpdateScrollbars(true);
        View* lastView = l->viewOf(l->m_itemCount - 1);
        end = lastView ? lastView->getRect().bottom() : l->itemEndPosition(l->m_itemCount - 1);
        top = view->getRect().y;
    } else {
        // An item behind the range is approached from below, so it becomes the last visible one.
        if (index > l->m_lastWorkingIndex) {
            makeLastVisibleItem(index);
            return;
        }
        // Without a fixed height the target is just an estimate, and the old rows would no longer
        // fit the new position. They are released and the rows are built again there.
        if (l->m_itemHeight <= 0)
            l->releaseWorkingViews();
        requestUpdateScrollbars(true);
        top = l->measureItemPosition(index).y;
        end = index >= 1 ? l->itemEndPosition(l->m_itemCount - 1) : 0;
    }
    // Keeps the scroll from running past the content: with an end at 1000, a client height of 400
    // and a header of 40, a top of 800 is lowered to 640, which puts the last row at the bottom
    // edge. Item 0 needs no such limit.
    if (index > 0)
        top = std::min(top, std::max(end - (c.height - header), c.y));
    // The item's top at the top of the rows, just below the header.
    l->scrollListTo(top - c.y - header);
}

void ListView::makeFirstVisibleItem(int index, int offset)
{
    tlistviewimpl* l = m_list;
    MLOG_SCOPE_F(20, kListTag, "ListView::makeFirstVisibleItem", "itemIndex:%d", index);
    if (index < 0 || index >= l->m_itemCount) {
        ZASSERT_AT("ListView::makeFirstVisibleItem");
        return;
    }
    if (onMakeFirstVisibleItem(index, offset))
        return;
    if (getClientRect().isEmpty())
        return;
    tViewHold hold(this);
    l->ensureItemRectList(false);
    // Scrolling lays out rows, which changes the averages and with them the estimated position.
    // These copies show whether that happened, and the loop repeats until they stay equal.
    float lineHeight = l->m_averageLineHeight;
    float perLine = l->m_averageItemsCountPerLine;
    // Decides which view is checked later: an item that had a view is followed by that view alone,
    // while for a new one the first shown view may stand in.
    const bool hadView = l->viewOf(index) != nullptr;
    PointInt p;
    if (View* view = l->viewOf(index)) {
        const RectInt o = l->outerRect(view);
        p = PointInt { o.x, o.y };
    } else {
        p = l->measureItemPosition(index);
    }
    for (int round = 0;; ++round) {
        if (round == kMaxFirstVisibleRounds) {
            // The positions keep moving: stop where they are rather than loop.
            MLOG(MLOG_WARNING, kListTag, "ListView::makeFirstVisibleItem,not settled after %d rounds,index:%d",
                kMaxFirstVisibleRounds, index);
            break;
        }
        // The scroll offset is relative to the top of the scroll area, so that top is taken off
        // the target and its negative is the lowest offset allowed.
        const int t = getScrollViewRect().y;
        l->scrollListTo(std::max(p.y + offset - t, -t));
        // Item rectangles are exact, so one scroll is enough. For estimates, unchanged averages
        // mean that the next round would compute the same position.
        if (l->hasRects() || (lineHeight == l->m_averageLineHeight && perLine == l->m_averageItemsCountPerLine))
            break;
        lineHeight = l->m_averageLineHeight;
        perLine = l->m_averageItemsCountPerLine;
        View* view = hadView ? l->viewOf(index) : nullptr;
        if (!hadView) {
            // The item's line starts the range (in icon mode at the line's
            // first item).
            view = l->viewOf(index);
            if (!view)
                view = l->firstShownWorkingView();
        }
        p = l->measureItemPosition(index);
        if (!view)
            break;
        // The view goes where the averages put its own item.
        const PointInt own = l->measureItemPosition(getItemIndexOfView(view));
        const RectInt before = view->getRect();
        // The view stands where the averages expect it, so another round would change nothing.
        if (l->outerRect(view).y == own.y)
            break;
        // Moves just this view. doRecalculateWorkingViews then builds the lines from the first
        // shown view, so the others follow when this is that view.
        view->layout(RectInt { before.x, own.y + view->getMargins().top, before.width, before.height }, 0);
        if (view->getRect() == before)
            break;
        l->doRecalculateWorkingViews(true);
    }
    // The estimate and the placed lines may still differ by what the last
    // round moved: the range is made to cover the visible area and to reach
    // the item, and the item's own view decides where it stands.
    l->updateLoadItems();
    if (!l->hasRects())
        l->extendRangeTo(index);
    if (View* view = l->viewOf(index)) {
        // Compares the real top with the wanted one: a view at 505 with the visible top at 500 and
        // no offset gives 5, and the list scrolls 5 further.
        const int drift = l->outerRect(view).y - (l->getVisibleRect(true).y + offset);
        if (drift != 0 && !l->hasRects())
            l->scrollListTo(std::max(d->scrollY + drift, -getScrollViewRect().y));
    }
    requestUpdateScrollbars(true);
}

void ListView::makeLastVisibleItem(int index)
{
    tlistviewimpl* l = m_list;
    tViewHold hold(this);
    RectInt r = l->getVisibleRect(false);
    View* view = l->viewOf(index);
    if (!view) {
        // The item needs a real view before its bottom can be aligned, so it is first brought to
        // the top. An invalid index is turned away there and ends in the log message below.
        makeFirstVisibleItem(index, 0);
        r = l->getVisibleRect(false);
        view = l->viewOf(index);
        if (!view) {
            MLOG(17, kListTag, "ListView::makeLastVisibleItem(),only support working items.");
            return;
        }
    }
    // Puts the item's outer bottom on the bottom of the visible area: with scrollY 100, an item
    // ending at 700 and an area ending at 500, the new offset is 300.
    int position = d->scrollY + (view->getRect().bottom() + view->getMargins().bottom) - r.bottom();
    // Item 0 stays at the top of the rows, below the header.
    const int top = -l->headerHeight();
    if (position < top && l->m_firstWorkingIndex == 0)
        position = top;
    l->scrollListTo(position);
    requestUpdateScrollbars(true);
}

// Grows the range until it includes the index, even where that is outside the visible area: the
// layouts get all set and do not stop at the edge. If the range cannot be continued from a shown
// view, it is left unchanged.
void tlistviewimpl::extendRangeTo(int index)
{
    if (viewOf(index) || m_workingViews.empty() || index < 0 || index >= m_itemCount)
        return;
    const RectInt r = getVisibleRect(true);
    if (index < m_firstWorkingIndex) {
        View* first = firstShownWorkingView();
        if (!first)
            return;
        const int top = outerRect(first).y;
        if (m_listMode == 1)
            layoutLines(false, true, r, m_firstWorkingIndex - 1, index, PointInt { r.x, top });
        else
            layoutListViewLines(false, true, r, m_firstWorkingIndex - 1, index, PointInt { r.x, top });
    } else if (index > m_lastWorkingIndex) {
        tItemHolder* holder = holderOf(m_lastWorkingIndex);
        if (!holder || !holder->view)
            return;
        // Continues below the last holder's line, using the line height and not the view's own
        // height, as loadVisibleItems does.
        const int next = holder->view->getRect().y - holder->view->getMargins().top + holder->lineHeight;
        if (m_listMode == 1)
            layoutLines(true, true, r, m_lastWorkingIndex + 1, index, PointInt { r.x, next });
        else
            layoutListViewLines(true, true, r, m_lastWorkingIndex + 1, index, PointInt { r.x, next });
    }
}

// Leaves the range untouched. In icon mode the answer is the first item of the first visible line,
// and it is -1 when nothing is visible.
int ListView::getFirstVisibleIndex()
{
    return m_list->getFirstVisibleItemIndex(false, nullptr, true);
}

int ListView::getLastVisibleIndex()
{
    return m_list->getLastVisibleItemIndex(false, nullptr, true);
}

// ---- View operations: measuring, layout, scrolling, drawing.

void ListView::onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    MLOG_SCOPE(20, kListTag, "ListView::onMeasure");
    // The base class measures first; the code below replaces just the dimensions that wrap their
    // content.
    View::onMeasure(width, height, flags);
    tlistviewimpl* l = m_list;
    if (l->m_itemCount <= 0)
        return;
    const bool wrapWidth = d->width.mode == tLayoutParam::MODE_WRAP_CONTENT;
    const bool wrapHeight = d->height.mode == tLayoutParam::MODE_WRAP_CONTENT;
    int outWidth = -1;
    int outHeight = -1;
    bool fullPass = false;
    if (wrapHeight) {
        // No view exists yet. In list mode a fixed item height is enough to compute the end of the
        // last item; otherwise items have to be laid out to learn their size.
        if (!l->hasRects() && l->m_workingViews.empty()) {
            if (l->m_listMode == 1 || l->m_itemHeight < 1)
                fullPass = true;
            else
                outHeight = std::min(l->measureItemPosition(l->m_itemCount - 1).y + l->m_itemHeight, kWrapContentCap);
        } else if (!l->hasRects()) {
            // Adds up the views in the working range and the paddings, so the answer covers the
            // placed items and not the estimated full list.
            outHeight = m_paddings.top + m_paddings.bottom;
            for (tItemHolder* holder : l->m_workingViews) {
                if (!holder->view)
                    continue;
                if (holder->view->getVisibility() == VISIBILITY_HIDDEN) {
                    MLOG(20, kListTag, "ignore non-layoutable view:%s", holder->view->toString().c_str());
                    continue;
                }
                // A view not laid out yet counts with its measured height:
                // the first pass of a list that wraps its items lays them
                // out at the height this answers.
                View* view = holder->view;
                if (view->getRect().height > 0) {
                    outHeight += l->outerRect(view).height;
                    continue;
                }
                const tBoxSides& m = view->getMargins();
                // Paddings wider than the offered width would make this negative, so it stops at
                // 0.
                const int available = std::max(0, width.size - m_paddings.left - m_paddings.right);
                view->measure(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, available },
                    tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, kWrapContentCap }, 0);
                outHeight += view->getMeasuredHeight() + m.top + m.bottom;
            }
        } else {
            // The bounds begin at the first rectangle, so its y is added to get the bottom edge
            // and not just the height.
            const RectInt b = l->onCalculateContentBounds();
            outHeight = b.y + b.height;
        }
    }
    if (wrapWidth && l->hasRects()) {
        const RectInt b = l->onCalculateContentBounds();
        outWidth = b.x + b.width;
    }
    if (fullPass)
        l->measureFullPass(width, height, wrapWidth, wrapHeight, &outWidth, &outHeight);
    // -1 marks a dimension that was not worked out here, and the value measured by the base class
    // stays.
    if (outWidth >= 0 || outHeight >= 0)
        setMeasureSize(outWidth >= 0 ? outWidth : m_measuredWidth, outHeight >= 0 ? outHeight : m_measuredHeight);
}

// Lays items out in a trial area and reads the size from the last one. The views it creates stay
// in the working range, so the later layout does not start from nothing.
void tlistviewimpl::measureFullPass(const tMeasureSpec& width, const tMeasureSpec& height, bool wrapWidth,
    bool wrapHeight, int* outWidth, int* outHeight)
{
    View* list = m_listView;
    const tBoxSides& p = list->getPaddings();
    const int maxHeight = list->impl()->maxheight;
    const int maxWidth = list->impl()->maxwidth;
    // A maximum that is set and lies below the cap takes its place, so fewer items have to be
    // created.
    int heightBound = maxHeight > 0 && maxHeight < kWrapContentCap ? maxHeight : kWrapContentCap;
    int widthBound = maxWidth > 0 && maxWidth < kWrapContentCap ? maxWidth : kWrapContentCap;
    // A dimension that does not wrap is known from the base measuring, and the items get what is
    // left inside the paddings.
    if (!wrapHeight)
        heightBound = list->getMeasuredHeight() - p.top - p.bottom;
    if (!wrapWidth)
        widthBound = list->getMeasuredWidth() - p.left - p.right;
    (void)width;
    (void)height;
    const int header = headerHeight();
    // The header takes its height from the top of the trial area, so the resulting bottom edge
    // includes it.
    const RectInt r { p.left, p.top + header, widthBound, heightBound - header };
    // Items go on only until the bound is filled: a long list does not get
    // one view per item.
    const int laid = layoutForward(false, r, 0, PointInt { r.x, r.y });
    View* last = lastShownWorkingView();
    if (!last)
        return;
    if (laid < m_itemCount - 1)
        MLOG(MLOG_INFO, kListTag, "ListView::onMeasure,wrap content stops at item %d of %d,bound:%d", laid,
            m_itemCount, heightBound);
    if (wrapHeight)
        *outHeight = std::min(last->getRect().bottom() + p.bottom + last->getMargins().bottom, kWrapContentCap);
    if (wrapWidth)
        *outWidth = std::min(last->getRect().right() + p.right + last->getMargins().right, kWrapContentCap);
}

void ListView::onLayoutChildren(const RectInt& previous, uint32_t flags)
{
    // With this bit set the list's own placement is skipped and the base class handles the
    // children alone.
    if (flags & 2) {
        View::onLayoutChildren(previous, flags);
        return;
    }
    tlistviewimpl* l = m_list;
    const RectInt& rect = d->rect;
    // Item extents measured for another width no longer apply, and the remembered content end goes
    // with them. This has to come before the layout below, which collects the extents again.
    if (rect.width != previous.width) {
        l->m_itemMaxSize.x = 0;
        l->m_contentEnd = PointInt {};
    }
    if (rect.height != previous.height) {
        l->m_itemMaxSize.y = 0;
        l->m_contentEnd = PointInt {};
    }
    l->doRecalculateWorkingViews(false);
    l->m_header.placeView();
}

void ListView::onDidRectChanged(const RectInt& previous)
{
    tlistviewimpl* l = m_list;
    const RectInt& rect = d->rect;
    if (rect.width != previous.width || rect.height != previous.height) {
        if (rect.width != previous.width)
            l->m_itemMaxSize.x = 0;
        if (rect.height != previous.height)
            l->m_itemMaxSize.y = 0;
        l->m_contentEnd = PointInt {};
        // If the rectangles were not laid out again by the first call, the second one is asked to
        // do so for the new size.
        if (!l->ensureItemRectList(false))
            l->layoutItemRectListIfNeeded(true);
    }
    // Rows are loaded first because alignListEnds judges the gaps by the placed views.
    l->updateLoadItems();
    l->alignListEnds();
    View::onDidRectChanged(previous);
}

// Each scroll trims the rows that left the area and adds those that came in. scrollListTo leads
// here as well, so the range may have changed when it returns.
void ListView::onDidScroll()
{
    m_list->updateLoadItems();
}

void ListView::onDidShownChanged(bool shown)
{
    View::onDidShownChanged(shown);
    // Picks up a load that updateLoadItems put off. The ancestors are checked again, since the
    // list can be shown while one of them is not.
    if (shown && m_list->m_items_load_needed && m_list->isShownInTree())
        m_list->updateLoadItems();
}

void ListView::onDidCreateLayer()
{
    // The view core draws a scrolling view's own content shifted like its
    // children; nothing to add.
}

int ListView::getVScrollbarNeed()
{
    const float content = static_cast<float>(m_list->m_itemCount) * m_list->m_averageLineHeight;
    return content > static_cast<float>(d->rect.height - m_paddings.top - m_paddings.bottom) ? 2 : 4;
}

// The same answer getVScrollbarNeed gives when the rows fit.
int ListView::getHScrollbarNeed()
{
    return 4;
}

// Adds the space of the shown scrollbars back, so the content extents do not change when a bar
// appears or goes away.
RectInt ListView::getTextMarginRect()
{
    RectInt r = getClientRect();
    if (d->vScrollbarShown)
        r.width += d->vScrollbarSpace;
    if (d->hScrollbarShown)
        r.height += d->hScrollbarSpace;
    return r;
}

RectInt ListView::getTextBoundsRect()
{
    return m_list->onCalculateContentBounds();
}

RectInt ListView::getContentBounds()
{
    RectInt bounds = View::getContentBounds();
    const RectInt text = getTextBoundsRect();
    // An empty rectangle is kept out of the union, where its position could stretch the result
    // although it covers nothing.
    if (bounds.isEmpty())
        return text;
    if (!text.isEmpty())
        bounds.unite(text);
    return bounds;
}

// The list's own size from its origin, whatever the length of the content.
RectInt ListView::getScrollContentBounds()
{
    return RectInt { 0, 0, d->rect.width, d->rect.height };
}

void ListView::onDrawText(Canvas& canvas)
{
    View::onDrawText(canvas);
    tlistviewimpl* l = m_list;
    // The hint is drawn just for a list without items; the header stays free because the area
    // below starts under it.
    if (l->m_itemCount > 0 || l->m_emptyHint.isEmpty())
        return;
    RectInt r = getTextMarginRect();
    const int header = l->headerHeight();
    r.y += header;
    r.height -= header;
    int flags = 0x20;
    // These are the two bits placeViewInLine centres by: 0x4 vertically and 0x400 horizontally.
    if (d->textAlign & 0x4)
        flags |= 2;
    if (d->textAlign & 0x400)
        flags |= 4;
    drawText(canvas, l->m_emptyHint, r, flags);
}

} // namespace kelm

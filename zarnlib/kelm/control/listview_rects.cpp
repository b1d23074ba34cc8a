// ListView: the item-rectangle mode. A measuring or placing hook switches the
// list to one rectangle per item, computed for all items at once, so the
// content size and every item's position are exact; the working views are
// placed at their rectangles.

#include <algorithm>
#include "kelm/control/listview_impl.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

// Leaves the list with exactly m_itemCount zeroed rectangles and returns true, or with no list and
// returns false. Sizes and positions from before are lost, so the caller has to measure and lay
// out again.
bool tlistviewimpl::reCreateItemRectList()
{
    if (m_itemCount < 1)
        ZASSERT_AT("tlistviewimpl::reCreateItemRectList");
    if (!m_itemRects)
        m_itemRects = std::make_unique<std::vector<RectInt>>();
    // The clamp keeps a negative count from turning into a huge size_t.
    m_itemRects->assign(static_cast<size_t>(std::max(0, m_itemCount)), RectInt {});
    m_itemRectListDirty = true;
    // Never an empty vector past this point: every user indexes it.
    if (m_itemCount >= 1 && static_cast<int>(m_itemRects->size()) == m_itemCount)
        return true;
    m_itemRects.reset();
    return false;
}

// Brings the rectangles in line with the item count and the hooks, then lays them out. True means
// that positions were computed in this call; false can also mean that the existing ones still
// hold. An existing list is measured again only when rebuild is set.
bool tlistviewimpl::ensureItemRectList(bool rebuild)
{
    if (m_itemCount <= 0) {
        m_itemRects.reset();
        return false;
    }
    if (!hasRectHooks()) {
        m_itemRects.reset();
    } else {
        bool made = false;
        if (!m_itemRects) {
            if (!reCreateItemRectList())
                return false;
            made = true;
        }
        if (m_onMeasureItemSizes && (made || rebuild)) {
            // Two ints per item, width then height: item 3 is read from sizes[6] and sizes[7]. A
            // pair the hook leaves alone stays 0 by 0.
            std::vector<int> sizes(static_cast<size_t>(m_itemCount) * 2, 0);
            m_onMeasureItemSizes(m_listView, getVisibleRect(true), sizes.data(), m_itemCount);
            // The hook may have changed the items.
            if (!m_itemRects || static_cast<int>(m_itemRects->size()) != m_itemCount
                || static_cast<int>(sizes.size()) != m_itemCount * 2)
                return false;
            for (int i = 0; i < m_itemCount; ++i) {
                RectInt& rect = (*m_itemRects)[static_cast<size_t>(i)];
                rect.width = sizes[static_cast<size_t>(i) * 2];
                rect.height = sizes[static_cast<size_t>(i) * 2 + 1];
            }
            m_itemRectListDirty = true;
        }
    }
    return layoutItemRectListIfNeeded(false);
}

// Runs only when the list is dirty or the client rectangle has changed. A forced call that stops
// at an empty client leaves the dirty mark set, so the layout happens once the client has a size.
bool tlistviewimpl::layoutItemRectListIfNeeded(bool force)
{
    if (force)
        m_itemRectListDirty = true;
    const RectInt client = m_listView->getClientRect();
    if (!hasRects() || (!m_itemRectListDirty && client == m_itemRectsClientRect) || client.isEmpty())
        return false;
    MLOG_SCOPE(19, kListTag, "layoutItemRectListIfNeeded");
    // Both are settled before the hook runs, so a nested call with the same client returns early,
    // while a dirty mark set by the hook survives.
    m_itemRectsClientRect = client;
    m_itemRectListDirty = false;
    m_itemMaxSize = PointInt {};
    std::vector<RectInt>& rects = *m_itemRects;
    if (m_onLayoutItemRects) {
        m_onLayoutItemRects(m_listView, client, rects.data(), static_cast<int>(rects.size()));
        // The hook may have dropped the list, which would leave the rects reference dangling; the
        // loop at the end therefore reads m_itemRects afresh.
        if (!hasRects())
            return false;
    } else if (m_listMode == 1) {
        int x = client.x;
        int y = client.y;
        int lineHeight = 0;
        bool lineHasItem = false;
        for (RectInt& rect : rects) {
            // With a client 100 wide at 0,0 and items 40 wide and 20, 30 and 10 high, the third
            // would end at 120, so it moves to x 0, y 30. The lineHasItem test keeps a too wide
            // first item from leaving an empty line above it.
            if (lineHasItem && x + rect.width > client.right()) {
                x = client.x;
                y += lineHeight;
                lineHeight = 0;
                lineHasItem = false;
            }
            rect.x = x;
            rect.y = y;
            x += rect.width;
            lineHeight = std::max(lineHeight, rect.height);
            lineHasItem = true;
            // Too wide even for an empty line: it stands alone.
            if (rect.width > client.width) {
                x = client.x;
                y += lineHeight;
                lineHeight = 0;
                lineHasItem = false;
            }
        }
    } else {
        int y = client.y;
        for (RectInt& rect : rects) {
            rect.x = client.x;
            rect.y = y;
            y += rect.height;
        }
    }
    for (const RectInt& rect : *m_itemRects) {
        // The two fields differ in kind: x is the farthest right edge, y the height of the tallest
        // single item.
        m_itemMaxSize.x = std::max(m_itemMaxSize.x, rect.right());
        m_itemMaxSize.y = std::max(m_itemMaxSize.y, rect.height);
    }
    return true;
}

void tlistviewimpl::dolayoutCustomizeItems(const RectInt& r, int first, int last, bool all, bool trackForward,
    const PointInt& offset)
{
    MLOG_SCOPE_F(19, kListTag, "dolayoutCustomizeItems", "viewrect:%s,startIndex:%d,endIndex:%d",
        r.toString().c_str(), first, last);
    // Taken once, so the limit for trackForward stays fixed while views are fetched.
    const int lastWorking = m_lastWorkingIndex;
    for (int i = first; i <= last; ++i) {
        if (!hasRects() || i >= static_cast<int>(m_itemRects->size()))
            return;
        RectInt q = (*m_itemRects)[static_cast<size_t>(i)];
        q.x += offset.x;
        q.y += offset.y;
        // With r.y 100 and height 50, an item starting at 149 is still placed and one at 150 ends
        // the loop, unless all is set or trackForward still covers it.
        if (!all && q.y > r.y + r.height - 1) {
            if (trackForward && i <= lastWorking) {
                MLOG(20, kListTag, "updateLoadItems:handle forward some invisible working views. nowindex:%d", i);
            } else {
                MLOG(20, kListTag, "dolayoutCustomizeItems:layoutend,startIndex:%d,end.index is:%d", first, i);
                return;
            }
        }
        tItemHolder* holder = layoutLines_abtainView(i, nullptr, PointInt {}, false);
        if (!holder || !holder->view) {
            MLOG(18, kListTag, "updateLoadItems:%d item is null.", i);
            continue;
        }
        View* view = holder->view;
        if (view->getVisibility() == VISIBILITY_HIDDEN)
            continue;
        const tBoxSides& m = view->getMargins();
        // Margins are taken out of the item's rectangle: 100 by 40 with margins of 5 leaves the
        // view 90 by 30.
        const RectInt s { q.x + m.left, q.y + m.top, q.width - m.left - m.right, q.height - m.top - m.bottom };
        const RectInt& current = view->getRect();
        const tLayoutParam& w = view->getWidthParam();
        const tLayoutParam& h = view->getHeightParam();
        const bool fixedDiffers = (w.mode == tLayoutParam::MODE_FIXED && w.value != s.width)
            || (h.mode == tLayoutParam::MODE_FIXED && h.value != s.height);
        // Measuring is skipped when size, measured size and fixed parameters already agree; layout
        // below still runs, since the position alone may have changed.
        if (s.width != current.width || s.height != current.height || (view->measureDirty() & 1) || fixedDiffers
            || view->getMeasuredWidth() != s.width || view->getMeasuredHeight() != s.height) {
            view->setSize(s.width, s.height);
            view->measure(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, s.width },
                tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, s.height }, 0);
        }
        view->layout(s, 0);
    }
}

// Gives the stored rectangle, without the offset or margins applied during placing. On false, out
// is left untouched.
bool ListView::getItemCustomizeRect(int index, RectInt& out)
{
    tlistviewimpl* l = m_list;
    if (!l->m_itemRects)
        return false;
    if (index < 0 || index >= static_cast<int>(l->m_itemRects->size())) {
        MLOG(MLOG_ERROR, kListTag, "getItemCustomizeRect:index out of range:%d", index);
        return false;
    }
    out = (*l->m_itemRects)[static_cast<size_t>(index)];
    return true;
}

} // namespace kelm

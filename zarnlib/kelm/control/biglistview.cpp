// BigListView: the 64-bit scroll position, the anchor row and its position in
// the whole list, loading and placing the rows around the anchor, and the
// scroll bar's 64-bit range and position.
//
// Frames: a row's global position counts from row 0's top (0). The working
// views stand in the list's own frame, where the anchor row's top is the
// client rect's top; the list's own scroll origin is the 64-bit position less
// the anchor's global position, within a row of zero.

#include "kelm/control/biglistview.h"

#include <algorithm>
#include <cmath>
#include "kelm/control/listview_impl.h"
#include "kelm/view/message.h"
#include "kelm/view/scrollbarcontrol.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kBigTag = "kl.biglstv";

// A jump further than this many viewports starts over at the estimated row
// instead of walking the working views.
constexpr int64_t kNearViewports = 4;
// Working views this many rows before a new anchor are kept and re-placed.
constexpr int kKeepBefore = 64;
// The list's own frame keeps the content bounds within this of its origin.
constexpr int64_t kFrameLimit = int64_t { 1 } << 30;

} // namespace

struct tbiglistviewimpl {
    explicit tbiglistviewimpl(BigListView* list) : m_owner(list) {}

    tlistviewimpl* list() const { return m_owner->listImpl(); }
    // Static rows are the list's own, 32-bit.
    bool active() const { return !list()->isStatic(); }
    // Rows at the list's item rectangles: exact positions, within 32 bits.
    bool rectMode() const { return list()->hasRectHooks() && list()->hasRects(); }
    // Where row i's rectangle starts below the client rect's top.
    int64_t rectTop(int row) const
    {
        return static_cast<int64_t>((*list()->m_itemRects)[static_cast<size_t>(row)].y) - m_owner->getClientRect().y;
    }
    int64_t rectExtent() const
    {
        const std::vector<RectInt>& rects = *list()->m_itemRects;
        int64_t bottom = 0;
        if (list()->m_listMode != 1 && !list()->m_onLayoutItemRects)
            bottom = rects.back().bottom();
        else
            for (const RectInt& r : rects)
                bottom = std::max<int64_t>(bottom, r.bottom());
        return bottom - m_owner->getClientRect().y;
    }
    int header() const { return list()->headerHeight(); }
    bool fixedRows() const { return list()->m_listMode != 1 && list()->m_itemHeight > 0; }
    int viewportHeight() const { return m_owner->getClientRect().height - header(); }

    int64_t extent() const
    {
        const tlistviewimpl* l = list();
        if (l->m_itemCount <= 0)
            return 0;
        if (rectMode())
            return rectExtent();
        if (fixedRows())
            return static_cast<int64_t>(l->m_itemCount) * l->m_itemHeight;
        if (m_knownEnd > 0)
            return m_knownEnd;
        const double lines = std::ceil(static_cast<double>(l->m_itemCount) / l->m_averageItemsCountPerLine);
        return static_cast<int64_t>(lines * static_cast<double>(l->m_averageLineHeight));
    }
    int64_t minPosition() const { return -header(); }
    int64_t maxPosition() const { return minPosition() + std::max<int64_t>(0, extent() - viewportHeight()); }
    int64_t clamp(int64_t position) const { return std::max(minPosition(), std::min(position, maxPosition())); }

    int64_t globalPosOf(int row) const
    {
        const tlistviewimpl* l = list();
        if (rectMode() && row >= 0 && row < l->m_itemCount)
            return rectTop(row);
        if (row <= 0)
            return 0;
        if (fixedRows())
            return static_cast<int64_t>(row) * l->m_itemHeight;
        const double line = std::floor(static_cast<double>(row) / l->m_averageItemsCountPerLine);
        return static_cast<int64_t>(line * static_cast<double>(l->m_averageLineHeight));
    }
    // The row (the first of its line) that holds the global position.
    int rowAt(int64_t position) const
    {
        const tlistviewimpl* l = list();
        if (position <= 0 || l->m_itemCount <= 0)
            return 0;
        int64_t row = 0;
        if (fixedRows()) {
            row = position / l->m_itemHeight;
        } else {
            const double line = std::floor(static_cast<double>(position) / std::max(1.0f, l->m_averageLineHeight));
            const double perLine = l->m_listMode == 1 ? std::max(1.0, std::round(static_cast<double>(l->m_averageItemsCountPerLine))) : 1.0;
            row = static_cast<int64_t>(line * perLine);
        }
        return static_cast<int>(std::min<int64_t>(row, l->m_itemCount - 1));
    }

    void setRealOriginal(int y)
    {
        MLOG(20, kBigTag, "setRealOriginal:%d", y);
        m_settingRealOriginal = true;
        m_owner->setOriginal(m_owner->impl()->scrollX, y);
        m_settingRealOriginal = false;
    }

    bool dosetlistscrollposition(int64_t position)
    {
        position = clamp(position);
        if (position == m_listScrollPos)
            return false;
        MLOG_SCOPE_F(19, kBigTag, "dosetlistscrollposition()", "prepos:%lld,newpos:%lld",
            static_cast<long long>(m_listScrollPos), static_cast<long long>(position));
        m_listScrollPos = position;
        doloaditems(true);
        return true;
    }

    // A working row that reaches below the local position, found by walking
    // the views near the old anchor; rows before the first working one are
    // laid first when the position is above it.
    bool findNearAnchor(int64_t top, int& anchor, int64_t& position);
    bool doloaditems(bool forced);
    // The rows at their item rectangles, the anchor's at the client top.
    void loadRects();
    // Places working rows first..last at their rectangles in the anchor's frame.
    void layoutRects(const RectInt& r, int first, int last, bool all, bool trackForward);
    void syncScrollbar();

    BigListView* m_owner { nullptr };
    int64_t m_itemGlobalPos { 0 };
    int m_currentItemIndex { -1 };
    int64_t m_lastListScrollPos { 0 };
    int64_t m_listScrollPos { 0 };
    bool m_loading { false };
    bool m_settingRealOriginal { false };
    int m_loadCount { 0 };
    // The global bottom of the last row once it was placed (rows of varying
    // heights; 0 while only estimated).
    int64_t m_knownEnd { 0 };
};

bool tbiglistviewimpl::findNearAnchor(int64_t top, int& anchor, int64_t& position)
{
    tlistviewimpl* l = list();
    if (m_currentItemIndex < 0 || l->m_workingViews.empty())
        return false;
    const int64_t delta = top - m_itemGlobalPos;
    const int64_t near = kNearViewports * std::max(1, viewportHeight());
    if (delta <= -near || delta >= near)
        return false;
    const RectInt c = m_owner->getClientRect();
    const int localTop = c.y + static_cast<int>(delta);
    if (l->m_firstWorkingIndex > 0) {
        if (View* first = l->firstShownWorkingView()) {
            const int firstTop = l->outerRect(first).y;
            if (firstTop > localTop) {
                const RectInt r { c.x, localTop, c.width, std::max(1, viewportHeight()) };
                if (l->m_listMode == 1)
                    l->layoutLines(false, false, r, l->m_firstWorkingIndex - 1, 0, PointInt { c.x, firstTop });
                else
                    l->layoutListViewLines(false, false, r, l->m_firstWorkingIndex - 1, 0, PointInt { c.x, firstTop });
            }
        }
    }
    for (size_t k = 0; k < l->m_workingViews.size(); ++k) {
        tItemHolder* holder = l->m_workingViews[k];
        View* view = holder->view;
        if (!view || view->getVisibility() == VISIBILITY_HIDDEN)
            continue;
        const RectInt o = l->outerRect(view);
        const int bottom = l->m_listMode == 1 && holder->lineHeight > 0 ? o.y + holder->lineHeight : o.bottom();
        if (bottom <= localTop)
            continue;
        const int index = l->m_firstWorkingIndex + static_cast<int>(k);
        anchor = l->m_listMode == 1 && holder->lineFirst >= 0 ? holder->lineFirst : index;
        position = m_itemGlobalPos + (o.y - c.y);
        return true;
    }
    return false;
}

bool tbiglistviewimpl::doloaditems(bool forced)
{
    (void)forced;
    tlistviewimpl* l = list();
    if (l->m_itemCount <= 0)
        return false;
    if (l->isStatic()) {
        ZASSERT_AT("kelm::tbiglistviewimpl::doloaditems");
        return false;
    }
    if (m_loading)
        return true;
    MLOG_SCOPE_F(19, kBigTag, "doloaditems", "newpos:(%d,%lld),setRealOriginalNeeded:%d", m_owner->impl()->scrollX,
        static_cast<long long>(m_listScrollPos), 1);
    tViewHold hold(m_owner);
    m_loading = true;
    ++m_loadCount;
    const RectInt c = m_owner->getClientRect();
    const int h = viewportHeight();
    if (c.width < 1 || h < 1) {
        m_lastListScrollPos = m_listScrollPos;
        m_loading = false;
        return true;
    }
    if (l->hasRectHooks()) {
        loadRects();
        m_lastListScrollPos = m_listScrollPos;
        m_loading = false;
        syncScrollbar();
        m_owner->invalidate();
        return true;
    }
    m_listScrollPos = clamp(m_listScrollPos);
    const bool atEnd = m_listScrollPos >= maxPosition();
    for (int round = 0; round < 2; ++round) {
        const int64_t top = m_listScrollPos + header();
        int anchor = -1;
        int64_t position = 0;
        const bool near = !fixedRows() && findNearAnchor(top, anchor, position);
        if (!near) {
            anchor = rowAt(top);
            position = globalPosOf(anchor);
        }
        if (anchor == 0 && position != 0) {
            // The averages drifted: row 0 starts the list.
            m_listScrollPos = clamp(m_listScrollPos - position);
            position = 0;
        }
        // Views far from the new anchor go; the others are placed again below.
        if (!near) {
            if (l->m_workingViews.empty() || anchor > l->m_lastWorkingIndex
                || anchor < l->m_firstWorkingIndex - kKeepBefore)
                l->releaseWorkingViews();
        }
        if (!l->m_workingViews.empty() && anchor > l->m_firstWorkingIndex)
            l->releaseFront(anchor - l->m_firstWorkingIndex);
        m_currentItemIndex = anchor;
        m_itemGlobalPos = position;
        MLOG(20, kBigTag, "updateCurrentItemInfo:scroll.itemGlobalPos,index:%d,pos:%lld,offset:%d", anchor,
            static_cast<long long>(position), static_cast<int>(m_listScrollPos - position));
        setRealOriginal(static_cast<int>(m_listScrollPos - m_itemGlobalPos));
        const RectInt r = l->getVisibleRect(true);
        if (r.isEmpty()) {
            MLOG(17, kBigTag, "strange pos cause no item visible:listscrollpos:%lld,realOriginal will be:%d",
                static_cast<long long>(m_listScrollPos), 0);
            m_currentItemIndex = -1;
            m_itemGlobalPos = 0;
            setRealOriginal(0);
            break;
        }
        l->layoutForward(false, r, anchor, PointInt { r.x, c.y });
        l->getLastVisibleItemIndex(true, &r, true);
        l->updateItemMaxWidth();
        // Estimated rows may end above or below the bottom: once the last row
        // is placed, the end of the list is known, and the last row goes to
        // the bottom when it stands above it or the end was asked for.
        View* last = l->viewOf(l->m_itemCount - 1);
        if (!last)
            break;
        const int lastBottom = l->outerRect(last).bottom();
        if (!fixedRows())
            m_knownEnd = m_itemGlobalPos + (lastBottom - c.y);
        const int gap = r.bottom() - lastBottom;
        if (round > 0 || gap == 0 || (gap > 0 && m_listScrollPos <= minPosition()) || (gap < 0 && !atEnd))
            break;
        m_listScrollPos = clamp(m_listScrollPos - gap);
    }
    m_lastListScrollPos = m_listScrollPos;
    m_loading = false;
    syncScrollbar();
    m_owner->invalidate();
    return true;
}

void tbiglistviewimpl::layoutRects(const RectInt& r, int first, int last, bool all, bool trackForward)
{
    tlistviewimpl* l = list();
    const int anchor = m_currentItemIndex >= 0 && m_currentItemIndex < l->m_itemCount ? m_currentItemIndex : first;
    RectInt a;
    if (!m_owner->getItemCustomizeRect(anchor, a))
        return;
    // Only the scroll axis moves: the anchor's rectangle starts at the top.
    const PointInt offset { 0, m_owner->getClientRect().y - a.y };
    l->dolayoutCustomizeItems(r, first, last, all || l->isStatic(), trackForward, offset);
}

void tbiglistviewimpl::loadRects()
{
    tlistviewimpl* l = list();
    l->ensureItemRectList(false);
    if (!rectMode())
        return;
    const RectInt c = m_owner->getClientRect();
    if (c.width < 1 || viewportHeight() < 1)
        return;
    m_listScrollPos = clamp(m_listScrollPos);
    const int64_t top = m_listScrollPos + header();
    const RectInt target { c.x, static_cast<int>(c.y + top), c.width, viewportHeight() };
    int anchor = l->itemIndexAtPosition(target);
    if (anchor < 0) {
        MLOG(17, kBigTag, "strange pos cause no item visible:listscrollpos:%lld,realOriginal will be:%d",
            static_cast<long long>(m_listScrollPos), 0);
        l->releaseWorkingViews();
        m_currentItemIndex = -1;
        m_itemGlobalPos = 0;
        setRealOriginal(0);
        return;
    }
    if (l->m_workingViews.empty() || anchor < l->m_firstWorkingIndex || anchor > l->m_lastWorkingIndex)
        l->releaseWorkingViews();
    else if (anchor > l->m_firstWorkingIndex)
        l->releaseFront(anchor - l->m_firstWorkingIndex);
    m_currentItemIndex = anchor;
    m_itemGlobalPos = rectTop(anchor);
    MLOG(20, kBigTag, "updateCurrentItemInfo:scroll.itemGlobalPos,index:%d,pos:%lld,offset:%d", anchor,
        static_cast<long long>(m_itemGlobalPos), static_cast<int>(m_listScrollPos - m_itemGlobalPos));
    setRealOriginal(static_cast<int>(m_listScrollPos - m_itemGlobalPos));
    const RectInt r = l->getVisibleRect(true);
    if (r.isEmpty())
        return;
    layoutRects(r, anchor, l->m_itemCount - 1, false, true);
    l->getLastVisibleItemIndex(true, &r, true);
}

void tbiglistviewimpl::syncScrollbar()
{
    tviewimpl* d = m_owner->impl();
    if (!d->vScrollbarShown || !d->vScrollbarView)
        return;
    if (ScrollbarControl* bar = ScrollbarControl::of(d->vScrollbarView)) {
        bar->setParams(viewportHeight(), minPosition(), maxPosition());
        bar->setPosition(m_listScrollPos, true, false);
    }
}

// ---- BigListView.

BigListView::BigListView(ResContext* context) : ListView(context)
{
    m_big = new tbiglistviewimpl(this);
}

BigListView::~BigListView()
{
    // The rows go while the record is there: the list's own teardown asks
    // the virtual operations no more.
    clearItems(false);
    listImpl()->releaseWorkingViews();
    delete m_big;
    m_big = nullptr;
}

bool BigListView::onUpdateLoadItems()
{
    if (!m_big->active())
        return false;
    m_big->doloaditems(true);
    return true;
}

void BigListView::onClearItems()
{
    if (!m_big)
        return;
    m_big->m_itemGlobalPos = 0;
    m_big->m_currentItemIndex = -1;
    m_big->m_lastListScrollPos = 0;
    m_big->m_knownEnd = 0;
    // The top: row 0 just below a shown header.
    m_big->m_listScrollPos = -listImpl()->headerHeight();
}

void BigListView::setScrollY(int y)
{
    if (!m_big->active()) {
        ListView::setScrollY(y);
        return;
    }
    m_big->dosetlistscrollposition(y);
}

void BigListView::setScrollX(int x)
{
    (void)x;
    MLOG(17, kBigTag, "vertical-mode:ignore onScrollbarChangeX");
}

bool BigListView::onScrollbarChanged(bool vertical, int64_t position)
{
    if (!m_big->active())
        return false;
    if (!vertical) {
        setScrollX(static_cast<int>(position));
        return true;
    }
    m_big->dosetlistscrollposition(position);
    return true;
}

bool BigListView::mapScrollXToScrollbar(int64_t& position)
{
    // The cross axis keeps the list's own position.
    (void)position;
    return true;
}

bool BigListView::mapScrollYToScrollbar(int64_t& position)
{
    const int64_t original = position;
    position += m_big->m_itemGlobalPos;
    MLOG(20, kBigTag, "scroll.getvscrollbarpos:%lld,orginalPos:%lld", static_cast<long long>(position),
        static_cast<long long>(original));
    return true;
}

bool BigListView::getScrollbarParams(bool vertical, int64_t& page, int64_t& min, int64_t& max)
{
    if (!vertical || !m_big->active())
        return false;
    page = std::max(1, m_big->viewportHeight());
    min = m_big->minPosition();
    max = m_big->maxPosition();
    return true;
}

bool BigListView::onMessage(Message& message)
{
    if (message.id == MSG_SCROLL_TO && !m_big->m_settingRealOriginal && m_big->active()) {
        int64_t position = message.params[1];
        if (message.params[2] == 0)
            position += m_big->m_itemGlobalPos;
        m_big->dosetlistscrollposition(position);
        return true;
    }
    return ListView::onMessage(message);
}

bool BigListView::onScrollTo(int x, int y)
{
    if (m_big->m_settingRealOriginal || !m_big->active())
        return false;
    (void)x;
    m_big->dosetlistscrollposition(static_cast<int64_t>(y) + m_big->m_itemGlobalPos);
    return true;
}

RectInt BigListView::onGetViewGlobalBounds(int row, View* view)
{
    if (!view) {
        ZASSERT_AT("kelm::BigListView::onGetViewGlobalBounds");
        return RectInt {};
    }
    RectInt bounds = ListView::onGetViewGlobalBounds(view);
    const int64_t global = getItemGlobalTop(row, view);
    // Counted from the anchor, whose top is the client rect's top in the
    // list's own frame: a global position past 2^31 does not fit the rect.
    const int64_t y = getClientRect().y + (global - m_big->m_itemGlobalPos);
    bounds.y = static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, y)));
    return bounds;
}

int64_t BigListView::getItemGlobalTop(int row, View* view)
{
    if (row == m_big->m_currentItemIndex)
        return m_big->m_itemGlobalPos;
    tlistviewimpl* l = listImpl();
    if (view && m_big->m_currentItemIndex >= 0 && l->viewOf(row) == view)
        return m_big->m_itemGlobalPos + (ListView::onGetViewGlobalBounds(view).y - getClientRect().y);
    return m_big->globalPosOf(row);
}

bool BigListView::onLayoutCustomizeItems(const RectInt& visible, int first, int last, bool all)
{
    if (!m_big->active() || !m_big->rectMode() || first < 0)
        return false;
    m_big->layoutRects(visible, first, last, all, false);
    return true;
}

RectInt BigListView::getTextBoundsRect()
{
    RectInt bounds = ListView::getTextBoundsRect();
    if (!m_big->active() || listImpl()->m_itemCount <= 0)
        return bounds;
    // All rows, in the list's own frame, within reach of its origin.
    const RectInt c = getClientRect();
    const int64_t top = std::max<int64_t>(-kFrameLimit, static_cast<int64_t>(c.y) - m_big->m_itemGlobalPos);
    const int64_t bottom
        = std::min<int64_t>(kFrameLimit, static_cast<int64_t>(c.y) - m_big->m_itemGlobalPos + m_big->extent());
    bounds.y = static_cast<int>(top);
    bounds.height = static_cast<int>(std::max<int64_t>(0, bottom - top));
    if (bounds.width < 1)
        bounds.width = 1;
    return bounds;
}

bool BigListView::onMakeFirstVisibleItem(int index, int offset)
{
    if (!m_big->active())
        return false;
    m_big->dosetlistscrollposition(m_big->globalPosOf(index) - m_big->header() - offset);
    return true;
}

bool BigListView::onMakeVisible(int index)
{
    if (!m_big->active())
        return false;
    tlistviewimpl* l = listImpl();
    const int64_t top = m_big->globalPosOf(index);
    int64_t bottom = top + (l->m_itemHeight > 0 ? l->m_itemHeight : static_cast<int64_t>(l->m_averageLineHeight));
    RectInt q;
    if (m_big->rectMode() && getItemCustomizeRect(index, q))
        bottom = top + q.height;
    else if (View* view = l->viewOf(index))
        bottom = top + l->outerRect(view).height;
    const int64_t shownTop = m_big->m_listScrollPos + m_big->header();
    const int64_t shownBottom = shownTop + m_big->viewportHeight();
    if (top >= shownTop && bottom <= shownBottom)
        return true;
    if (top < shownTop)
        m_big->dosetlistscrollposition(top - m_big->header());
    else
        m_big->dosetlistscrollposition(bottom - m_big->viewportHeight() - m_big->header());
    return true;
}

int64_t BigListView::getListScrollPosition() const { return m_big->m_listScrollPos; }
bool BigListView::scrollToPosition(int64_t position) { return m_big->dosetlistscrollposition(position); }
int64_t BigListView::getItemGlobalPosition(int row) { return m_big->globalPosOf(row); }
int64_t BigListView::getContentExtent() { return m_big->extent(); }
int64_t BigListView::getMaxScrollPosition() { return m_big->maxPosition(); }
int BigListView::getAnchorIndex() const { return m_big->m_currentItemIndex; }
int64_t BigListView::getAnchorPosition() const { return m_big->m_itemGlobalPos; }
int BigListView::getLoadCount() const { return m_big->m_loadCount; }

void BigListView::makeItemFirstVisible(int row)
{
    if (row < 0 || row >= getItemsCount())
        return;
    onMakeFirstVisibleItem(row, 0);
}

} // namespace kelm

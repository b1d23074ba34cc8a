// ListView: the selection model (a current item, a shift anchor and the
// sorted selected indexes), and how presses, releases, clicks, double
// clicks, keys and the rubber band change it.

#include <algorithm>
#include "kelm/control/listview_impl.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/layer.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/graphics/canvas.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// The selection is kept ascending: lookups are binary searches.
bool sortedContains(const TIndexList& list, int64_t value)
{
    const std::vector<int64_t>& v = list.values();
    // An unsorted list could hide a value that is present, so code that adds out of order must
    // sort before looking up.
    return std::binary_search(v.begin(), v.end(), value);
}

} // namespace

// An empty index list means that the current item alone is selected. Once the list has entries
// only they count: with current 4 and list {1, 2}, item 4 is not selected. A negative current item
// means nothing is selected, whatever the list holds.
bool tlistviewimpl::isSelected(int index) const
{
    if (m_selectIndex < 0)
        return false;
    if (m_selectIndexs.isEmpty())
        return index == m_selectIndex;
    return sortedContains(m_selectIndexs, index);
}

void tlistviewimpl::updateItemViewStates()
{
    if (m_workingViews.empty())
        return;
    MLOG(20, kListTag, "listview::updateItemViewStates,selscount:%d", m_selectIndexs.count());
    for (size_t k = 0; k < m_workingViews.size(); ++k) {
        View* view = m_workingViews[k]->view;
        if (!view)
            continue;
        // Working views are consecutive items, so with m_firstWorkingIndex 10 the view at k 3
        // shows item 13.
        const bool on = isSelected(m_firstWorkingIndex + static_cast<int>(k));
        view->setControlStates(setControlState(view->getControlStates(), STATE_SELECTED, on));
    }
}

// Spells out the same reading as isSelected: a lone current item comes back as a list of one. The
// result is a copy, so changing it does not touch the selection.
TIndexList ListView::getSelectIndexs()
{
    tlistviewimpl* l = m_list;
    if (l->m_selectIndex < 0)
        return TIndexList();
    if (!l->m_selectIndexs.isEmpty())
        return l->m_selectIndexs;
    return TIndexList { l->m_selectIndex };
}

int ListView::getSelectIndex() const
{
    return m_list->m_selectIndex;
}

// Changes the current item without calling onDidSelectChanged; callers in this code compare old
// and new state and report it themselves. An unchanged index returns at once, without clearing the
// list or refreshing the views.
void ListView::setSelectIndex(int index, bool clearOthers)
{
    tlistviewimpl* l = m_list;
    if (index == l->m_selectIndex)
        return;
    MLOG(20, kListTag, "ListView::setSelectIndex:%d", index);
    if (clearOthers)
        l->m_selectIndexs.clear();
    // An index outside the items becomes -1, no current item.
    l->m_selectIndex = index >= 0 && index < l->m_itemCount ? index : -1;
    l->updateItemViewStates();
    auto* window = dynamic_cast<Window*>(getWindow());
    View* focus = window ? window->getFocusView() : nullptr;
    // Focus moves only when it already sits inside the list, so selecting an item does not take it
    // from another part of the window.
    if (focus && focus != this && focus->isDescendantOf(this)) {
        if (View* view = l->viewOf(l->m_selectIndex))
            window->setFocusView(view);
    }
}

// Replaces the list, dropping indexes outside the items. A current item that is already set is
// kept; without one the largest index becomes current, so {7, 2} gives 7. An empty result clears
// the current item too. No change is reported.
void ListView::setSelectIndexs(const TIndexList& indexes)
{
    tlistviewimpl* l = m_list;
    l->m_selectIndexs.clear();
    for (int64_t index : indexes.values()) {
        if (index >= 0 && index < l->m_itemCount)
            l->m_selectIndexs.add(index);
    }
    if (l->m_selectIndexs.isEmpty()) {
        l->m_selectIndex = -1;
    } else {
        l->m_selectIndexs.sort();
        if (l->m_selectIndex < 0)
            l->m_selectIndex = static_cast<int>(l->m_selectIndexs.values().back());
    }
    l->updateItemViewStates();
    MLOG(20, kListTag, "ListView::setSelectIndexs:selectCount:%d", l->m_selectIndexs.count());
}

void ListView::selectAll()
{
    tlistviewimpl* l = m_list;
    const int before = l->m_selectIndexs.count();
    std::vector<int64_t>& values = l->m_selectIndexs.values();
    // Filling every slot with its own index gives an ascending list, so no sort is needed.
    values.resize(static_cast<size_t>(l->m_itemCount));
    for (int i = 0; i < l->m_itemCount; ++i)
        values[static_cast<size_t>(i)] = i;
    // Only the counts are compared, so a list that was already full is not reported as a change.
    if (l->m_selectIndexs.count() != before) {
        if (l->m_selectIndex < 0)
            l->m_selectIndex = 0;
        onDidSelectChanged(l->m_selectIndex);
    }
    l->updateItemViewStates();
    MLOG(20, kListTag, "ListView::selectAll:selectCount:%d", l->m_selectIndexs.count());
}

void ListView::inverse()
{
    tlistviewimpl* l = m_list;
    const int oldCurrent = l->m_selectIndex;
    const TIndexList oldSelection = l->m_selectIndexs;
    // Starts with every item wanted, then strikes out the listed ones and the current one, which
    // may be selected without being listed. Of 5 items with {1, 3} selected and 3 current, {0, 2,
    // 4} remain and 0 becomes current.
    std::vector<bool> bits(static_cast<size_t>(l->m_itemCount), true);
    for (int64_t index : l->m_selectIndexs.values()) {
        if (index >= 0 && index < l->m_itemCount)
            bits[static_cast<size_t>(index)] = false;
    }
    if (l->m_selectIndex >= 0 && l->m_selectIndex < l->m_itemCount)
        bits[static_cast<size_t>(l->m_selectIndex)] = false;
    // The current item has to be -1 before the loop, since that is how the loop recognises the
    // first item it keeps.
    l->m_selectIndex = -1;
    l->m_shiftAnchorIndex = -1;
    l->m_selectIndexs.clear();
    for (int i = 0; i < l->m_itemCount; ++i) {
        if (!bits[static_cast<size_t>(i)])
            continue;
        if (l->m_selectIndex < 0)
            setSelectIndex(i, false);
        l->m_selectIndexs.add(i);
    }
    // setSelectIndex refreshed the views before the list was filled, and was not called at all if
    // no item remained, so the states are set again here.
    l->updateItemViewStates();
    if (l->m_selectIndex != oldCurrent || !l->m_selectIndexs.equals(oldSelection))
        onDidSelectChanged(l->m_selectIndex);
    MLOG(20, kListTag, "ListView::inverse:selectCount:%d", l->m_selectIndexs.count());
}

// Switching off also ends a band that is being drawn. Switching on only permits one; onBeginDrag
// asks for multiple selection as well.
void ListView::setDrawSelectionRectEnable(bool on)
{
    tlistviewimpl* l = m_list;
    if (on) {
        l->m_drawSelectionRect = true;
        return;
    }
    if (!l->m_drawSelectionRect)
        return;
    MLOG(20, kListTag, "ListView::setDrawSelectionRectEnable:enable:%d", 0);
    l->m_drawSelectionRect = false;
    l->endSelecting();
}

void ListView::onItemClick(View* view, int index, int flags)
{
    MLOG_SCOPE_F(19, kListTag, "ListView::onItemClick:", "%s,index:%d", toString().c_str(), index);
    if (m_list->m_onItemClick)
        m_list->m_onItemClick(this, view, index, flags);
}

void ListView::onItemDoubleClick(View* view, int index, int x, int y, int flags)
{
    (void)x;
    (void)y;
    MLOG_SCOPE(19, kListTag, "ListView::onItemDoubleClick:");
    if (m_list->m_onItemDoubleClick)
        m_list->m_onItemDoubleClick(this, view, index, flags);
}

void ListView::onDidSelectChanged(int index)
{
    if (m_list->m_onDidSelectChanged)
        m_list->m_onDidSelectChanged(this, index);
}


// ---- Press and release on an item.

void tlistviewimpl::updateDownItemSelection(uint32_t flags, int index, bool isDown)
{
    if (index < 0) {
        ZASSERT_AT("tlistviewimpl::updateDownItemSelection");
        return;
    }
    // Kept for the comparison at the end, so listeners hear only of a real change, once per call.
    const int oldCurrent = m_selectIndex;
    const TIndexList oldSelection = m_selectIndexs;
    bool changed = false;
    if (m_multiSelect) {
        if ((flags & KEYFLAG_CTRL) && isDown) {
            // A ctrl press changes nothing; its release toggles.
            updateItemViewStates();
            return;
        }
        // Press and release both come through here; the anchor stays put, so the release rebuilds
        // the same range.
        if (flags & KEYFLAG_SHIFT) {
            if (m_selectIndex < 0)
                m_shiftAnchorIndex = index;
            int anchor = m_shiftAnchorIndex;
            if (anchor < 0) {
                anchor = m_selectIndex;
                m_shiftAnchorIndex = anchor;
            }
            // Anchor 7 and index 4 give 4 to 7, pushed in ascending order, so no sort is needed. A
            // later shift click on 9 gives 7 to 9, because the anchor has not moved.
            const int low = std::min(anchor, index);
            const int high = std::max(anchor, index);
            MLOG(20, kListTag, "updateDownItemSelection,select.change(shift) %d->%d", low, high);
            std::vector<int64_t>& values = m_selectIndexs.values();
            values.clear();
            for (int i = low; i <= high; ++i)
                values.push_back(i);
            changed = true;
        } else if (flags & KEYFLAG_CTRL) {
            // A lone current item is written into the list first, or the toggle would lose it:
            // with current 4, a ctrl release on 6 gives {4, 6}.
            if (m_selectIndexs.isEmpty() && m_selectIndex >= 0)
                m_selectIndexs.add(m_selectIndex);
            if (sortedContains(m_selectIndexs, index)) {
                MLOG(20, kListTag, "updateDownItemSelection,select.remove(ctrl) %d", index);
                m_selectIndexs.remove(index);
            } else {
                MLOG(20, kListTag, "updateDownItemSelection,select.add(ctrl) %d", index);
                m_selectIndexs.add(index);
            }
            m_shiftAnchorIndex = index;
            m_selectIndexs.sort();
            changed = true;
        }
    }
    // Looked up after the shift and ctrl edits, so it reflects the new list.
    const bool inSelection = sortedContains(m_selectIndexs, index);
    if ((flags & KEYFLAG_RIGHT) && inSelection)
        return;   // the selection stays for the context menu
    // Without modifiers, a press on a listed item keeps the whole list, and the release then
    // narrows it to that item. A press on an unlisted item clears the list right away.
    if (!changed) {
        if (isDown && !inSelection) {
            m_selectIndexs.clear();
            m_shiftAnchorIndex = index;
        } else if (!isDown) {
            m_selectIndexs.clear();
            m_shiftAnchorIndex = index;
        }
    }
    // setSelectIndex would return early for an unchanged index, so the views are refreshed
    // directly. A press on a listed item also leaves the current one alone: a shift press from 4
    // to 7 keeps 4 current until the release makes it 7.
    if (index == m_selectIndex)
        updateItemViewStates();
    else if (isDown && sortedContains(m_selectIndexs, index))
        updateItemViewStates();
    else
        m_listView->setSelectIndex(index, false);
    if (m_selectIndex != oldCurrent || !m_selectIndexs.equals(oldSelection))
        m_listView->onDidSelectChanged(index);
}

// ---- Mouse messages.



bool tlistviewimpl::isOwnPart(View* view)
{
    tviewimpl* d = m_listView->impl();
    // A part that does not exist is null and skipped; anything nested inside a bar or the header
    // counts as part of it.
    for (View* bar : { d->vScrollbarView, d->hScrollbarView, m_header.getView() }) {
        if (bar && view && (view == bar || view->isDescendantOf(bar)))
            return true;
    }
    return false;
}

// The counterpart of isOwnPart for a bare point. Only parts now shown count, so a hidden bar does
// not swallow a press on the item there.
bool tlistviewimpl::pointOnOwnPart(int x, int y)
{
    tviewimpl* d = m_listView->impl();
    View* parts[] = { d->vScrollbarShown ? d->vScrollbarView : nullptr, d->hScrollbarShown ? d->hScrollbarView : nullptr,
        m_header.isVisible() ? m_header.getView() : nullptr };
    for (View* part : parts) {
        if (part && part->getRect().contains(x, y))
            return true;
    }
    return false;
}

// Pairs left presses with releases, ends a running band, finds the view the message means, and
// then either updates the item's selection or clears it for empty space. Presses on the scrollbars
// or the header leave the selection alone.
void tlistviewimpl::handleButton(Message& message)
{
    const uint32_t id = message.id;
    MLOG(19, kListTag, "listview::mousedown_up:%d", static_cast<int>(id));
    // Has to be read before endSelecting resets the flag.
    const bool bandWasOn = m_selecting;
    if (id == MSG_MOUSE_DOWN_LEFT) {
        m_penDown = true;
    } else if (id == MSG_MOUSE_UP_LEFT) {
        if (!m_penDown) {
            MLOG(19, kListTag, "ignore single-penup event.");
            return;
        }
        m_penDown = false;
    }
    if (id == MSG_MOUSE_UP_LEFT)
        endSelecting();
    // The band has already made its selection; going on would narrow it to the item under the
    // pointer.
    if (bandWasOn && (id == MSG_MOUSE_UP_LEFT || id == MSG_MOUSE_UP_TO_PARENT))
        return;
    ListView* list = m_listView;
    PointInt point { static_cast<int>(message.params[0]), static_cast<int>(message.params[1]) };
    View* target = nullptr;
    // A message addressed to a view inside the list carries that view's own coordinates, so they
    // are mapped to the list's before use.
    if ((message.flags & MSGFLAG_PATH) && message.viewId != 0 && static_cast<int>(message.viewId) != list->getId()) {
        auto* window = dynamic_cast<Window*>(list->getWindow());
        View* addressed = window ? window->findViewById(static_cast<int>(message.viewId), true) : nullptr;
        if (addressed && addressed->isDescendantOf(list)) {
            target = addressed;
            point = View::mapPointToAncestor(addressed, list, point.x, point.y);
        }
    }
    // Saved before this message changes anything; a band drawn with ctrl or shift toggles items
    // against this state.
    m_restoreSelectIndexs = m_selectIndexs;
    if (target) {
        if (isOwnPart(target))
            return;
    } else {
        // The point is in the list's content coordinates; its parts stand in them too.
        if (pointOnOwnPart(point.x, point.y))
            return;
        target = list->findDeepestViewAtPoint(point.x, point.y);
        // Hitting the list itself means empty space, which has no item index.
        if (target == list)
            target = nullptr;
    }
    if (id == MSG_MOUSE_UP_TO_PARENT) {
        // The view that reported the release, when it still is in the list.
        const bool quiet = View::quietLookup();
        View::setQuietLookup(true);
        View* reporter = list->findViewById(static_cast<int>(message.params[3]), true);
        View::setQuietLookup(quiet);
        if (reporter)
            target = reporter;
    }
    const int index = target ? list->getItemIndexOfView(target) : -1;
    if (target && !list->canSelectItemOnClick(index, target))
        return;
    const uint32_t flags = static_cast<uint32_t>(message.params[2]);
    if (index >= 0) {
        updateDownItemSelection(flags, index, id == MSG_MOUSE_DOWN_LEFT);
    } else if (!(flags & (KEYFLAG_CTRL | KEYFLAG_SHIFT))) {
        MLOG(20, kListTag, "clearSelectionAndUpdate");
        // Noted before clearing, so the release that follows a press on empty space does not
        // report the same change again.
        const bool had = m_selectIndex >= 0 || !m_selectIndexs.isEmpty();
        list->setSelectIndex(-1, true);
        // setSelectIndex returns early when the current item is already -1, so the list is cleared
        // here in any case.
        m_selectIndexs.clear();
        updateItemViewStates();
        if (had)
            list->onDidSelectChanged(-1);
    }
}

// ---- The rubber band.

void tlistviewimpl::prepareSelectLayer()
{
    ListView* list = m_listView;
    tviewimpl* d = list->impl();
    Layer* parent = d->layer;
    if (!parent)
        return;
    bool fresh = false;
    // The layer is built, and its colours read, for the first band only; later bands reuse it.
    if (!m_selectLayer) {
        m_selectLayer = new Layer(list, "listview.select.layer");
        m_selectLayer->addRef();
        m_selectLayer->setTransparent(true);
        // The layer does not move with the content, which is why redrawSelectLayer takes the
        // scroll offset off before drawing.
        m_selectLayer->setScrollFixed(true);
        parent->addChildInternal(m_selectLayer);
        fresh = true;
        ResContext* context = list->getResContext();
        if (context) {
            tAttrValue color("?colorSelectLayer");
            tAttrValue alpha("?colorSelectLayerAlpha");
            tAttrValue frame("?colorSelectLayerFrame");
            const uint32_t argb = color.readColor(context);
            // A fraction of 0.25 becomes 63. A result outside 1 to 255 counts as fully opaque.
            int a = static_cast<int>(alpha.readFloat(context, ACCEPT_ALL_BUT_STRING) * 255.0f);
            if (a <= 0 || a > 255)
                a = 255;
            // A colour with no alpha of its own is taken as opaque.
            const uint32_t base = (argb >> 24) ? argb : (argb | 0xFF000000u);
            // The two alphas are multiplied: 128 with a at 63 gives 31. The colour bits are left
            // as they are.
            m_selectLayerColor = (((base >> 24) * static_cast<uint32_t>(a) / 255u) << 24) | (base & 0x00FFFFFFu);
            const uint32_t frameColor = frame.readColor(context);
            m_selectLayerFrameColor = (frameColor >> 24) ? frameColor : (frameColor | 0xFF000000u);
        }
    }
    const RectInt& r = list->getRect();
    // The layer covers the list where the list's own layer puts it.
    RectInt rect = parent->getView() == list ? RectInt { 0, 0, r.width, r.height } : r;
    if (parent->getView() == list)
        rect = RectInt { r.x, r.y, r.width, r.height };
    if (m_selectLayer->getRect() != rect) {
        m_selectLayer->setRect(rect);
        fresh = true;
    }
    // A new or resized layer is wiped so that it does not appear with old pixels.
    if (fresh && m_selectLayer->getCanvas())
        prefillRect(*m_selectLayer->getCanvas(), RectInt { 0, 0, rect.width, rect.height }, true);
    // Visibility follows m_selecting, so onBeginDrag sets that flag before calling here.
    if (m_selectLayer->isVisible() != m_selecting)
        m_selectLayer->setVisible(m_selecting);
}

// Turns the start point and the pointer into a rectangle with a positive size, whichever way the
// drag goes: from 50,80 to 20,100 gives x 20, y 80, width 30, height 20.
void tlistviewimpl::updateCalCurrentSelectRect(int x, int y)
{
    const int left = std::min(m_selectStartPos.x, x);
    const int top = std::min(m_selectStartPos.y, y);
    m_select_rect = RectInt { left, top, std::abs(x - m_selectStartPos.x), std::abs(y - m_selectStartPos.y) };
    tviewimpl* d = m_listView->impl();
    if (d->vScrollbarShown) {
        // The bar's left edge in content coordinates: width 300, bar space 12 and scrollX 40 give
        // 328. The band is cut there only if it crosses that edge.
        const int barLeft = m_listView->getRect().width - d->vScrollbarSpace + d->scrollX;
        if (m_select_rect.x < barLeft && m_select_rect.right() > barLeft)
            m_select_rect.width = barLeft - m_select_rect.x;
    }
    MLOG(20, kListTag, "updateCalCurrentSelectRect: m_select_rect:%s", m_select_rect.toString().c_str());
}

// Recomputes the selection for the working views from the current band; listed items outside the
// working range keep their state. With withRestore, items under the band are the reverse of what
// they were before the press and the others return to it. Without it, exactly the working items
// the band touches are selected.
void tlistviewimpl::updateItemsSelectStatus(bool withRestore, int x, int y)
{
    RectInt band = m_select_rect;
    // A straight or motionless drag has no area and would meet nothing, so each side counts as at
    // least one pixel.
    band.width = std::max(1, band.width);
    band.height = std::max(1, band.height);
    const int oldCurrent = m_selectIndex;
    const TIndexList oldSelection = m_selectIndexs;
    int pointer = -1;
    for (size_t k = 0; k < m_workingViews.size(); ++k) {
        View* view = m_workingViews[k]->view;
        if (!view)
            continue;
        const int i = m_firstWorkingIndex + static_cast<int>(k);
        const RectInt& r = view->getRect();
        if (pointer < 0 && r.contains(x, y))
            pointer = i;
        const bool meets = !r.intersected(band).isEmpty();
        const bool before = sortedContains(m_restoreSelectIndexs, i);
        // Not a binary search, because items added earlier in this loop can leave the list
        // unsorted until the sort below.
        const bool now = m_selectIndexs.contains(i);
        bool want = now;
        // If 3 was selected before a ctrl drag, covering it deselects it and drawing the band back
        // selects it again.
        if (!meets)
            want = withRestore && before;
        else
            want = !(withRestore && before);
        if (want && !now)
            m_selectIndexs.add(i);
        else if (!want && now)
            m_selectIndexs.remove(i);
    }
    m_selectIndexs.sort();
    // With the pointer on no working view, the lowest selected index becomes current, or -1 if
    // none is left.
    if (pointer < 0)
        pointer = m_selectIndexs.isEmpty() ? -1 : static_cast<int>(m_selectIndexs.at(0));
    if (pointer == m_selectIndex)
        updateItemViewStates();
    else
        m_listView->setSelectIndex(pointer, false);
    if (m_selectIndex != oldCurrent || !m_selectIndexs.equals(oldSelection)) {
        MLOG(20, kListTag, "didselectchanged setselectindex:%d,cur:%d", pointer, m_selectIndex);
        m_listView->onDidSelectChanged(m_selectIndex);
    }
}

void tlistviewimpl::redrawSelectLayer()
{
    if (!m_selectLayer)
        return;
    Canvas* canvas = m_selectLayer->getCanvas();
    if (!canvas)
        return;
    const RectInt& area = m_selectLayer->getRect();
    // Wiped in full first, because the band may have shrunk or moved since the last drawing.
    prefillRect(*canvas, RectInt { 0, 0, area.width, area.height }, true);
    tviewimpl* d = m_listView->impl();
    // The band is kept in content coordinates, so it is cut to the scrolled view and then shifted:
    // with scrollY 200, a band at y 250 is drawn at y 50.
    const RectInt visible { d->scrollX, d->scrollY, m_listView->getRect().width, m_listView->getRect().height };
    const RectInt draw = m_select_rect.intersected(visible);
    if (draw.isEmpty()) {
        MLOG(20, kListTag, "redrawSelectLayer,draw not interset:%s <-> %s", m_select_rect.toString().c_str(),
            visible.toString().c_str());
    } else {
        MLOG(20, kListTag, "selrect:%s,drawrect:%s", m_select_rect.toString().c_str(), draw.toString().c_str());
        const RectInt inLayer { draw.x - d->scrollX, draw.y - d->scrollY, draw.width, draw.height };
        canvas->fillRect(inLayer, m_selectLayerColor);
        // Four strips one pixel thick frame the clipped rectangle, so a band reaching past the
        // view shows its edge at the border.
        canvas->fillRect(RectInt { inLayer.x, inLayer.y, inLayer.width, 1 }, m_selectLayerFrameColor);
        canvas->fillRect(RectInt { inLayer.x, inLayer.bottom() - 1, inLayer.width, 1 }, m_selectLayerFrameColor);
        canvas->fillRect(RectInt { inLayer.x, inLayer.y, 1, inLayer.height }, m_selectLayerFrameColor);
        canvas->fillRect(RectInt { inLayer.right() - 1, inLayer.y, 1, inLayer.height }, m_selectLayerFrameColor);
    }
    // Needed even when nothing was drawn, so that the wiped canvas replaces the old band.
    m_selectLayer->invalidateComposition();
}

// Hides the band but keeps the selection it made. It may be called with no band running, as each
// left release does.
void tlistviewimpl::endSelecting()
{
    if (m_selectLayer && m_selectLayer->isVisible()) {
        MLOG(20, kListTag, "hideSelectLayer");
        m_selectLayer->setVisible(false);
    }
    m_selecting = false;
}

bool ListView::onBeginDrag(const PointInt& penDown, const PointInt& current, uint32_t keyFlags)
{
    tlistviewimpl* l = m_list;
    MLOG(20, kListTag, "ListView::onBeginDrag");
    if (!l->m_drawSelectionRect || !l->m_multiSelect)
        return false;
    MLOG(20, kListTag, "listview beginDrag start pos:%d,%d,now:%d,%d", penDown.x, penDown.y, current.x, current.y);
    // The order matters: m_selecting decides whether the layer is shown, and the rectangle must be
    // computed before items are tested against it and it is drawn.
    l->m_selectStartPos = penDown;
    l->m_selecting = true;
    l->prepareSelectLayer();
    l->updateCalCurrentSelectRect(current.x, current.y);
    l->updateItemsSelectStatus((keyFlags & (KEYFLAG_CTRL | KEYFLAG_SHIFT)) != 0, current.x, current.y);
    l->redrawSelectLayer();
    // Capture keeps the mouse messages coming when the pointer leaves the list during the drag.
    if (auto* window = dynamic_cast<Window*>(getWindow()))
        window->setCapture(this);
    return true;
}

// ---- Keys.

bool tlistviewimpl::handleKey(const tKeyNotifyParams* key)
{
    ListView* list = m_listView;
    tlistviewimpl* l = this;
    if (!key)
        return false;
    const uint32_t modifiers = key->modifiers;
    if (key->keyCode == 'A' && (modifiers & 1)) {
        if (!l->m_multiSelect)
            return false;
        list->selectAll();
        return true;
    }
    if (!key->down || (key->keyCode != 38 && key->keyCode != 40))
        return false;
    int target = key->keyCode == 38 ? l->m_selectIndex - 1 : l->m_selectIndex + 1;
    // With no current item, down starts at the first item and up does nothing.
    if (l->m_selectIndex < 0) {
        if (key->keyCode == 38)
            return false;
        target = 0;
    }
    if (target < 0 || target >= l->m_itemCount)
        return false;
    tViewHold hold(list);
    // Only working views can be looked up, so the item is scrolled into view before its view is
    // asked for.
    list->makeVisible(target);
    View* view = l->viewOf(target);
    if (!view) {
        MLOG(17, kListTag, "ListView::onKeyDown(),item %d view is null.", target);
        return false;
    }
    // Treated as a press with no release, so in a multiple selection ctrl with an arrow leaves the
    // selection unchanged, yet the click below is still reported.
    l->updateDownItemSelection(modifiers, target, true);
    list->onItemClick(view, target, static_cast<int>(modifiers));
    return true;
}

// ---- The message dispatcher.

bool ListView::onMessage(Message& message)
{
    tlistviewimpl* l = m_list;
    tViewHold hold(this);
    // Mouse messages go on to the base class after the list has handled them; only a key the list
    // has used stops here.
    switch (message.id) {
    case MSG_MOUSE_DOWN_LEFT:
    case MSG_MOUSE_UP_LEFT:
    case MSG_MOUSE_UP_TO_PARENT:
        l->handleButton(message);
        break;
    case MSG_MOUSE_MOVED:
        if (l->m_selecting) {
            const int x = static_cast<int>(message.params[0]);
            const int y = static_cast<int>(message.params[1]);
            const uint32_t flags = static_cast<uint32_t>(message.params[2]);
            // Called on every move, so the layer follows the list if its size or place changes
            // during the drag.
            l->prepareSelectLayer();
            l->updateCalCurrentSelectRect(x, y);
            l->updateItemsSelectStatus((flags & (KEYFLAG_CTRL | KEYFLAG_SHIFT)) != 0, x, y);
            l->redrawSelectLayer();
        }
        break;
    case MSG_MOUSE_UP_RIGHT:
        // A right release breaks off the band without undoing what it selected.
        l->endSelecting();
        break;
    case MSG_KEY:
        if (l->handleKey(reinterpret_cast<const tKeyNotifyParams*>(message.params[0])))
            return true;
        break;
    default:
        break;
    }
    return View::onMessage(message);
}

// ---- Clicks on rows: the list reports them with the item index.

void tlistviewimpl::handleItemClick(View* row, const tClickNotifyParams* params, bool doubleClick)
{
    ListView* list = m_listView;
    // The index is the row's place among the list's children, so a view that is not a direct child
    // is ignored.
    const int index = list->indexOfChild(row);
    if (index < 0 || !params)
        return;
    tViewHold hold(list);
    tViewHold holdRow(row);
    const PointInt point = View::mapPointToAncestor(row, list, params->x, params->y);
    const uint32_t flags = static_cast<uint32_t>(params->flags);
    if (doubleClick) {
        // The notification data lives on this stack frame, so a receiver must not keep the pointer
        // after the call.
        tClickNotifyParams notify { point.x, point.y, index, static_cast<int32_t>(flags) };
        list->fireNotify("vdc", reinterpret_cast<int64_t>(&notify));
        list->onItemDoubleClick(row, index, point.x, point.y, static_cast<int>(flags));
        return;
    }
    // Through the window, so its click handling sees the list and the index.
    if (auto* window = dynamic_cast<Window*>(list->getWindow())) {
        Message click(MSG_CLICK, point.x, point.y);
        click.flags = MSGFLAG_PATH;
        click.viewId = static_cast<uint32_t>(list->getId());
        click.params[2] = flags;
        click.params[3] = index;
        window->onMessage(click);
    } else {
        list->onClick(point, index, flags);
    }
    // The item hook runs last, after the list's own click has gone through the window or straight
    // to onClick.
    list->onItemClick(row, index, static_cast<int>(flags));
}

// Both listeners capture a bare this pointer, so this object has to outlive them on the row.
void tlistviewimpl::watchItemClicks(View* row)
{
    row->setOnClickListener(
        [this](View* view, tClickNotifyParams* params) { handleItemClick(view, params, false); }, kItemClickId);
    row->setOnDoubleClickListener(
        [this](View* view, tClickNotifyParams* params) { handleItemClick(view, params, true); }, kItemClickId);
}

} // namespace kelm

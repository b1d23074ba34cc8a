// ListView: the selection model (a current item, a shift anchor and the
// sorted selected indexes), and how presses, releases, clicks, double
// clicks, keys and the rubber band change it.

#include <algorithm>
#include "kelm/control/listview_impl.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// The selection is kept ascending: lookups are binary searches.
bool sortedContains(const TIndexList& list, int64_t value)
{
    const std::vector<int64_t>& v = list.values();
    return std::binary_search(v.begin(), v.end(), value);
}

} // namespace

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
        const bool on = isSelected(m_firstWorkingIndex + static_cast<int>(k));
        view->setControlStates(setControlState(view->getControlStates(), STATE_SELECTED, on));
    }
}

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

void ListView::setSelectIndex(int index, bool clearOthers)
{
    tlistviewimpl* l = m_list;
    if (index == l->m_selectIndex)
        return;
    MLOG(20, kListTag, "ListView::setSelectIndex:%d", index);
    if (clearOthers)
        l->m_selectIndexs.clear();
    l->m_selectIndex = index >= 0 && index < l->m_itemCount ? index : -1;
    l->updateItemViewStates();
    auto* window = dynamic_cast<Window*>(getWindow());
    View* focus = window ? window->getFocusView() : nullptr;
    if (focus && focus != this && focus->isDescendantOf(this)) {
        if (View* view = l->viewOf(l->m_selectIndex))
            window->setFocusView(view);
    }
}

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
    values.resize(static_cast<size_t>(l->m_itemCount));
    for (int i = 0; i < l->m_itemCount; ++i)
        values[static_cast<size_t>(i)] = i;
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
    std::vector<bool> bits(static_cast<size_t>(l->m_itemCount), true);
    for (int64_t index : l->m_selectIndexs.values()) {
        if (index >= 0 && index < l->m_itemCount)
            bits[static_cast<size_t>(index)] = false;
    }
    if (l->m_selectIndex >= 0 && l->m_selectIndex < l->m_itemCount)
        bits[static_cast<size_t>(l->m_selectIndex)] = false;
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
    l->updateItemViewStates();
    if (l->m_selectIndex != oldCurrent || !l->m_selectIndexs.equals(oldSelection))
        onDidSelectChanged(l->m_selectIndex);
    MLOG(20, kListTag, "ListView::inverse:selectCount:%d", l->m_selectIndexs.count());
}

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

void tlistviewimpl::endSelecting()
{
    m_selecting = false;
}

bool ListView::onMessage(Message& message)
{
    return View::onMessage(message);
}

bool ListView::onBeginDrag(const PointInt& penDown, const PointInt& current, uint32_t keyFlags)
{
    return View::onBeginDrag(penDown, current, keyFlags);
}

bool ListView::onKeyDown(const tKeyNotifyParams* key)
{
    return View::onKeyDown(key);
}

} // namespace kelm

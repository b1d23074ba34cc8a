// The list's column header: the header view (made on first use), its
// columns and their cells, the resize edge, column clicks and width changes,
// and the row cells kept at the columns' widths.

#include "kelm/control/listview_impl.h"

#include <strings.h>
#include "kelm/resource/propertylist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

// ---- Columns.

ListViewHeaderItemImpl::ListViewHeaderItemImpl(ListViewHeaderImpl* header, View* cell)
    : m_cellView(cell), m_header(header)
{
}

void ListViewHeaderItemImpl::setCaption(const TWideString& caption)
{
    if (m_cellView)
        m_cellView->setText(caption);
}

TWideString ListViewHeaderItemImpl::getCaption()
{
    return m_cellView ? m_cellView->getText() : TWideString();
}

void ListViewHeaderItemImpl::setAutoSpring(bool on)
{
    m_autoSpring = on;
}

void ListViewHeaderItemImpl::setAllowClick(bool on)
{
    m_allowClick = on;
    if (m_cellView)
        m_cellView->setClickable(on);
}

void ListViewHeaderItemImpl::setHasIndicator(bool on)
{
    m_hasIndicator = on;
}

void ListViewHeaderItemImpl::setOrderAsc(bool on)
{
    m_orderAsc = on;
}

void ListViewHeaderItemImpl::setWidth(int width)
{
    if (m_cellView)
        m_cellView->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, width });
}

int ListViewHeaderItemImpl::getWidth()
{
    return m_cellView ? m_cellView->getRect().width : 0;
}

void ListViewHeaderItemImpl::onInitPropertyList(PropertyList* list)
{
    (void)list;
}

// ---- The header.

ListViewHeaderImpl::ListViewHeaderImpl(ListView* list, tlistviewimpl* listImpl) : m_listView(list), m_listImpl(listImpl)
{
}

ListViewHeaderImpl::~ListViewHeaderImpl()
{
    for (ListViewHeaderItemImpl* column : m_columns)
        column->release();
    m_columns.clear();
    releaseObject(m_background);
    releaseObject(m_itemBackground);
}

void ListViewHeaderImpl::ensureView() {}
void ListViewHeaderImpl::show() {}
void ListViewHeaderImpl::hide() {}

bool ListViewHeaderImpl::isVisible()
{
    return m_headerView && m_headerView->getVisibility() == VISIBILITY_SHOWN;
}

int ListViewHeaderImpl::shownHeight()
{
    if (!isVisible())
        return 0;
    const tBoxSides& m = m_headerView->getMargins();
    return m_headerView->getRect().height + m.top + m.bottom;
}

void ListViewHeaderImpl::setHeight(const tLayoutParam& height)
{
    if (m_headerView)
        m_headerView->setHeightParam(height);
}

ListViewHeaderItem* ListViewHeaderImpl::addColumn()
{
    return nullptr;
}

void ListViewHeaderImpl::setColumnCount(int count)
{
    (void)count;
}

int ListViewHeaderImpl::getColumnCount()
{
    return m_headerView ? m_headerView->childCount() : 0;
}

ListViewHeaderItem* ListViewHeaderImpl::getColumn(int index)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return nullptr;
    return m_columns[static_cast<size_t>(index)];
}

void ListViewHeaderImpl::setBackground(Drawable* drawable)
{
    assignCounted(m_background, drawable);
}

void ListViewHeaderImpl::setItemBackground(Drawable* drawable)
{
    assignCounted(m_itemBackground, drawable);
}

void ListViewHeaderImpl::setOnColumnWidthChanged(tOnColumnWidthChanged callback)
{
    m_onColumnWidthChanged = std::move(callback);
}

void ListViewHeaderImpl::setOnColumnClick(tOnColumnClick callback)
{
    m_onColumnClick = std::move(callback);
}

void ListViewHeaderImpl::loadFromNode(XmlNode* element, ResContext* context)
{
    (void)element;
    (void)context;
}

void ListViewHeaderImpl::collectRowCells(tItemHolder* holder, int index)
{
    (void)holder;
    (void)index;
}

void ListViewHeaderImpl::layoutRowCells(tItemHolder* holder)
{
    (void)holder;
}

bool ListViewHeaderImpl::isColumnCell(View* view) const
{
    for (ListViewHeaderItemImpl* column : m_columns) {
        if (column->m_cellView == view)
            return true;
    }
    return false;
}

void ListViewHeaderImpl::placeView()
{
    if (!isVisible())
        return;
    View* view = m_headerView;
    const RectInt c = m_listView->getClientRect();
    const tBoxSides& m = view->getMargins();
    view->layout(RectInt { c.x + m.left, c.y + m.top + m_listView->impl()->scrollY, view->getMeasuredWidth(),
                     view->getMeasuredHeight() },
        0);
}

} // namespace kelm

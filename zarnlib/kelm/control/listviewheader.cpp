// The list's column header: the header view (made on first use), its
// columns and their cells, the resize edge, column clicks and width changes,
// and the row cells kept at the columns' widths.

#include "kelm/control/listview_impl.h"

#include <strings.h>
#include <algorithm>
#include "kelm/core/displaymetrics.h"
#include "kelm/core/parseutils.h"
#include "kelm/drawable/drawable.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/stacklayout.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// A press this close to a cell's right edge (or left edge, for the cell to
// its left) resizes a column.
constexpr int kResizeEdge = 5;
// Cursor kind of the resize edge.
constexpr int kCursorHSplit = 14;

// Ten units scaled by the display density and truncated, so a density of 1.5 gives 15. It is the
// minimum width addColumn gives a header cell and the floor for widths set by dragging.
int density10()
{
    return static_cast<int>(10.0f * DisplayMetrics::instance().density);
}

// A width mode that was not set counts like match-parent, so such cells are sized by weight and
// not by a fixed value.
bool spreads(const View* view)
{
    const int mode = view->getWidthParam().mode;
    return mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET;
}

// A width as a weight for cells that share the free width, else fixed.
void applyWidthOrWeight(View* cell, int width)
{
    if (spreads(cell))
        cell->setLayoutWeight(width);
    else
        cell->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, width });
}

// Gives the view a background of its own, so that theming it leaves the source drawable alone. The
// local reference is held while the copy is prepared and given back once the view has it. If the
// clone fails, the old background stays; a null context skips the theming.
void setThemedCopy(View* view, Drawable* drawable, ResContext* context)
{
    Drawable* copy = drawable->clone();
    if (!copy)
        return;
    copy->addRef();
    copy->mutate();
    if (context)
        copy->doUpdateTheme(context);
    view->setBackground(copy);
    copy->release();
}

tAttrValue boolAttr(bool on)
{
    tAttrValue value;
    value.setInt(TYPE_INT_BOOLEAN, on ? 1 : 0);
    return value;
}

// Reads through a copy, so the caller's value is not touched by the conversion. Just the value 1
// counts as true: an integer 2 reads as false.
bool readBool(tAttrValue& value, ResContext* context)
{
    tAttrValue copy(value);
    return copy.readInt(context, ACCEPT_BOOLEAN | ACCEPT_INTEGER) == 1;
}

} // namespace

// ---- Columns.

ListViewHeaderItemImpl::ListViewHeaderItemImpl(ListViewHeaderImpl* header, View* cell)
    : m_cellView(cell), m_header(header)
{
}

// The caption is kept in the cell alone. Once setColumnCount has dropped the column and cleared
// its cell, setting does nothing and getCaption gives an empty string.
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
    if (m_autoSpring == on)
        return;
    m_autoSpring = on;
    if (m_cellView && m_cellView->getWidthParam().mode != tLayoutParam::MODE_MATCH_PARENT)
        m_cellView->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    // Weights are taken afresh for the whole header, not just this column, because they only mean
    // something relative to each other. Springing columns now 100 and 300 wide get weights 100 and
    // 300, so they share the free width 1 to 3; the others get 0.
    for (ListViewHeaderItemImpl* column : m_header->m_columns) {
        if (column->m_visible && column->m_cellView)
            column->m_cellView->setLayoutWeight(column->m_autoSpring ? column->m_cellView->getRect().width : 0);
    }
}

// Clicks are blocked at the cell itself, which is why onCellClicked does not test m_allowClick.
void ListViewHeaderItemImpl::setAllowClick(bool on)
{
    m_allowClick = on;
    if (m_cellView)
        m_cellView->setClickable(on);
}

// Keeps the indicator on one column at a time: switching it on here switches it off in the others.
// The nested calls pass false and return before the loop, so the recursion is one level deep.
void ListViewHeaderItemImpl::setHasIndicator(bool on)
{
    if (m_hasIndicator == on)
        return;
    m_hasIndicator = on;
    if (!on)
        return;
    for (ListViewHeaderItemImpl* column : m_header->m_columns) {
        if (column == this)
            continue;
        column->setHasIndicator(false);
        // The nested call with false stops after changing the flag, so the other cell's state bit
        // has to be cleared here.
        if (column->m_cellView)
            column->m_cellView->setControlStates(
                setControlState(column->m_cellView->getControlStates(), STATE_HASINDICATOR, false));
    }
    if (m_cellView)
        m_cellView->setControlStates(setControlState(m_cellView->getControlStates(), STATE_HASINDICATOR, true));
}

// Mirrors the order into the cell's STATE_POSITIVE. An unchanged order returns early and leaves
// the cell alone, so the state a new cell starts with comes from addColumn.
void ListViewHeaderItemImpl::setOrderAsc(bool on)
{
    if (m_orderAsc == on)
        return;
    m_orderAsc = on;
    if (m_cellView)
        m_cellView->setControlStates(setControlState(m_cellView->getControlStates(), STATE_POSITIVE, on));
}

// Turns the column into a fixed-width one, even if it shared the free width before. An equal
// parameter is not set again.
void ListViewHeaderItemImpl::setWidth(int width)
{
    if (!m_cellView)
        return;
    const tLayoutParam fixed { tLayoutParam::MODE_FIXED, width };
    if (m_cellView->getWidthParam() != fixed)
        m_cellView->setWidthParam(fixed);
}

// The width from the cell's current rectangle, not the requested one. The two differ for a cell
// that shares the free width, and after setWidth until the next layout.
int ListViewHeaderItemImpl::getWidth()
{
    return m_cellView ? m_cellView->getRect().width : 0;
}

// The setters and the caption getter capture this column, so the property list must not be used
// after the column is gone.
void ListViewHeaderItemImpl::onInitPropertyList(PropertyList* list)
{
    if (m_propertiesDeclared)
        return;
    const int flags = PROPFLAG_PLAIN;
    // The inner lambda copies set, because the parameter is gone when this helper returns while
    // the property keeps calling it later.
    auto boolProperty = [&](const char* name, bool initial, std::function<void(bool)> set) {
        list->addProperty(name, PROPTYPE_BOOL, nullptr, boolAttr(initial),
            [set](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                set(readBool(value, context));
                return PARSE_HANDLED;
            },
            flags);
    };
    // The text reaches the cell twice: as a plain wide caption, then as the "text" attribute
    // together with the resource context.
    Property* caption = list->addProperty("caption", PROPTYPE_STRING, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const TAnsiString text = value.readText(context);
            TWideString wide;
            setCaption(wide.fromUtf8(text.c_str()));
            if (m_cellView)
                m_cellView->setAttr("text", text.c_str(), context);
            return PARSE_HANDLED;
        },
        flags);
    caption->setGetter([this](Property*, void*, tAttrValue& out) {
        out.clear();
        out.setText(getCaption().toUtf8().c_str());
    });
    // Bound straight to the member, with no setter. collectRowCells reads it, and a negative value
    // means the column has no assigned index.
    list->addProperty("assignViewIndex", PROPTYPE_INT, &m_assignViewIndex, tAttrValue(), nullptr, flags);
    // Visible and resizable only store a flag here: layoutRowCells reads the first and the edge
    // test in handleCellMessage the second. The properties that go through a setter also act on
    // the cells.
    boolProperty("visible", true, [this](bool on) { m_visible = on; });
    boolProperty("resizable", true, [this](bool on) { m_resizable = on; });
    boolProperty("autoResize", true, [this](bool on) { m_autoResize = on; });
    boolProperty("allowClick", true, [this](bool on) { setAllowClick(on); });
    boolProperty("hasIndicator", false, [this](bool on) { setHasIndicator(on); });
    boolProperty("orderAsc", true, [this](bool on) { setOrderAsc(on); });
    boolProperty("autoSpring", true, [this](bool on) { setAutoSpring(on); });
}

// ---- The header.

ListViewHeaderImpl::ListViewHeaderImpl(ListView* list, tlistviewimpl* listImpl) : m_listView(list), m_listImpl(listImpl)
{
}

ListViewHeaderImpl::~ListViewHeaderImpl()
{
    // The cells may outlive the header by a little (they go with the list's
    // children): nothing of theirs reaches it any more.
    for (ListViewHeaderItemImpl* column : m_columns) {
        if (View* cell = column->m_cellView) {
            cell->setMessageHook(nullptr, nullptr);
            cell->unregisterNotifyById("vc", "lstv.hi.click.c");
        }
    }
    if (m_headerView)
        m_headerView->unregisterNotifyById("vv", "lstv.h.vv");
    // Gives back the reference addColumn took for the column list.
    for (ListViewHeaderItemImpl* column : m_columns)
        column->release();
    m_columns.clear();
    m_onColumnWidthChanged = nullptr;
    m_onColumnClick = nullptr;
    releaseObject(m_background);
    releaseObject(m_itemBackground);
}

// Makes the header view once; later calls return at once. It starts hidden, so adding columns does
// not by itself bring up the header: show() does.
void ListViewHeaderImpl::ensureView()
{
    if (m_headerView)
        return;
    ListView* list = m_listView;
    // Cells side by side in column order: fixed widths as they are, the
    // match-parent ones sharing what is left.
    auto* view = new StackLayout(list->getResContext());
    view->setHorizontal();
    TAnsiString name;
    name.format("%s_header", list->getName().c_str());
    view->setName(name.c_str());
    view->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    // The default height scales with the density, so a density of 2 gives 72. A height set through
    // setHeight replaces it.
    view->setHeightParam(
        tLayoutParam { tLayoutParam::MODE_FIXED, static_cast<int>(36.0f * DisplayMetrics::instance().density) });
    view->setAlign(0x1);
    view->setVisibility(VISIBILITY_HIDDEN);
    // The drawables of a style are shared by every list of the package:
    // the header takes its own copy in its own theme.
    if (m_background)
        setThemedCopy(view, m_background, list->getResContext());
    view->setClickable(true);
    m_headerView = view;
    list->addChild(view, -1);
    view->setFloat();
    // Two signals lead to updateInset, since the inset depends on the view's rectangle as well as
    // on whether it is shown. A repeated call with the same inset returns early.
    view->addOnRectChangedListener([this](View*) { updateInset(); }, "lstv.h.rt.c");
    view->registerNotify("vv", [this](View*, int64_t) { updateInset(); }, "lstv.h.vv");
}

// Reserves room above the rows equal to the header's outer height: a height of 72 with margins of
// 4 above and 0 below gives an inset of 76.
void ListViewHeaderImpl::updateInset()
{
    if (!isVisible())
        return;
    View* view = m_headerView;
    const tBoxSides& m = view->getMargins();
    const int inset = view->getRect().height + m.top + m.bottom;
    tviewimpl* d = m_listView->impl();
    if (inset == d->scrollInsetTop)
        return;
    d->scrollInsetTop = inset;
    // The top of the list is a negative scroll position. With an inset of 72, a list at 0 would
    // have its first rows under the header, so it is moved to -72.
    if (d->scrollY > -inset)
        m_listView->setOriginal(d->scrollX, -inset);
}

void ListViewHeaderImpl::show()
{
    ensureView();
    m_headerView->show();
}

// Does not create the view: a header that was not made yet is hidden already.
void ListViewHeaderImpl::hide()
{
    if (m_headerView)
        m_headerView->hide();
}

bool ListViewHeaderImpl::isVisible()
{
    return m_headerView && m_headerView->getVisibility() == VISIBILITY_SHOWN;
}

int ListViewHeaderImpl::shownHeight()
{
    // The rows start where the scroll inset puts them: the header view's
    // outer height once it was laid out.
    return isVisible() ? m_listView->impl()->scrollInsetTop : 0;
}

// Without a view the height is dropped and not remembered, so callers have to create the view
// first, as loadFromNode does.
void ListViewHeaderImpl::setHeight(const tLayoutParam& height)
{
    if (m_headerView)
        m_headerView->setHeightParam(height);
}

// Creates the view if needed and appends a column. The header keeps the reference taken here, and
// the returned pointer carries none of its own for the caller.
ListViewHeaderItem* ListViewHeaderImpl::addColumn()
{
    ensureView();
    View* header = m_headerView;
    auto* cell = new View();
    cell->initWithResContext(header->getResContext());
    cell->setControlStates(setControlState(cell->getControlStates(), STATE_POSITIVE, true));
    TAnsiString name;
    // The number is the column's index, so the third cell of "list_header" is "list_header_2". As
    // columns are removed from the end, a number is free again before it is reused.
    name.format("%s_%d", header->getName().c_str(), static_cast<int>(m_columns.size()));
    cell->setName(name.c_str());
    if (cell->impl()->minwidth != density10())
        cell->impl()->minwidth = density10();
    cell->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 100 });
    cell->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    cell->setAlign(0x100);
    cell->impl()->textAlign = 0x104;
    cell->impl()->singleline = true;
    cell->impl()->textEllipsis = true;
    cell->setPaddings(tBoxSides { 6, 0, 6, 0 });
    cell->setAttr("textColor", "?colorFormFore", header->getResContext());
    // The cell joins the header before its column is in m_columns. A rectangle change reported in
    // between finds no column and is ignored by onCellRectChanged.
    cell->addOnRectChangedListener([this](View* view) { onCellRectChanged(view); }, "lstv.hi.rt.c");
    cell->setMessageHook(
        [](View* view, Message* message, void* data) {
            return static_cast<ListViewHeaderImpl*>(data)->handleCellMessage(view, *message);
        },
        this);
    header->addChild(cell, -1);
    if (m_itemBackground)
        setThemedCopy(cell, m_itemBackground, header->getResContext());
    auto* column = new ListViewHeaderItemImpl(this, cell);
    column->addRef();
    cell->setOnClickListener([this](View* view, tClickNotifyParams*) { onCellClicked(view); }, "lstv.hi.click.c");
    cell->setClickable(true);
    m_columns.push_back(column);
    // Has to follow the push_back, because the marks are worked out from m_columns.
    updatePlaceMarks();
    return column;
}

// Marks the shown cells by their place in column order, skipping hidden ones. Three shown cells
// become FIRST, MIDDLE and LAST; a lone one becomes SINGLE.
void ListViewHeaderImpl::updatePlaceMarks()
{
    std::vector<View*> shown;
    for (ListViewHeaderItemImpl* column : m_columns) {
        if (column->m_cellView && column->m_cellView->getVisibility() == VISIBILITY_SHOWN)
            shown.push_back(column->m_cellView);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        tControlStatesMask states = shown[i]->getControlStates();
        // The four marks are written on each pass, set or cleared, so that a cell which was last
        // before a new column came does not keep its old mark.
        states = setControlState(states, STATE_FIRST, i == 0);
        states = setControlState(states, STATE_MIDDLE, i != 0);
        states = setControlState(states, STATE_LAST, false);
        states = setControlState(states, STATE_SINGLE, false);
        if (i + 1 == shown.size()) {
            states = setControlState(states, STATE_FIRST, false);
            states = setControlState(states, STATE_MIDDLE, false);
            states = setControlState(states, shown.size() == 1 ? STATE_SINGLE : STATE_LAST, true);
        }
        shown[i]->setControlStates(states);
    }
}

// Removes from the end or appends until the count fits, so the columns that remain keep their
// indices. A negative count empties the header like 0.
void ListViewHeaderImpl::setColumnCount(int count)
{
    ensureView();
    while (static_cast<int>(m_columns.size()) > std::max(0, count)) {
        ListViewHeaderItemImpl* column = m_columns.back();
        // Out of the list before its cell goes, so a callback raised by the removal no longer
        // finds this column.
        m_columns.pop_back();
        if (column->m_cellView)
            m_headerView->removeChild(column->m_cellView);
        // Someone else may still hold a reference to the column. Its methods test for a null cell,
        // so clearing it keeps them off a removed view.
        column->m_cellView = nullptr;
        column->release();
    }
    while (static_cast<int>(m_columns.size()) < count)
        addColumn();
}

int ListViewHeaderImpl::getColumnCount()
{
    return static_cast<int>(m_columns.size());
}

// An index out of range gives null. No reference is added for the caller.
ListViewHeaderItem* ListViewHeaderImpl::getColumn(int index)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return nullptr;
    return m_columns[static_cast<size_t>(index)];
}

int ListViewHeaderImpl::columnIndexOf(const ListViewHeaderItemImpl* column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] == column)
            return static_cast<int>(i);
    }
    return -1;
}

// Null is turned away first, so that it cannot match a column that has no cell.
bool ListViewHeaderImpl::isColumnCell(View* view) const
{
    if (!view)
        return false;
    for (ListViewHeaderItemImpl* column : m_columns) {
        if (column->m_cellView == view)
            return true;
    }
    return false;
}

// Only stores the drawable. ensureView copies it when the view is made, so it has to be set before
// the first show() or addColumn() to appear.
void ListViewHeaderImpl::setBackground(Drawable* drawable)
{
    assignCounted(m_background, drawable);
}

// Copied into a cell when addColumn makes it, so it applies to columns added afterwards.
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

// The header is a child of the list and would scroll away with the rows. Adding the scroll
// position cancels that: at scrollY 500 it is laid out 500 further down and so stays at the top
// edge. It takes the measured size, so the view must have been measured before.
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

// ---- Layout elements.

void ListViewHeaderImpl::loadFromNode(XmlNode* element, ResContext* context)
{
    // Comes first because the height and the generic attributes below need an existing view. A
    // "visible" attribute can still hide the header again.
    show();
    for (XmlAttribute* attribute = element->attribute(nullptr, false); attribute; attribute = attribute->next()) {
        const char* name = attribute->name();
        tAttrValue value(attribute->value());
        if (strcasecmp(name, "height") == 0) {
            tLayoutParam height;
            parseLayoutSize(height, value, context);
            setHeight(height);
        } else if (strcasecmp(name, "visible") == 0) {
            if (readBool(value, context))
                show();
            else
                hide();
        } else if (m_headerView->setAttr(name, attribute->value(), context) != PARSE_HANDLED) {
            MLOG(17, kListTag, "unknow attr:%s:", name);
        }
    }
    // Item elements append to the columns already there, in document order. Unknown nodes and
    // attributes are logged and skipped, so one bad entry does not stop the rest.
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (!child->isElement())
            continue;
        if (strcasecmp(child->name(), "Item") != 0) {
            MLOG(17, kListTag, "unknow node:%s", child->name());
            continue;
        }
        auto* column = static_cast<ListViewHeaderItemImpl*>(addColumn());
        for (XmlAttribute* attribute = child->attribute(nullptr, false); attribute; attribute = attribute->next()) {
            const char* name = attribute->name();
            tparseResult result = PARSE_UNHANDLED;
            // The width is not among the column's properties, so it goes to the cell as a layout
            // attribute. Other names are looked up in the property list.
            if (strcasecmp(name, "width") == 0) {
                result = column->m_cellView->setAttr("width", attribute->value(), context);
            } else if (Property* property = column->getPropertyList()->findProperty(name)) {
                result = property->applyAttrText(context, column, attribute->value());
            }
            if (result != PARSE_HANDLED)
                MLOG(17, kListTag, "unknow attr:%s : %s", name, attribute->value());
        }
    }
}

// ---- Row cells.

void ListViewHeaderImpl::collectRowCells(tItemHolder* holder, int index)
{
    // One entry per column, whenever the row was made: columns added after a
    // cached row was made still find their entry.
    holder->cells.assign(m_columns.size(), nullptr);
    // A holder without a view keeps its list of null entries, which layoutRowCells passes over.
    View* row = holder->view;
    if (!row)
        return;
    // Runs on from the last assigned index. Three columns with no index, index 2 and no index ask
    // for children 0, 2 and 3; the 3 lies past the three entries and is skipped.
    int i = 0;
    for (ListViewHeaderItemImpl* column : m_columns) {
        if (column->m_assignViewIndex >= 0)
            i = column->m_assignViewIndex;
        // An assigned index past the columns has no entry: ignored.
        if (i >= static_cast<int>(holder->cells.size())) {
            ++i;
            continue;
        }
        View* child = row->childAt(i);
        // The callback may supply another view for this place. Its result replaces the child, and
        // a null result is later logged as a missing cell.
        if (m_listImpl->m_onInitColumnView)
            child = m_listImpl->m_onInitColumnView(m_listView, row, index, i, child);
        holder->cells[static_cast<size_t>(i)] = child;
        ++i;
    }
}

// When the requested width really changes, alignment bit 0x800 is traded for 0x100, the alignment
// header cells start with. The old values are read before setWidth so that the comparison is with
// the state before the change.
void ListViewHeaderImpl::applyWidth(View* cell, int width)
{
    const int oldAlign = cell->getAlign();
    const int oldWidth = cell->getWidthParam().value;
    cell->setWidth(width);
    if (oldWidth != width && (oldAlign & 0x800))
        cell->setAlign((cell->getAlign() & ~0x800) | 0x100);
}

// Brings one row in line with the header. Widths come from the header cells' current rectangles,
// so the header must have been laid out first. A missing cell is logged and skipped, and the cells
// after it still get their widths.
void ListViewHeaderImpl::layoutRowCells(tItemHolder* holder)
{
    for (size_t k = 0; k < m_columns.size(); ++k) {
        ListViewHeaderItemImpl* column = m_columns[k];
        View* cell = k < holder->cells.size() ? holder->cells[k] : nullptr;
        if (!cell) {
            MLOG(19, kListTag, "missing column.view:column:%d,%s@%s", static_cast<int>(k),
                holder->view ? holder->view->toString().c_str() : "", m_listView->toString().c_str());
            continue;
        }
        if (!column->m_visible) {
            cell->hide();
            continue;
        }
        cell->show();
        applyWidth(cell, column->getWidth());
    }
}

// Carries a header cell's new width to the rows in use and then tells the callback. This is how a
// drag in handleCellMessage reaches the rows once the header is laid out again.
void ListViewHeaderImpl::onCellRectChanged(View* cell)
{
    int k = -1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i]->m_cellView == cell)
            k = static_cast<int>(i);
    }
    if (k < 0)
        return;
    const int width = cell->getRect().width;
    ListViewHeaderItemImpl* column = m_columns[static_cast<size_t>(k)];
    // The listener also fires when a cell merely moves, for instance because its left neighbour
    // grew. Such calls end here.
    if (width == column->m_lastWidth)
        return;
    // Stored before the rows and the callback are touched, so that a nested report of the same
    // width stops at the test above.
    column->m_lastWidth = width;
    for (tItemHolder* holder : m_listImpl->m_workingViews) {
        View* rowCell = static_cast<size_t>(k) < holder->cells.size() ? holder->cells[static_cast<size_t>(k)] : nullptr;
        if (!rowCell) {
            MLOG(19, kListTag, "missing column.view:column:%d,%s@%s", k,
                holder->view ? holder->view->toString().c_str() : "", m_listView->toString().c_str());
            continue;
        }
        applyWidth(rowCell, width);
    }
    if (m_onColumnWidthChanged)
        m_onColumnWidthChanged(m_listView, k, width);
}

// The first click on a column only moves the indicator to it and keeps its order; a further click
// flips the order. A column that starts ascending reports 1, then 0, then 1.
void ListViewHeaderImpl::onCellClicked(View* cell)
{
    ListViewHeaderItemImpl* column = nullptr;
    for (ListViewHeaderItemImpl* c : m_columns) {
        if (c->m_cellView == cell)
            column = c;
    }
    if (!column)
        return;
    // Tested before the indicator is set below. The other way round, the first click would flip
    // the order too.
    if (column->m_hasIndicator)
        column->setOrderAsc(!column->m_orderAsc);
    column->setHasIndicator(true);
    if (m_onColumnClick) {
        tViewHold hold(m_listView);
        m_onColumnClick(m_listView, columnIndexOf(column), column->m_orderAsc ? 1 : 0);
    }
}

int ListViewHeaderImpl::shownCellCount() const
{
    int n = 0;
    // The conditional covers the whole && expression, so a column without a cell adds 0.
    for (ListViewHeaderItemImpl* column : m_columns)
        n += column->m_cellView && column->m_cellView->getVisibility() == VISIBILITY_SHOWN ? 1 : 0;
    return n;
}

// ---- The resize edge.

namespace {

// Goes by the header's child order and visibility, not by m_columns.
View* firstShownCell(View* header)
{
    for (View* child = header->firstChild(); child; child = child->nextSibling()) {
        if (child->getVisibility() == VISIBILITY_SHOWN)
            return child;
    }
    return nullptr;
}

View* lastShownCell(View* header)
{
    View* last = nullptr;
    for (View* child = header->firstChild(); child; child = child->nextSibling()) {
        if (child->getVisibility() == VISIBILITY_SHOWN)
            last = child;
    }
    return last;
}

} // namespace

// Runs the column drag from the messages of the header cells: a press near an edge starts it,
// moves set the widths, and the release ends it. Returns true when the resize took the message.
// Positions in the message are relative to the cell that got it.
bool ListViewHeaderImpl::handleCellMessage(View* cell, Message& message)
{
    View* header = m_headerView;
    if (!header || cell->getParent() != header)
        return false;
    const int x = static_cast<int>(message.params[0]);
    // The column whose right edge is under x, if it may be resized.
    auto edgeTarget = [&]() -> View* {
        const int width = cell->getRect().width;
        View* target = nullptr;
        // The first shown cell has no left neighbour whose edge could be dragged.
        if (x < kResizeEdge && cell == firstShownCell(header))
            return nullptr;
        // For a cell 100 wide, 96 and up is its own right edge, and 0 to 4 belongs to the
        // neighbour found one pixel to its left. In a cell so narrow that both zones overlap, its
        // own edge wins.
        if (x > width - kResizeEdge)
            target = cell;
        else if (x < kResizeEdge)
            target = header->findChildAtPoint(cell->getRect().x - 1, 0, false);
        if (!target)
            return nullptr;
        // The child found must belong to a column, and that column decides whether it can be
        // resized, even when the press landed in the next cell.
        for (ListViewHeaderItemImpl* column : m_columns) {
            if (column->m_cellView == target)
                return column->m_resizable ? target : nullptr;
        }
        return nullptr;
    };
    // Converts to header coordinates: 3 in a cell at 200 is 203. The travel of the drag is
    // measured there, since the pressed cell itself shifts when its left neighbour changes width.
    auto toHeader = [&](int cellX) { return cellX + cell->getRect().x - cell->impl()->scrollX; };
    auto* window = dynamic_cast<Window*>(cell->getWindow());
    switch (message.id) {
    case MSG_SET_CURSOR: {
        if (!edgeTarget())
            return false;
        Application* application = Application::instance();
        PlatformApplication* platform = application ? application->getPlatformApplication() : nullptr;
        if (platform)
            platform->setCursor(kCursorHSplit);
        return true;
    }
    case MSG_MOUSE_DOWN_LEFT: {
        View* target = edgeTarget();
        if (!target)
            return false;
        // The press position and both start widths are kept for the whole drag, so moves that use
        // them are worked out from the start and do not add up rounding or clamping.
        m_pressX = toHeader(x);
        m_resizingColumnView = target;
        m_resizingStartWidth = target->getRect().width;
        View* last = lastShownCell(header);
        m_lastColumnStartWidth = last ? last->getRect().width : 0;
        // The capture is for the cell that was pressed, which may be the right neighbour of the
        // column being resized.
        if (window)
            window->setCapture(cell);
        return true;
    }
    case MSG_MOUSE_MOVED: {
        View* resized = m_resizingColumnView;
        if (!resized)
            return false;
        // If the pressed cell is the one resized, its left edge is 0 and x is the new width.
        // Otherwise the travel is added: start width 120, pressed at 203, now at 233 gives 150.
        int width = resized == cell ? x : m_resizingStartWidth + toHeader(x) - m_pressX;
        // A width of exactly -1 changes nothing, though the move still counts as handled. Other
        // small or negative widths go on to the minimum below.
        if (width == -1)
            return true;
        width = std::max(width, density10());
        applyWidthOrWeight(resized, width);
        // The other cells that share the free width get their present width as weight, putting
        // them on the same scale as the weight of the resized cell.
        for (View* child = header->firstChild(); child; child = child->nextSibling()) {
            if (child != resized && child->getVisibility() == VISIBILITY_SHOWN && spreads(child))
                child->setLayoutWeight(child->getRect().width);
        }
        // The last shown cell absorbs the change so that the pair keeps its total: starting at 120
        // and 200, a new width of 150 leaves it 170, but not less than the minimum. If it is the
        // resized cell itself, nothing makes up for the change.
        View* last = lastShownCell(header);
        if (last && last != resized)
            applyWidthOrWeight(last, std::max(m_resizingStartWidth + m_lastColumnStartWidth - width, density10()));
        return true;
    }
    case MSG_MOUSE_UP_LEFT:
        if (!m_resizingColumnView)
            return false;
        if (window)
            window->releaseCapture(cell);
        // Ends the drag: until the next press on an edge, moves and releases are left unhandled.
        m_resizingColumnView = nullptr;
        return true;
    default:
        return false;
    }
}

} // namespace kelm

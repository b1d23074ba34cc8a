// ListView: construction, properties, the item table and its data, the item
// views (obtaining, creating, initialising, binding, releasing, caching),
// refreshing, static items and the list's XML children.

#include "kelm/control/listview.h"

#include <strings.h>
#include "kelm/control/listview_impl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/parseutils.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "kelm/view/layer.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

// Shows a long list through a small run of live row views while one record per item holds its
// data. setItemsCount replaces the records and has updateLoadItems fill the visible range;
// abtainView supplies a row from the cache or a newly created one and binds it, and the release
// methods send rows back to the cache or delete them. The live rows sit in m_workingViews, where
// slot 0 is item m_firstWorkingIndex, and both range ends are -1 when no row is live. Callbacks
// can change the items from inside a bind, a data request or a release, so the code looks up
// indexes and holders again after such calls.
const char* const kListTag = "kl.listview";
// The holder's destructor takes the "vc" and "vdc" registrations off a row by this id, so whatever
// registers them for the list has to use the same id.
const char* const kItemClickId = "lstv.item.click";

namespace {

// Alignment of a static item whose element names none: left | center vertical.
constexpr int kDefaultItemTextAlign = 0x104;

// The item colours, first match wins: selected and hovered, pressed,
// hovered, selected, then the parity colour.
const char* const kEvenItemColors = "#cs{selected,hovered:?colorListItemSelected;pressed:?colorListItemPressed;"
                                    "hovered:?colorListItemHovered;selected:?colorListItemSelected;"
                                    "default:?colorListItemColor1}";
// Differs from the even list only in its default entry. Rows choose with index & 1, so row 0 falls
// back to colorListItemColor1 and row 1 to colorListItemColor2.
const char* const kOddItemColors = "#cs{selected,hovered:?colorListItemSelected;pressed:?colorListItemPressed;"
                                   "hovered:?colorListItemHovered;selected:?colorListItemSelected;"
                                   "default:?colorListItemColor2}";

} // namespace

// ---- Holders.

tItemHolder::tItemHolder(View* itemView, int columns) : view(itemView), cells(static_cast<size_t>(columns), nullptr)
{
    // The holder owns one reference, given back in its destructor. It keeps the view alive while
    // the row waits in the cache without a parent.
    if (view)
        view->addRef();
}

tItemHolder::~tItemHolder()
{
    if (view) {
        // The row leaves the list: its clicks no longer reach it.
        view->unregisterNotifyById("vc", kItemClickId);
        view->unregisterNotifyById("vdc", kItemClickId);
    }
    // Comes after the unregistering, because this may be the view's last reference.
    releaseObject(view);
}

// ---- The record.

tlistviewimpl::tlistviewimpl(ListView* list) : m_header(list, this), m_listView(list)
{
    // Both colour lists live inside this record. The reference taken here lasts as long as the
    // record and is matched by releaseKeepingObject in the destructor.
    m_evenItemColors.addRef();
    m_oddItemColors.addRef();
}

tlistviewimpl::~tlistviewimpl()
{
    // ListView's destructor has already released the live rows by now, so what is left is mostly
    // the cache those rows went into.
    for (tItemHolder* holder : m_workingViews)
        delete holder;
    m_workingViews.clear();
    deleteCache();
    releaseObject(m_selectLayer);
    m_selectLayer = nullptr;
    // The colour lists go last, since the rows deleted above were given them as their background.
    m_evenItemColors.releaseKeepingObject();
    m_oddItemColors.releaseKeepingObject();
}

// Clears before parsing, so a second call replaces the entries and doesn't add to them. With a
// null context the entries are parsed but not themed; onThemeChanged does the theme step once the
// list has a context.
void tlistviewimpl::buildItemColors(ResContext* context)
{
    m_evenItemColors.clearItems();
    m_oddItemColors.clearItems();
    m_evenItemColors.parseInlineColors(kEvenItemColors);
    m_oddItemColors.parseInlineColors(kOddItemColors);
    if (context) {
        m_evenItemColors.updateTheme(context);
        m_oddItemColors.updateTheme(context);
    }
}

int tlistviewimpl::columnCount()
{
    return m_header.getColumnCount();
}

void tlistviewimpl::deleteCache()
{
    for (tItemHolder* holder : m_viewCache)
        delete holder;
    m_viewCache.clear();
}

// ---- Obtaining, creating and initialising item views.

tItemHolder* tlistviewimpl::abtainView(int index)
{
    // Hands back a row that is already a child of the list and bound to its item, but not yet part
    // of m_workingViews: placing it in the range is left to the caller. The result is null when
    // the index is out of range or no view could be made.
    MLOG_SCOPE_F(20, kListTag, "abtainView", ",i:%d", index);
    if (index < 0 || index >= m_itemCount) {
        ZASSERT_AT("tlistviewimpl::abtainView");
        MLOG(MLOG_ERROR, kListTag, "abtainView,invalid index:%d", index);
        return nullptr;
    }
    tItemHolder* holder = nullptr;
    // Searches from the back, so the most recently released row is offered first. Each cached view
    // is tested against the index because rows may be of different kinds. With three entries the
    // loop visits 2, 1, 0, and with none it doesn't run.
    for (size_t i = m_viewCache.size(); i-- > 0;) {
        tItemHolder* cached = m_viewCache[i];
        const bool reuse = m_canReuseView ? m_canReuseView(m_listView, cached->view, index)
                                          : m_listView->canReuseView(cached->view, index);
        if (!reuse)
            continue;
        // Leaving the cache passes ownership of the holder to the caller; if it stayed listed,
        // deleteCache would delete a live row.
        m_viewCache.erase(m_viewCache.begin() + static_cast<long>(i));
        MLOG(20, kListTag, "restore item %d from cache", index);
        holder = cached;
        break;
    }
    if (!holder) {
        View* view = createItemView(index);
        if (!view)
            return nullptr;
        holder = new tItemHolder(view, columnCount());
    }
    // A cached holder still carries the line values of its former place, so they are reset for new
    // and reused holders alike.
    holder->lineFirst = -1;
    holder->lineLast = -1;
    // Release took a cached view off its parent, so reused and new views are both attached here,
    // before the binding.
    m_listView->addChild(holder->view, -1);
    initItemView(holder, holder->view, index, nullptr);
    return holder;
}

View* tlistviewimpl::createItemView(int index)
{
    // Tries the item model layout first, then the create callback or the virtual method. A model
    // that fails to load, or that yields no view, falls through to the second way.
    MLOG_SCOPE_F(5, kListTag, "createItemView", ",index:%d", index);
    // Index -1 is let through although it names no row, and it reaches the create callback and the
    // created hook unchanged, so they must not use the index to look up an item without checking
    // it.
    if (index != -1 && (index < 0 || index >= m_itemCount)) {
        ZASSERT_AT("tlistviewimpl::createItemView");
        MLOG(MLOG_ERROR, kListTag, "createItemView,invalid index:%d", index);
        return nullptr;
    }
    MLOG(20, kListTag, "create item:%d", index);
    View* view = nullptr;
    if (!m_itemModel.isEmpty() && !m_itemModelFailed) {
        ResContext* context = m_listView->getResContext();
        // The parsed tree is kept and serves every later row; setItemModel drops it when the name
        // changes.
        if (!m_itemModelLayout) {
            Resources* package
                = context && context->getResources() ? context->getResources() : Resources::appResources();
            const tdatabuffer bytes = package ? package->getResourceData(m_itemModel.c_str()) : tdatabuffer();
            const TAnsiString text(reinterpret_cast<const char*>(bytes.data), static_cast<int>(bytes.length));
            auto root = std::make_unique<XmlNode>();
            if (bytes.length > 0 && parseResourceXmlText(text.c_str(), text.length(), kListTag, *root)
                && root->getNode()) {
                m_itemModelLayout = std::move(root);
            } else {
                // Parsed once per list: a layout that cannot be read is not asked again.
                MLOG(MLOG_ERROR, kListTag, "load xml failed:%s", m_itemModel.c_str());
                m_itemModelFailed = true;
            }
        }
        if (m_itemModelLayout) {
            Component* component = Component::createComponent(m_itemModelLayout.get(), context, nullptr);
            if (component && !component->isKindOf(CLASSID_VIEW)) {
                // The component has no other holder at this point, so taking and releasing one
                // reference disposes of it. The view stays null and the callback path below gets
                // its turn.
                component->addRef();
                component->release();
                MLOG(MLOG_ERROR, kListTag, "%s is not a view object.", m_itemModel.c_str());
            } else {
                view = static_cast<View*>(component);
            }
        }
    }
    if (!view) {
        // A set callback replaces the virtual method entirely: if it returns null,
        // onCreateItemView isn't tried and the row isn't created.
        if (m_onCreateItemView) {
            view = m_onCreateItemView(m_listView, index);
            if (!view)
                return nullptr;
        } else {
            view = m_listView->onCreateItemView(index);
            if (!view)
                MLOG(17, kListTag, "listview hasn't the create fun.");
        }
    }
    // Never with a null view: there is nothing the hook could do with one.
    if (view && m_onItemViewCreated)
        m_onItemViewCreated(m_listView, view, index);
    return view;
}

// Prepares new and recycled rows alike, so each state a former item may have left behind has to be
// set again here. The static item's attributes go on before the bind, which can therefore override
// them, and the After hook runs once the cells are laid out.
void tlistviewimpl::initItemView(tItemHolder* holder, View* view, int index, XmlNode* element)
{
    MLOG(20, kListTag, "initItemView:%d,%s", index, view->toString().c_str());
    tControlStatesMask states = view->getControlStates();
    // A recycled row may have been released under the pointer, so its hovered state must not carry
    // over to the new item.
    states = setControlState(states, STATE_HOVERED, false);
    view->setVisibility(VISIBILITY_SHOWN);
    view->setClickable(true);
    states = setControlState(states, STATE_FOCUSABLE, true);
    if (!view->impl()->doubleClickable) {
        view->impl()->doubleClickable = true;
        view->impl()->updateMouseModel();
    }
    watchItemClicks(view);
    bool sized = false;
    // A computed item rectangle fixes width and height and wins over the list's item height, which
    // fixes only the height. If neither applies, sized stays false and a static item falls back to
    // full width and the height of its content.
    if (hasRects() && index < static_cast<int>(m_itemRects->size())) {
        const RectInt& rect = (*m_itemRects)[static_cast<size_t>(index)];
        view->setSize(rect.width, rect.height);
        sized = true;
    } else if (m_itemHeight >= 1) {
        if (view->getHeightParam() != tLayoutParam { tLayoutParam::MODE_FIXED, m_itemHeight })
            view->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, m_itemHeight });
        sized = true;
    }
    // Written for both outcomes, so a view recycled from a selected row loses the mark when its
    // new item isn't selected.
    states = setControlState(states, STATE_SELECTED, isSelected(index));
    view->setControlStates(states);
    view->setBackgroundColorList((index & 1) ? m_oddItemColors : m_evenItemColors);
    if (element)
        applyStaticItemNode(view, element, sized);
    // The cells are gathered before the bind and laid out after it, so the layout works with what
    // the bind has put into them.
    m_header.collectRowCells(holder, index);
    bind(view, index, bindInit);
    if (m_header.getColumnCount() > 0)
        m_header.layoutRowCells(holder);
    if (m_onBindItemViewAfter)
        m_onBindItemViewAfter(m_listView, view, index, bindInit);
    else
        m_listView->onBindItemViewAfter(view, index, bindInit);
    // Counts as not yet placed: the first re-placement starts at the top.
    view->impl()->laidOut = false;
}

// A set callback takes the place of the virtual method, so a subclass's onBindItemView doesn't run
// for a list that has one.
void tlistviewimpl::bind(View* view, int index, tBindItemType type)
{
    if (m_onBindItemView)
        m_onBindItemView(m_listView, view, index, type);
    else
        m_listView->onBindItemView(view, index, type);
}

// Caption, height and textAlign are collected during the loop and applied after it; each other
// attribute goes straight to the view in the order it is written.
void tlistviewimpl::applyStaticItemNode(View* view, XmlNode* element, bool sized)
{
    if (!sized)
        view->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_WRAP_CONTENT);
    ResContext* context = m_listView->getResContext();
    TAnsiString caption;
    bool hasCaption = false;
    int height = 0;
    int textAlign = kDefaultItemTextAlign;
    for (XmlAttribute* attribute = element->attribute(nullptr, false); attribute; attribute = attribute->next()) {
        const char* name = attribute->name();
        tAttrValue value(attribute->value());
        if (strcasecmp(name, "caption") == 0) {
            caption = value.readText(context);
            hasCaption = true;
        } else if (strcasecmp(name, "height") == 0) {
            // The fraction is cut off, and 0 counts as no height given: a value that reads as 0.6
            // leaves the height from the earlier sizing in place.
            height = static_cast<int>(value.readFloat(context, ACCEPT_DIMENSION));
        } else if (strcasecmp(name, "textAlign") == 0) {
            // Cleared first so that nothing of the default alignment remains in the value
            // parseAlignment fills in.
            textAlign = 0;
            parseAlignment(textAlign, attribute->value());
        } else {
            view->setAttr(name, attribute->value(), context);
        }
    }
    // The captured height is already in pixels: it is set once, as the fixed
    // height, and not applied again as a dp attribute.
    if (height != 0)
        view->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, height });
    if (hasCaption) {
        TWideString text;
        view->setText(text.fromUtf8(caption.c_str()));
    }
    if (view->impl()->textAlign != textAlign) {
        view->impl()->textAlign = textAlign;
        view->invalidate();
    }
    tAttrValue padding("?buttonPaddingLeft");
    const bool known = padding.resolve(context, ACCEPT_DIMENSION).type != TYPE_NULL;
    if (!known)
        ZASSERT_AT("tlistviewimpl::initItemView");
    // Only the left side is replaced, the other three keep their values. As this follows the
    // attribute loop, it also overrides a left padding set by the element; an unresolved theme
    // value gives 0.
    tBoxSides paddings = view->getPaddings();
    paddings.left = known ? static_cast<int>(padding.readFloat(context, ACCEPT_DIMENSION)) : 0;
    view->setPaddings(paddings);
}

// ---- Releasing.

void tlistviewimpl::releaseItemView(tItemHolder* holder, int index)
{
    // Takes over a holder that the caller has already removed from m_workingViews; left there, it
    // would be in use and in the cache at once. The hook runs first, while the view is still
    // attached and its index is still known.
    View* view = holder->view;
    if (m_onItemViewReleased)
        m_onItemViewReleased(m_listView, view, index);
    bool cached = false;
    if (view) {
        // A full cache keeps what it has and the newly released row is deleted: with a limit of 3
        // and three cached rows, the fourth goes.
        if (static_cast<int>(m_viewCache.size()) < m_viewCacheLimit) {
            MLOG(20, kListTag, "remove item to cache:ptr:%p,%s", static_cast<void*>(view), view->toString().c_str());
            m_viewCache.push_back(holder);
            cached = true;
        } else {
            MLOG(20, kListTag, "delete item:ptr:%p,%s", static_cast<void*>(view), view->toString().c_str());
        }
        // The holder's own reference keeps the view valid through the removal from its parent,
        // which is why an uncached holder is deleted only at the end.
        if (View* parent = view->getParent())
            parent->removeChild(view);
        view->setVisibility(VISIBILITY_HIDDEN);
    }
    if (!cached)
        delete holder;
}

void tlistviewimpl::releaseFront(int count)
{
    // Drops rows from the low end and moves the range up with them: with rows 5 to 9 live and a
    // count of 2, items 5 and 6 are released and 7 to 9 remain. A count beyond the live rows stops
    // at empty.
    for (int i = 0; i < count && !m_workingViews.empty(); ++i) {
        tItemHolder* holder = m_workingViews.front();
        m_workingViews.erase(m_workingViews.begin());
        releaseItemView(holder, m_firstWorkingIndex);
        ++m_firstWorkingIndex;
    }
    if (m_workingViews.empty())
        m_firstWorkingIndex = m_lastWorkingIndex = -1;
}

void tlistviewimpl::releaseBack(int count)
{
    // The mirror of releaseFront: with rows 5 to 9 live and a count of 2, item 9 goes first, then
    // 8, and 5 to 7 remain.
    for (int i = 0; i < count && !m_workingViews.empty(); ++i) {
        tItemHolder* holder = m_workingViews.back();
        m_workingViews.pop_back();
        releaseItemView(holder, m_lastWorkingIndex);
        --m_lastWorkingIndex;
    }
    if (m_workingViews.empty())
        m_firstWorkingIndex = m_lastWorkingIndex = -1;
}

void tlistviewimpl::releaseWorkingViews()
{
    // Moved out first: a release hook may ask the list about its range.
    std::vector<tItemHolder*> holders;
    holders.swap(m_workingViews);
    // Saved before the reset so that each hook call still gets the row's real index: from a first
    // index of 5 the holders report 5, 6, 7 and so on.
    const int first = m_firstWorkingIndex;
    m_firstWorkingIndex = m_lastWorkingIndex = -1;
    for (size_t i = 0; i < holders.size(); ++i)
        releaseItemView(holders[i], first + static_cast<int>(i));
}

// ---- ListView: construction.

ListView::ListView(ResContext* context) : View(nullptr)
{
    // The record must exist before initWithResContext runs, because the list's properties are
    // bound to its fields and their setters write through m_list. The base constructor is
    // therefore given a null context.
    m_list = new tlistviewimpl(this);
    d->scrollbarMode = 5;
    m_clickable = true;
    d->controlStates = setControlState(d->controlStates, STATE_FOCUSABLE, true);
    if (context)
        initWithResContext(context);
    m_list->buildItemColors(context);
}

ListView::~ListView()
{
    // The rows are released while this object is still a ListView and m_list still holds the
    // callbacks, as the hooks receive both rows and list. The second release picks up rows that a
    // hook may have brought back during clearItems.
    m_list->m_destroying = true;
    clearItems(false);
    m_list->releaseWorkingViews();
    delete m_list;
    m_list = nullptr;
}

std::vector<TAnsiString> ListView::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:ListViewStyle") };
}

void ListView::onInitPropertyList(PropertyList* list)
{
    // The list's own properties are added once per object, since their setters capture this and
    // their storage lies in this object's m_list. The base call below runs every time and is left
    // to do its own check.
    if (!m_listPropertiesDeclared) {
        const int flags = PROPFLAG_PLAIN;
        Property* hint = list->addProperty("emptyHint", PROPTYPE_WSTRING, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                TWideString hint;
                setEmptyHint(hint.fromUtf8(value.readText(context).c_str()));
                return PARSE_HANDLED;
            },
            flags);
        hint->setGetter([this](Property*, void*, tAttrValue& out) {
            out.clear();
            out.setText(m_list->m_emptyHint.toUtf8().c_str());
        });
        list->addProperty("headerback", PROPTYPE_DRAWABLE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                // The reference from the lookup is given back as soon as the header has been
                // handed the drawable, so the header has to hold one of its own.
                Drawable* drawable = tviewimpl::resolveDrawableByName(value.readText(context).c_str(), context);
                m_list->m_header.setBackground(drawable);
                releaseObject(drawable);
                return PARSE_HANDLED;
            },
            flags);
        list->addProperty("headerItemBack", PROPTYPE_DRAWABLE, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                Drawable* drawable = tviewimpl::resolveDrawableByName(value.readText(context).c_str(), context);
                m_list->m_header.setItemBackground(drawable);
                releaseObject(drawable);
                return PARSE_HANDLED;
            },
            flags);
        list->addProperty("itemHeight", PROPTYPE_DIMENSION, nullptr, tAttrValue(),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                setItemHeight(static_cast<int>(value.readFloat(context, ACCEPT_DIMENSION)));
                return PARSE_HANDLED;
            },
            flags);
        Property* mode = list->addEnumProperty("listMode", PROPTYPE_ENUM, &m_list->m_listMode, 4, tAttrValue(),
            nullptr, flags);
        mode->addEnumValue(0, "List", false);
        mode->addEnumValue(1, "Icon", false);
        list->addProperty("itemModel", PROPTYPE_STRING, &m_list->m_itemModel, tAttrValue(), nullptr, flags);
    }
    View::onInitPropertyList(list);
}

void ListView::onPropertiesDeclared()
{
    View::onPropertiesDeclared();
    m_listPropertiesDeclared = true;
}

bool ListView::arePropertiesDeclared()
{
    return m_listPropertiesDeclared && View::arePropertiesDeclared();
}

// ---- Items and their data.

void ListView::setItemsCount(int count, unsigned flags)
{
    // The new count and empty records take effect at once, even with ITEMS_DEFERRED; only loading
    // the rows and restoring position and selection can wait. Going from no items to no items does
    // nothing at all.
    tlistviewimpl* l = m_list;
    if (count <= 0 && l->m_itemCount <= 0)
        return;
    int firstVisible = -1;
    int offset = 0;
    int scrollX = 0;
    if (flags & ITEMS_KEEP_FIRST_VISIBLE) {
        firstVisible = l->getFirstVisibleItemIndex(false, nullptr, true);
        View* view = l->viewOf(firstVisible);
        if (view) {
            // Measures how far the first visible row starts from the top of the view. With the row
            // at 480, no margin, a scroll position of 500 and the view starting at 0, the offset
            // is -20, and finish passes 20 on as the part scrolled out of sight.
            offset = view->getRect().y - view->getMargins().top - getScrollPosition().y - getScrollViewRect().y;
            scrollX = getScrollPosition().x;
        } else {
            firstVisible = -1;
        }
    }
    int savedCurrent = -1;
    TIndexList savedSelection;
    // Has to be read before clearItems, which resets the current index and empties the selection.
    if (flags & ITEMS_KEEP_SELECTION) {
        savedCurrent = l->m_selectIndex;
        savedSelection = getSelectIndexs();
    }
    clearItems(false);
    l->m_itemCount = count > 0 ? count : 0;
    l->m_items.assign(static_cast<size_t>(l->m_itemCount));
    onInitItemsData();
    l->m_itemRects.reset();
    // Without the keep flag the list returns to its start, which lies before zero by the insets: a
    // top inset of 10 scrolls to -10.
    if (!(flags & ITEMS_KEEP_FIRST_VISIBLE))
        setOriginal(-d->scrollInsetLeft, -d->scrollInsetTop);

    // Captures its values by copy because it may run in a later turn, after this call has
    // returned. It checks against m_itemCount as it is then, not against the captured count.
    auto finish = [this, count, flags, savedCurrent, offset, scrollX, firstVisible, savedSelection]() {
        MLOG_SCOPE_F(20, kListTag, "doupdateload", ",this:%s,itemscount:%d", toString().c_str(), count);
        tlistviewimpl* l = m_list;
        // Whichever load comes first clears the flag, and runnables still queued from earlier
        // deferred calls then find nothing to do.
        l->m_itemsCountPending = false;
        requestUpdateScrollbars(true);
        if (flags & ITEMS_KEEP_FIRST_VISIBLE) {
            if (firstVisible >= 0 && firstVisible < l->m_itemCount)
                makeFirstVisibleItem(firstVisible, -offset);
            else
                MLOG(20, kListTag, "ListView::setItemsCount,preFirstItemIndex:%d,is invalid in new items(%d).",
                    firstVisible, l->m_itemCount);
            // Puts the horizontal position back while keeping the vertical one that
            // makeFirstVisibleItem has just set.
            setOriginal(scrollX, getScrollPosition().y);
        }
        l->updateLoadItems();
        if (l->m_itemCount > 0) {
            if (flags & ITEMS_KEEP_SELECTION) {
                // Clamped to the new last row: a current index of 9 becomes 4 when five items are
                // left.
                if (savedCurrent >= 0)
                    setSelectIndex(std::min(savedCurrent, l->m_itemCount - 1), true);
                setSelectIndexs(savedSelection);
            }
            if (!(flags & ITEMS_NO_ALIGN))
                l->alignListEnds();
        }
    };
    if (flags & ITEMS_DEFERRED) {
        l->m_itemsCountPending = true;
        const int posted = postRunnable(
            [this, finish]() {
                if (!m_list->m_itemsCountPending) {
                    MLOG(19, kListTag, "m_items_load_needed,so ignore doupdateload.");
                    return;
                }
                finish();
            },
            "listview.setItemsCount");
        // Zero means the runnable was queued; any other result falls through, so the load is done
        // on the spot.
        if (posted == 0)
            return;
        // Nothing will run it later: finish now.
    }
    finish();
}

int ListView::getItemsCount() const
{
    return m_list->m_itemCount;
}

// The order matters to the hooks: onClearItems and the view release hooks run while the old count
// and records are still in place, so they can still ask for item data. The records go only after
// that.
void ListView::clearItems(bool updateScrollbars)
{
    tlistviewimpl* l = m_list;
    MLOG(20, kListTag, "ListView::clearItems(),this:%s", toString().c_str());
    onClearItems();
    l->releaseWorkingViews();
    // The content measured at the last layout held the rows just released:
    // the bars go by the rows that come next, not by those.
    d->contentBounds = RectInt {};
    l->m_itemCount = 0;
    l->m_useLineCount = 0;
    l->m_contentEnd = PointInt {};
    l->m_itemMaxSize = PointInt {};
    // Restarts the estimate of a line's height from the fixed item height, or from 80 when none is
    // set, the same rule as in setItemHeight.
    l->m_averageLineHeight = l->m_itemHeight > 0 ? static_cast<float>(l->m_itemHeight) : 80.0f;
    l->m_averageItemsCountPerLine = 1.0f;
    // The selection fields are reset directly, so the selection callback isn't called from here.
    l->m_selectIndex = -1;
    l->m_shiftAnchorIndex = -1;
    l->m_selectIndexs.clear();
    // Moved out first: the release hook may set a new count.
    tItemRecords items;
    items.swap(l->m_items);
    // Only records whose data was fetched or set are reported, as the others have nothing to free.
    // The index argument is 0 for each of them, so the hook has to go by the data pointer.
    if (l->m_onReleaseItemData)
        items.forEachLoaded([this, l](const tItemRecord& item) { l->m_onReleaseItemData(this, 0, item.data); });
    if (l->m_itemRects)
        l->m_itemRects->clear();
    if (updateScrollbars && !l->m_destroying && !d->dying)
        requestUpdateScrollbars(false);
}

void* ListView::getItemData(int index)
{
    tlistviewimpl* l = m_list;
    if (index < 0 || index >= l->m_itemCount || index >= static_cast<int>(l->m_items.size()))
        return nullptr;
    // Data is fetched on first use and then kept. The test is on the loaded flag and not on the
    // pointer, so a null answer is remembered too and not asked for again.
    if (!l->m_items[static_cast<size_t>(index)].loaded) {
        void* data = l->m_onGetItemData ? l->m_onGetItemData(this, index) : itemData(index);
        // The callback may have changed the items.
        if (index >= static_cast<int>(l->m_items.size()))
            return data;
        tItemRecord& item = l->m_items[static_cast<size_t>(index)];
        item.data = data;
        item.loaded = true;
    }
    return l->m_items[static_cast<size_t>(index)].data;
}

void ListView::setItemData(int index, void* data)
{
    // Replaces the pointer without calling the release hook, so the former data remains the
    // caller's to free. Marking the record loaded keeps getItemData from fetching over it.
    tlistviewimpl* l = m_list;
    if (index < 0 || index >= static_cast<int>(l->m_items.size())) {
        ZASSERT_AT("kelm::ListView::setItemData");
        return;
    }
    tItemRecord& item = l->m_items[static_cast<size_t>(index)];
    item.data = data;
    item.loaded = true;
}

View* ListView::getItemView(int index)
{
    return m_list->viewOf(index);
}

int ListView::getItemIndexOfView(View* view)
{
    // Climbs from a nested view to the ancestor that is a direct child of the list: a label inside
    // the row of item 7 gives 7. Null, a view outside the list or a child that isn't a live row
    // gives -1.
    for (; view; view = view->getParent()) {
        if (view->getParent() == this)
            return indexOfChild(view);
    }
    return -1;
}

int ListView::indexOfChild(View* child)
{
    tlistviewimpl* l = m_list;
    // Only live rows are searched, and the slot is added to the range's start: slot 2 with a first
    // index of 5 is item 7. Cached rows are not found.
    for (size_t i = 0; i < l->m_workingViews.size(); ++i) {
        if (l->m_workingViews[i]->view == child)
            return l->m_firstWorkingIndex + static_cast<int>(i);
    }
    return -1;
}

bool ListView::isOwnedView(View* view)
{
    return indexOfChild(view) >= 0 || m_list->m_header.isColumnCell(view);
}

// ---- Refreshing.

void ListView::updateItem(int index)
{
    // Rebinds a row only if it is live. An item out of view needs nothing here, because abtainView
    // binds it when it comes into range.
    tlistviewimpl* l = m_list;
    tItemHolder* holder = l->holderOf(index);
    if (!holder || !holder->view) {
        MLOG(18, kListTag, "ListView::updateItem(),index(%d) not in view(%d-%d)", index, l->m_firstWorkingIndex,
            l->m_lastWorkingIndex);
        return;
    }
    View* view = holder->view;
    // Keeps the view alive through the callbacks below, which may release the row and delete its
    // holder.
    tViewHold hold(view);
    if (l->isSelected(index))
        view->setControlStates(setControlState(view->getControlStates(), STATE_SELECTED, true));
    view->setBackgroundColorList((index & 1) ? l->m_oddItemColors : l->m_evenItemColors);
    l->bind(view, index, bindUpdate);
    // The bind may have released the row (a count change inside it).
    if (l->holderOf(index) != holder)
        return;
    if (l->m_header.getColumnCount() > 0)
        l->m_header.layoutRowCells(holder);
    if (l->m_onBindItemViewAfter)
        l->m_onBindItemViewAfter(this, view, index, bindUpdate);
    else
        onBindItemViewAfter(view, index, bindUpdate);
    view->invalidate();
}

void ListView::updateItems(bool now, int mode)
{
    tlistviewimpl* l = m_list;
    if (now) {
        MLOG_SCOPE_F(19, kListTag, "ListView::updateItems", ",this:%s", toString().c_str());
        // Makes a refresh that is still queued drop out: its runnable finds the flag cleared and
        // returns, as the work is being done now.
        l->m_items_load_needed = false;
        if (!l->ensureItemRectList(mode != 0))
            l->layoutItemRectListIfNeeded(false);
        l->updateLoadItems();
        // Each bind may change the range: walk by index and look again.
        for (int i = l->m_firstWorkingIndex; i >= 0 && i <= l->m_lastWorkingIndex; ++i)
            updateItem(i);
        return;
    }
    if (l->m_updatePending)
        return;
    // Without a window that has a platform handle nothing is queued and no flag is set.
    auto* window = dynamic_cast<Window*>(getWindow());
    if (!window || !window->getPlatformHandle())
        return;
    l->m_items_load_needed = true;
    const int posted = postRunnable(
        [this, mode]() {
            m_list->m_updatePending = false;
            if (!m_list->m_items_load_needed) {
                MLOG(19, kListTag, "m_items_load_needed,so ignore updateItems for delay.");
                return;
            }
            MLOG(20, kListTag, "updateItems in postRun:");
            updateItems(true, mode);
        },
        "listview.updateItems");
    // Set only when the post succeeded; after a failed one the next call can try again.
    if (posted == 0)
        l->m_updatePending = true;
}

void ListView::setItemHeight(int height)
{
    tlistviewimpl* l = m_list;
    if (l->m_itemHeight == height)
        return;
    // Only stores the value. Rows take it on when initItemView next prepares them, and there a
    // height below 1 counts as not set.
    l->m_itemHeight = height;
    l->m_averageLineHeight = height > 0 ? static_cast<float>(height) : 80.0f;
}

int ListView::getItemHeight() const
{
    return m_list->m_itemHeight;
}

void ListView::setEmptyHint(const TWideString& hint)
{
    if (m_list->m_emptyHint == hint)
        return;
    m_list->m_emptyHint = hint;
    if (m_list->m_itemCount == 0)
        invalidate();
}

const TWideString& ListView::getEmptyHint() const
{
    return m_list->m_emptyHint;
}

void ListView::setListMode(int mode)
{
    // Anything other than 1 becomes 0, the plain list.
    m_list->m_listMode = mode == 1 ? 1 : 0;
}

int ListView::getListMode() const
{
    return m_list->m_listMode;
}

void ListView::setItemModel(const char* layoutName)
{
    // Null or an empty name turns the model off. Dropping the parsed tree and the failure mark
    // makes the next createItemView load the new layout, even if the previous one couldn't be
    // read.
    m_list->m_itemModel = layoutName ? layoutName : "";
    m_list->m_itemModelLayout.reset();
    m_list->m_itemModelFailed = false;
}

void ListView::setMultiSelect(bool on)
{
    m_list->m_multiSelect = on;
}

bool ListView::isMultiSelect() const
{
    return m_list->m_multiSelect;
}

ListViewHeader* ListView::getHeader()
{
    return &m_list->m_header;
}

// ---- Static items.

int ListView::addItemView(View* view, XmlNode* element)
{
    tlistviewimpl* l = m_list;
    // Static items are accepted only in the mode where all rows stay live, which onInitWithSubNode
    // switches on at the first Item. That is also why the range below always starts at 0.
    if (!l->m_loadAllItems) {
        ZASSERT_AT("ListView::addItemView");
        return -1;
    }
    if (!view)
        return -1;
    auto* holder = new tItemHolder(view, l->columnCount());
    addChild(view, -1);
    const int index = l->m_itemCount;
    // The count and the record must be in place before initItemView, because its bind may ask for
    // the data of this index. The row joins m_workingViews only afterwards, so indexOfChild gives
    // -1 for it during that bind.
    l->m_itemCount = index + 1;
    l->m_items.emplace_back();
    l->initItemView(holder, view, index, element);
    if (index == 0 && !l->m_emptyHint.isEmpty())
        invalidate();
    l->m_workingViews.push_back(holder);
    l->m_firstWorkingIndex = 0;
    l->m_lastWorkingIndex = static_cast<int>(l->m_workingViews.size()) - 1;
    // Lets the cache hold every static row, so that releasing them all needn't delete any: after
    // twelve items the limit is at least 12.
    l->m_viewCacheLimit = std::max(l->m_viewCacheLimit, l->workingCount());
    return index;
}

tparseResult ListView::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    const char* name = element->name();
    if (strcasecmp(name, "header") == 0) {
        m_list->m_header.loadFromNode(element, context);
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "items") != 0)
        return View::onInitWithSubNode(element, context);
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (!child->isElement())
            continue;
        if (strcasecmp(child->name(), "Item") != 0) {
            MLOG(17, kListTag, "unknow node:%s", child->name());
            continue;
        }
        // The switch waits for the first real Item, so an items element without one leaves the
        // list in its normal mode.
        if (!m_list->m_loadAllItems) {
            m_list->m_loadAllItems = true;
            m_list->updateLoadItems();
        }
        View* item = new View(context);
        // Holds the view until the end of this pass. The row holder takes its own reference; if
        // addItemView refuses the view, it is let go here.
        tViewHold hold(item);
        if (item->getWidthParam().mode != tLayoutParam::MODE_MATCH_PARENT)
            item->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
        addItemView(item, child);
    }
    return PARSE_HANDLED;
}

void ListView::onThemeChanged()
{
    View::onThemeChanged();
    tlistviewimpl* l = m_list;
    ResContext* context = getResContext();
    for (Drawable* drawable : { l->m_header.getBackground(), l->m_header.getItemBackground() }) {
        if (drawable)
            drawable->doUpdateTheme(context);
    }
    if (context) {
        // Updated in place without parsing again, since the entries refer to theme colours by
        // name.
        l->m_evenItemColors.updateTheme(context);
        l->m_oddItemColors.updateTheme(context);
    }
    // New views take the new theme.
    l->deleteCache();
}

void ListView::dumpResourceTree()
{
    View::dumpResourceTree();
}

void ListView::onDidSave()
{
    m_list->m_itemsSaved = false;
    m_list->m_headerSaved = false;
    // The saved nodes are only forgotten, not deleted: the list doesn't own them.
    m_list->m_savedItemsNode = nullptr;
    m_list->m_savedHeaderNode = nullptr;
}

bool ListView::onSaveChildNode(View* child, XmlNode* element)
{
    (void)child;
    (void)element;
    return false;
}

// ---- Callback setters.

void ListView::setOnCreateItemView(tOnCreateItemView callback)
{
    m_list->m_onCreateItemView = std::move(callback);
}

void ListView::setOnItemViewCreated(tOnItemViewCreated callback)
{
    m_list->m_onItemViewCreated = std::move(callback);
}

void ListView::setOnGetItemData(tOnGetItemData callback)
{
    // Items already loaded keep their data; a new callback is asked only for records not fetched
    // yet.
    m_list->m_onGetItemData = std::move(callback);
}

void ListView::setOnLayoutItemRects(tOnLayoutItemRects callback)
{
    m_list->m_onLayoutItemRects = std::move(callback);
}

void ListView::setOnMeasureItemSizes(tOnMeasureItemSizes callback)
{
    m_list->m_onMeasureItemSizes = std::move(callback);
}

void ListView::setOnBindItemView(tOnBindItemView callback)
{
    m_list->m_onBindItemView = std::move(callback);
}

void ListView::setOnReleaseItemData(tOnReleaseItemData callback)
{
    // Looked up when clearItems runs, so a hook set late still receives data that was fetched
    // before it was set.
    m_list->m_onReleaseItemData = std::move(callback);
}

void ListView::setOnBindItemViewAfter(tOnBindItemView callback)
{
    m_list->m_onBindItemViewAfter = std::move(callback);
}

void ListView::setOnInitColumnView(tOnInitColumnView callback)
{
    m_list->m_onInitColumnView = std::move(callback);
}

void ListView::setOnItemViewReleased(tOnItemViewReleased callback)
{
    m_list->m_onItemViewReleased = std::move(callback);
}

void ListView::setOnItemClick(tOnItemClick callback)
{
    m_list->m_onItemClick = std::move(callback);
}

void ListView::setOnItemDoubleClick(tOnItemClick callback)
{
    m_list->m_onItemDoubleClick = std::move(callback);
}

void ListView::setOnDidSelectChanged(tOnDidSelectChanged callback)
{
    m_list->m_onDidSelectChanged = std::move(callback);
}

void ListView::setCanReuseView(tCanReuseView callback)
{
    // Replaces the virtual canReuseView. In a subclass that tells kinds of rows apart there, as
    // the group list does with headers and items, the callback takes over that duty.
    m_list->m_canReuseView = std::move(callback);
}

} // namespace kelm

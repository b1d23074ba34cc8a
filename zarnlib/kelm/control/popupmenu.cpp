// PopupMenu: the menu window, its layout elements, the operations the
// application calls, showing, item clicks and closing.

#include "kelm/control/popupmenu.h"

#include <strings.h>
#include "kelm/control/listview_impl.h"
#include "kelm/control/textview.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/platform/screen.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window_impl.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "kl.popupmenu";
const char* const kListName = "popupmenu.PopupMenuListView";

// The product is cut toward zero, not rounded: the minimum width of 66 becomes 99 pixels at a
// density of 1.5, and the minimum height of 30 becomes 37 at 1.25.
int scaled(float dp)
{
    return static_cast<int>(dp * DisplayMetrics::instance().density);
}

} // namespace

struct tpopupmenuimpl {
    ~tpopupmenuimpl() { delete m_onItemClickNotify; }

    PopupMenu* m_menu { nullptr };
    PopupMenuListView* m_list { nullptr };   // a child of the menu
    PopupMenu::tOnItemClickNotify* m_onItemClickNotify { nullptr };   // owned
    PopupMenu::tOnShowBefore m_onShowBefore;
};

// ---- Construction.

PopupMenu::PopupMenu(ResContext* context) : ControlWindow(nullptr, KIND_POPUP, nullptr)
{
    // The private data exists before the size mode and the styles are applied, but its list
    // pointer stays null until the list is made below. Code reached from these steps, such as
    // copyLimitsToList, therefore has to cope with a null list.
    m_menu = new tpopupmenuimpl();
    m_menu->m_menu = this;
    setSizeMode(tLayoutParam::MODE_WRAP_CONTENT, tLayoutParam::MODE_WRAP_CONTENT);
    d->minwidth = scaled(66);
    d->minheight = scaled(30);
    Screen* screen = Screen::instance();
    if (PlatformScreen* platform = screen ? screen->getPlatformScreen() : nullptr) {
        d->maxwidth = platform->getScreenWidth(0);
        d->maxheight = platform->getScreenHeight(0);
    }
    setFloat();
    d->topMost = true;
    m_clickable = false;
    if (context)
        initWithResContext(context);
    // Hidden from the start, without the hiding's side effects.
    m_visibility = VISIBILITY_HIDDEN;
    auto* list = new PopupMenuListView(context);
    list->setName(kListName);
    addChild(list, -2);
    m_menu->m_list = list;
    list->setOnItemClick([this](ListView*, View* row, int index, int flags) { handleItemClick(row, index, flags); });
}

PopupMenu::~PopupMenu()
{
    // The list's callback captures this menu, so it is taken away before the children go. The
    // private data is deleted last, because callbacks during the removal may still read it.
    if (m_menu->m_list)
        m_menu->m_list->setOnItemClick(nullptr);
    removeAllChildren();
    delete m_menu;
    m_menu = nullptr;
}

std::vector<TAnsiString> PopupMenu::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:windowStyle"), TAnsiString("kelm:popupMenuStyle") };
}

PopupMenuListView* PopupMenu::getListView() const
{
    return m_menu->m_list;
}

// ---- Layout elements.

tparseResult PopupMenu::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    const char* name = element->name();
    if (strcasecmp(name, "item") == 0) {
        // Only a record holding the element is added here. The row is built later by the list's
        // ensureItemViews, so all the items of a layout are turned into rows together.
        m_menu->m_list->addLayoutItem(element);
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "PopupMenuListView") == 0) {
        m_menu->m_list->initWithXmlNode(element, context);
        return PARSE_HANDLED;
    }
    return PARSE_UNHANDLED;
}

tparseResult PopupMenu::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    PopupMenuListView* list = m_menu->m_list;
    // A menu made without a context passes the loading context on to its list here, before its own
    // element is read. The flag keeps a list that already had its styles applied from getting them
    // a second time.
    if (!list->isContextApplied() && context) {
        list->initWithResContext(context);
        list->setContextApplied(true);
    }
    return ControlWindow::onWillLoadXMLNode(element, context);
}

void PopupMenu::onDidXmlLoaded(tparseResult childrenResult)
{
    ControlWindow::onDidXmlLoaded(childrenResult);
    PopupMenuListView* list = m_menu->m_list;
    // A list that still has the default name is renamed after the menu, so that the lists of
    // several menus can be told apart: a menu named "file" gets a list named "file.popupMenuView".
    // A name set in the layout is kept.
    if (!getName().isEmpty() && list->getName() == kListName) {
        TAnsiString name(getName());
        name += ".popupMenuView";
        list->setName(name.c_str());
    }
}

void PopupMenu::dumpResourceTree()
{
    ControlWindow::dumpResourceTree();
    PopupMenuListView* list = m_menu->m_list;
    for (int i = 0; i < list->getItemCount(); ++i)
        MLOG(20, kTag, "item:%s", list->getItem(i)->caption.toUtf8().c_str());
}

bool PopupMenu::onSaveSubNodes(XmlNode* element)
{
    return m_menu->m_list->onSaveSubNodes(element);
}

// ---- Items.

tPopupMenuItemBuilder* PopupMenu::addItem(const TWideString& caption, Drawable* image, bool checked, int tag)
{
    PopupMenuListView* list = m_menu->m_list;
    // Rows still waiting to be built must be made first. appendItem clears the dirty flag, so
    // records from the layout that have no row yet would otherwise never get one.
    list->ensureItemViews();
    tPopupMenuItemBuilder* builder = list->appendItem(caption, image, checked, tag);
    tpopupmenuListViewData* data = list->menuData();
    (void)data;
    View* row = builder && builder->getRowBuilder() ? builder->getRowBuilder()->getItemView() : nullptr;
    Drawable* left = image;
    if (checked && row) {
        tPopupMenuItemDatas* record = list->getItem(list->getItemCount() - 1);
        // setChecked returns early when the record already has the value. Lowering it first makes
        // the call go through and draw the check mark on the row.
        record->checked = false;
        builder->setChecked(true);
        // The check mark takes the place of the item's image, and it is null when no mark drawable
        // could be had. What the row really shows therefore decides whether the other rows need a
        // left-image place.
        left = RichListView::leftViewOf(row) ? RichListView::leftViewOf(row)->getDrawable(TextView::DRAWABLE_LEFT)
                                             : nullptr;
    }
    if (left)
        list->setHasLeftImages(true);
    return builder;
}

int PopupMenu::getItemIndex(const char* name)
{
    PopupMenuListView* list = m_menu->m_list;
    list->ensureItemViews();
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* view = name ? list->findViewByName(name, true) : nullptr;
    // The earlier setting is put back instead of plain false, so that a caller that had already
    // switched quiet lookup on keeps it.
    View::setQuietLookup(quiet);
    return view ? list->indexOfChild(view) : -1;
}

// Changes both the record and the row. The record matters when rows are made again, since items
// without a layout node are rebuilt from it; the row shows the change at once.
void PopupMenu::setItemVisible(int index, bool visible)
{
    PopupMenuListView* list = m_menu->m_list;
    list->ensureItemViews();
    if (tPopupMenuItemDatas* record = list->getItem(index))
        record->visible = visible;
    else
        MLOG(17, kTag, "PopupMenuListView::setItemVisible(),item is invalid:%s,index:%d", list->toString().c_str(),
            index);
    View* row = list->getItemView(index);
    if (!row)
        return;
    if (visible)
        row->show();
    else
        row->hide();
    list->updateHasLeftImages();
}

void PopupMenu::setItemEnable(int index, bool enable)
{
    PopupMenuListView* list = m_menu->m_list;
    list->ensureItemViews();
    // The record's flag is more than a look: onRowClick and the keyboard selection both test it,
    // so a disabled item can't be chosen even through a row that is still enabled.
    if (tPopupMenuItemDatas* record = list->getItem(index))
        record->enable = enable;
    else
        MLOG(17, kTag, "PopupMenuListView::setItemEnable(),item is invalid:%s,index:%d", list->toString().c_str(),
            index);
    View* row = list->getItemView(index);
    if (!row)
        return;
    row->setEnabled(enable);
    if (TextView* left = RichListView::leftViewOf(row))
        left->setEnabled(enable);
    else
        MLOG(17, kTag, "PopupMenuListView::setItemEnable(),item is invalid:%s,index:%d", list->toString().c_str(),
            index);
}

TWideString PopupMenu::getItemCaption(int index)
{
    PopupMenuListView* list = m_menu->m_list;
    // The text on the row comes first, since it is what the user sees. An item from a layout may
    // have no row yet; building the rows then fills the caption of its record, which is read
    // below.
    if (View* row = list->getItemView(index)) {
        if (TextView* left = RichListView::leftViewOf(row))
            return left->getText();
        MLOG(17, kTag, "PopupMenuListView::getItemCaption(),item is invalid:%s,index:%d", list->toString().c_str(),
            index);
    }
    list->ensureItemViews();
    if (tPopupMenuItemDatas* record = list->getItem(index))
        return record->caption;
    MLOG(17, kTag, "PopupMenuListView::getItemCaption(),item is invalid:%s,index:%d", list->toString().c_str(), index);
    return TWideString();
}

void PopupMenu::setOnShowBefore(tOnShowBefore callback)
{
    m_menu->m_onShowBefore = std::move(callback);
}

void PopupMenu::setOnItemClick(tOnItemClickNotify* notify)
{
    // Setting the current handler again must do nothing, because the delete below would destroy
    // the object that is about to be stored.
    if (notify == m_menu->m_onItemClickNotify)
        return;
    delete m_menu->m_onItemClickNotify;
    m_menu->m_onItemClickNotify = notify;
}

void PopupMenu::setOnItemClick(std::function<bool(PopupMenu* menu, View* row, int index, int flags)> callback)
{
    // An empty function becomes a null handler rather than a wrapper around nothing, so that
    // handleItemClick skips it and goes straight to onItemClick.
    setOnItemClick(callback ? new zarn::tNotifyFunction<bool, PopupMenu*, View*, int, int>(std::move(callback))
                            : nullptr);
}

// ---- Showing, clicks and hiding.

void PopupMenu::show()
{
    MLOG_SCOPE_F(19, kTag, "PopupMenu::show", "this:%s", toString().c_str());
    // The callback below may drop the last other reference to the menu; the hold keeps it alive
    // until showing is done.
    tViewHold hold(this);
    PopupMenuListView* list = m_menu->m_list;
    list->ensureItemViews();
    // The rows are built by now, so the callback can look up and change items by index. When it
    // returns true nothing has been shown or focused yet, and the menu stays as it was.
    if (m_menu->m_onShowBefore
        && m_menu->m_onShowBefore(this, PointInt { getLeftParam().value, getTopParam().value }))
        return;
    copyLimitsToList();
    // Clears the choice left from the last opening, so that the first Down key starts at the first
    // item and the first Up key at the last.
    list->setSelectIndex(-1, true);
    list->show();
    // Keys that reach the menu go to its list.
    setFocusView(list);
    ControlWindow::show();
    windowImpl()->windowRect.x = getLeftParam().value;
    windowImpl()->windowRect.y = getTopParam().value;
    updatePlatformWindowRect();
}

bool PopupMenu::onMessage(Message& message)
{
    PopupMenuListView* list = m_menu->m_list;
    // A click from the list carries the list's id. The owner is offered a copy under the menu's
    // id, while the original keeps the list's id for the base handling if the owner declines. An
    // owner that is this menu itself is left out, or the call would return here.
    auto* owner = dynamic_cast<Window*>(getWindow());
    if (message.id == MSG_CLICK && list && static_cast<int>(message.viewId) == list->getId() && owner
        && owner != this) {
        tViewHold hold(this);
        Message copy = message;
        copy.viewId = static_cast<uint32_t>(getId());
        if (owner->onMessage(copy))
            return true;
    }
    return ControlWindow::onMessage(message);
}

void PopupMenu::handleItemClick(View* row, int index, int flags)
{
    tViewHold hold(this);
    // True from the handler hides the menu at once. With false, or no handler, the virtual
    // onItemClick runs, which hides it too unless a subclass overrides it.
    if (m_menu->m_onItemClickNotify && m_menu->m_onItemClickNotify->invoke(this, row, index, flags)) {
        hide();
        return;
    }
    onItemClick(row, index, flags);
}

void PopupMenu::onItemClick(View* row, int index, int flags)
{
    (void)row;
    (void)index;
    (void)flags;
    hide();
}

void PopupMenu::onDidVisibleChanged()
{
    ControlWindow::onDidVisibleChanged();
    if (m_visibility == VISIBILITY_SHOWN)
        return;
    tViewHold hold(this);
    MLOG(20, kTag, "PopupMenu::onDidVisibleChanged,self is hide:%s", toString().c_str());
    PopupMenuListView* list = m_menu->m_list;
    if (!list)
        return;
    // A menu that closes takes its open sub-menu with it.
    if (PopupMenuListView* subList = list->getOpenSubList()) {
        // Hiding the sub-menu calls back into this menu's list through onChildMenuHide. That finds
        // this menu no longer shown and stops there, after dropping its links to the sub-menu.
        if (View* subMenu = subList->getParent(); subMenu && subMenu->getVisibility() == VISIBILITY_SHOWN)
            subMenu->hide();
    }
    // Tells the list that opened this menu, which then decides whether its own menu stays open or
    // closes as well. A chain of menus closes level by level this way.
    if (PopupMenuListView* caller = list->getCaller()) {
        MLOG(20, kTag, "PopupMenu::onDidVisibleChanged:has caller:%s", caller->toString().c_str());
        caller->onChildMenuHide();
    }
    ViewBindings::removeAllItems(this, 0);
}

void PopupMenu::onDidLayoutParamsChanged(bool sizeChanged)
{
    ControlWindow::onDidLayoutParamsChanged(sizeChanged);
    windowImpl()->windowRect.x = getLeftParam().value;
    windowImpl()->windowRect.y = getTopParam().value;
    copyLimitsToList();
}

void PopupMenu::copyLimitsToList()
{
    PopupMenuListView* list = m_menu ? m_menu->m_list : nullptr;
    if (!list)
        return;
    tviewimpl* own = d;
    tviewimpl* other = list->impl();
    bool changed = false;
    // Each pair is the menu's limit and the list's. With a menu maximum width of 300 and a list
    // one of 1920, the list gets 300 and is laid out again; when all four agree, the layout is
    // left alone.
    for (auto [from, to] : { std::pair<int*, int*> { &own->minwidth, &other->minwidth },
             std::pair<int*, int*> { &own->maxwidth, &other->maxwidth },
             std::pair<int*, int*> { &own->minheight, &other->minheight },
             std::pair<int*, int*> { &own->maxheight, &other->maxheight } }) {
        if (*from != *to) {
            *to = *from;
            changed = true;
        }
    }
    if (changed)
        list->doLayoutParamsChanged(true);
}

void PopupMenu::onWillDetachWindow(View* window)
{
    ControlWindow::onWillDetachWindow(window);
    if (PlatformWindow* platform = getPlatformWindow(); platform && platform->getHandle())
        platform->destroy();
}

void PopupMenu::onDidRectChanged(const RectInt& previous)
{
    // The origin is corrected before the base class sees the change, while the width and height
    // that the layout gave are kept.
    if (d->rect.x != 0 || d->rect.y != 0) {
        d->rect.x = 0;
        d->rect.y = 0;
    }
    ControlWindow::onDidRectChanged(previous);
}

void PopupMenu::onWinKillFocus()
{
    MLOG_SCOPE(19, kTag, "PopupMenu::onWinKillFocus()");
    PopupMenuListView* list = m_menu->m_list;
    // Showing a sub-menu can take the focus from this window. openSubMenu stores the open index
    // before it shows the sub-menu, so this test already holds then and the parent stays open.
    if (list && list->getOpenSubIndex() >= 0) {
        MLOG(20, kTag, "PopupMenu::onWinKillFocus():showing subitem index:%d,so ignore hide.",
            list->getOpenSubIndex());
        return;
    }
    hide();
}

} // namespace kelm

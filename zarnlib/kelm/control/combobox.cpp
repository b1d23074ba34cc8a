// ComboBox: the list built from "Item" elements, opening it under the combo
// box, the window message filter that takes item clicks and closes the list
// on a press elsewhere, and the room its indicator takes.

#include "kelm/control/combobox.h"

#include <strings.h>
#include <algorithm>
#include "kelm/control/listview.h"
#include "kelm/control/listview_impl.h"
#include "kelm/control/textview.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/message.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Lets a button open a list beneath itself and takes the text of the row that is clicked. The list
// is either built from child elements of the layout or a view found by name, and getDropView hides
// that difference from the rest. Opening records the list's id, hooks a filter into the window,
// places the list and shows it. From then on the filter sees the window's messages, matches clicks
// against that id and hides the list when a press lands outside it. The filter stays hooked after
// the list closes, until the combo box leaves its window or is destroyed.
const char* const kComboTag = "kl.combobox";

// The bottom gap the open list keeps above its parent's lower edge.
constexpr int kListBottomGap = 10;
// The least height of an item row, in dp.
constexpr float kItemMinHeight = 26.0f;

bool comboFilter(Message* message, void* context);

} // namespace

// The combo box's link in its window's filter chain. It outlives the combo
// box when a filter installed later keeps calling it and cannot be reached
// to unlink it: it then only passes messages on.
struct tcombofilter {
    tcomboboximpl* owner { nullptr };
    // What the window called before this link was installed; messages go on to it, and removal
    // puts it back.
    tWindowMessageFilter previous { nullptr };
    void* previousContext { nullptr };
};

// State and helpers of one ComboBox, created in its constructor and deleted in its destructor. The
// filter link points back here, so it must be cut before this object goes.
struct tcomboboximpl {
    explicit tcomboboximpl(ComboBox* combo) : m_owner(combo) {}

    void installFilter(Window* window);
    void removeFilter(Window* window);
    void onWindowMessage(Message& message);
    // Null while the combo box has no window, or when its root view is not a Window.
    Window* windowOf() const { return dynamic_cast<Window*>(m_owner->getWindow()); }
    void buildList(ResContext* context);
    void addItem(XmlNode* element);
    void readIndicatorWidth();
    void takeItem(View* listView, int64_t index);
    void placeDropView(View* drop);

    ComboBox* m_owner { nullptr };
    tcombofilter* m_filter { nullptr };   // owned while linked
    // Remembered for the destructor, which has no window to pass to removeFilter.
    Window* m_filterWindow { nullptr };
    bool m_filterInstalled { false };
    int m_index { -1 };
    // Below 0 means not read yet; drawing and measuring then try to read it.
    int m_indicatorWidth { -1 };
    TAnsiString m_dropViewName;
    // The id of the view that serves as the list, built or named; 0 until there is one.
    int m_listId { 0 };
    // Set by the press that closes the list and used up by the click that follows it.
    bool m_closedByOwnClick { false };
    ListView* m_list { nullptr };   // counted
    int m_comboboxStyle { ComboBox::COMBOBOX_NORMAL };
    // Tells the "index" property whether to choose at once or to wait until the items exist.
    bool m_loaded { false };
};

namespace {

// The combo box looks at the message first, then the next filter gets it. The answer is the next
// filter's, or false at the end of the chain, so the combo box itself never claims a message.
bool comboFilter(Message* message, void* context)
{
    auto* filter = static_cast<tcombofilter*>(context);
    tWindowMessageFilter next = filter->previous;
    void* nextContext = filter->previousContext;
    if (filter->owner) {
        ComboBox* combo = filter->owner->m_owner;
        tViewHold hold(combo);
        filter->owner->onWindowMessage(*message);
        // Read again: a combo box that left meanwhile may have relinked the chain.
        next = filter->previous;
        nextContext = filter->previousContext;
    }
    return next ? next(message, nextContext) : false;
}

} // namespace

// ---- The window's filter.

void tcomboboximpl::installFilter(Window* window)
{
    if (m_filterInstalled || !window)
        return;
    m_filter = new tcombofilter();
    m_filter->owner = this;
    // The current filter must be read before it is replaced, or the earlier ones would be cut off.
    // If combo box A opens first and B later, the window calls B, B calls A, and A calls whatever
    // was there before.
    window->getMessageFilter(&m_filter->previous, &m_filter->previousContext);
    window->setMessageFilter(&comboFilter, m_filter);
    m_filterWindow = window;
    m_filterInstalled = true;
}

// Unlinks this combo box from the window's chain. A link at the head is replaced by its
// predecessor, and one further down is bypassed by the later link that points to it. If neither is
// possible, the link is left allocated without an owner, because something may still call it.
void tcomboboximpl::removeFilter(Window* window)
{
    if (!m_filterInstalled)
        return;
    m_filterInstalled = false;
    tcombofilter* own = m_filter;
    m_filter = nullptr;
    // The destructor passes null, and so does a detach whose view is not a Window; the window
    // remembered at installation is used then.
    if (!window)
        window = m_filterWindow;
    m_filterWindow = nullptr;
    own->owner = nullptr;
    if (!window) {
        MLOG(MLOG_WARNING, kComboTag, "filter left without its window: it passes messages on");
        return;
    }
    tWindowMessageFilter current = nullptr;
    void* currentContext = nullptr;
    window->getMessageFilter(&current, &currentContext);
    // The function is the same for every combo box, so the context has to be compared as well to
    // recognise this link.
    if (current == &comboFilter && currentContext == own) {
        window->setMessageFilter(own->previous, own->previousContext);
        delete own;
        return;
    }
    // Installed later by another combo box: that one passes on to this one.
    while (current == &comboFilter && currentContext) {
        auto* later = static_cast<tcombofilter*>(currentContext);
        if (later->previous == &comboFilter && later->previousContext == own) {
            later->previous = own->previous;
            later->previousContext = own->previousContext;
            delete own;
            return;
        }
        current = later->previous;
        currentContext = later->previousContext;
    }
    // A filter of some other kind calls this one: the link stays and only
    // passes messages on.
    MLOG(MLOG_WARNING, kComboTag, "a later window filter keeps calling the combo box's: it passes messages on");
}

void tcomboboximpl::onWindowMessage(Message& message)
{
    Window* window = windowOf();
    if (!window)
        return;
    switch (message.id) {
    case MSG_VIEW_ATTACHED:
        // The built list is added back only when the window cannot find its id, so it is not
        // inserted twice.
        if (reinterpret_cast<View*>(message.params[0]) == m_owner && m_list && m_listId > 0
            && !window->findViewById(m_listId, true)) {
            window->addChild(m_list, -1);
        }
        break;
    case MSG_CLICK:
        // The message names the clicked view by id and carries the row position in its fourth
        // parameter.
        if (m_listId > 0 && static_cast<int>(message.viewId) == m_listId) {
            if (View* list = window->findViewById(m_listId, true))
                takeItem(list, message.params[3]);
        }
        break;
    case MSG_CAPTURE_SET: {
        View* view = reinterpret_cast<View*>(message.params[0]);
        View* list = m_listId > 0 ? window->findViewById(m_listId, true) : nullptr;
        // Presses on the list or inside it must leave it open, or the row would be hidden before
        // its click arrives.
        if (!list || !view || view == list || list->getVisibility() != VISIBILITY_SHOWN || view->isDescendantOf(list))
            break;
        // If the press is on the combo box, the click that follows would open the list again at
        // once. The flag makes onClickBefore skip that one opening, so a click on an open combo
        // box closes it.
        m_closedByOwnClick = view == m_owner;
        list->hide();
        break;
    }
    default:
        break;
    }
}

void tcomboboximpl::takeItem(View* listView, int64_t index)
{
    // A named drop view may be some other kind of view; clicks on it choose nothing here.
    auto* list = dynamic_cast<ListView*>(listView);
    if (!list)
        return;
    // A click on the list itself, outside its rows, names the list's own id
    // where an item index would stand: it chooses nothing.
    if (index < 0 || index >= list->getItemsCount()) {
        MLOG(19, kComboTag, "click on the list outside its items:%lld", static_cast<long long>(index));
        return;
    }
    tViewHold hold(list);
    View* view = list->getItemView(static_cast<int>(index));
    // A row without a view still becomes the chosen index, with an empty text.
    m_owner->setText(view ? view->getText() : TWideString());
    m_index = static_cast<int>(index);
    if (list->getVisibility() == VISIBILITY_SHOWN)
        list->hide();
}

// Under the combo box, right edges lined up, as wide as the combo box, and
// ending 10 pixels above its parent's lower edge at most.
void tcomboboximpl::placeDropView(View* drop)
{
    View* parent = drop->getParent();
    if (!parent) {
        ZASSERT_AT("kelm::ComboBox::onClickBefore");
        return;
    }
    // Both rectangles are in window coordinates, while the position set below is relative to the
    // parent, hence the subtractions of the parent's origin.
    const RectInt combo = m_owner->getRectInWindow();
    const RectInt area = parent->getRectInWindow();
    const tBoxSides& margins = drop->getMargins();
    // Compared first so that placing the list again with the same width does not set the parameter
    // anew.
    if (drop->getWidthParam() != tLayoutParam { tLayoutParam::MODE_FIXED, combo.width })
        drop->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, combo.width });
    // With the parent at 0 and 300 high and the combo box ending at 130, the list may be 300 -
    // (130 + 10) = 160 high. A combo box too close to the lower edge gives 0, not a negative
    // height.
    const int maxHeight = std::max(0, area.height - (combo.bottom() - area.y + kListBottomGap));
    if (drop->impl()->maxheight != maxHeight) {
        drop->impl()->maxheight = maxHeight;
        // The limit was written straight into the view's data, so the layout has to be told about
        // it.
        drop->doLayoutParamsChanged(true);
    }
    drop->setPosition(combo.right() - combo.width - area.x - margins.left, combo.bottom() - area.y - margins.top);
}

// ---- The list of "Item" elements.

void tcomboboximpl::buildList(ResContext* context)
{
    auto* list = new ListView(context);
    // This reference belongs to m_list and is given back in the ComboBox destructor; it keeps the
    // list while it is in no window.
    list->addRef();
    // Items are views added one by one, all kept.
    list->listImpl()->m_loadAllItems = true;
    list->setFloat();
    list->setDrawSelectionRectEnable(false);
    if (list->getId() != m_listId) {
        // The old list has to be hidden before the name and id change, because getDropView finds
        // it through them.
        if (View* previous = m_owner->getDropView())
            previous->hide();
        // getDropView prefers a name over the id, so a name left here would hide the built list
        // from it.
        m_dropViewName = "";
        m_listId = list->getId();
        // Without a window yet, onDidAttachWindow adds the list later.
        if (View* window = m_owner->getWindow())
            window->addChild(list, -1);
    }
    list->hide();
    releaseObject(m_list);
    m_list = list;
}

void tcomboboximpl::addItem(XmlNode* element)
{
    // The list is made for the first item only, so a combo box without items has no built list.
    if (!m_list)
        buildList(m_owner->getResContext());
    auto* item = new TextView(nullptr);
    tViewHold hold(item);
    item->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    // Rows high enough to point at; an item's own "height" still holds.
    item->impl()->minheight = static_cast<int>(kItemMinHeight * DisplayMetrics::instance().density);
    m_list->addItemView(item, element);
}

void tcomboboximpl::readIndicatorWidth()
{
    ResContext* context = m_owner->getResContext();
    if (!context)
        return;
    tAttrValue value("?comboboxIndicatorWidth");
    // A theme without this value leaves the width unread, so the next draw or measure asks again.
    if (value.resolve(context, ACCEPT_DIMENSION).type == TYPE_NULL)
        return;
    m_indicatorWidth = static_cast<int>(value.readFloat(context, ACCEPT_DIMENSION));
    tBoxSides paddings = m_owner->getPaddings();
    // Setting the padding only on a difference avoids a needless new measure, as this also runs
    // from drawing and measuring.
    if (paddings.right != m_indicatorWidth) {
        paddings.right = m_indicatorWidth;
        m_owner->setPaddings(paddings);
        m_owner->markNeedsMeasure(true);
    }
}

// ---- ComboBox.

ComboBox::ComboBox(ResContext* context) : Button(nullptr)
{
    // Must exist before initWithResContext, since the property declarations take the address of a
    // field inside it. That is why Button is given a null context.
    m_combo = new tcomboboximpl(this);
    setEnabled(true);
    setClickable(true);
    setControlStates(setControlState(getControlStates(), STATE_FOCUSABLE, true));
    if (context)
        initWithResContext(context);
}

ComboBox::~ComboBox()
{
    // Comes first because the window's filter link points to m_combo, which is deleted below.
    m_combo->removeFilter(nullptr);
    if (ListView* list = m_combo->m_list) {
        // The list built here leaves the window with the combo box.
        if (View* parent = list->getParent())
            parent->removeChild(list);
        // Gives back the reference taken in buildList, after the parent has let go of the list.
        releaseObject(list);
        m_combo->m_list = nullptr;
    }
    delete m_combo;
    m_combo = nullptr;
}

std::vector<TAnsiString> ComboBox::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:buttonStyle"), TAnsiString("kelm:comboboxStyle") };
}

void ComboBox::onInitPropertyList(PropertyList* list)
{
    Button::onInitPropertyList(list);
    if (m_comboPropertiesDeclared)
        return;
    Property* style = list->addEnumProperty("comboboxStyle", PROPTYPE_ENUM, &m_combo->m_comboboxStyle, 4);
    style->addEnumValue(COMBOBOX_NORMAL, "normal", false);
    style->addEnumValue(COMBOBOX_DROPLIST, "dropList", false);
    list->addProperty("index", PROPTYPE_INT, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const int index = static_cast<int>(value.readFloat(context, ACCEPT_ALL_BUT_STRING));
            // Before loading ends the items may not be there, so the number is only kept;
            // onDidXmlLoaded chooses it.
            if (m_combo->m_loaded)
                selectIndex(index);
            else
                m_combo->m_index = index;
            return PARSE_HANDLED;
        });
    // Replaces the button's property of that name: the combo box opens the
    // named view as its list.
    list->addProperty("dropView", PROPTYPE_VALUE, nullptr, tAttrValue(),
        [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            // Only the name is kept and it is looked up at each use, so the view may come later in
            // the layout than the combo box.
            m_combo->m_dropViewName = value.readText(context);
            return PARSE_HANDLED;
        });
}

void ComboBox::onPropertiesDeclared()
{
    Button::onPropertiesDeclared();
    m_comboPropertiesDeclared = true;
}

bool ComboBox::arePropertiesDeclared()
{
    return m_comboPropertiesDeclared && Button::arePropertiesDeclared();
}

tparseResult ComboBox::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    (void)context;
    // Elements other than "items" are passed over and still answered as handled. Upper and lower
    // case are treated alike.
    if (strcasecmp(element->name(), "items") != 0)
        return PARSE_HANDLED;
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (!child->isElement())
            continue;
        if (strcasecmp(child->name(), "Item") != 0) {
            MLOG(17, kComboTag, "unknow node:%s", child->name());
            continue;
        }
        m_combo->addItem(child);
    }
    return PARSE_HANDLED;
}

void ComboBox::onDidXmlLoaded(tparseResult childrenResult)
{
    // The view's own step resolves the bindings a layout gave the combo box.
    Button::onDidXmlLoaded(childrenResult);
    m_combo->m_loaded = true;
    if (m_combo->m_index >= 0) {
        const int index = m_combo->m_index;
        // selectIndex returns early for the current index, so a stored 2 is reset to -1 before 2
        // is chosen. If there is no built list, the index stays at -1.
        m_combo->m_index = -1;
        selectIndex(index);
    }
}

void ComboBox::dumpResourceTree()
{
    Button::dumpResourceTree();
    // Only items of the built list are written out, not the content of a named drop view.
    if (!m_combo->m_dropViewName.isEmpty() || !m_combo->m_list)
        return;
    MLOG(19, kComboTag, "<items>");
    for (int i = 0; i < m_combo->m_list->getItemsCount(); ++i) {
        View* item = m_combo->m_list->getItemView(i);
        MLOG(19, kComboTag, "  <item text=\"%s\"/>", item ? item->getText().toUtf8().c_str() : "");
    }
    MLOG(19, kComboTag, "</items>");
}

void ComboBox::selectIndex(int index)
{
    if (index == m_combo->m_index || !m_combo->m_list)
        return;
    // A position outside the list empties the text: with three items, both 3 and -1 do so, and
    // that number is kept as the index.
    View* item = index >= 0 && index < m_combo->m_list->getItemsCount() ? m_combo->m_list->getItemView(index) : nullptr;
    setText(item ? item->getText() : TWideString());
    m_combo->m_index = index;
}

int ComboBox::getIndex() const
{
    return m_combo->m_index;
}

int ComboBox::getComboboxStyle() const
{
    return m_combo->m_comboboxStyle;
}

ListView* ComboBox::getItemsList() const
{
    return m_combo->m_list;
}

// Looks the list up afresh on each call, by name if one is set and otherwise by id, so the result
// is null when the view is not in the window. The quiet setting is shared by all lookups and is
// put back afterwards.
View* ComboBox::getDropView()
{
    View* window = getWindow();
    if (!window)
        return nullptr;
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* view = nullptr;
    if (!m_combo->m_dropViewName.isEmpty())
        view = window->findViewByName(m_combo->m_dropViewName.c_str(), true);
    else if (m_combo->m_listId > 0)
        view = window->findViewById(m_combo->m_listId, true);
    View::setQuietLookup(quiet);
    return view;
}

bool ComboBox::isDropListOpen()
{
    View* drop = getDropView();
    return drop && drop->getVisibility() == VISIBILITY_SHOWN;
}

bool ComboBox::onClickBefore(uint32_t keyFlags, int x, int y)
{
    (void)keyFlags;
    (void)x;
    (void)y;
    MLOG(19, kComboTag, "ComboBox::onClickBefore this:%s", toString().c_str());
    if (!m_combo->m_closedByOwnClick)
        openDropList();
    // Cleared on every click, so one closing press suppresses one opening at most.
    m_combo->m_closedByOwnClick = false;
    return true;
}

void ComboBox::openDropList()
{
    View* drop = getDropView();
    if (!drop)
        return;
    tViewHold holdSelf(this);
    tViewHold holdDrop(drop);
    drop->setFloat();
    // The height follows the content, and placeDropView then caps it.
    if (drop->getHeightParam().mode != tLayoutParam::MODE_WRAP_CONTENT)
        drop->setHeightParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });
    // The filter compares clicks and presses with this id, so it must name the view being opened,
    // which may be a named one.
    m_combo->m_listId = drop->getId();
    m_combo->installFilter(m_combo->windowOf());
    // Placed before it is shown, so it does not appear at its old position.
    m_combo->placeDropView(drop);
    drop->show();
}

void ComboBox::onDrawText(Canvas& canvas)
{
    if (getVisibility() != VISIBILITY_SHOWN)
        return;
    if (m_combo->m_indicatorWidth < 0)
        m_combo->readIndicatorWidth();
    Button::onDrawText(canvas);
}

RectInt ComboBox::measureContentSize(const tMeasureSpec& width)
{
    if (m_combo->m_indicatorWidth < 0)
        m_combo->readIndicatorWidth();
    RectInt content = Button::measureContentSize(width);
    // Widens the measured content so that the indicator has room beside the text.
    if (m_combo->m_indicatorWidth > 0)
        content.width += m_combo->m_indicatorWidth;
    return content;
}

bool ComboBox::onResContextChanged()
{
    const bool answer = Button::onResContextChanged();
    // A new context may bring another theme value. If it has none, the width stays at -1 and is
    // asked for again later.
    m_combo->m_indicatorWidth = -1;
    m_combo->readIndicatorWidth();
    return answer;
}

void ComboBox::onDidRectChanged(const RectInt& previous)
{
    Button::onDidRectChanged(previous);
    // The filter is installed on opening, so without it the list was not opened in this window and
    // needs no new place.
    if (!m_combo->m_filterInstalled)
        return;
    View* drop = getDropView();
    if (drop && drop->getVisibility() == VISIBILITY_SHOWN)
        m_combo->placeDropView(drop);
}

void ComboBox::onDidAttachWindow(View* window)
{
    Button::onDidAttachWindow(window);
    // The built list lives in the combo box's window.
    ListView* list = m_combo->m_list;
    // If a named view was opened last, m_listId holds its id and the built list stays where it is.
    if (!list || !window || list->getWindow() == window || m_combo->m_listId != list->getId())
        return;
    // The list must leave its old parent before it joins the new window.
    if (View* parent = list->getParent())
        parent->removeChild(list);
    window->addChild(list, -1);
}

void ComboBox::onWillDetachWindow(View* window)
{
    // Done while the window is still known, so that it does not keep calling a combo box that has
    // left it.
    m_combo->removeFilter(dynamic_cast<Window*>(window));
    // A press whose click never came must not suppress the first opening in the next window.
    m_combo->m_closedByOwnClick = false;
    Button::onWillDetachWindow(window);
}

} // namespace kelm

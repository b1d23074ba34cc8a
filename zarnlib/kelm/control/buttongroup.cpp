// ButtonGroup, TabBar and PageGroup.

#include "kelm/control/buttongroup.h"

#include "kelm/control/button.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Keeps the down state of push buttons, a tab index and the visible page in step.
// ButtonGroup::checkButton raises the other buttons, lowers the chosen one and reports each change
// through onButtonDown. TabBar overrides that hook to work out its index from its children,
// announces the index and passes it to the linked PageGroup, which shows the matching child. A
// call to setTabIndex runs the other way, from index to button, with m_selecting stopping the hook
// from feeding back. Indexes given while a layout loads are only stored, and take effect in
// onDidXmlLoaded.
const char* const kTag = "kl.tabbar..";

tAttrValue intValue(int number)
{
    tAttrValue value;
    value.setInt(TYPE_INT_DEC, number);
    return value;
}

// The value is resolved first, since its class is known only afterwards. A float loses its
// fraction (2.9 gives 2), and a value that is neither float nor int counts as 0.
int readInt(tAttrValue& value, ResContext* context)
{
    value.resolve(context, ACCEPT_ALL_BUT_STRING);
    if (value.isFloatClass())
        return static_cast<int>(value.floatValue());
    return value.isIntClass() ? value.intValue() : 0;
}

PushButton* asPushButton(View* view)
{
    return view && view->isKindOf(CLASSID_PUSHBUTTON) ? static_cast<PushButton*>(view) : nullptr;
}

// Visits the push buttons of a group in child order without entering nested
// groups; the visitor answers true to stop.
template <typename Visit>
bool forEachPushButton(View* parent, Visit&& visit)
{
    for (View* child = parent->firstChild(); child; child = child->nextSibling()) {
        if (PushButton* button = asPushButton(child)) {
            if (visit(button))
                return true;
            // A push button's own children are not searched.
            continue;
        }
        // Buttons below a nested group answer to that group, so raising them from here would break
        // its choice.
        if (child->isKindOf(CLASSID_BUTTONGROUP))
            continue;
        if (forEachPushButton(child, visit))
            return true;
    }
    return false;
}

} // namespace

// ---- ButtonGroup.

ButtonGroup::ButtonGroup(ResContext* context) : StackLayout(static_cast<ResContext*>(nullptr))
{
    // Virtual calls made in a base constructor do not reach the overrides of this class, so the
    // base gets a null context and initialisation starts here.
    if (context)
        initWithResContext(context);
}

ButtonGroup::~ButtonGroup() = default;

void ButtonGroup::onPropertiesDeclared()
{
    m_groupPropertiesDeclared = true;
    StackLayout::onPropertiesDeclared();
}

bool ButtonGroup::arePropertiesDeclared()
{
    // Both flags are needed: the base class may have declared its properties while this level has
    // not.
    return m_groupPropertiesDeclared && StackLayout::arePropertiesDeclared();
}

std::vector<TAnsiString> ButtonGroup::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:buttonGroupStyle") };
}

PushButton* ButtonGroup::getDownButton()
{
    PushButton* found = nullptr;
    forEachPushButton(this, [&](PushButton* button) {
        if (!button->isDown())
            return false;
        found = button;
        return true;
    });
    return found;
}

// Does nothing for a button that is already down, so "bd" is not repeated. With A down, checking C
// raises A and fires "bd" for A, then lowers C and fires "bd" for C.
void ButtonGroup::checkButton(ButtonGroup* group, PushButton* button)
{
    if (!group || !button || button->isDown())
        return;
    tViewHold holdGroup(group);
    tViewHold holdButton(button);
    // Collected before anything changes, because the notifications below run handlers that may
    // alter the children being walked.
    std::vector<PushButton*> raised;
    forEachPushButton(group, [&](PushButton* other) {
        if (other != button && other->isDown())
            raised.push_back(other);
        return false;
    });
    for (PushButton* other : raised) {
        tViewHold hold(other);
        other->setDown(false);
        group->onButtonDown(other);
        group->fireNotify("bd", reinterpret_cast<int64_t>(other));
    }
    // A handler run while the others were raised may have put this button down already; going on
    // would report it twice.
    if (button->isDown())
        return;
    button->setDown(true);
    group->onButtonDown(button);
    group->fireNotify("bd", reinterpret_cast<int64_t>(button));
}

// ---- TabBar.

TabBar::TabBar(ResContext* context) : ButtonGroup(nullptr)
{
    if (context)
        initWithResContext(context);
}

TabBar::~TabBar() = default;

void TabBar::onInitPropertyList(PropertyList* list)
{
    if (!m_tabPropertiesDeclared) {
        // Stored as written; applied once the bar has loaded.
        list->addProperty("tabIndex", PROPTYPE_INT, &m_tabIndex, intValue(-1));
        list->addProperty("pageGroup", PROPTYPE_STRING, &m_pageGroupName);
    }
    ButtonGroup::onInitPropertyList(list);
}

void TabBar::onPropertiesDeclared()
{
    m_tabPropertiesDeclared = true;
    ButtonGroup::onPropertiesDeclared();
}

bool TabBar::arePropertiesDeclared()
{
    return m_tabPropertiesDeclared && ButtonGroup::arePropertiesDeclared();
}

std::vector<TAnsiString> TabBar::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:buttonGroupStyle"), TAnsiString("kelm:TabBarStyle") };
}

PageGroup* TabBar::getPageGroup() const
{
    View* window = getWindow();
    // An id of 0 means no link. The kind is checked below because the id alone does not prove that
    // the view is a page group.
    if (m_pageGroupId <= 0 || !window)
        return nullptr;
    View* found = window->getId() == m_pageGroupId ? window : window->findViewById(m_pageGroupId, true);
    return found && found->isKindOf(CLASSID_PAGEGROUP) ? static_cast<PageGroup*>(found) : nullptr;
}

void TabBar::setPageGroup(PageGroup* pageGroup)
{
    if (pageGroup && pageGroup->getId() == m_pageGroupId && getPageGroup() == pageGroup)
        return;
    m_pageGroupId = pageGroup ? pageGroup->getId() : 0;
    if (!pageGroup)
        return;
    // A bar without a choice takes its first tab, and setTabIndex then turns the pages. Otherwise
    // only the new group has to catch up: with tab 2 chosen it goes to page 2 and "tbc" is not
    // fired.
    if (m_tabIndex == -1)
        setTabIndex(0);
    else
        pageGroup->setActiveIndex(m_tabIndex);
}

void TabBar::setTabIndex(int index)
{
    setTabIndex(index, false);
}

// fromButton says the buttons already show the choice, so only the index, the notification and the
// pages follow. An index with no push button behind it is still stored and passed on.
void TabBar::setTabIndex(int index, bool fromButton)
{
    if (index == m_tabIndex)
        return;
    tViewHold hold(this);
    m_tabIndex = index;
    if (!fromButton) {
        // checkButton calls onButtonDown, which would resync and enter this method again; the flag
        // makes it ignore those calls.
        m_selecting = true;
        if (PushButton* button = asPushButton(index >= 0 ? childAt(index) : nullptr))
            ButtonGroup::checkButton(this, button);
        m_selecting = false;
    }
    MLOG(20, kTag, "TabBar::setTabIndex,index:%d,this:%s", m_tabIndex, toString().c_str());
    fireNotify("tbc", m_tabIndex);
    // Reads the member, not the argument: a "tbc" handler may have chosen another tab, and the
    // pages must not be turned back.
    if (PageGroup* pages = getPageGroup())
        pages->setActiveIndex(m_tabIndex);
}

void TabBar::resync(bool fromButton)
{
    int index = 0;
    int found = -1;
    // Children that are not buttons count too: for button, label, down button the result is 2.
    // Buttons deeper in the tree are not seen.
    for (View* child = firstChild(); child; child = child->nextSibling(), ++index) {
        PushButton* button = asPushButton(child);
        if (button && button->isDown()) {
            found = index;
            break;
        }
    }
    setTabIndex(found, fromButton);
}

void TabBar::onButtonDown(PushButton* button)
{
    // Raised buttons are ignored. checkButton raises the old button before lowering the new one,
    // and a resync in between would announce -1.
    if (button && button->isDown() && !m_selecting)
        resync(true);
}

void TabBar::addChild(View* child, int index)
{
    ButtonGroup::addChild(child, index);
    // A child inserted ahead of the down button moves its index, say from 1 to 2. During loading
    // this waits, as the stored index is applied at the end.
    if (loadState() != 1)
        resync(false);
}

void TabBar::removeChild(View* child)
{
    ButtonGroup::removeChild(child);
    // Removing the down button leads to index -1, which hides all pages.
    if (loadState() != 1 && !impl()->dying)
        resync(false);
}

void TabBar::linkPageGroupByName(bool waitForWindow)
{
    View* window = getWindow();
    if (m_pageGroupName.isEmpty() || !window)
        return;
    if (waitForWindow && window->loadState() == 1) {
        // The page group may come later in the layout: look once it has loaded.
        const int id = getId();
        TAnsiString key;
        key.format("tabbar.pagegroup_%d", id);
        // The callback captures the id and not the bar, which may be gone when the window has
        // loaded. It unregisters itself, so it runs once.
        window->registerNotify(
            "wxl",
            [id](View* loaded, int64_t) {
                loaded->unregisterNotifyInCalling();
                View* found = loaded->findViewById(id, true);
                if (found && found->isKindOf(CLASSID_TABBAR))
                    static_cast<TabBar*>(found)->linkPageGroupByName(false);
            },
            key.c_str());
        return;
    }
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* found = window->findViewByName(m_pageGroupName.c_str(), true);
    View::setQuietLookup(quiet);
    if (found && found->isKindOf(CLASSID_PAGEGROUP))
        setPageGroup(static_cast<PageGroup*>(found));
    else
        MLOG(17, kTag, "TabBar:no page group named %s", m_pageGroupName.c_str());
}

void TabBar::onDidXmlLoaded(tparseResult childrenResult)
{
    ButtonGroup::onDidXmlLoaded(childrenResult);
    tViewHold hold(this);
    linkPageGroupByName(true);
    const int stored = m_tabIndex;
    // Without this reset setTabIndex would see no change and return. For a stored 2, the reset
    // lets it lower child 2 and fire "tbc" with 2.
    m_tabIndex = -1;
    setTabIndex(stored == -1 ? 0 : stored);
}

void TabBar::onDidAttachWindow(View* window)
{
    ButtonGroup::onDidAttachWindow(window);
    // A bar still loading is linked by onDidXmlLoaded instead.
    if (!getPageGroup() && loadState() != 1)
        linkPageGroupByName(true);
}

// ---- PageGroup.

PageGroup::PageGroup(ResContext* context) : StackLayout(context)
{
    m_activeIndex = -1;
    setHorizontal();
    impl()->scrollbarMode = 0;
    if (context)
        initWithResContext(context);
}

PageGroup::~PageGroup() = default;

void PageGroup::onInitPropertyList(PropertyList* list)
{
    if (!m_pagePropertiesDeclared) {
        list->addProperty("activeIndex", PROPTYPE_INT, nullptr, intValue(-1),
            [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                const int index = readInt(value, context);
                // The pages may not exist yet, so the index is only kept for onDidXmlLoaded.
                if (loadState() == 1)
                    m_activeIndex = index < 0 ? -1 : index;
                else
                    setActiveIndex(index);
                return PARSE_HANDLED;
            });
    }
    StackLayout::onInitPropertyList(list);
}

void PageGroup::onPropertiesDeclared()
{
    m_pagePropertiesDeclared = true;
    StackLayout::onPropertiesDeclared();
}

bool PageGroup::arePropertiesDeclared()
{
    return m_pagePropertiesDeclared && StackLayout::arePropertiesDeclared();
}

// An index of -1 or one past the last child matches nothing, so every page is hidden.
void PageGroup::showByIndex()
{
    int index = 0;
    for (View* child = firstChild(); child; child = child->nextSibling(), ++index) {
        if (index == m_activeIndex)
            child->show();
        else
            child->hide();
    }
}

void PageGroup::setActiveIndex(int index)
{
    // All negative values become -1, so going from -1 to -5 is no change and fires nothing.
    if (index < 0)
        index = -1;
    if (index == m_activeIndex)
        return;
    tViewHold hold(this);
    m_activeIndex = index;
    showByIndex();
    View* page = index >= 0 ? childAt(index) : nullptr;
    fireNotify("tpc", reinterpret_cast<int64_t>(page));
}

void PageGroup::onDidXmlLoaded(tparseResult childrenResult)
{
    StackLayout::onDidXmlLoaded(childrenResult);
    // Called directly because setActiveIndex would return early for the index already stored,
    // leaving the pages as loaded. No "tpc" is fired here.
    showByIndex();
}

} // namespace kelm

// The controls' rows of the layout-tag table (window/layouttags.h): the tag
// and what it makes. Rows that ignore the creation context build the control
// without it; the layout loader still gives it its default styles and
// attributes. A row without maker makes a plain View (logged) until its
// control is built.

#include "kelm/control/controltags.h"

#include "kelm/control/biglistview.h"
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/combobox.h"
#include "kelm/control/edit.h"
#include "kelm/control/grouplistview.h"
#include "kelm/control/iconlistview.h"
#include "kelm/control/listview.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/progressbar.h"
#include "kelm/control/richlistview.h"
#include "kelm/control/scrollbar.h"
#include "kelm/control/splitter.h"
#include "kelm/control/textview.h"
#include "kelm/control/treeview.h"
#include "kelm/view/viewhooks.h"
#include "kelm/resource/componentregister.h"
#include "kelm/view/stacklayout.h"
#include "kelm/window/layouttags.h"

namespace kelm {

namespace {

// Maps layout tag names to functions that build controls, and offers that one table to two users.
// controlLayoutTags hands out the table itself, while registerControlTags wraps the maker of each
// row in a creator object and gives it to the component registry. Several tags can build the same
// class: Text and Label both make a TextView, and hstack and vstack make a StackLayout with a
// fixed orientation. Apart from the table, installControlHooks fills the hook through which views
// get a scroll bar. A new control needs just one row here to reach both users of the table.
const tLayoutTagRow kControlTags[] = {
    { "StackLayout", [](ResContext* context) -> Component* { return new StackLayout(context); } },
    { "TextView", [](ResContext* context) -> Component* { return new TextView(context); } },
    { "Button", [](ResContext* context) -> Component* { return new Button(context); } },
    { "ComboBox", [](ResContext* context) -> Component* { return new ComboBox(context); } },
    { "RadioButton", [](ResContext* context) -> Component* { return new RadioButton(context); } },
    { "PushButton", [](ResContext* context) -> Component* { return new PushButton(context); } },
    { "ButtonGroup", [](ResContext* context) -> Component* { return new ButtonGroup(context); } },
    { "CheckBox", [](ResContext* context) -> Component* { return new CheckBox(context); } },
    { "ListView", [](ResContext* context) -> Component* { return new ListView(context); } },
    { "BigListView", [](ResContext*) -> Component* { return new BigListView(nullptr); } },
    { "IconListView", [](ResContext*) -> Component* { return new IconListView(nullptr); } },
    { "GroupListView", [](ResContext*) -> Component* { return new GroupListView(nullptr); } },
    { "TreeView", [](ResContext*) -> Component* { return new TreeView(nullptr); } },
    { "TabBar", [](ResContext* context) -> Component* { return new TabBar(context); } },
    { "PageGroup", [](ResContext* context) -> Component* { return new PageGroup(context); } },
    { "Splitter", [](ResContext* context) -> Component* { return new Splitter(context); } },
    { "RichListView", [](ResContext* context) -> Component* { return new RichListView(context); } },
    { "PopupMenu", [](ResContext* context) -> Component* { return new PopupMenu(context); } },
    { "Progressbar", [](ResContext* context) -> Component* { return new Progressbar(context); } },
    { "Scrollbar", [](ResContext* context) -> Component* { return new Scrollbar(context); } },
    { "Edit", [](ResContext* context) -> Component* { return new Edit(context); } },
    { "Text", [](ResContext*) -> Component* { return new TextView(nullptr); } },
    { "Label", [](ResContext*) -> Component* { return new TextView(nullptr); } },
    { "Option", [](ResContext*) -> Component* { return new RadioButton(nullptr); } },
    { "hstack", [](ResContext*) -> Component* { return new StackLayout(StackLayout::ORIENTATION_HORIZONTAL); } },
    { "vstack", [](ResContext*) -> Component* { return new StackLayout(StackLayout::ORIENTATION_VERTICAL); } },
};

// Turns a table row's maker into the Creator object the registry works with, so one class serves
// all the tags. It calls the maker without a check, which is why registerControlTags leaves out
// rows that have none.
class tControlTagCreator : public ComponentRegister::Creator {
public:
    explicit tControlTagCreator(tLayoutTagMaker create) : m_create(create) {}
    Component* create(ResContext* context) override { return m_create(context); }

private:
    tLayoutTagMaker m_create { nullptr };
};

} // namespace

// Gives out the table itself, not a copy: it has static storage, so the pointer stays good and
// must not be freed. The count is in rows, and a caller that passes null for it gets just the
// table.
const tLayoutTagRow* controlLayoutTags(int* count)
{
    if (count)
        *count = static_cast<int>(sizeof(kControlTags) / sizeof(kControlTags[0]));
    return kControlTags;
}

void registerControlTags()
{
    // Each call makes a new creator per row and hands the pointer to the registry; nothing here
    // keeps it.
    for (const tLayoutTagRow& row : kControlTags) {
        if (row.make)
            ComponentRegister::registerCreator(row.tag, new tControlTagCreator(row.make));
    }
}

} // namespace kelm

namespace kelm {

void installControlHooks(ViewHooks& hooks)
{
    // A hook that is already set stays, so a caller who wants another scroll bar must set it
    // before this call. The layout name goes on to the new Scrollbar unchanged.
    if (!hooks.newScrollbar) {
        hooks.newScrollbar = [](ResContext* context, const char* layoutName) -> View* {
            return new Scrollbar(context, layoutName);
        };
    }
}

} // namespace kelm

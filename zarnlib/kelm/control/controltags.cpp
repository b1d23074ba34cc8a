// The controls' rows of the layout-tag table: each control family fills in
// the maker of its tags. A row without maker makes a plain View (logged).

#include "kelm/window/layouttags.h"

namespace kelm {

const tLayoutTagRow* controlLayoutTags(int* count)
{
    static const tLayoutTagRow rows[] = {
        { "StackLayout", nullptr },
        { "Edit", nullptr },
        { "TextView", nullptr },
        { "Button", nullptr },
        { "ComboBox", nullptr },
        { "RadioButton", nullptr },
        { "PushButton", nullptr },
        { "ButtonGroup", nullptr },
        { "CheckBox", nullptr },
        { "ListView", nullptr },
        { "BigListView", nullptr },
        { "IconListView", nullptr },
        { "RichListView", nullptr },
        { "GroupListView", nullptr },
        { "TreeView", nullptr },
        { "Splitter", nullptr },
        { "PopupMenu", nullptr },
        { "TabBar", nullptr },
        { "PageGroup", nullptr },
        { "Progressbar", nullptr },
        { "Scrollbar", nullptr },
        { "Text", nullptr },
        { "Label", nullptr },
        { "Option", nullptr },
        { "hstack", nullptr },
        { "vstack", nullptr },
    };
    if (count)
        *count = static_cast<int>(sizeof(rows) / sizeof(rows[0]));
    return rows;
}

} // namespace kelm

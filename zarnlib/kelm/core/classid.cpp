#include "kelm/core/classid.h"

namespace kelm {

namespace {

// The nearest base with an id of its own, for every class id; 0 ends a chain.
// Classes that keep their base's answers (Style, BigListView, the
// application's windows, ...) have no entry: they answer their base's id.
int baseOf(int id)
{
    static const int kBases[] = {
        CLASSID_BUTTON,           // PushButton
        CLASSID_STACKLAYOUT,      // ButtonGroup
        CLASSID_COMPONENT,        // View
        CLASSID_TEXTVIEW,         // Button
        CLASSID_CONTROLWINDOW,    // PopupMenu
        CLASSID_RESOBJECT,        // ResItemObject
        CLASSID_OBJECT,           // ResObject
        CLASSID_STACKLAYOUT,      // Window
        CLASSID_WINDOW,           // Dialog
        CLASSID_WINDOW,           // ControlWindow
        CLASSID_OBJECT,           // Application
        CLASSID_VIEW,             // StackLayout
        CLASSID_RESOBJECT,        // Component
        CLASSID_DRAWABLE,         // ImageDrawable
        CLASSID_VIEW,             // Progressbar
        CLASSID_VIEW,             // ListView
        CLASSID_ATTRSTATELIST,    // ColorStateList
        CLASSID_RESITEMOBJECT,    // Drawable
        CLASSID_DRAWABLE,         // TransparentDrawable
        CLASSID_DRAWABLE,         // ShapeDrawable
        CLASSID_RESITEMOBJECT,    // AttrStateList
        CLASSID_VIEW,             // TextView
        CLASSID_VIEW,             // Edit
        CLASSID_COMPONENT,        // Resources
        CLASSID_OBJECT,           // TAttrList
        CLASSID_TEXTVIEW,         // Splitter
        CLASSID_LISTVIEW,         // GroupListView
        0,                        // Object
        CLASSID_RESITEMOBJECT,    // Animation
        CLASSID_ANIMATION,        // ObjectAnimator
        CLASSID_ATTRSTATELIST,    // AnimationStateList
        CLASSID_OBJECT,           // Layer
        CLASSID_STACKLAYOUT,      // Scrollbar
        CLASSID_TATTRLIST,        // Theme
        CLASSID_LISTVIEW,         // RichListView
        CLASSID_LISTVIEW,         // IconListView
        CLASSID_LISTVIEW,         // TreeView
        CLASSID_BUTTON,           // ComboBox
        CLASSID_BUTTONGROUP,      // TabBar
        CLASSID_STACKLAYOUT,      // PageGroup
        CLASSID_PUSHBUTTON,       // RadioButton
        CLASSID_BUTTON,           // CheckBox
        CLASSID_DRAWABLE,         // LayerDrawable
        CLASSID_DRAWABLE,         // SelectorDrawable
        CLASSID_DRAWABLE,         // VectorDrawable
        CLASSID_DRAWABLE,         // ClipDrawable
    };
    static_assert(sizeof(kBases) / sizeof(kBases[0]) == CLASSID_LAST - CLASSID_FIRST + 1, "one base per id");
    if (id < CLASSID_FIRST || id > CLASSID_LAST)
        return 0;
    return kBases[id - CLASSID_FIRST];
}

} // namespace

int classIdBase(int id) { return baseOf(id); }

bool classIdIsKindOf(int ownId, int askedId)
{
    // Chains are at most eight long; the bound only guards the walk.
    for (int id = ownId, steps = 0; id != 0 && steps <= CLASSID_LAST - CLASSID_FIRST; id = baseOf(id), ++steps) {
        if (id == askedId)
            return true;
    }
    return askedId == CLASSID_OBJECT;
}

} // namespace kelm

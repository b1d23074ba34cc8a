#pragma once
// Run-time class ids of the framework's classes. Only equality matters: no
// file, message or other process sees them. Fixed at compile time so that
// every class with an id of its own has a distinct one.

namespace kelm {

enum tClassId {
    CLASSID_PUSHBUTTON = 100,
    CLASSID_BUTTONGROUP,
    CLASSID_VIEW,
    CLASSID_BUTTON,
    CLASSID_POPUPMENU,
    CLASSID_RESITEMOBJECT,
    CLASSID_RESOBJECT,
    CLASSID_WINDOW,
    CLASSID_DIALOG,
    CLASSID_CONTROLWINDOW,
    CLASSID_APPLICATION,
    CLASSID_STACKLAYOUT,
    CLASSID_COMPONENT,
    CLASSID_IMAGEDRAWABLE,
    CLASSID_PROGRESSBAR,
    CLASSID_LISTVIEW,
    CLASSID_COLORSTATELIST,
    CLASSID_DRAWABLE,
    CLASSID_TRANSPARENTDRAWABLE,
    CLASSID_SHAPEDRAWABLE,
    CLASSID_ATTRSTATELIST,
    CLASSID_TEXTVIEW,
    CLASSID_EDIT,
    CLASSID_RESOURCES,
    CLASSID_TATTRLIST,
    CLASSID_SPLITTER,
    CLASSID_GROUPLISTVIEW,
    CLASSID_OBJECT,
    CLASSID_ANIMATION,
    CLASSID_OBJECTANIMATOR,
    CLASSID_ANIMATIONSTATELIST,
    CLASSID_LAYER,
    CLASSID_SCROLLBAR,
    CLASSID_THEME,
    CLASSID_RICHLISTVIEW,
    CLASSID_ICONLISTVIEW,
    CLASSID_TREEVIEW,
    CLASSID_COMBOBOX,
    CLASSID_TABBAR,
    CLASSID_PAGEGROUP,
    CLASSID_RADIOBUTTON,
    CLASSID_CHECKBOX,
    CLASSID_LAYERDRAWABLE,
    CLASSID_SELECTORDRAWABLE,
    CLASSID_VECTORDRAWABLE,
    CLASSID_CLIPDRAWABLE,

    CLASSID_FIRST = CLASSID_PUSHBUTTON,
    CLASSID_LAST = CLASSID_CLIPDRAWABLE,
};

static_assert(CLASSID_OBJECT == 127 && CLASSID_CLIPDRAWABLE == 145, "class ids 100..145");

// The id of the nearest base class that has an id of its own (0 for Object
// and for ids outside the table).
int classIdBase(int id);
// The kind test every class answers: true for its own id and the ids of all
// its bases, Object's included. A class that keeps its base's classId (a
// Style is a Theme) answers its base's kinds, so no class overrides isKindOf.
bool classIdIsKindOf(int ownId, int askedId);

} // namespace kelm

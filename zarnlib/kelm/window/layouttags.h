#pragma once
// The layout tags the application registers with the component registry,
// and the rows the controls add to them. The application's table names all
// thirty tags in their registration order; the tags of views and windows are
// made here, every other tag by the controls' row of that name
// (control/controltags.cpp). A tag whose row has no maker yet logs once and
// makes a plain View (a hidden one for PopupMenu), so that layouts naming it
// still load. UI thread only.

namespace kelm {

class Component;
class ResContext;

// Makes a new component (no reference taken) for a layout element.
using tLayoutTagMaker = Component* (*)(ResContext* context);

struct tLayoutTagRow {
    const char* tag;
    tLayoutTagMaker make; // null: not built yet
};

// The controls' rows (control/controltags.cpp); count receives their number.
const tLayoutTagRow* controlLayoutTags(int* count);

// The controls' view hooks (the scroll bar maker), installed by the
// application where none is set (control/controltags.cpp).
struct ViewHooks;
void installControlHooks(ViewHooks& hooks);

// False for a tag (ignoring case) that loads as a plain View because its
// control is not built yet, and for tags outside the table.
bool isLayoutTagBuilt(const char* tag);

// The thirty tags in registration order.
const char* const* layoutTagNames(int* count);

} // namespace kelm

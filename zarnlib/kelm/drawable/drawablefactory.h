#pragma once
// Makes drawables from XML elements by their root tag, and from reference
// texts. Each drawable kind registers its tag in registerBuiltinKinds
// (drawablefactory.cpp); tests and later kinds may add their own with
// registerDrawableKind.

#include "kelm/drawable/drawable.h"

namespace kelm {

class AttrStateList;
class ResContext;
class XmlNode;

// A new, empty drawable of one kind (reference count 0).
using tDrawableCreator = Drawable* (*)();
// A new selector drawable whose items are a copy of the list.
using tStateListDrawableCreator = Drawable* (*)(const AttrStateList& list);

// Tags compare without regard to case; a later registration of a tag
// replaces the earlier one.
void registerDrawableKind(const char* tag, tDrawableCreator creator);
bool hasDrawableKind(const char* tag);
void setStateListDrawableCreator(tStateListDrawableCreator creator);

// A new, unloaded drawable holding the element for a known root tag, else
// null (nothing is logged: the caller reports the element).
Drawable* createDrawableFromXmlNode(XmlNode* element);
// A new, empty drawable of the kind registered for the tag, or null.
Drawable* createDrawableOfKind(const char* tag);
// A selector drawable over a copy of the list, or null while no selector
// kind is registered.
Drawable* createDrawableFromStateList(const AttrStateList& list);
// The drawable a reference names ("@drawable/x", "@kelm:drawable/y"),
// bound to the context and loaded (a new reference), or null.
Drawable* drawableFromString(const char* text, ResContext* context);

// Drawables reached through references ("@drawable/x" inside a drawable)
// nest at most this deep, and one reference (or one copy of a layer list)
// makes at most this many; a drawable that refers to itself is refused.
// Each stop has its log line.
constexpr int kMaxDrawableNesting = 32;
constexpr int kMaxDrawablesMade = 1000;

// Puts the drawables behind the attribute values' hooks (drawables from
// resource objects and colours, re-theming); done by the first context.
void installDrawableHooks();

} // namespace kelm

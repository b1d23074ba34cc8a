#pragma once
// What attribute values need from types built on top of them: the resource
// packages (references, loading), contexts (their theme), state lists and
// drawables. Each of those installs its hooks when it is built; a missing
// hook makes the operation fail as an unknown resource would.

namespace kelm {

class Object;
class ResContext;
class TAttrList;
class Drawable;
class ColorStateList;
struct tAttrValue;

struct tAttrValueHooks {
    // The theme of a context, or null.
    TAttrList* (*themeOf)(const ResContext* context) = nullptr;
    // Puts the resource a "@" reference names into the value (the context's
    // package, or the application's); false, with the value untouched, when
    // there is none.
    bool (*resolveReference)(const ResContext* context, const char* reference, tAttrValue& into) = nullptr;
    // Loads a resource item object in the context; false when loading failed.
    bool (*ensureLoaded)(Object* object, const ResContext* context) = nullptr;
    // A new, not yet loaded colour state list for an inline "#cs" text.
    Object* (*newInlineColorStateList)(const char* text) = nullptr;
    // A drawable for an object bound to the context and loaded (a new
    // reference), or null when the object is no drawable.
    Drawable* (*drawableFromObject)(Object* object, const ResContext* context) = nullptr;
    // A new shape drawable filled with a colour value (a new reference).
    Drawable* (*drawableFromColor)(const tAttrValue& color, const ResContext* context) = nullptr;
    // Fills the list from a resolved value: an object must be a colour
    // state list; anything else becomes its only item.
    void (*fillColorStateList)(ColorStateList* list, tAttrValue& value, const ResContext* context) = nullptr;
};

tAttrValueHooks& attrValueHooks();

// Re-theming of an object kind built elsewhere (drawables, state lists,
// animations): the first updater whose class id the object is a kind of
// answers tAttrValue::updateTheme.
using tThemeUpdater = bool (*)(Object* object, const ResContext* context);
void addThemeUpdater(int classId, tThemeUpdater updater);
// True with *changed set when an updater took the object.
bool runThemeUpdater(Object* object, const ResContext* context, bool* changed);

} // namespace kelm

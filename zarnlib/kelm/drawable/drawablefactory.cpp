/*
 * Turns tags, XML elements, state lists, colours and resource objects into drawables. A table maps
 * tag names to creators; it is filled with the built-in kinds on first use and open to later
 * additions or replacements. Attribute values and views reach drawables through function hooks
 * that installDrawableHooks sets before main. Following a reference can load a drawable that names
 * further references, so drawableFromObject guards that recursion with a loading check, a depth
 * limit and a limit on drawables made.
 */
#include "kelm/drawable/drawablefactory.h"

#include <string>
#include <strings.h>
#include <utility>
#include <vector>
#include "kelm/drawable/clipdrawable.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/drawable/layerdrawable.h"
#include "kelm/drawable/selectordrawable.h"
#include "kelm/drawable/shapedrawable.h"
#include "kelm/drawable/vectordrawable.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/view/viewhooks.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/tattrvaluehooks.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.drawable";

struct tDrawableKinds {
    std::vector<std::pair<std::string, tDrawableCreator>> byTag;
    tStateListDrawableCreator fromStateList { nullptr };
};

void registerBuiltinKinds(tDrawableKinds& kinds);

// A function static is ready even for registrations made during static initialisation. Built-in
// kinds go in before a caller sees the table, so a later registration replaces them and not the
// reverse.
tDrawableKinds& kinds()
{
    static tDrawableKinds table;
    static bool filled = false;
    if (!filled) {
        filled = true;
        registerBuiltinKinds(table);
    }
    return table;
}

// Ignores case, so Layer-List finds layer-list. An unknown or null tag gives null.
tDrawableCreator creatorFor(const char* tag)
{
    if (!tag)
        return nullptr;
    for (const auto& kind : kinds().byTag)
        if (strcasecmp(kind.first.c_str(), tag) == 0)
            return kind.second;
    return nullptr;
}

// The tag text is copied. A tag already present, in whatever case, gets the new creator, so each
// tag has one entry.
void addKind(tDrawableKinds& table, const char* tag, tDrawableCreator creator)
{
    for (auto& kind : table.byTag) {
        if (strcasecmp(kind.first.c_str(), tag) == 0) {
            kind.second = creator;
            return;
        }
    }
    table.byTag.emplace_back(tag, creator);
}

// The drawable kinds of the framework, one line per root tag.
void registerBuiltinKinds(tDrawableKinds& table)
{
    addKind(table, "shape", []() -> Drawable* { return new ShapeDrawable(); });
    addKind(table, "bitmap", []() -> Drawable* { return new ImageDrawable(); });
    addKind(table, "image", []() -> Drawable* { return new ImageDrawable(); });
    addKind(table, "clip", []() -> Drawable* { return new ClipDrawable(); });
    addKind(table, "vector", []() -> Drawable* { return new VectorDrawable(); });
    addKind(table, "layer-list", []() -> Drawable* { return new LayerDrawable(); });
    addKind(table, "selector", []() -> Drawable* { return new SelectorDrawable(); });
    table.fromStateList = SelectorDrawable::fromStateList;
}

ResContext* mutableContext(const ResContext* context)
{
    return const_cast<ResContext*>(context);
}

// References being followed inside each other right now, and the
// drawables made since the outermost one started: references that fan out
// stop here. UI thread only.
int g_referenceDepth = 0;
// Reset when a conversion starts at depth 0, so the limit applies to one outermost reference and
// the drawables below it.
int g_madeInReference = 0;

// Gives the caller a new reference, or null when the object is no resource or a guard refuses it.
// Without a context the drawable is returned without being loaded here.
Drawable* drawableFromObject(Object* object, const ResContext* context)
{
    if (!object || !object->isKindOf(CLASSID_RESOBJECT)) {
        if (object)
            MLOG(MLOG_ERROR, kTag, "can not convert (%s) to drawable", object->toString().c_str());
        return nullptr;
    }
    // A drawable still loading is the one naming it or one of its callers:
    // a reference cycle, which would recurse without end.
    if (object->isKindOf(CLASSID_RESITEMOBJECT) && static_cast<ResItemObject*>(object)->isLoading()) {
        MLOG(MLOG_ERROR, kTag, "drawable refers to itself:%s", object->getName().c_str());
        return nullptr;
    }
    // Ends long chains of distinct references, which the loading check above does not catch.
    if (g_referenceDepth >= kMaxDrawableNesting) {
        MLOG(MLOG_ERROR, kTag, "drawable references nested deeper than %d:%s", kMaxDrawableNesting,
            object->getName().c_str());
        return nullptr;
    }
    if (g_referenceDepth == 0)
        g_madeInReference = 0;
    if (g_madeInReference >= kMaxDrawablesMade) {
        // The increment carries the count past the limit, so only the first refusal under one
        // outermost reference is logged. With a limit of 3, the fourth request finds 3 and logs,
        // the fifth finds 4 and stays silent.
        if (g_madeInReference++ == kMaxDrawablesMade)
            MLOG(MLOG_ERROR, kTag, "drawable makes more than %d drawables, stopped at:%s", kMaxDrawablesMade,
                object->getName().c_str());
        return nullptr;
    }
    ++g_madeInReference;
    Drawable* drawable = Drawable::fromResObject(static_cast<ResObject*>(object));
    if (!drawable)
        return nullptr;
    ResContext* bound = mutableContext(context);
    // The clone may carry its source's binding and theme record, so it is brought to this context
    // and theme.
    drawable->setResContext(bound, true);
    if (bound) {
        // Nested references are followed while loading, so the depth is raised just around it. It
        // must return to 0, or the next outermost reference would not reset the count.
        ++g_referenceDepth;
        drawable->ensureLoaded(bound);
        --g_referenceDepth;
    }
    return drawable;
}

// A shape filled with the colour (a new reference).
Drawable* drawableFromColor(const tAttrValue& color, const ResContext* context)
{
    auto* shape = new ShapeDrawable();
    shape->addRef();
    shape->setResContext(mutableContext(context), false);
    shape->setSolidColorAttr(color);
    return shape;
}

ShapeDrawable* shapeOf(Drawable* drawable)
{
    return drawable && drawable->isKindOf(CLASSID_SHAPEDRAWABLE) ? static_cast<ShapeDrawable*>(drawable) : nullptr;
}

template <typename Hook, typename Function>
void fillEmpty(Hook& hook, Function function)
{
    if (!hook)
        hook = function;
}

// What views ask of drawables; hooks a test or another part set first stay.
void installViewDrawableHooks()
{
    ViewHooks& hooks = ViewHooks::instance();
    fillEmpty(hooks.isShapeDrawable, [](Drawable* drawable) { return shapeOf(drawable) != nullptr; });
    // Returned with one reference, which the caller has to release.
    fillEmpty(hooks.newShapeDrawable, [](const char* name, ResContext* context) -> Drawable* {
        auto* shape = new ShapeDrawable();
        shape->addRef();
        shape->setName(name ? name : "");
        shape->setResContext(context, false);
        return shape;
    });
    fillEmpty(hooks.drawableSetState,
              [](Drawable* drawable, uint64_t state) { return drawable && drawable->setState(state); });
    fillEmpty(hooks.drawableIsStateful,
              [](Drawable* drawable, uint64_t state) { return drawable && drawable->isStateful(state); });
    fillEmpty(hooks.shapeSetFillColors, [](Drawable* drawable, const ColorStateList& colors) {
        ShapeDrawable* shape = shapeOf(drawable);
        if (!shape)
            return false;
        // Answers true for a shape even if the colours are the ones it had.
        shape->setSolidColor(colors);
        return true;
    });
    fillEmpty(hooks.shapeSetBorderColors, [](Drawable* drawable, const ColorStateList& colors) {
        ShapeDrawable* shape = shapeOf(drawable);
        return shape && shape->setStrokeColor(colors);
    });
    fillEmpty(hooks.shapeSetBorderWidth, [](Drawable* drawable, int width) {
        ShapeDrawable* shape = shapeOf(drawable);
        return shape && shape->setStrokeWidth(width);
    });
    fillEmpty(hooks.shapeSetBorderSides, [](Drawable* drawable, int sides) {
        ShapeDrawable* shape = shapeOf(drawable);
        return shape && shape->setBorderMode(sides);
    });
    fillEmpty(hooks.shapeSetCornerRadius, [](Drawable* drawable, int corner, int radius) {
        ShapeDrawable* shape = shapeOf(drawable);
        if (!shape)
            return false;
        float radii[4];
        // A negative corner means all four. Corner 2 with radius 8 on radii 4, 4, 4, 4 gives 4, 4,
        // 8, 4 and answers true.
        for (int i = 0; i < 4; ++i)
            radii[i] = corner < 0 || corner == i ? float(radius) : shape->getCornerRadius(i);
        // Compared before the radii are set, since afterwards no difference would be left.
        const bool changed = radii[0] != shape->getCornerRadius(0) || radii[1] != shape->getCornerRadius(1)
            || radii[2] != shape->getCornerRadius(2) || radii[3] != shape->getCornerRadius(3);
        shape->setCornerRadii(radii[0], radii[1], radii[2], radii[3]);
        return changed;
    });
    fillEmpty(hooks.shapeCornerRadius, [](Drawable* drawable, int corner) {
        ShapeDrawable* shape = shapeOf(drawable);
        return shape ? shape->getCornerRadius(corner < 0 ? 0 : corner) : 0.0f;
    });
    // Gives the drawable a description of its own, so later changes do not reach clones sharing
    // it.
    fillEmpty(hooks.mutateDrawable, [](Drawable* drawable) {
        if (drawable)
            drawable->mutate();
    });
}

} // namespace

void registerDrawableKind(const char* tag, tDrawableCreator creator)
{
    if (tag && creator)
        addKind(kinds(), tag, creator);
}

bool hasDrawableKind(const char* tag)
{
    return creatorFor(tag) != nullptr;
}

// With null, state lists give no drawable. Going through kinds() first makes sure the built-in
// creator cannot overwrite this one later.
void setStateListDrawableCreator(tStateListDrawableCreator creator)
{
    kinds().fromStateList = creator;
}

Drawable* createDrawableFromXmlNode(XmlNode* element)
{
    if (!element || !element->isElement())
        return nullptr;
    const tDrawableCreator creator = creatorFor(element->name());
    Drawable* drawable = creator ? creator() : nullptr;
    // The element is only attached; until it is read the drawable counts as unloaded. It is
    // returned with reference count 0.
    if (drawable)
        drawable->setXmlNode(element);
    return drawable;
}

Drawable* createDrawableOfKind(const char* tag)
{
    const tDrawableCreator creator = creatorFor(tag);
    return creator ? creator() : nullptr;
}

Drawable* createDrawableFromStateList(const AttrStateList& list)
{
    const tStateListDrawableCreator creator = kinds().fromStateList;
    return creator ? creator(list) : nullptr;
}

// Resolves the text the way an attribute value is resolved, so the result is a new reference for
// the caller to release.
Drawable* drawableFromString(const char* text, ResContext* context)
{
    if (!text)
        return nullptr;
    tAttrValue reference;
    reference.setString(TYPE_REFERENCE, text);
    reference.setText(text);
    Drawable* drawable = reference.asDrawableResolved(context);
    reference.clear();
    return drawable;
}

namespace {

// Installed before main, so that a copy of the hooks saved to be put back
// later (a test's hooks scope) always holds them.
const bool s_drawableHooksInstalled = (installDrawableHooks(), true);

} // namespace

void installDrawableHooks()
{
    // The initialiser above and later explicit calls come here alike; the flag keeps a second call
    // from putting back hooks replaced since.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    tAttrValueHooks& hooks = attrValueHooks();
    // Assigned outright, unlike the view hooks, which keep a function that is already set.
    hooks.drawableFromObject = drawableFromObject;
    hooks.drawableFromColor = drawableFromColor;
    installViewDrawableHooks();
    addThemeUpdater(CLASSID_DRAWABLE, [](Object* object, const ResContext* context) {
        return static_cast<Drawable*>(object)->doUpdateTheme(mutableContext(context));
    });
}

} // namespace kelm

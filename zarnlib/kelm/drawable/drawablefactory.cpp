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
#include "kelm/rescontext.h"
#include "kelm/tattrvaluehooks.h"
#include "kelm/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.drawable";

struct tDrawableKinds {
    std::vector<std::pair<std::string, tDrawableCreator>> byTag;
    tStateListDrawableCreator fromStateList { nullptr };
};

void registerBuiltinKinds(tDrawableKinds& kinds);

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

tDrawableCreator creatorFor(const char* tag)
{
    if (!tag)
        return nullptr;
    for (const auto& kind : kinds().byTag)
        if (strcasecmp(kind.first.c_str(), tag) == 0)
            return kind.second;
    return nullptr;
}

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

Drawable* drawableFromObject(Object* object, const ResContext* context)
{
    if (!object || !object->isKindOf(CLASSID_RESOBJECT)) {
        if (object)
            MLOG(MLOG_ERROR, kTag, "can not convert (%s) to drawable", object->toString().c_str());
        return nullptr;
    }
    Drawable* drawable = Drawable::fromResObject(static_cast<ResObject*>(object));
    if (!drawable)
        return nullptr;
    ResContext* bound = mutableContext(context);
    drawable->setResContext(bound, true);
    if (bound)
        drawable->ensureLoaded(bound);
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

void installDrawableHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    tAttrValueHooks& hooks = attrValueHooks();
    hooks.drawableFromObject = drawableFromObject;
    hooks.drawableFromColor = drawableFromColor;
    addThemeUpdater(CLASSID_DRAWABLE, [](Object* object, const ResContext* context) {
        return static_cast<Drawable*>(object)->doUpdateTheme(mutableContext(context));
    });
}

} // namespace kelm

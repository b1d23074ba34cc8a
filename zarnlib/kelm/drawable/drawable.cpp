/*
 * Keeps the state and the drawing frame common to the kinds: bounds, level, alpha, transform,
 * mask, tint and the bound context. Attributes arrive through initAttr, which hands them to the
 * kind's onInitWithAttrObject and records those that read the theme; doUpdateTheme applies that
 * record again under another theme. setState and setLevel pass back the kind's answer on whether
 * to redraw. The context is held as pointer and serial, since it can die before the drawable, and
 * is read through context().
 */
#include "kelm/drawable/drawable.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>
#include "gk/canvas.h"
#include "kelm/resource/attrstatelist.h"
#include "kelm/graphics/canvas.h"
#include "kelm/drawable/colorfilter.h"
#include "kelm/drawable/drawable_impl.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tlayoutparam.h"
#include "kelm/resource/xmldocument.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.drawable";

// Two readings of this counter show whether parsing a value consulted the theme. Without a theme
// it stays 0.
int themeLookups(ResContext* context)
{
    TAttrList* theme = context ? context->getTheme() : nullptr;
    return theme ? theme->getLookupCount() : 0;
}

bool startsWithRef(const char* text)
{
    return text && (text[0] == '?' || text[0] == '@');
}

// Contexts without resources of their own count as the application's package, so two of them
// compare equal. The context must not be null.
Resources* packageOf(ResContext* context)
{
    return context->getResources() ? context->getResources() : Resources::appResources();
}

} // namespace

tdrawableimpl::tattrsDependOnThemeData::tattrsDependOnThemeData(const char* drawableName)
{
    TAnsiString listName("dep.atrs.");
    listName += drawableName ? drawableName : "";
    attrs.reset(new TAttrList(listName.c_str(), nullptr));
}

// A new context may be allocated at a dead one's address, so the serial is checked too. A dead
// binding is forgotten here, and callers see null instead of a dangling pointer.
ResContext* tdrawableimpl::context()
{
    if (ctx && !ResContext::isAlive(ctx, ctxSerial)) {
        ctx = nullptr;
        ctxSerial = 0;
    }
    return ctx;
}

// Notifies the drawable only when it has been read and its package or theme differs. Moving
// between contexts that share both just swaps pointer and serial and answers false.
bool tdrawableimpl::setResContext(Drawable* drawable, bool retheme, ResContext* context)
{
    tdrawableimpl* d = drawable->d;
    ResContext* bound = d->context();
    if (context == bound && (!context || context->serial() == d->ctxSerial))
        return false;
    const bool usable = !drawable->isUnloaded();
    // Both start true so that a first binding, or unbinding to null, counts as a full change.
    bool packageChanged = true;
    bool themeChanged = true;
    if (usable && bound && context) {
        packageChanged = packageOf(bound) != packageOf(context);
        themeChanged = bound->getTheme() != context->getTheme();
    }
    // Stored before the calls below: doUpdateTheme binds the same context again and must find it
    // in place, or onResContextChanged would run twice.
    d->ctx = context;
    d->ctxSerial = context ? context->serial() : 0;
    if (!usable || (!packageChanged && !themeChanged))
        return false;
    const bool changed = retheme ? drawable->doUpdateTheme(context) : false;
    const bool contextAnswer = drawable->onResContextChanged();
    return contextAnswer || changed;
}

Drawable::Drawable() : d(new tdrawableimpl) {}

// The mutated flag and the callback are not copied; the mask and the tint filter are shared by
// reference.
Drawable::Drawable(const Drawable* source) : ResItemObject(source), d(new tdrawableimpl)
{
    if (!source)
        return;
    const tdrawableimpl* s = source->d;
    d->tintFilter = s->tintFilter;
    m_bounds = source->m_bounds;
    m_level = source->m_level;
    d->alpha = s->alpha;
    m_state = source->m_state;
    d->rotation = s->rotation;
    d->pivotX = s->pivotX;
    d->pivotY = s->pivotY;
    d->scaleX = s->scaleX;
    d->scaleY = s->scaleY;
    d->mask = s->mask;
    // The record object is the clone's own, so lastTheme advances per instance, while the
    // attribute list inside stays shared.
    if (s->themeData) {
        auto* data = new tdrawableimpl::tattrsDependOnThemeData(nullptr);
        data->setName(s->themeData->getName().c_str());
        data->lastTheme = s->themeData->lastTheme;
        data->attrs = s->themeData->attrs;
        d->themeData.reset(data);
    }
    // Taken through context() so a dead binding is not handed on. Virtual calls stop at Drawable
    // during construction, so a subclass's onResContextChanged does not run.
    if (ResContext* context = source->d->context(); context && !isUnloaded())
        tdrawableimpl::setResContext(this, false, context);
}

Drawable::~Drawable()
{
    delete d;
}

TAnsiString Drawable::toString() const
{
    TAnsiString text = Object::toString();
    if (isUnloaded())
        text += ",unload";
    return text;
}

bool Drawable::isUnloaded() const
{
    return !isLoaded() && (definitionNode() || definitionText());
}

bool Drawable::initWithXmlNode(XmlNode* element, ResContext* context)
{
    // Bound before parsing, so initAttr can fall back on this context when called without one.
    tdrawableimpl::setResContext(this, false, context);
    return ResObject::initWithXmlNode(element, context);
}

tparseResult Drawable::initAttr(const char* name, tAttrValue& value, ResContext* context)
{
    if (!context)
        context = d->context();
    if (!context) {
        ZASSERT_AT("Drawable::initAttr");
        return PARSE_REFUSED;
    }
    const int lookupsBefore = themeLookups(context);
    const tparseResult hooked = callAttrParseHook(name, value, context);
    if (hooked != PARSE_UNHANDLED)
        return hooked;
    // Copied before parsing, because value goes on as a non-const reference while the record needs
    // the text as written.
    const TAnsiString written(value.text ? value.text : "");
    const tparseResult result = onInitWithAttrObject(name, value, context);
    if (result == PARSE_UNHANDLED) {
        MLOG(17, kTag, "Component::initAttr(),unknow attr in %s(%s) : %s,value:%s", className(), getName().c_str(),
             name, written.c_str());
        return PARSE_UNHANDLED;
    }
    // A leading ? names the theme outright; the counter also catches values that reach it
    // indirectly. Attributes settled by the parse hook returned above and are not recorded.
    if (written.startsWith("?") || themeLookups(context) != lookupsBefore) {
        if (!d->themeData)
            d->themeData.reset(new tdrawableimpl::tattrsDependOnThemeData(getName().c_str()));
        d->themeData->attrs->setAttr(name, tAttrValue(written.c_str()));
    }
    return result;
}

tparseResult Drawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    const bool isScale = strcasecmp(name, "scale") == 0;
    if (isScale || strcasecmp(name, "scaleX") == 0 || strcasecmp(name, "scaleY") == 0
        || strcasecmp(name, "rotation") == 0 || strcasecmp(name, "pivotX") == 0
        || strcasecmp(name, "centerPercentX") == 0 || strcasecmp(name, "pivotY") == 0
        || strcasecmp(name, "centerPercentY") == 0) {
        const float number = value.readFloat(context, ACCEPT_FRACTION);
        if (isScale) {
            d->scaleX = d->scaleY = number;
        } else if (strcasecmp(name, "scaleX") == 0) {
            d->scaleX = number;
        } else if (strcasecmp(name, "scaleY") == 0) {
            d->scaleY = number;
        } else if (strcasecmp(name, "rotation") == 0) {
            d->rotation = number;
        } else if (strcasecmp(name, "pivotX") == 0 || strcasecmp(name, "centerPercentX") == 0) {
            d->pivotX = number;
        } else {
            d->pivotY = number;
        }
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "mask") == 0) {
        Drawable* mask = value.asDrawableResolved(context);
        // The resolved drawable arrives with a reference, dropped below only after d->mask has
        // taken its own.
        if (mask != d->mask.get())
            d->mask.reset(mask);
        releaseObject(mask);
        return PARSE_HANDLED;
    }
    return ResObject::onInitWithAttrObject(name, value, context);
}

// scale answers with scaleX alone, so after setScale(2, 3) it gives 2. An unknown name leaves out
// untouched.
bool Drawable::getAttrValue(const char* name, tAttrValue& out)
{
    float number;
    if (strcasecmp(name, "scale") == 0 || strcasecmp(name, "scaleX") == 0)
        number = d->scaleX;
    else if (strcasecmp(name, "scaleY") == 0)
        number = d->scaleY;
    else if (strcasecmp(name, "rotation") == 0)
        number = d->rotation;
    else if (strcasecmp(name, "pivotX") == 0 || strcasecmp(name, "centerPercentX") == 0)
        number = d->pivotX;
    else if (strcasecmp(name, "pivotY") == 0 || strcasecmp(name, "centerPercentY") == 0)
        number = d->pivotY;
    else
        return false;
    out.clear();
    out.setFloat(TYPE_FLOAT, number);
    return true;
}

void Drawable::getPadding(int* left, int* top, int* right, int* bottom)
{
    for (int* side : { left, top, right, bottom })
        if (side)
            *side = 0;
}

void Drawable::setTintList(const AttrStateList&) {}

void Drawable::setTintMode(int) {}

bool Drawable::isStateful(tControlStatesMask)
{
    return false;
}

bool Drawable::saveAttrsToXmlNode(XmlNode& element)
{
    XmlDocument* document = element.getDocument();
    if (!document || !element.getNode())
        return false;
    // Copied into the document's memory, because an attribute stores only the pointer.
    char* value = document->allocate_string(getName().c_str());
    element.getNode()->append_attribute(document->allocate_attribute("name", value));
    return true;
}

void Drawable::onDraw(Canvas&) {}

void Drawable::onBoundsChange() {}

bool Drawable::onSateChanged()
{
    return false;
}

bool Drawable::onResContextChanged()
{
    return false;
}

bool Drawable::onLevelChange()
{
    return false;
}

bool Drawable::onUpdateTheme()
{
    return false;
}

// Wraps onDraw in one saved canvas state, so clip, transform and layers end with restoreToCount.
// Zero alpha or empty bounds leave the canvas untouched.
void Drawable::draw(Canvas& canvas, bool asMask)
{
    if ((d->alpha & 0xFF) == 0 || m_bounds.width <= 0 || m_bounds.height <= 0)
        return;
    if (isUnloaded()) {
        MLOG(MLOG_ERROR, kTag, "Drawable::draw(),drawable not load yet:%s", toString().c_str());
        ZASSERT_AT("Drawable::draw");
    }
    gk::Canvas* kit = canvas.getCanvas();
    if (!kit)
        return;
    const gk::Rect area = gk::Rect::makeXYWH(float(m_bounds.x), float(m_bounds.y), float(m_bounds.width),
                                             float(m_bounds.height));
    const int alpha = d->alpha & 0xFF;
    int saved;
    // When this layer is restored, DstIn keeps the owner's pixels only in proportion to the mask's
    // alpha.
    if (asMask) {
        gk::Paint maskPaint;
        maskPaint.setBlendMode(gk::BlendMode::DstIn);
        saved = kit->saveLayer(&area, &maskPaint);
    } else if (alpha == 255 && !d->mask) {
        saved = kit->save();
    } else {
        saved = kit->saveLayerAlpha(&area, unsigned(alpha));
    }
    // Clipped before the transform, so the clip stays upright and enlarged or turned content is
    // cut at the bounds.
    canvas.clipRect(m_bounds);
    if (d->rotation != 0 || d->scaleX != 1 || d->scaleY != 1) {
        // The pivot is a point of the bounds, so it moves with their origin.
        const float px = float(m_bounds.x + int(float(m_bounds.width) * d->pivotX));
        // The offset is truncated to a whole number: y 10, height 25 and pivot 0.5 give 10 + 12 =
        // 22.
        const float py = float(m_bounds.y + int(float(m_bounds.height) * d->pivotY));
        // The matrix concatenated last acts first on the content, so it is rotated about the pivot
        // and then scaled.
        if (d->scaleX != 1 || d->scaleY != 1) {
            gk::Matrix scale;
            scale.setScale(d->scaleX, d->scaleY, px, py);
            kit->concat(scale);
        }
        if (d->rotation != 0) {
            gk::Matrix rotate;
            rotate.setRotate(d->rotation, px, py);
            kit->concat(rotate);
        }
    }
    onDraw(canvas);
    if (Drawable* mask = d->mask.get()) {
        // Clones share one mask object, which may still hold another owner's rectangle, so it is
        // fitted right before use.
        if (mask->m_bounds != m_bounds) {
            mask->m_bounds = m_bounds;
            mask->onBoundsChange();
        }
        mask->draw(canvas, true);
    }
    kit->restoreToCount(saved);
}

Drawable* Drawable::mutate()
{
    m_flags |= FLAG_MUTATED;
    onMutate();
    return this;
}

void Drawable::setBounds(const RectInt& bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    onBoundsChange();
}

bool Drawable::setState(tControlStatesMask state)
{
    if (state == m_state)
        return false;
    m_state = state;
    // A false answer can mean that the new state looks the same, not that it was refused.
    return onSateChanged();
}

bool Drawable::setLevel(int level)
{
    if (level == m_level)
        return false;
    m_level = level;
    return onLevelChange();
}

// Wrap takes the intrinsic size, match-parent or unset the available one, and other modes the
// written value.
void Drawable::applySizeSpec(const tLayoutParam& width, const tLayoutParam& height, int availableWidth,
                             int availableHeight)
{
    const auto fromAvailable = [](const tLayoutParam& p) {
        return p.mode == tLayoutParam::MODE_MATCH_PARENT || p.mode == tLayoutParam::MODE_NOT_SET;
    };
    int w;
    if (width.mode == tLayoutParam::MODE_WRAP_CONTENT)
        w = getIntrinsicWidth();
    else if (fromAvailable(width))
        w = availableWidth;
    else
        w = width.value;
    int h;
    if (height.mode == tLayoutParam::MODE_WRAP_CONTENT) {
        h = getIntrinsicHeight();
    } else if (fromAvailable(height)) {
        h = availableHeight;
        // With neither side fixed the intrinsic proportions are kept: 200 by 100 in an available
        // 100 by 100 is scaled by 0.5 to 100 by 50. An intrinsic size of 0 leaves the available
        // size standing.
        if (fromAvailable(width)) {
            int fitW = getIntrinsicWidth();
            int fitH = getIntrinsicHeight();
            scaleSizeToFit(&fitW, &fitH, availableWidth, availableHeight);
            if (fitW != 0 && fitH != 0) {
                w = fitW;
                h = fitH;
            }
        }
    } else {
        h = height.value;
    }
    if (w == m_bounds.width && h == m_bounds.height)
        return;
    m_bounds.width = w;
    m_bounds.height = h;
    onBoundsChange();
}

int Drawable::getAlpha() const
{
    return d->alpha & 0xFF;
}

void Drawable::setAlpha(int alpha)
{
    d->alpha = alpha & 0xFF;
}

float Drawable::getRotation() const
{
    return d->rotation;
}

void Drawable::setRotation(float degrees)
{
    d->rotation = degrees;
}

float Drawable::getPivotX() const
{
    return d->pivotX;
}

float Drawable::getPivotY() const
{
    return d->pivotY;
}

void Drawable::setPivot(float pivotX, float pivotY)
{
    d->pivotX = pivotX;
    d->pivotY = pivotY;
}

float Drawable::getScaleX() const
{
    return d->scaleX;
}

float Drawable::getScaleY() const
{
    return d->scaleY;
}

void Drawable::setScale(float scaleX, float scaleY)
{
    d->scaleX = scaleX;
    d->scaleY = scaleY;
}

Drawable* Drawable::getMask() const
{
    return d->mask.get();
}

void Drawable::setMask(Drawable* mask)
{
    d->mask.reset(mask);
}

void Drawable::invalidateSelf()
{
    if (m_callback)
        m_callback->invalidateDrawable(this);
}

ResContext* Drawable::getResContext() const
{
    return d->context();
}

bool Drawable::setResContext(ResContext* context, bool retheme)
{
    return tdrawableimpl::setResContext(this, retheme, context);
}

// Binds, then runs onUpdateTheme before and, if recorded attributes were applied, once more after
// them, so the kind can react to the new values.
bool Drawable::doUpdateTheme(ResContext* context)
{
    bool result = tdrawableimpl::setResContext(this, false, context);
    if (!context)
        return result;
    TAttrList* theme = context->getTheme();
    for (;;) {
        result |= onUpdateTheme();
        tdrawableimpl::tattrsDependOnThemeData* data = d->themeData.get();
        // lastTheme starts as null, so the first theme counts as new even for attributes parsed
        // under it. After one pass it matches and ends the loop.
        if (!data || data->attrs->size() == 0 || data->lastTheme == theme)
            break;
        data->lastTheme = theme;
        // Applied from a copy: re-applying goes through onInitWithAttrObject,
        // never initAttr, but the list must not change while it is walked.
        std::vector<std::pair<TAnsiString, tAttrValue>> entries;
        data->attrs->forEachAttr(
            [&](const TAnsiString& name, const tAttrValue& value) { entries.emplace_back(name, value); });
        for (auto& entry : entries) {
            tAttrValue& value = entry.second;
            value.updateTheme(context);
            if (startsWithRef(value.text)) {
                MLOG(20, kTag, "Drawable::doUpdateTheme(),onInitWithAttrObject:%s,%s", entry.first.c_str(),
                     toString().c_str());
                onInitWithAttrObject(entry.first.c_str(), value, context);
            } else {
                MLOG(20, kTag, "Drawable::doUpdateTheme(),attr is not ref,so ignore:%s,%s", entry.first.c_str(),
                     toString().c_str());
            }
        }
        result = true;
    }
    return result;
}

TAttrList* Drawable::themeDependentAttrs() const
{
    return d->themeData ? d->themeData->attrs.get() : nullptr;
}

gk::ColorFilter* Drawable::getTintFilter() const
{
    return d->tintFilter.get();
}

bool Drawable::setTintFilter(const ModeColorFilter& filter)
{
    gk::ModeColorFilter* next = filter.getModeFilter();
    gk::ColorFilter* held = d->tintFilter.get();
    // The pointer test also covers two nulls; comparing contents below avoids reporting a change
    // for an equal filter built anew.
    if (next == held)
        return false;
    if (next && held && next->equals(*held))
        return false;
    d->tintFilter = gk::Ref<gk::ColorFilter>::share(next);
    return true;
}

// Clones, so that bounds, level and state set by one user do not reach the resource's own object.
// Clones start at count 0; the reference added here belongs to the caller.
Drawable* Drawable::fromResObject(ResObject* object)
{
    if (!object)
        return nullptr;
    if (object->isKindOf(CLASSID_DRAWABLE)) {
        Drawable* copy = static_cast<Drawable*>(object)->clone();
        if (copy)
            copy->addRef();
        return copy;
    }
    if (object->isKindOf(CLASSID_ATTRSTATELIST)) {
        Drawable* selector = createDrawableFromStateList(*static_cast<AttrStateList*>(object));
        if (selector)
            selector->addRef();
        return selector;
    }
    MLOG(MLOG_ERROR, kTag, "can not convert (%s) to drawable", object->toString().c_str());
    return nullptr;
}

void Drawable::scaleSizeToFit(int* width, int* height, int maxWidth, int maxHeight)
{
    if (*width <= 0 || *height <= 0)
        return;
    // Qualified because the member hides the namespace function of the same name. The guard above
    // keeps sizes of 0 out of the division.
    kelm::scaleSizeToFit(*width, *height, maxWidth, maxHeight);
}

} // namespace kelm

/*
 * Loads a vector image from attributes and child elements, then paints its node tree scaled to the
 * current bounds. Sizes, tint and tree sit in a reference-counted block that clones point to,
 * while resolved colours and scales stay with each instance. A change to tint, theme or tree
 * raises the block's version, and an instance whose recorded version differs collects its colours
 * again at its next draw. Drawing walks the tree in the same order as that collection.
 */
#include "kelm/drawable/vectordrawable.h"

#include <strings.h>
#include "kelm/core/saturatingint.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/drawable/colorfilter.h"
#include "kelm/drawable/vectordrawable_impl.h"
#include "kelm/drawable/vectorpath.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

constexpr const char* kTag = "kl.vtdrable";

} // namespace

VectorDrawableShareData::VectorDrawableShareData(const VectorDrawableShareData& other)
    : Object()
    , width(other.width)
    , height(other.height)
    , viewportWidth(other.viewportWidth)
    , viewportHeight(other.viewportHeight)
    , tintMode(other.tintMode)
    , root(other.root)
    , version(other.version)
{
    // The version was copied unchanged, so an instance that was up to date with the old block is
    // still so with this one.
    setName(other.getName().c_str());
    tint.assign(other.tint);
}

bool tvectordrawableimpl::update()
{
    dirty = false;
    lastVersion = share->version;
    ResContext* context = owner->getResContext();
    bool changed = false;
    // colorForState() answers opaque black when nothing matches, so an empty tint is handled
    // apart; otherwise an image without a tint would get a black filter.
    if (share->tint.items().empty()) {
        changed = owner->setTintFilter(ModeColorFilter());
    } else {
        uint32_t color = VectorPath::colorForState(share->tint, owner->getState(), context);
        changed = owner->setTintFilter(ModeColorFilter(color, share->tintMode));
    }
    tVectorColors fresh;
    share->root.collectColors(owner->getState(), context, fresh);
    if (fresh != colors) {
        colors.swap(fresh);
        changed = true;
    }
    return changed;
}

VectorDrawable::VectorDrawable() : m_vd(new tvectordrawableimpl())
{
    m_vd->owner = this;
    m_vd->share.reset(new VectorDrawableShareData());
}

// A clone takes a reference to the same block, not a copy. Its colours are not carried over: dirty
// starts true and lastVersion at -1, so it collects them for its own state before its first draw.
VectorDrawable::VectorDrawable(const VectorDrawable* source) : Drawable(source), m_vd(new tvectordrawableimpl())
{
    m_vd->owner = this;
    m_vd->share = source->m_vd->share;
    m_vd->alpha = source->m_vd->alpha;
    m_vd->antiAlias = source->m_vd->antiAlias;
}

VectorDrawable::~VectorDrawable()
{
    delete m_vd;
}

VectorDrawableShareData* VectorDrawable::shareData() const { return m_vd->share.get(); }

tparseResult VectorDrawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    VectorDrawableShareData& share = *m_vd->share;
    if (strcasecmp(name, "width") == 0) {
        share.width = saturatingInt(value.readFloat(context, ACCEPT_DIMENSION));
    } else if (strcasecmp(name, "height") == 0) {
        share.height = saturatingInt(value.readFloat(context, ACCEPT_DIMENSION));
    } else if (strcasecmp(name, "viewportWidth") == 0) {
        share.viewportWidth = saturatingInt(value.readFloat(context, ACCEPT_DIMENSION | ACCEPT_FRACTION));
    } else if (strcasecmp(name, "viewportHeight") == 0) {
        share.viewportHeight = saturatingInt(value.readFloat(context, ACCEPT_DIMENSION | ACCEPT_FRACTION));
    } else if (strcasecmp(name, "tint") == 0) {
        value.asColorStateListResolved(&share.tint, context);
    } else if (strcasecmp(name, "tintMode") == 0) {
        share.tintMode = value.asBlendMode(context);
    } else if (strcasecmp(name, "autoMirrored") == 0 || strcasecmp(name, "alpha") == 0) {
        // accepted, no effect
    } else if (strcasecmp(name, "name") == 0) {
        share.setName(value.readText(context).c_str());
        setName(share.getName().c_str());
    } else {
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    return PARSE_HANDLED;
}

tparseResult VectorDrawable::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    // Emptied before the tag is checked, so a second load replaces the tree instead of adding to
    // it, and a refused element leaves it empty.
    m_vd->share->root.clearChildren();
    if (!element || strcasecmp(element->name(), "vector") != 0) {
        MLOG(MLOG_ERROR, kTag, "onWillLoadXMLNode(),'vector' node expected,but meet %s",
            element ? element->name() : "(null)");
        return PARSE_REFUSED;
    }
    return PARSE_UNHANDLED;
}

tparseResult VectorDrawable::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    return m_vd->share->root.addChildElement(element, context) ? PARSE_HANDLED : PARSE_UNHANDLED;
}

void VectorDrawable::onDidXmlLoaded(tparseResult childrenResult)
{
    Drawable::onDidXmlLoaded(childrenResult);
    // Attributes and children were written without touching the version; raising it once here
    // covers the whole load.
    ++m_vd->share->version;
    m_vd->dirty = true;
}

int VectorDrawable::getIntrinsicWidth() { return m_vd->share->width; }

int VectorDrawable::getIntrinsicHeight() { return m_vd->share->height; }

void VectorDrawable::setTintList(const AttrStateList& list)
{
    m_vd->share->tint.assign(list);
    ++m_vd->share->version;
    m_vd->dirty = true;
}

void VectorDrawable::setTintMode(int blendMode)
{
    if (m_vd->share->tintMode == blendMode)
        return;
    m_vd->share->tintMode = blendMode;
    ++m_vd->share->version;
    m_vd->dirty = true;
}

Drawable* VectorDrawable::clone()
{
    return new VectorDrawable(this);
}

void VectorDrawable::onMutate()
{
    // With a count of 1 the block is already private and is kept. At 2 or more this instance moves
    // to a deep copy, and the others keep the old block.
    if (m_vd->share->getRefCount() >= 2)
        m_vd->share.reset(new VectorDrawableShareData(*m_vd->share));
}

bool VectorDrawable::isStateful(tControlStatesMask state)
{
    ResContext* context = getResContext();
    VectorDrawableShareData& share = *m_vd->share;
    if (!share.tint.items().empty()
        && VectorPath::colorForState(share.tint, 0, context) != VectorPath::colorForState(share.tint, state, context))
        return true;
    return share.root.isStateful(state, context);
}

void VectorDrawable::onDraw(Canvas& canvas)
{
    // Has to come before the walk: paths look up their colours by index in the list that update()
    // fills.
    if (m_vd->isDue())
        m_vd->update();
    const RectInt& bounds = getBounds();
    const VectorDrawableShareData& share = *m_vd->share;
    // Viewport sizes start at 0, so an image that does not set them draws nothing, and the
    // divisions below do not meet a zero.
    if (bounds.width <= 0 || bounds.height <= 0 || share.viewportWidth <= 0 || share.viewportHeight <= 0)
        return;
    gk::Canvas* kit = canvas.getCanvas();
    int saved = kit->save();
    canvas.translate(bounds.x, bounds.y);
    // For bounds of 48 by 96 and a viewport of 24 by 24 the scales are 2 and 4, and minScale is 2.
    // Outlines stretch by both; stroke widths use the smaller one.
    m_vd->scaleX = float(bounds.width) / float(share.viewportWidth);
    m_vd->scaleY = float(bounds.height) / float(share.viewportHeight);
    m_vd->minScale = m_vd->scaleX < m_vd->scaleY ? m_vd->scaleX : m_vd->scaleY;

    tVectorDrawParams params;
    params.canvas = kit;
    params.scaleX = m_vd->scaleX;
    params.scaleY = m_vd->scaleY;
    params.minScale = m_vd->minScale;
    params.alpha = m_vd->alpha;
    params.antiAlias = m_vd->antiAlias;
    params.colorFilter = gk::Ref<gk::ColorFilter>::share(getTintFilter());
    params.colors = &m_vd->colors;
    m_vd->share->root.draw(params, m_vd->rootMatrix);
    kit->restoreToCount(saved);
}

void VectorDrawable::onBoundsChange()
{
    m_vd->dirty = true;
}

bool VectorDrawable::onSateChanged()
{
    MLOG_SCOPE_F(19, kTag, "VectorDrawable::onSateChanged:", "%s,state:%s", toString().c_str(),
        controlStatesText(getState()).c_str());
    // Runs update() without asking isDue(), as a state change alone sets neither the dirty flag
    // nor the version.
    return m_vd->update();
}

bool VectorDrawable::onUpdateTheme()
{
    ResContext* context = getResContext();
    // Both calls are made before the test, so a changed tint cannot keep the tree from being
    // updated.
    bool tintChanged = m_vd->share->tint.updateTheme(context);
    bool treeChanged = m_vd->share->root.updateTheme(context);
    if (!tintChanged && !treeChanged)
        return false;
    ++m_vd->share->version;
    m_vd->dirty = true;
    return true;
}

} // namespace kelm

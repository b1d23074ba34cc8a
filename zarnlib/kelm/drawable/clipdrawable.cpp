/*
 * Draws a child drawable cut down to a slice of its bounds, the slice growing with the drawable's
 * level. Attributes and the child element fill a description that clones share by reference count
 * until onMutate() gives one its own copy. Bounds, level and attribute changes mark the slice
 * stale, and it is worked out again when drawing or visibleRect() asks for it.
 */
#include "kelm/drawable/clipdrawable.h"

#include <strings.h>
#include "kelm/graphics/canvas.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/core/gravity.h"
#include "kelm/core/parseutils.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.imdrable";

} // namespace

// The parsed description of a clip drawable, shared by its clones.
class ClipDrawableShareData : public Object {
public:
    ClipDrawableShareData() = default;
    ~ClipDrawableShareData() override { MLOG(19, kTag, "ClipDrawableShareData::~ClipDrawableShareData()"); }

    const char* className() const override { return "ClipDrawableShareData"; }

    tObjectRef<Drawable> drawable;
    int orientation { ClipDrawable::ORIENTATION_HORIZONTAL };
    int32_t gravity { 0x100 };   // left
    // Shared with the clones, so a description filled through one of them counts as loaded for
    // all.
    bool loaded { false };
};

// The per-drawable part: the slice depends on this drawable's own bounds and level, so it stays
// out of the shared description. The owner is a plain back pointer, as the owner deletes this
// struct.
struct tclipdrawableimpl {
    tclipdrawableimpl(ClipDrawable* drawable, ClipDrawableShareData* data) : owner(drawable), share(data) {}

    void place();

    ClipDrawable* owner;
    tObjectRef<ClipDrawableShareData> share;
    RectInt rect;
    // Must be set whenever bounds, level, orientation or gravity change, or place() keeps
    // returning the old slice.
    bool rectDirty { true };
};

// Scales the size along each chosen axis by level / kFullLevel, then lets gravity position it in
// the bounds. At half of the full level, horizontal bounds of 200 by 50 give a slice of 100 by 50.
void tclipdrawableimpl::place()
{
    if (!rectDirty)
        return;
    const RectInt& bounds = owner->getBounds();
    const int level = owner->getLevel();
    int w = bounds.width;
    int h = bounds.height;
    // The product is formed in 64 bits, since width times level could overflow an int; the
    // division truncates.
    if (share->orientation & ClipDrawable::ORIENTATION_HORIZONTAL)
        w = int(int64_t(w) * level / ClipDrawable::kFullLevel);
    if (share->orientation & ClipDrawable::ORIENTATION_VERTICAL)
        h = int(int64_t(h) * level / ClipDrawable::kFullLevel);
    rect = placeRectWithGravity(uint32_t(share->gravity), w, h, bounds);
    rectDirty = false;
}

ClipDrawable::ClipDrawable() : m_impl(new tclipdrawableimpl(this, new ClipDrawableShareData())) {}

// A clone takes a reference on the source's description instead of copying it, and starts with a
// stale slice of its own.
ClipDrawable::ClipDrawable(const ClipDrawable* source)
    : Drawable(source), m_impl(new tclipdrawableimpl(this, source->m_impl->share.get()))
{
}

ClipDrawable::~ClipDrawable()
{
    delete m_impl;
}

tparseResult ClipDrawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    ClipDrawableShareData& s = *m_impl->share;
    if (strcasecmp(name, "drawable") == 0) {
        Drawable* child = value.asDrawableResolved(context);
        if (child != s.drawable.get())
            s.drawable.reset(child);
        // Gives back the reference that came with the resolved value; the description took its own
        // in reset(), so the order matters.
        releaseObject(child);
    } else if (strcasecmp(name, "clipOrientation") == 0) {
        const TAnsiString text = value.readText(context);
        // Any other text gives 0, which scales neither axis, so the slice keeps the full size of
        // the bounds.
        s.orientation = text.compare("horizontal", true) == 0 ? ORIENTATION_HORIZONTAL
            : text.compare("vertical", true) == 0            ? ORIENTATION_VERTICAL
                                                             : 0;
    } else if (strcasecmp(name, "gravity") == 0) {
        parseAlignment(s.gravity, value.readText(context).c_str());
    } else {
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    m_impl->rectDirty = true;
    return PARSE_HANDLED;
}

tparseResult ClipDrawable::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    ClipDrawableShareData& s = *m_impl->share;
    // A repeated load keeps the child already in the shared description, so clones do not see it
    // swapped.
    if (isLoading() && s.loaded) {
        MLOG(19, kTag, "ClipDrawable::onInitWithSubNode(),ignore for postLoading. this:%s", toString().c_str());
        return PARSE_HANDLED;
    }
    tObjectRef<Drawable> child(createDrawableFromXmlNode(element));
    if (!child)
        return PARSE_UNHANDLED;
    if (s.drawable) {
        MLOG(17, kTag, "clipdrawable:%s :drawable already assigned to :%s,will change to:%s", getName().c_str(),
             s.drawable->toString().c_str(), child->toString().c_str());
    }
    // Stored before loading, so the description holds the child while ensureLoaded() runs.
    s.drawable = child;
    child->ensureLoaded(context);
    m_impl->rectDirty = true;
    return PARSE_HANDLED;
}

tparseResult ClipDrawable::onWillLoadXMLNode(XmlNode* element, ResContext*)
{
    if (!element || strcasecmp(element->name(), "clip") != 0)
        return PARSE_REFUSED;
    return PARSE_UNHANDLED;
}

void ClipDrawable::onDidXmlLoaded(tparseResult)
{
    // Set whatever the parse result was.
    m_impl->share->loaded = true;
}

int ClipDrawable::getIntrinsicWidth()
{
    Drawable* child = m_impl->share->drawable.get();
    return child ? child->getIntrinsicWidth() : 0;
}

int ClipDrawable::getIntrinsicHeight()
{
    Drawable* child = m_impl->share->drawable.get();
    return child ? child->getIntrinsicHeight() : 0;
}

Drawable* ClipDrawable::clone()
{
    return new ClipDrawable(this);
}

void ClipDrawable::onMutate()
{
    ClipDrawableShareData& s = *m_impl->share;
    // With a single reference no clone shares the description, so it can be changed in place.
    if (s.getRefCount() < 2)
        return;
    tObjectRef<ClipDrawableShareData> copy(new ClipDrawableShareData());
    copy->orientation = s.orientation;
    copy->gravity = s.gravity;
    copy->loaded = s.loaded;
    if (s.drawable) {
        tObjectRef<Drawable> child(s.drawable->clone());
        // The cloned child may still share its own description with the original, so it is
        // detached as well.
        child->mutate();
        copy->drawable = child;
    }
    // The slice stays valid because orientation and gravity were copied unchanged.
    m_impl->share = copy;
}

void ClipDrawable::onDraw(Canvas& canvas)
{
    Drawable* child = m_impl->share->drawable.get();
    if (!child)
        return;
    m_impl->place();
    const RectInt& slice = m_impl->rect;
    if (slice.width <= 0 || slice.height <= 0)
        return;
    // The child is cut, not shrunk: it is drawn at the full bounds below and the canvas clip hides
    // the rest.
    if (getLevel() != kFullLevel)
        canvas.clipRect(slice);
    if (getResContext() && !child->isLoaded())
        child->ensureLoaded(getResContext());
    // Clones may share this child and have given it their own bounds, so it is set again before
    // each draw.
    child->setBounds(getBounds());
    child->draw(canvas, false);
}

void ClipDrawable::onBoundsChange()
{
    if (Drawable* child = m_impl->share->drawable.get())
        child->setBounds(getBounds());
    m_impl->rectDirty = true;
}

bool ClipDrawable::onSateChanged()
{
    Drawable* child = m_impl->share->drawable.get();
    return child ? child->setState(getState()) : false;
}

bool ClipDrawable::onResContextChanged()
{
    Drawable* child = m_impl->share->drawable.get();
    return child ? child->setResContext(getResContext(), true) : false;
}

bool ClipDrawable::onLevelChange()
{
    // Just the slice depends on the level; the child is not told about it.
    m_impl->rectDirty = true;
    return true;
}

Drawable* ClipDrawable::getDrawable() const
{
    return m_impl->share->drawable.get();
}

// Brings the slice up to date first, so the answer is right even before anything was drawn.
RectInt ClipDrawable::visibleRect()
{
    m_impl->place();
    return m_impl->rect;
}

ClipDrawableShareData* ClipDrawable::shareData() const
{
    return m_impl->share.get();
}

} // namespace kelm

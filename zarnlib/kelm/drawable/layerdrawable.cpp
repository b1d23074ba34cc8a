/*
 * Stacks child drawables on top of each other, placing each in the bounds less its insets. Loading
 * empties the item list, then adds one entry for each "item" element, and that order is also the
 * drawing order. Before drawing, a dirty list is synced: children receive tint and state and are
 * laid out again. Measuring follows the same inset and padding rules as layout, so the two must
 * change together. Clones share the list's description and the items' data but have child
 * drawables of their own, and mutating splits off the shared part.
 */
#include "kelm/drawable/layerdrawable.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include "kelm/core/saturatingint.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/drawable/layerdrawable_impl.h"
#include "kelm/drawable/talphascope.h"
#include "kelm/core/gravity.h"
#include "kelm/core/parseutils.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

constexpr const char* kTag = "kl.lydrable";

// Items one copy of a layer list makes, nested lists included: lists whose
// items name other lists several times grow exponentially within the
// reference depth. UI thread only.
int g_copyDepth = 0;
// Runs on across nested copies; the outermost copy sets it back to 0.
int g_copyParts = 0;

// True while the copy in progress may make one more item.
bool mayCopyItem(const char* name)
{
    if (g_copyParts < kMaxDrawablesMade) {
        ++g_copyParts;
        return true;
    }
    // Counts one past the limit so that the message appears once: at 1000 it logs and moves to
    // 1001, and later calls in the same copy are refused silently.
    if (g_copyParts++ == kMaxDrawablesMade)
        MLOG(MLOG_ERROR, kTag, "drawable makes more than %d drawables, stopped at:%s", kMaxDrawablesMade, name);
    return false;
}
// The inset helpers and layoutItems also take 1, which swaps the roles of start and end.
constexpr int kLeftToRight = 0;

// Gravity flags (gravity.h).
constexpr uint32_t kTop = 0x1, kFillVertical = 0x8, kVerticalBits = 0xF;
// Four bits belong to each axis. When none of an axis's bits are set, layoutItems chooses the
// gravity for that axis.
constexpr uint32_t kLeft = 0x100, kRight = 0x200, kFillHorizontal = 0x800, kHorizontalBits = 0xF00;

// Holds a drawable handed over with a reference of its own.
void adoptDrawable(tObjectRef<Drawable>& holder, Drawable* drawable)
{
    // The holder takes its reference before the handed one is released (count 1, then 2, then 1).
    // The other order could destroy the drawable in between. Null empties the holder.
    holder.reset(drawable);
    if (drawable)
        drawable->release();
}

// Reads one attribute of an "item" element into the item.
void readItemAttribute(LayerItem& item, const char* name, const char* text, ResContext* context)
{
    LayerItem::tsharedata& data = *item.data;
    struct tInsetAttr {
        const char* name;
        int32_t LayerItem::tsharedata::*field;
    };
    // Dimension attributes differ only in the field they fill, so a new one needs just a row here.
    // Names match without regard to case.
    static const tInsetAttr insets[] = {
        { "left", &LayerItem::tsharedata::left },
        { "top", &LayerItem::tsharedata::top },
        { "right", &LayerItem::tsharedata::right },
        { "bottom", &LayerItem::tsharedata::bottom },
        { "start", &LayerItem::tsharedata::start },
        { "end", &LayerItem::tsharedata::end },
        { "width", &LayerItem::tsharedata::width },
        { "height", &LayerItem::tsharedata::height },
    };
    for (const tInsetAttr& inset : insets) {
        if (strcasecmp(name, inset.name) == 0) {
            data.*inset.field = geometryInt(parseDimension(text, context));
            return;
        }
    }
    tAttrValue value(text);
    if (strcasecmp(name, "drawable") == 0) {
        // The resolved drawable comes with a reference of its own, so it is adopted. A plain reset
        // would leave one reference too many and leak it.
        adoptDrawable(item.drawable, value.asDrawableResolved(context));
    } else if (strcasecmp(name, "alpha") == 0) {
        // Scales a fraction to a byte: 1.0 gives 255. Only the low eight bits are kept, so 2.0
        // gives 510 & 0xFF = 254.
        data.alpha = uint8_t(saturatingInt(double(value.readFloat(context, ACCEPT_FRACTION)) * 255.0) & 0xFF);
    } else if (strcasecmp(name, "name") == 0) {
        data.itemName = text;
    } else if (strcasecmp(name, "id") == 0) {
        data.id = value.readInt(context, 0x16);
    } else if (strcasecmp(name, "gravity") == 0) {
        // Parsing starts from 0, not from the old value, so an axis the text does not mention is
        // left for layoutItems to decide.
        int flags = 0;
        parseAlignment(flags, text);
        data.gravity = flags;
    } else if (strcasecmp(name, "tint") == 0) {
        value.asColorStateListResolved(&data.tint, context);
    } else if (strcasecmp(name, "tintMode") == 0) {
        data.tintMode = value.asBlendMode(context);
    } else if (strcasecmp(name, "visible") == 0) {
        // Affects drawing only: a hidden item is still laid out, and its padding and size still
        // count.
        item.visible = value.readBool(context) ? 1 : 0;
    }
}

// Skips nodes that are not elements, such as text between tags. Null when no element is found.
XmlNode* firstChildElement(XmlNode* element)
{
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
        if (child->isElement())
            return child;
    }
    return nullptr;
}

} // namespace

// The Object base starts afresh, so the name has to be copied by hand in the body, as is the tint.
// A new field must be added here, or mutating a clone resets it to its default. The loaded flag
// goes along, so a copy still counts as parsed.
LayerDrawableShareData::LayerDrawableShareData(const LayerDrawableShareData& other)
    : Object()
    , paddingTop(other.paddingTop)
    , paddingBottom(other.paddingBottom)
    , paddingLeft(other.paddingLeft)
    , paddingRight(other.paddingRight)
    , paddingStart(other.paddingStart)
    , paddingEnd(other.paddingEnd)
    , autoMirrored(other.autoMirrored)
    , paddingMode(other.paddingMode)
    , opacity(other.opacity)
    , tintMode(other.tintMode)
    , loaded(other.loaded)
{
    setName(other.getName().c_str());
    tint.assign(other.tint);
}

// The same rule as for the list's description: a field left out here is lost when an item is
// mutated.
LayerItem::tsharedata::tsharedata(const tsharedata& other)
    : Object()
    , left(other.left)
    , top(other.top)
    , right(other.right)
    , bottom(other.bottom)
    , start(other.start)
    , end(other.end)
    , width(other.width)
    , height(other.height)
    , alpha(other.alpha)
    , itemName(other.itemName)
    , gravity(other.gravity)
    , id(other.id)
    , tintMode(other.tintMode)
{
    setName(other.getName().c_str());
    tint.assign(other.tint);
}

// Gives the inset of the physical left side. With direction 0, start = 12 and left = 4 it returns
// 12; with start unset it returns 4. Direction 1 looks at end instead, still falling back to left.
int32_t tlayerdrawableimpl::startInset(const LayerItem::tsharedata& data, int direction)
{
    int32_t inset = direction == 1 ? data.end : data.start;
    return inset != LayerItem::tsharedata::kUnset ? inset : data.left;
}

// The counterpart for the physical right side, falling back to right.
int32_t tlayerdrawableimpl::endInset(const LayerItem::tsharedata& data, int direction)
{
    int32_t inset = direction == 1 ? data.start : data.end;
    return inset != LayerItem::tsharedata::kUnset ? inset : data.right;
}

// The result tells whether a child changed through its state; tint and layout do not count towards
// it.
bool tlayerdrawableimpl::syncItems()
{
    ResContext* context = owner->getResContext();
    bool changed = false;
    for (LayerItem& item : items) {
        Drawable* drawable = item.drawable.get();
        if (!drawable)
            continue;
        drawable->ensureLoaded(context);
        // An item without a tint leaves the child's own tint alone.
        if (!item.data->tint.items().empty()) {
            drawable->setTintList(item.data->tint);
            drawable->setTintMode(item.data->tintMode);
        }
        // The flag is set instead of returning early, because the remaining children must get the
        // state too.
        if (drawable->setState(owner->getState()))
            changed = true;
    }
    // Comes after the state is set, as a child's natural size and padding may depend on its state.
    layoutItems(kLeftToRight);
    return changed;
}

// Places the children in list order, which matters when paddings nest: the padding of earlier
// children narrows the container of later ones, while their insets do not. Example: in bounds of
// 100x100 at 0,0 a first child with padding 10 on all sides leaves a second one without insets x =
// 10 and width = 100 - 10 - 10 = 80.
void tlayerdrawableimpl::layoutItems(int direction)
{
    ResContext* context = owner->getResContext();
    const RectInt& bounds = owner->getBounds();
    int accLeft = 0, accTop = 0, accRight = 0, accBottom = 0;
    for (LayerItem& item : items) {
        Drawable* drawable = item.drawable.get();
        if (!drawable)
            continue;
        drawable->ensureLoaded(context);
        const LayerItem::tsharedata& data = *item.data;
        int left = startInset(data, direction);
        int right = endInset(data, direction);
        // Insets come from resource text and can be huge, so the sums are saturating; wrapped
        // around, a large inset would turn into a negative one.
        RectInt container { saturatingAdd(bounds.x, saturatingAdd(left, accLeft)),
            saturatingAdd(bounds.y, saturatingAdd(data.top, accTop)),
            saturatingSub(bounds.width, saturatingAdd(saturatingAdd(left, accLeft), saturatingAdd(right, accRight))),
            saturatingSub(bounds.height,
                saturatingAdd(saturatingAdd(data.top, accTop), saturatingAdd(data.bottom, accBottom))) };

        uint32_t gravity = uint32_t(data.gravity);
        // An axis without gravity follows the item's size: a width of 24 keeps that size at the
        // left edge, while an unset (negative) width fills the container.
        if (!(gravity & kHorizontalBits))
            gravity |= data.width < 0 ? kFillHorizontal : (direction == 1 ? kRight : kLeft);
        if (!(gravity & kVerticalBits))
            gravity |= data.height < 0 ? kFillVertical : kTop;
        // A size given on the item, 0 included, wins over the child's natural size.
        int width = data.width >= 0 ? data.width : drawable->getIntrinsicWidth();
        int height = data.height >= 0 ? data.height : drawable->getIntrinsicHeight();
        // A child with no natural size has nothing to align, so it fills even if a side was named:
        // gravity 0x100 becomes 0x900.
        if (data.width < 0 && width < 0)
            gravity |= kFillHorizontal;
        if (data.height < 0 && height < 0)
            gravity |= kFillVertical;
        RectInt placed = placeRectWithGravity(gravity, width, height, container);
        drawable->setBounds(placed);

        // Mode 0 nests the children inside each other's padding. In the other mode the sums stay
        // 0, and every child starts from the full bounds.
        if (share->paddingMode == 0) {
            int pl = 0, pt = 0, pr = 0, pb = 0;
            drawable->getPadding(&pl, &pt, &pr, &pb);
            // A side without padding reports -1 (a nested layer list): it adds nothing.
            accLeft = saturatingAdd(accLeft, std::max(pl, 0));
            accTop = saturatingAdd(accTop, std::max(pt, 0));
            accRight = saturatingAdd(accRight, std::max(pr, 0));
            accBottom = saturatingAdd(accBottom, std::max(pb, 0));
        }
    }
}

// Finds the smallest extent that gives each sized child its room, or -1 when no child has a size.
// Example in mode 0: a child of 40 with insets 5 and 5 needs 50, and its padding of 8 on both
// sides adds 16 for the next; a child of 30 then needs 46, so the result is 50.
int tlayerdrawableimpl::intrinsicExtent(bool horizontal)
{
    ResContext* context = owner->getResContext();
    int result = -1;
    int accumulated = 0;
    for (LayerItem& item : items) {
        Drawable* drawable = item.drawable.get();
        if (!drawable)
            continue;
        drawable->ensureLoaded(context);
        const LayerItem::tsharedata& data = *item.data;
        int size = horizontal ? data.width : data.height;
        if (size < 0)
            size = horizontal ? drawable->getIntrinsicWidth() : drawable->getIntrinsicHeight();
        // A child without a size cannot raise the result, yet its padding below still counts for
        // the children after it.
        int extent = -1;
        if (size >= 0) {
            int before = horizontal ? startInset(data, kLeftToRight) : data.top;
            int after = horizontal ? endInset(data, kLeftToRight) : data.bottom;
            // A child's intrinsic size may be the largest int.
            extent = saturatingAdd(saturatingAdd(before, size), saturatingAdd(after, accumulated));
        }
        result = std::max(result, extent);
        if (share->paddingMode == 0) {
            int pl = 0, pt = 0, pr = 0, pb = 0;
            drawable->getPadding(&pl, &pt, &pr, &pb);
            accumulated = saturatingAdd(accumulated,
                horizontal ? saturatingAdd(std::max(pl, 0), std::max(pr, 0)) : saturatingAdd(std::max(pt, 0), std::max(pb, 0)));
        }
    }
    return result;
}

LayerDrawable::LayerDrawable() : m_ld(new tlayerdrawableimpl())
{
    m_ld->owner = this;
    m_ld->share.reset(new LayerDrawableShareData());
}

// Makes the copy behind clone(). The description and item data are shared by reference, while
// child drawables are cloned, since they carry bounds and state of their own.
LayerDrawable::LayerDrawable(const LayerDrawable* source) : Drawable(source), m_ld(new tlayerdrawableimpl())
{
    m_ld->owner = this;
    m_ld->share = source->m_ld->share;
    m_ld->items.reserve(source->m_ld->items.size());
    // Cloning a child that is itself a layer list enters this constructor again at a greater depth
    // and adds to the same count. Three items that are lists of four count 3 + 12 = 15.
    if (g_copyDepth++ == 0)
        g_copyParts = 0;
    for (const LayerItem& from : source->m_ld->items) {
        LayerItem item;
        item.data = from.data;
        item.visible = from.visible;
        // An item without a drawable uses up none of the limit. A refused one is still added below
        // with an empty drawable, so item indexes match the source.
        if (from.drawable && mayCopyItem(source->getName().c_str()))
            item.drawable.reset(from.drawable->clone());
        m_ld->items.push_back(std::move(item));
    }
    // Has to balance the increment above: a return in between would keep the depth above 0, and
    // the count would not be reset for later copies.
    --g_copyDepth;
}

LayerDrawable::~LayerDrawable()
{
    delete m_ld;
}

LayerDrawableShareData* LayerDrawable::shareData() const { return m_ld->share.get(); }

int LayerDrawable::getItemCount() const { return int(m_ld->items.size()); }

// Null for an index out of range and also for an item that has no drawable. The caller gets no
// reference of its own.
Drawable* LayerDrawable::getItemDrawable(int index) const
{
    if (index < 0 || size_t(index) >= m_ld->items.size())
        return nullptr;
    return m_ld->items[size_t(index)].drawable.get();
}

tparseResult LayerDrawable::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    // Emptied before the check, so a second load does not add the items twice, and a refused
    // element leaves an empty list.
    m_ld->items.clear();
    if (!element || strcasecmp(element->name(), "layer-list") != 0) {
        MLOG(MLOG_ERROR, kTag, "onInitWithXmlNode(),'layer-list' node expected,but meet %s",
            element ? element->name() : "(null)");
        return PARSE_REFUSED;
    }
    m_ld->itemsDirty = true;
    return PARSE_UNHANDLED;
}

tparseResult LayerDrawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    LayerDrawableShareData& share = *m_ld->share;
    // A load after the first leaves the shared description as it is. Items are different: they
    // were cleared when the load began and are read again.
    if (loadState() == 1 && share.loaded) {
        MLOG(19, kTag, "LayerDrawable::onInitWithAttrObject(),ignore for postLoading. this:%s", toString().c_str());
        return PARSE_HANDLED;
    }
    struct tPaddingAttr {
        const char* name;
        int32_t LayerDrawableShareData::*field;
    };
    static const tPaddingAttr paddings[] = {
        { "paddingTop", &LayerDrawableShareData::paddingTop },
        { "paddingBottom", &LayerDrawableShareData::paddingBottom },
        { "paddingLeft", &LayerDrawableShareData::paddingLeft },
        { "paddingRight", &LayerDrawableShareData::paddingRight },
        { "paddingStart", &LayerDrawableShareData::paddingStart },
        { "paddingEnd", &LayerDrawableShareData::paddingEnd },
    };
    for (const tPaddingAttr& padding : paddings) {
        if (strcasecmp(name, padding.name) == 0) {
            share.*padding.field = int32_t(value.readFloat(context, ACCEPT_DIMENSION));
            return PARSE_HANDLED;
        }
    }
    if (strcasecmp(name, "paddingMode") == 0) {
        // Only "net" selects nesting; other text, empty text included, gives mode 1.
        share.paddingMode = strcasecmp(value.readText(context).c_str(), "net") == 0 ? 0 : 1;
    } else if (strcasecmp(name, "autoMirrored") == 0) {
        share.autoMirrored = value.readBool(context);
    } else if (strcasecmp(name, "opacity") == 0) {
        TAnsiString text = value.readText(context);
        const char* t = text.c_str();
        // Text that matches none of the three names gives 0.
        share.opacity = strcasecmp(t, "translucent") == 0 ? 3
            : strcasecmp(t, "transparent") == 0           ? 2
            : strcasecmp(t, "opaque") == 0                ? 1
                                                          : 0;
    } else if (strcasecmp(name, "tint") == 0) {
        value.asColorStateListResolved(&share.tint, context);
    } else if (strcasecmp(name, "tintMode") == 0) {
        share.tintMode = value.asBlendMode(context);
    } else {
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    return PARSE_HANDLED;
}

tparseResult LayerDrawable::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    if (strcasecmp(element->name(), "item") != 0)
        return PARSE_UNHANDLED;
    LayerItem item;
    // Each item gets its data object here; layout and drawing use it without a null check.
    item.data.reset(new LayerItem::tsharedata());
    for (XmlAttribute* attr = element->attribute(nullptr, true); attr; attr = attr->next())
        readItemAttribute(item, attr->name(), attr->value(), context);
    // Read after the attributes, so an inline element replaces a "drawable" attribute. Only the
    // first child element is used, and if its tag is unknown the attribute's drawable stays.
    if (XmlNode* child = firstChildElement(element)) {
        // A new drawable has count 0 and the holder's reference is its first, so there is no
        // release here as there is in adoptDrawable.
        if (Drawable* inline_ = createDrawableFromXmlNode(child))
            item.drawable.reset(inline_);
    }
    if (item.drawable && item.drawable->getName().isEmpty()) {
        TAnsiString generated;
        // The index is the item's position, as it has not been added yet: the third item of
        // "panel" becomes "layer-2@panel". findDrawableByName can find it under that name.
        generated.format("layer-%d@%s", int(m_ld->items.size()), getName().c_str());
        item.drawable->setName(generated.c_str());
    }
    // Added even without a drawable; the loops over the items skip such entries.
    m_ld->items.push_back(std::move(item));
    return PARSE_HANDLED;
}

void LayerDrawable::onDidXmlLoaded(tparseResult childrenResult)
{
    Drawable::onDidXmlLoaded(childrenResult);
    // Set after the attributes are read, since it makes onInitWithAttrObject ignore them from then
    // on.
    m_ld->share->loaded = true;
}

// Reports the list's own padding attributes, not those of its children. Null pointers are skipped,
// so a caller may ask for single sides.
void LayerDrawable::getPadding(int* left, int* top, int* right, int* bottom)
{
    const LayerDrawableShareData& share = *m_ld->share;
    if (left)
        *left = share.paddingLeft;
    if (top)
        *top = share.paddingTop;
    if (right)
        *right = share.paddingRight;
    if (bottom)
        *bottom = share.paddingBottom;
}

int LayerDrawable::getIntrinsicWidth() { return m_ld->intrinsicExtent(true); }

int LayerDrawable::getIntrinsicHeight() { return m_ld->intrinsicExtent(false); }

void LayerDrawable::setTintList(const AttrStateList& list)
{
    m_ld->share->tint.assign(list);
    m_ld->itemsDirty = true;
}

void LayerDrawable::setTintMode(int blendMode)
{
    m_ld->share->tintMode = blendMode;
    m_ld->itemsDirty = true;
}

Drawable* LayerDrawable::clone()
{
    return new LayerDrawable(this);
}

void LayerDrawable::onMutate()
{
    // One test covers the items too, because a clone takes the description and the item data
    // together.
    if (m_ld->share->getRefCount() <= 1)
        return;
    m_ld->share.reset(new LayerDrawableShareData(*m_ld->share));
    for (LayerItem& item : m_ld->items) {
        item.data.reset(new LayerItem::tsharedata(*item.data));
        if (item.drawable) {
            // The fresh clone may still share its description with the drawable it came from; the
            // mutate() after it breaks that link, so changes to this list's children do not reach
            // another list.
            item.drawable.reset(item.drawable->clone());
            item.drawable->mutate();
        }
    }
}

// Stops at the first child that reacts to the state, so later children may remain unloaded.
bool LayerDrawable::isStateful(tControlStatesMask state)
{
    ResContext* context = getResContext();
    for (LayerItem& item : m_ld->items) {
        if (!item.drawable)
            continue;
        item.drawable->ensureLoaded(context);
        if (item.drawable->isStateful(state))
            return true;
    }
    return false;
}

void LayerDrawable::onDraw(Canvas& canvas)
{
    if (m_ld->itemsDirty) {
        // Cleared before the sync, so a mark set while it runs lasts until the next draw.
        m_ld->itemsDirty = false;
        m_ld->syncItems();
    }
    const RectInt& bounds = getBounds();
    if (bounds.width <= 0 || bounds.height <= 0)
        return;
    ResContext* context = getResContext();
    for (LayerItem& item : m_ld->items) {
        Drawable* drawable = item.drawable.get();
        if (!drawable || !item.visible)
            continue;
        drawable->ensureLoaded(context);
        // Lives until the end of this pass of the loop, so the item's alpha covers this child's
        // draw alone.
        tAlphaScope alpha(drawable, item.data->alpha);
        drawable->draw(canvas, false);
    }
}

void LayerDrawable::onBoundsChange()
{
    // Lays out at once, so children have their bounds before the next draw. The mark also makes
    // that draw pass on tint and state.
    m_ld->layoutItems(kLeftToRight);
    m_ld->itemsDirty = true;
}

bool LayerDrawable::onSateChanged()
{
    return m_ld->syncItems();
}

bool LayerDrawable::onResContextChanged()
{
    ResContext* context = getResContext();
    bool changed = false;
    for (LayerItem& item : m_ld->items) {
        if (item.drawable && item.drawable->setResContext(context, true))
            changed = true;
    }
    // Under another context the children may have other sizes, so the next draw lays them out
    // again.
    m_ld->itemsDirty = true;
    return changed;
}

bool LayerDrawable::onUpdateTheme()
{
    ResContext* context = getResContext();
    bool changed = false;
    // Runs through all items without stopping at the first change, as each tint and child has to
    // follow the theme.
    for (LayerItem& item : m_ld->items) {
        if (item.data->tint.updateTheme(context))
            changed = true;
        if (item.drawable && item.drawable->doUpdateTheme(context))
            changed = true;
    }
    return changed;
}

// Looks at the direct items only and compares with regard to case, unlike tags and attributes.
// Either the item's name or its drawable's name may match.
Drawable* LayerDrawable::findDrawableByName(const char* name)
{
    bool wantUnnamed = !name || !*name;
    for (LayerItem& item : m_ld->items) {
        Drawable* drawable = item.drawable.get();
        bool match = false;
        if (wantUnnamed) {
            // A null or empty name asks for the first item that lacks a name, on the item or on
            // its drawable.
            match = item.data->itemName.isEmpty() || (drawable && drawable->getName().isEmpty());
        } else {
            match = strcmp(item.data->itemName.c_str(), name) == 0
                || (drawable && strcmp(drawable->getName().c_str(), name) == 0);
        }
        if (!match)
            continue;
        if (drawable)
            drawable->ensureLoaded(getResContext());
        // The first match ends the search even when that item has no drawable, and the result is
        // then null.
        return drawable;
    }
    return nullptr;
}

} // namespace kelm

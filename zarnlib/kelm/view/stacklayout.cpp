// StackLayout: measuring with weighted sharing of the free space along the
// axis, and placing the children as one run.

#include "kelm/view/stacklayout.h"

#include <algorithm>
#include "kelm/view/tviewimpl.h"
#include "kelm/resource/propertylist.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.stacklyt";

bool stretchedHorizontally(const View* child)
{
    // An unset width counts as stretched, and the horizontal fill flag 0x800 stretches a child
    // whatever its width mode.
    const int mode = child->getWidthParam().mode;
    return mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET
        || (child->getAlign() & 0x800);
}

bool stretchedVertically(const View* child)
{
    const int mode = child->getHeightParam().mode;
    return mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET || (child->getAlign() & 0x8);
}

bool matchOrUnset(int mode)
{
    // Leaves the fill flags out, unlike the two tests above: onLayoutChildren() passes the
    // alignment bits to crossStart() itself and only needs the mode turned into a fill bit.
    return mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET;
}

// The first pass measures the children that do not stretch along the axis.
bool notStretchedAlongAxis(View* child, void* stack)
{
    // The callback's untyped argument is the stack that handed itself to measureChildren().
    const int orientation = static_cast<StackLayout*>(stack)->getOrientation();
    if (orientation == StackLayout::ORIENTATION_HORIZONTAL)
        return !stretchedHorizontally(child);
    if (orientation == StackLayout::ORIENTATION_VERTICAL)
        return !stretchedVertically(child);
    // With any other orientation every child is measured in the first pass, matching
    // measureStretchedChildren(), which then does nothing.
    return true;
}

// The alignment bits of the axis across a stack's run.
struct tCrossAxis {
    int far;      // bottom or right
    int centre;
    int near;     // top or left, and fill
};

// Where a child starts across the run: at the far edge, centred, at the
// near edge, or at its own position value when no bit of the axis is set.
int crossStart(int align, const tCrossAxis& axis, int start, int extent, int size, int nearMargin, int farMargin,
    int ownValue)
{
    // The order decides when several bits are set, which happens because the caller merges the
    // stack's bits with the child's: top from the stack and bottom from the child gives bottom.
    if (align & axis.far)
        return start + extent - size - farMargin;
    // Centres in the space left between the margins: extent 100, size 20, near margin 10 and far
    // margin 6 give 10 + (100 - 20 - 6 - 10) / 2 = 42, leaving 32 free on both sides.
    if (align & axis.centre)
        return start + nearMargin + (extent - size - farMargin - nearMargin) / 2;
    if (align & axis.near)
        return start + nearMargin;
    return ownValue;
}

bool inPass(const View* child, bool floatingPass)
{
    // Measuring and placing share this test, so a child given a share of the space is also one
    // that gets placed. Hidden children belong to neither pass.
    return child->getVisibility() != VISIBILITY_HIDDEN && child->impl()->isFloat == floatingPass;
}

} // namespace

StackLayout::StackLayout(ResContext* context) : View(context) {}

StackLayout::StackLayout(int orientation) : View(nullptr), m_orientation(orientation) {}

StackLayout::~StackLayout() = default;

void StackLayout::onInitPropertyList(PropertyList* list)
{
    // Guards against declaring the property again once onPropertiesDeclared() has run; the base
    // class is still asked each time.
    if (!m_stackPropertiesDeclared) {
        tAttrValue vertical;
        vertical.setInt(TYPE_INT_DEC, ORIENTATION_VERTICAL);
        Property* orientation = list->addEnumProperty("orientation", PROPTYPE_ENUM, &m_orientation, 4, vertical);
        orientation->addEnumValue(ORIENTATION_HORIZONTAL, "horizontal", false);
        orientation->addEnumValue(ORIENTATION_VERTICAL, "vertical", false);
        orientation->addEnumValue(ORIENTATION_HORIZONTAL, "h", true);
        orientation->addEnumValue(ORIENTATION_VERTICAL, "v", true);
    }
    View::onInitPropertyList(list);
}

void StackLayout::onPropertiesDeclared()
{
    m_stackPropertiesDeclared = true;
    View::onPropertiesDeclared();
}

bool StackLayout::arePropertiesDeclared()
{
    return m_stackPropertiesDeclared && View::arePropertiesDeclared();
}

bool StackLayout::isChildStretched(View* child, int axis)
{
    if (!child)
        return false;
    // The axis is the caller's choice, 1 for width and 2 for height, regardless of the stack's
    // orientation; stretchedAlongAxis() is the test that follows the orientation.
    if (axis == 1)
        return stretchedHorizontally(child);
    if (axis == 2)
        return stretchedVertically(child);
    return false;
}

bool StackLayout::stretchedAlongAxis(View* child)
{
    return !notStretchedAlongAxis(child, this);
}

void StackLayout::setHorizontal()
{
    if (m_orientation == ORIENTATION_HORIZONTAL)
        return;
    m_orientation = ORIENTATION_HORIZONTAL;
    // Orientation affects both the measured sizes and the positions, so both marks are set.
    markNeedsLayout(true);
    requestLayout();
    markNeedsMeasure(true);
    requestLayout();
}

void StackLayout::getChildrenExtent(int* outWidth, int* outHeight)
{
    // Along the axis sizes and margins add up; across it the largest child counts, its own
    // position value included. A stretched child adds no size but raises that direction to at
    // least the client size. In a vertical stack with a client height of 300, fixed children of 40
    // and 60 plus a stretched one give max(100, 300) = 300, so centring moves nothing.
    int width = 0;
    int height = 0;
    bool widthStretched = false;
    bool heightStretched = false;
    for (View* child = firstChild(); child; child = child->nextSibling()) {
        if (child->getVisibility() == VISIBILITY_HIDDEN)
            continue;
        const tBoxSides& m = child->getMargins();
        if (stretchedHorizontally(child))
            widthStretched = true;
        else if (m_orientation == ORIENTATION_HORIZONTAL)
            width += child->getMeasuredWidth() + m.left + m.right;
        else
            width = std::max(width, child->getLeftParam().value + child->getMeasuredWidth() + m.left + m.right);
        if (stretchedVertically(child))
            heightStretched = true;
        else if (m_orientation == ORIENTATION_VERTICAL)
            height += child->getMeasuredHeight() + m.top + m.bottom;
        else
            height = std::max(height, child->getTopParam().value + child->getMeasuredHeight() + m.top + m.bottom);
    }
    const RectInt client = getClientRect();
    if (widthStretched)
        width = std::max(width, client.width);
    if (heightStretched)
        height = std::max(height, client.height);
    *outWidth = width;
    *outHeight = height;
}

void StackLayout::onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    // Flag 0x100 marks the pass for floating children, and flag 1 forces measuring.
    const bool floatingPass = (flags & 0x100) != 0;
    if (!floatingPass && hasFloatingChild()) {
        // Floating children take the stack's whole client area; they are
        // placed by the view's own rules, with the stack's stretch test.
        int fw = 0;
        int fh = 0;
        resolveMeasureSize(width, height, &fw, &fh);
        uint32_t floatingChanged = 0;
        measureChildren(tMeasureSpec { width.mode, fw }, tMeasureSpec { height.mode, fh }, (flags & 1) | 0x100, 1,
            &floatingChanged, nullptr, nullptr, nullptr);
    }
    const bool selfDirty = (m_measureDirty & 1) != 0;
    const bool forced = (flags & 1) != 0;
    int w = 0;
    int h = 0;
    resolveMeasureSize(width, height, &w, &h);
    const tMeasureSpec childWidth { width.mode, w };
    const tMeasureSpec childHeight { height.mode, h };
    // Collects which child sizes changed: bit 1 for a width, bit 2 for a height.
    uint32_t changed = 0;
    // 0x10: the wrap-content re-measure keeps the first pass's sizes, except
    // for the children it marked: those that fill this view across the axis
    // (a row of buttons in a box as wide as its text) take the final size.
    if (firstChild())
        measureChildren(childWidth, childHeight, flags & 0x10F, (flags & 0x10) ? 0 : 1, &changed, nullptr,
            notStretchedAlongAxis, this);
    // Has to follow the pass above, because the free space is what the measured sizes of the
    // unstretched children leave over. Flag 0x20 skips the sharing.
    if (!(flags & 0x20) && firstChild())
        measureStretchedChildren(w, h, flags, &changed);
    // The stack's own size is left to the normal pass.
    if (floatingPass)
        return;
    if (!selfDirty && !forced && !changed)
        return;
    const bool widthDepends = sizeDependsOnContent(this, 1);
    const bool heightDepends = sizeDependsOnContent(this, 2);
    // A size that does not depend on content cannot be altered by a child, so changed children
    // alone do not set it again.
    if (!widthDepends && !heightDepends) {
        if (selfDirty || forced)
            setMeasureSize(w, h);
        return;
    }
    // A changed child matters only in a direction that follows the content: a new child height
    // (bit 2) is ignored when only the stack's width depends on its children.
    if (selfDirty || forced || ((changed & 1) && widthDepends) || ((changed & 2) && heightDepends))
        calculateMeasureSizeWithWrapcontentMode(w, h, widthDepends, heightDepends,
            m_orientation == ORIENTATION_HORIZONTAL, m_orientation == ORIENTATION_VERTICAL, width, height);
}

void StackLayout::measureStretchedChildren(int width, int height, uint32_t flags, uint32_t* changed)
{
    // Other orientations share nothing.
    if (m_orientation != ORIENTATION_HORIZONTAL && m_orientation != ORIENTATION_VERTICAL)
        return;
    // Two walks: the first adds up the space taken by unstretched children and the weights of the
    // stretched ones, the second hands out what is left and measures each stretched child with its
    // share.
    const bool horizontal = m_orientation == ORIENTATION_HORIZONTAL;
    const bool floatingPass = (flags & 0x100) != 0;
    int fixed = 0;
    int count = 0;
    int unweighted = 0;
    float total = 0;
    View* lastWeighted = nullptr;
    for (View* child = firstChild(); child; child = child->nextSibling()) {
        // Both walks must select the same children, or the countdown in remaining would not end at
        // zero.
        if (!inPass(child, floatingPass))
            continue;
        const tBoxSides& m = child->getMargins();
        if (!stretchedAlongAxis(child)) {
            fixed += horizontal ? child->getMeasuredWidth() + m.left + m.right
                                : child->getMeasuredHeight() + m.top + m.bottom;
            continue;
        }
        ++count;
        const int weight = child->getLayoutWeight();
        if (weight < 0) {
            ++unweighted;
        } else if (weight > 0) {
            total += static_cast<float>(weight);
            lastWeighted = child;
        }
    }
    if (count == 0)
        return;
    const tBoxSides& p = getPaddings();
    // Can be negative when the unstretched children overflow the stack. The margins of stretched
    // children are not deducted here; they go to makeChildMeasureSpec() together with each share.
    const int avail = (horizontal ? width - p.left - p.right : height - p.top - p.bottom) - fixed;
    // The return above guarantees that count is not zero.
    const float even = std::max(0.0f, static_cast<float>(avail) / static_cast<float>(count));
    int used = 0;
    int remaining = count;
    for (View* child = firstChild(); child; child = child->nextSibling()) {
        if (!inPass(child, floatingPass) || !stretchedAlongAxis(child))
            continue;
        const int weight = child->getLayoutWeight();
        int share = 0;
        // One positive weight is enough to leave the children without a positive weight a share of
        // 0. With 100 free and weights 1 and 2 the shares are 33 and 100 - 33 = 67. The product is
        // formed in 64 bits, so a large weight does not overflow it.
        if (total > 0) {
            // What truncation leaves goes to the last weighted child, so the
            // shares always add up to the free space.
            if (weight <= 0)
                share = 0;
            else if (child == lastWeighted)
                share = avail - used;
            else
                share = static_cast<int>(static_cast<float>(static_cast<int64_t>(weight) * avail) / total);
        } else {
            // The last child takes the rounding rest: 100 among three gives 33, 33 and 34.
            share = remaining == 1 ? avail - used : static_cast<int>(even);
        }
        // Overfull stacks end here: with 120 used of 100 the rest is -20, and the child gets 0.
        share = std::max(share, 0);
        --remaining;
        used += share;
        const tBoxSides& m = child->getMargins();
        const tLayoutParam& mainParam = horizontal ? child->getWidthParam() : child->getHeightParam();
        const tLayoutParam& crossParam = horizontal ? child->getHeightParam() : child->getWidthParam();
        const int mainMargins = horizontal ? m.left + m.right : m.top + m.bottom;
        // Padding counts here, but not in mainMargins: the cross size handed over below is the
        // stack's full one, while the share already had the padding taken off.
        const int crossUsed = horizontal ? p.top + p.bottom + m.top + m.bottom : p.left + p.right + m.left + m.right;
        const tMeasureSpec mainSpec
            = tviewimpl::makeChildMeasureSpec(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, share }, mainMargins, mainParam);
        const tMeasureSpec crossSpec = tviewimpl::makeChildMeasureSpec(
            tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, horizontal ? height : width }, crossUsed, crossParam);
        // Kept to tell onMeasure() through the change bits whether a content-dependent size has to
        // be worked out again.
        const int oldW = child->getMeasuredWidth();
        const int oldH = child->getMeasuredHeight();
        // Puts the two specs back into width, height order. Only the force flag is passed on; the
        // pass flags concern this stack's own children.
        child->measure(horizontal ? mainSpec : crossSpec, horizontal ? crossSpec : mainSpec, flags & 1);
        if (child->getMeasuredWidth() != oldW)
            *changed |= 1;
        if (child->getMeasuredHeight() != oldH)
            *changed |= 2;
    }
    // Nonzero only if the set of stretched children differed between the walks, for example
    // because measuring one child changed a sibling's visibility or size mode.
    if (remaining != 0) {
        ZASSERT_AT("StackLayout::onMeasure");
        MLOG(MLOG_ERROR, kTag, "StackLayout::onMeasure(),%d stretched children left:%s", remaining,
            toString().c_str());
    }
}

void StackLayout::onLayoutChildren(const RectInt& previous, uint32_t flags)
{
    if (!firstChild())
        return;
    const bool floatingPass = (flags & 2) != 0;
    // Flag 2 asks the base class to place the floating children by its own rules; the loop below
    // then skips them through inPass().
    if (!floatingPass && hasFloatingChild())
        View::onLayoutChildren(previous, 2);
    const RectInt client = getClientRect();
    int extentW = 0;
    int extentH = 0;
    getChildrenExtent(&extentW, &extentH);
    const bool horizontal = m_orientation == ORIENTATION_HORIZONTAL;
    const int childrenAlign = getChildrenAlign();
    bool backward = false;
    int cursor = 0;
    if (horizontal) {
        if (childrenAlign & 0x400) {
            // A client area at x 10 with width 200 and children taking 120 starts the run at 10 +
            // 80 / 2 = 50. Children wider than the area start before its left edge.
            cursor = client.x + (client.width - extentW) / 2;
        } else if (childrenAlign == 0x200) {
            cursor = client.x + client.width;
            // Running backward, the cursor holds the right limit for the next child, so the first
            // child ends up rightmost.
            backward = true;
        } else {
            cursor = client.x;
        }
    } else if (childrenAlign & 0x4) {
        cursor = client.y + (client.height - extentH) / 2;
    } else if (childrenAlign == 0x2) {
        cursor = client.y + client.height;
        backward = true;
    } else {
        cursor = client.y;
    }
    // The floating-pass bit describes this stack's walk and must not reach the children, which lay
    // out their own content.
    const uint32_t childFlags = flags & ~2u;
    for (View* child = firstChild(); child; child = child->nextSibling()) {
        if (!inPass(child, floatingPass))
            continue;
        const tBoxSides& m = child->getMargins();
        const int mw = child->getMeasuredWidth();
        const int mh = child->getMeasuredHeight();
        const int align = childrenAlign | child->getAlign();
        int x = 0;
        int y = 0;
        if (horizontal) {
            // A child stretched across the row fills it from the top.
            const int fill = matchOrUnset(child->getHeightParam().mode) ? 0x8 : 0;
            y = crossStart(align | fill, tCrossAxis { 0x2, 0x4, 0x1 | 0x8 }, client.y, client.height, mh, m.top,
                m.bottom, child->getTopParam().value);
            // Backward from 200, a child 50 wide with a right margin of 5 goes to 200 - 50 - 5 =
            // 145.
            x = backward ? cursor - mw - m.right : cursor + m.left;
        } else {
            // An orientation that is neither horizontal nor vertical also runs downward through
            // this branch, but its children get no fill bit from their width mode.
            const int fill = m_orientation == ORIENTATION_VERTICAL && matchOrUnset(child->getWidthParam().mode)
                ? 0x800
                : 0;
            x = crossStart(align | fill, tCrossAxis { 0x200, 0x400, 0x100 | 0x800 }, client.x, client.width, mw,
                m.left, m.right, child->getLeftParam().value);
            y = backward ? cursor - mh - m.bottom : cursor + m.top;
        }
        child->layout(RectInt { x, y, mw, mh }, childFlags);
        // The cursor follows the rectangle the child holds after layout(), which need not be the
        // one requested. Running forward from 0, a child 30 wide with margins 4 and 6 sits at 4,
        // and the next one starts from 40.
        const RectInt& placed = child->getRect();
        if (backward)
            cursor = horizontal ? placed.x : placed.y;
        else
            cursor += horizontal ? placed.width + m.right + m.left : placed.height + m.bottom + m.top;
    }
}

} // namespace kelm

// View: the measure pass, the dirty marks and the layout-parameter setters.

#include <algorithm>
#include "kelm/view/layoutrules.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/textlayout.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// A view whose children keep changing its size (wrapping text, a binding)
// is measured again at most this often in one call.
const int kMaxMeasureRounds = 8;

// Filter for the first pass of onMeasure(). Mask 3 reports a stretch on either axis, so a child
// passes only if it is stretched on neither; the others depend on a size that this view has not
// resolved yet.
bool stretchedNeitherWay(View* child, void*)
{
    const tviewimpl* cd = child->impl();
    return !isLayoutStretched(cd->left, cd->top, cd->width, cd->height, 3, child->getAlign());
}

bool isFixedMode(int mode)
{
    // Mode 4 is never produced; it counts as fixed here.
    return mode == tLayoutParam::MODE_FIXED || mode == 4;
}

// A size that was never set behaves like one that matches the parent, so such a view is stretched.
bool isMatchOrUnset(int mode)
{
    return mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET;
}

} // namespace

// Whether the layout places the child along the axis (1 across, 2 down) at
// its left (top) parameter. A child placed from an edge, stretched or centred
// is not: its parameter then holds only where the layout last put it, and
// reading that back as a reach would grow this view from its own size.
bool View::placedByOffset(View* child, int axis)
{
    const bool stretchedH = isChildStretched(child, 1);
    const bool stretchedV = isChildStretched(child, 2);
    const bool fill = stretchedH && stretchedV && !child->d->maxwidth && !child->d->maxheight;
    // A child with an edge key gets its position from the edge, and its left and top parameters
    // say nothing about how far it reaches.
    if (isEdgeKey(edgeKeyOf(child->m_align)) && !fill)
        return false;
    const int align = child->m_align;
    // The align values 0x400 and 0x404 take the left parameter out of use, and 0x4 and 0x404 do
    // the same for the top one below.
    if (axis == 1)
        return !stretchedH && align != 0x400 && align != 0x404;
    return !stretchedV && align != 0x4 && align != 0x404;
}

// ---- Shared rules.

bool isLayoutStretched(const tLayoutParam&, const tLayoutParam&, const tLayoutParam& width,
    const tLayoutParam& height, int axisMask, int align)
{
    // With both axis bits set, one stretched axis is enough for true. The left and top parameters
    // play no part. Align can stretch a fixed size: 0x1 stretches across even if the width is
    // fixed, but not down. 0x4 alone also stretches across and 0x400 alone down, while the
    // combination 0x404 stretches neither way.
    if (axisMask & 1) {
        if (isMatchOrUnset(width.mode) || (align & (0x800 | 0x1 | 0x2)) || ((align & 0x4) && align != 0x404))
            return true;
    }
    if (axisMask & 2) {
        if (isMatchOrUnset(height.mode) || (align & (0x8 | 0x100 | 0x200)) || ((align & 0x400) && align != 0x404))
            return true;
    }
    return false;
}

// With a parent the question goes through the parent's isChildStretched(); a view without one is
// judged by its own parameters, so a root with no width set counts as stretched.
bool isStretchedInParent(View* view, int axis)
{
    if (View* parent = view->getParent())
        return parent->isChildStretched(view, axis);
    const tviewimpl* d = view->impl();
    return isLayoutStretched(d->left, d->top, d->width, d->height, axis, view->getAlign());
}

// The axis is one value here, not a mask: anything other than 1 is taken as the vertical axis. A
// null child is not stretched.
bool View::isChildStretched(View* child, int axis)
{
    if (!child)
        return false;
    const tviewimpl* cd = child->d;
    return isLayoutStretched(cd->left, cd->top, cd->width, cd->height, axis == 1 ? 1 : 2, child->m_align);
}

// A stretched view has the size of its parent, so for each axis the search climbs until it meets a
// view that is not stretched, and that view's mode decides. A child matching a parent that itself
// matches a wrapping grandparent depends on content, although neither of the two wraps. With both
// axes asked for, one is enough.
bool View::sizeDependsOnContent(const View* view, int axes)
{
    for (int axis = 1; axis <= 2; ++axis) {
        if (!(axes & axis))
            continue;
        const View* last = view;
        while (last->m_parent && last->m_parent->isChildStretched(const_cast<View*>(last), axis))
            last = last->m_parent;
        const tLayoutParam& param = axis == 1 ? last->d->width : last->d->height;
        if (param.mode == tLayoutParam::MODE_WRAP_CONTENT)
            return true;
    }
    return false;
}

// Hidden children are ignored here as in the measure passes, so a hidden floating child does not
// cause the extra floating pass in onMeasure().
bool View::hasFloatingChild() const
{
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility != VISIBILITY_HIDDEN && child->d->isFloat)
            return true;
    }
    return false;
}

// The result decides whether the wrapped size adds the children up or takes the furthest reach.
// Align must equal one of the values exactly; a combination such as 0x101 does not count. An axis
// that was not asked for is reported as false, and either output pointer may be null.
void View::findEdgeAlignedChildren(bool wantHorizontal, bool wantVertical, bool* horizontal, bool* vertical)
{
    bool foundH = false;
    bool foundV = false;
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if ((!wantHorizontal || foundH) && (!wantVertical || foundV))
            break;
        if (child->m_visibility == VISIBILITY_HIDDEN)
            continue;
        const int align = child->m_align;
        if (wantHorizontal && (align == 0x100 || align == 0x200))
            foundH = true;
        if (wantVertical && (align == 0x1 || align == 0x2))
            foundV = true;
    }
    if (horizontal)
        *horizontal = foundH;
    if (vertical)
        *vertical = foundV;
}

// ---- Dirty marks and requests.

void View::markNeedsMeasure(bool ancestors)
{
    // Bit 1 asks for this view itself to be measured. Ancestors get only bit 2, so they visit
    // their marked children without being measured in full unless a size turns out to change.
    m_measureDirty |= 1;
    if (ancestors)
        markDescendantNeedsMeasure(true);
}

void View::markNeedsLayout(bool ancestors)
{
    m_layoutDirty |= 0xC;
    if (ancestors)
        markDescendantNeedsLayout(true);
}

// Marks the ancestors, not this view: all of them when upward is set, otherwise just the direct
// parent.
void View::markDescendantNeedsMeasure(bool upward)
{
    for (View* view = m_parent; view; view = upward ? view->m_parent : nullptr)
        view->m_measureDirty |= 2;
}

void View::markDescendantNeedsLayout(bool upward)
{
    for (View* view = m_parent; view; view = upward ? view->m_parent : nullptr)
        view->m_layoutDirty |= 2;
}

// Sets no marks itself, so callers mark first. While the view is dying or its layout is suspended
// the request is dropped but the marks stay. A view without a parent has a window to notify only
// if it is one.
void View::requestLayout()
{
    if (d->dying || d->layoutSuspended)
        return;
    View* window = m_parent ? m_window : (isKindOf(CLASSID_WINDOW) ? this : nullptr);
    ViewHooks& hooks = ViewHooks::instance();
    if (window && hooks.requestLayout)
        hooks.requestLayout(window);
}

// ---- The measure pass.

void View::measure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    tMeasureSpec w = width;
    tMeasureSpec h = height;
    // Each round measures once and then looks at whether new marks have come up. Rounds 0 to 7 do
    // work; a ninth pass through the loop only reports and stops.
    for (int round = 0;; ++round) {
        if (round == kMaxMeasureRounds) {
            // The children keep changing this view's size: stop with the
            // sizes as they are rather than loop.
            ZASSERT_AT("View::measure");
            MLOG(MLOG_ERROR, kTag, "View::measure(),not settled after %d rounds:%s", kMaxMeasureRounds,
                toString().c_str());
            m_measureDirty = 0;
            return;
        }
        if (w.size < 0 || h.size < 0)
            ZASSERT_AT("View::measure");
        // Whether the size follows the content changes with the ancestors: a
        // wrapping ancestor's re-measure against its final size makes it fixed
        // for a while. A size measured the other way round is measured again,
        // so that it never comes from a pass that handed it down.
        const uint8_t dependence = static_cast<uint8_t>(
            (sizeDependsOnContent(this, 1) ? 1 : 0) | (sizeDependsOnContent(this, 2) ? 2 : 0));
        if (dependence != d->measuredDependence)
            m_measureDirty |= 1;
        if (!(m_measureDirty & 1)) {
            const int sumH = m_paddings.left + m_paddings.right;
            const int sumV = m_paddings.top + m_paddings.bottom;
            const bool widthChanged = w.mode != m_lastWidthSpec.mode || w.size != m_lastWidthSpec.size;
            const bool heightChanged = h.mode != m_lastHeightSpec.mode || h.size != m_lastHeightSpec.size;
            // A changed spec matters only on an axis where the parent stretches this view. For the
            // paddings just the sums are compared: going from 4 and 6 to 6 and 4 still gives 10,
            // so the room for the children is the same and nothing is measured.
            if ((widthChanged && isStretchedInParent(this, 1)) || (heightChanged && isStretchedInParent(this, 2))
                || sumH != m_paddingSumH || sumV != m_paddingSumV)
                m_measureDirty |= 1;
            m_paddingSumH = sumH;
            m_paddingSumV = sumV;
        }
        // A size that wraps its content is measured whole when something
        // below it changed: the children it stretches are sized in two steps
        // (what they need, then the final size), and re-measuring one of
        // them alone would leave it with the wrong one.
        if ((m_measureDirty & 3) == 2 && (sizeDependsOnContent(this, 1) || sizeDependsOnContent(this, 2)))
            m_measureDirty |= 1;
        // Bits 1 and 0x10 together, as doLayoutParamsChanged() and onDidXmlLoaded() set them,
        // become the force bit, which measureChildren() hands down to the children.
        if ((m_measureDirty & 0x11) == 0x11)
            flags |= 1;
        if (!(flags & 1) && m_measureDirty == 0)
            return;
        if ((flags & 1) || (m_measureDirty & 1)) {
            d->measuredDependence = dependence;
            onMeasure(w, h, flags);
            // Cleared after onMeasure(), so that marks raised by its own steps, such as the second
            // pass over matching children, do not start another round.
            m_measureDirty = 0;
            // Kept for the next call's comparison, for another round, and for the parent, which
            // uses them to measure this view again alone.
            m_lastWidthSpec = w;
            m_lastHeightSpec = h;
        } else {
            ZASSERT(m_measureDirty & 2);
            // Cleared before the children here, the other way round from the branch above: a child
            // that changes size marks this view again, and that mark has to survive to start
            // another round.
            m_measureDirty = 0;
            for (View* child = m_firstChild; child; child = child->m_nextSibling) {
                if (child->m_visibility == VISIBILITY_HIDDEN || child->m_measureDirty == 0)
                    continue;
                const int oldW = child->m_measuredWidth;
                const int oldH = child->m_measuredHeight;
                child->measure(child->m_lastWidthSpec, child->m_lastHeightSpec, flags);
                // A new child size may change this view's own size, so bit 1 is set and the next
                // round runs the full onMeasure(). The ancestors learn of it through bit 2.
                if (child->m_measuredWidth != oldW || child->m_measuredHeight != oldH) {
                    markNeedsMeasure(true);
                    requestLayout();
                }
            }
        }
        measureScrollbars();
        if (m_measureDirty == 0)
            return;
        // Further rounds work with the recorded specs and without the force bit, so only what is
        // marked is measured again.
        w = m_lastWidthSpec;
        h = m_lastHeightSpec;
        flags = 0;
    }
}

// Has to run after the view's own measuring, because the bars are sized against its measured width
// and height. A bar whose thickness is 0 or which has no marks is skipped.
void View::measureScrollbars()
{
    const tMeasureSpec widthSpec { tMeasureSpec::MODE_AVAILABLE, m_measuredWidth };
    const tMeasureSpec heightSpec { tMeasureSpec::MODE_AVAILABLE, m_measuredHeight };
    View* bar = d->vScrollbarView;
    if (d->vScrollbarShown && bar && bar->d->width.value > 0 && bar->m_measureDirty) {
        // The bar never counts as wrapping this view's content.
        const int mode = d->height.mode;
        // For a stretched bar sizeDependsOnContent() climbs to this view and would find its
        // wrapping mode. The mode is therefore fixed for the length of the call and put back
        // afterwards.
        d->height.mode = tLayoutParam::MODE_FIXED;
        measureChild(bar, widthSpec, heightSpec, 0);
        d->height.mode = mode;
    }
    bar = d->hScrollbarView;
    if (d->hScrollbarShown && bar && bar->d->height.value > 0 && bar->m_measureDirty) {
        const int mode = d->width.mode;
        d->width.mode = tLayoutParam::MODE_FIXED;
        measureChild(bar, widthSpec, heightSpec, 0);
        d->width.mode = mode;
    }
}

// Measures the children that are not stretched, resolves the view's own size, measures the
// edge-aligned children against it, and then settles the size, from the content where it wraps. In
// the flags, 1 forces, 0x10 leaves out the first children step, 0x20 the second, and 0x100 marks
// the floating pass.
void View::onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    // Floating children get a pass of their own first. The 0x100 bit stops that inner call from
    // starting another one.
    if (!(flags & 0x100) && hasFloatingChild())
        onMeasure(width, height, flags | 0x100);
    const bool selfDirty = (m_measureDirty & 1) != 0;
    const bool forced = (flags & 1) != 0;
    uint32_t changed = 0;
    if (!(flags & 0x10) && m_firstChild)
        measureChildren(width, height, flags, 1, &changed, nullptr, stretchedNeitherWay, nullptr);
    int w = 0;
    int h = 0;
    resolveMeasureSize(width, height, &w, &h);
    if (!(flags & 0x20) && m_firstChild)
        d->measureEdgeAlignedChildren(flags & 0x101, w, h, &changed);
    // The floating pass only sizes the floating children; this view's size is settled by the outer
    // call.
    if (flags & 0x100)
        return;
    const bool widthDepends = sizeDependsOnContent(this, 1);
    const bool heightDepends = sizeDependsOnContent(this, 2);
    // In the change mask, bit 1 stands for a child's width and bit 2 for its height. A changed
    // child matters only on an axis where this view follows its content; otherwise the earlier
    // size stands.
    if (!selfDirty && !forced && !((changed & 1) && widthDepends) && !((changed & 2) && heightDepends))
        return;
    if (!widthDepends && !heightDepends) {
        setMeasureSize(w, h);
        return;
    }
    bool hStacking = false;
    bool vStacking = false;
    // One visible child aligned to a side is enough to make the extents on that axis add up
    // instead of overlap.
    findEdgeAlignedChildren(widthDepends, heightDepends, &hStacking, &vStacking);
    calculateMeasureSizeWithWrapcontentMode(w, h, widthDepends, heightDepends, hStacking, vStacking, width, height);
}

void View::measureChildren(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags, uint32_t mode,
    uint32_t* changed, std::vector<View*>* skipped, tChildFilter filter, void* filterData)
{
    const bool floating = (flags & 0x100) != 0;
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        // A pass handles either the floating children or the others, never both.
        if (child->m_visibility == VISIBILITY_HIDDEN || child->d->isFloat != floating)
            continue;
        const bool wanted = (flags & 1) || (mode & 1) || child->m_measureDirty != 0;
        // The skipped list receives only children that needed no measuring; one that was turned
        // down by the filter is not recorded.
        if (!wanted || (filter && !filter(child, filterData))) {
            if (skipped && !wanted)
                skipped->push_back(child);
            continue;
        }
        const int oldW = child->m_measuredWidth;
        const int oldH = child->m_measuredHeight;
        // Only the force bit goes down: the pass bits are this view's own.
        measureChild(child, width, height, flags & 1);
        if (changed && child->m_measuredWidth != oldW)
            *changed |= 1;
        if (changed && child->m_measuredHeight != oldH)
            *changed |= 2;
    }
}

void View::measureChild(View* child, const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    const tBoxSides& margins = child->m_margins;
    // What the child cannot use: with paddings 10 and 10, margins 5 and 5 and a shown scrollbar of
    // 8, usedH is 38. The scrollbar's space counts only while the bar is shown.
    int usedH = m_paddings.left + m_paddings.right + margins.left + margins.right;
    int usedV = m_paddings.top + m_paddings.bottom + margins.top + margins.bottom;
    if (d->vScrollbarShown)
        usedH += d->vScrollbarSpace;
    if (d->hScrollbarShown)
        usedV += d->hScrollbarSpace;
    child->measure(tviewimpl::makeChildMeasureSpec(width, usedH, child->d->width),
        tviewimpl::makeChildMeasureSpec(height, usedV, child->d->height), flags);
}

void View::resolveMeasureSize(const tMeasureSpec& width, const tMeasureSpec& height, int* outWidth, int* outHeight)
{
    // Works on copies, so the view's parameters stay as set. A view stretched by its align is
    // treated as matching the parent, which lets the stretch win over a fixed size.
    tLayoutParam widthParam = d->width;
    tLayoutParam heightParam = d->height;
    if (isStretchedInParent(this, 1))
        widthParam.mode = tLayoutParam::MODE_MATCH_PARENT;
    if (isStretchedInParent(this, 2))
        heightParam.mode = tLayoutParam::MODE_MATCH_PARENT;
    // Nothing is counted as used, because the parent's measureChild() has already passed this
    // view's margins and the parent's paddings.
    int w = tviewimpl::makeChildMeasureSpec(width, 0, widthParam).size;
    int h = tviewimpl::makeChildMeasureSpec(height, 0, heightParam).size;
    // A limit of 0 means no limit. The maximum is applied after the minimum and so wins if they
    // conflict: a width of 100 with minimum 200 and maximum 150 becomes 200 and then 150.
    if (d->minwidth && w < d->minwidth)
        w = d->minwidth;
    if (d->maxwidth && w > d->maxwidth)
        w = d->maxwidth;
    if (d->minheight && h < d->minheight)
        h = d->minheight;
    if (d->maxheight && h > d->maxheight)
        h = d->maxheight;
    *outWidth = w;
    *outHeight = h;
}

// The limits are applied here again because a wrapped size arrives without having gone through
// resolveMeasureSize().
void View::setMeasureSize(int width, int height)
{
    if (d->minwidth && width < d->minwidth) {
        width = d->minwidth;
        MLOG(20, kTag, "View::setMeasureSize(),%s:to m_minWidth:%d", toString().c_str(), width);
    }
    if (d->maxwidth && width > d->maxwidth) {
        width = d->maxwidth;
        MLOG(20, kTag, "View::setMeasureSize(),%s:to m_maxWidth:%d", toString().c_str(), width);
    }
    if (d->minheight && height < d->minheight) {
        height = d->minheight;
        MLOG(20, kTag, "View::setMeasureSize(),%s:to m_minHeight:%d", toString().c_str(), height);
    }
    if (d->maxheight && height > d->maxheight) {
        height = d->maxheight;
        MLOG(20, kTag, "View::setMeasureSize(),%s:to m_maxHeight:%d", toString().c_str(), height);
    }
    // An unchanged size ends here, so measuring again with the same result causes no new layout.
    if (width == m_measuredWidth && height == m_measuredHeight)
        return;
    m_measuredWidth = width;
    m_measuredHeight = height;
    markNeedsLayout(true);
    requestLayout();
    if (m_parent) {
        // The first call gave the parent only the mark for something below it. The parent places
        // this view, so it has to be laid out itself when the size changes.
        m_parent->markNeedsLayout(true);
        m_parent->requestLayout();
    }
}

void View::calculateMeasureSizeWithWrapcontentMode(int width, int height, bool widthDepends, bool heightDepends,
    bool hStacking, bool vStacking, const tMeasureSpec& widthSpec, const tMeasureSpec& heightSpec)
{
    int wrapW = 0;
    int wrapH = 0;
    calculateWrapcontentMeasureSizes(widthDepends, heightDepends, hStacking, vStacking, widthSpec, &wrapW, &wrapH);
    (void)heightSpec;
    if (widthDepends)
        width = wrapW;
    if (heightDepends)
        height = wrapH;
    // The wrapped size has to be set before the second step, which reads it back as the size for
    // the matching children.
    setMeasureSize(width, height);
    if (!m_firstChild)
        return;

    // Children that match this view's size are measured again against it.
    std::vector<View*> matching;
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility == VISIBILITY_HIDDEN)
            continue;
        // Only the child's size mode counts here, on an axis where this view wraps. When the
        // children were first measured, the size they should match was not known.
        if ((widthDepends && isMatchOrUnset(child->d->width.mode))
            || (heightDepends && isMatchOrUnset(child->d->height.mode)))
            matching.push_back(child);
    }
    if (matching.empty())
        return;
    const tLayoutParam savedWidth = d->width;
    const tLayoutParam savedHeight = d->height;
    const int savedAlign = m_align;
    const int measuredW = m_measuredWidth;
    const int measuredH = m_measuredHeight;
    const tMeasureSpec savedWidthSpec = m_lastWidthSpec;
    const tMeasureSpec savedHeightSpec = m_lastHeightSpec;
    const uint32_t savedWord = m_measureDirty;
    // For the second pass the view poses as one with a fixed size. onMeasure() then finds no
    // dependence on content, sets the size directly and does not come back into this method.
    d->width = tLayoutParam { tLayoutParam::MODE_FIXED, measuredW };
    d->height = tLayoutParam { tLayoutParam::MODE_FIXED, measuredH };
    // With both sizes fixed only the align can still stretch the view, and it would make the size
    // depend on the parent again, so it is set aside too.
    if (isLayoutStretched(d->left, d->top, d->width, d->height, 3, m_align))
        m_align = 0;
    // onMeasure() would otherwise return early without this mark, having neither a dirty view nor
    // a forced pass.
    m_measureDirty |= 1;
    requestLayout();
    for (View* child : matching) {
        child->markNeedsMeasure(true);
        child->requestLayout();
    }
    // Flag 0x10 leaves out the children that are not stretched; they were measured in the first
    // pass.
    onMeasure(tMeasureSpec { tMeasureSpec::MODE_EXACT, measuredW }, tMeasureSpec { tMeasureSpec::MODE_EXACT, measuredH },
        0x10);
    // Puts back the marks from before the pass. The parameters and the align are restored below
    // even if the size check fails.
    m_measureDirty = savedWord;
    m_lastWidthSpec = savedWidthSpec;
    m_lastHeightSpec = savedHeightSpec;
    if (m_measuredWidth != measuredW || m_measuredHeight != measuredH)
        ZASSERT_AT("View::calculateMeasureSizeWithWrapcontentMode");
    d->width = savedWidth;
    d->height = savedHeight;
    m_align = savedAlign;
}

void View::calculateWrapcontentMeasureSizes(bool& widthDepends, bool& heightDepends, bool hStacking, bool vStacking,
    const tMeasureSpec& widthSpec, int* outWidth, int* outHeight)
{
    int width = 0;
    int height = 0;
    // A view stretched by its align can have a fixed size although it depends on an ancestor's
    // content. The flag is a reference: clearing it skips this axis in the loop and makes the
    // caller keep its resolved size.
    if (isFixedMode(d->width.mode)) {
        width = d->width.value;
        widthDepends = false;
    }
    if (isFixedMode(d->height.mode)) {
        height = d->height.value;
        heightDepends = false;
    }
    int stackW = 0;
    int floatW = 0;
    int reachW = 0;
    int stackH = 0;
    int floatH = 0;
    int reachH = 0;
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility == VISIBILITY_HIDDEN)
            continue;
        const tBoxSides& m = child->m_margins;
        const bool floating = child->d->isFloat;
        const bool window = child->isKindOf(CLASSID_WINDOW);
        if (widthDepends) {
            const int extent = child->m_measuredWidth + m.left + m.right;
            // When stacking, the extents of all visible children that do not float are added,
            // including those not aligned to a side. Floating children are added separately,
            // without windows.
            if (hStacking) {
                if (!floating) {
                    stackW += extent;
                    MLOG(20, kTag, "calculateWrapcontentMeasureSizes:hstackmode:width:%d,%s", extent,
                        child->toString().c_str());
                } else if (!window) {
                    floatW += extent;
                    MLOG(20, kTag, "calculateWrapcontentMeasureSizes:fhstackmode:width:%d,%s", extent,
                        child->toString().c_str());
                }
            } else {
                const int leftValue = placedByOffset(child, 1) ? child->d->left.value : 0;
                // The left parameter counts only if it lies beyond margin and padding. With
                // padding 10, left margin 5 and a measured width of 100, the extent is 105: a left
                // of 40 gives a reach of 145, while a left of 12 is not above 15, so the padding
                // is used and the reach is 115.
                const int offset = leftValue > m.left + m_paddings.left ? leftValue : m_paddings.left;
                reachW = std::max(reachW, extent + offset);
            }
        }
        if (heightDepends) {
            const int extent = child->m_measuredHeight + m.top + m.bottom;
            if (vStacking) {
                if (!floating) {
                    stackH += extent;
                    MLOG(20, kTag, "calculateWrapcontentMeasureSizes:vstackmode:height:%d,%s", extent,
                        child->toString().c_str());
                } else if (!window) {
                    floatH += extent;
                    MLOG(20, kTag, "calculateWrapcontentMeasureSizes:fvstackmode:height:%d,%s", extent,
                        child->toString().c_str());
                }
            } else {
                const int topValue = placedByOffset(child, 2) ? child->d->top.value : 0;
                const int offset = topValue > m.top + m_paddings.top ? topValue : m_paddings.top;
                reachH = std::max(reachH, extent + offset);
            }
        }
    }
    const RectInt content = measureContentSize(widthSpec);
    if (widthDepends) {
        // The reach already includes the left padding, and both paddings are added below, so it is
        // taken off here: 145 with padding 10 leaves 135. Without children the difference would be
        // negative and becomes 0. When stacking, the larger sum wins: 150 side by side and 120
        // floating give 150.
        const int children = hStacking ? std::max(stackW, floatW) : std::max(0, reachW - m_paddings.left);
        width = std::max(children, content.x + content.width) + m_paddings.left + m_paddings.right;
    }
    if (heightDepends) {
        const int children = vStacking ? std::max(stackH, floatH) : std::max(0, reachH - m_paddings.top);
        height = std::max(children, content.y + content.height) + m_paddings.top + m_paddings.bottom;
    }
    *outWidth = width;
    *outHeight = height;
}

RectInt View::measureContentSize(const tMeasureSpec& width)
{
    RectInt content;
    if (!d->text.isEmpty()) {
        // Text can wrap only at a width that does not itself come from the content. If the width
        // follows the text, the text is measured with the large limit and decides the width.
        const int wrap = d->textWrap && !sizeDependsOnContent(this, 1) ? width.size : 32767;
        const int flags = TextNoPrefix | (d->textEllipsis ? TextEllipsis : 0);
        content = measureTextInRect(d->text.c_str(), d->text.length(), RectInt { 0, 0, wrap, 32767 }, m_font->paint(),
            flags);
        // The right margin is added to the width and the left one moves the origin, so x plus
        // width covers both: text 80 wide at 0 with margins 4 and 6 becomes x 4 and width 86,
        // ending at 90.
        content.x += d->textMarginLeft;
        content.y += d->textMarginTop;
        content.width += d->textMarginRight;
        content.height += d->textMarginBottom;
    }
    ViewHooks& hooks = ViewHooks::instance();
    int w = 0;
    int h = 0;
    // The result covers both the text and the background's own size. The hook may be absent or
    // report no size, and then the text alone counts.
    if (d->background && hooks.drawableIntrinsicSize && hooks.drawableIntrinsicSize(d->background, &w, &h))
        content.unite(RectInt { 0, 0, w, h });
    return content;
}

// ---- Layout parameters.

void View::setRect(const RectInt& rect)
{
    // Compared with the rectangle the view already occupies, so a view that matches its parent
    // keeps that mode when it is given the place it already has.
    if (rect == d->rect) {
        MLOG(20, kTag, "View:setRect,same as rect,ignore,this:%s", toString().c_str());
        return;
    }
    const tLayoutParam next[4] = { { tLayoutParam::MODE_FIXED, rect.x }, { tLayoutParam::MODE_FIXED, rect.y },
        { tLayoutParam::MODE_FIXED, rect.width }, { tLayoutParam::MODE_FIXED, rect.height } };
    tLayoutParam* slots[4] = { &d->left, &d->top, &d->width, &d->height };
    if (*slots[0] == next[0] && *slots[1] == next[1] && *slots[2] == next[2] && *slots[3] == next[3]) {
        MLOG(20, kTag, "View:setRect,same as layoutParams,ignore,this:%s.", toString().c_str());
        return;
    }
    // Only the two size slots are looked at. A move from x 10 to x 20 at the same fixed size
    // leaves this false, and the view itself is not marked for measuring.
    bool sizeChanged = false;
    for (int i = 2; i < 4; ++i) {
        const tLayoutParam& old = *slots[i];
        if (old.mode != next[i].mode)
            sizeChanged = true;
        else if (old.mode != tLayoutParam::MODE_MATCH_PARENT && old.mode != tLayoutParam::MODE_WRAP_CONTENT
            && old.value != next[i].value)
            sizeChanged = true;
    }
    // All four parameters are written before the single notification, so it sees position and size
    // together.
    for (int i = 0; i < 4; ++i)
        *slots[i] = next[i];
    doLayoutParamsChanged(sizeChanged);
}

void View::setSize(int width, int height)
{
    const tLayoutParam w { tLayoutParam::MODE_FIXED, width };
    const tLayoutParam h { tLayoutParam::MODE_FIXED, height };
    if (d->width == w && d->height == h)
        return;
    d->width = w;
    d->height = h;
    doLayoutParamsChanged(true);
}

void View::setWidth(int width)
{
    setFixedSize(d->width, width);
}

void View::setHeight(int height)
{
    setFixedSize(d->height, height);
}

// A negative value is reported and stored as 0, so setWidth() and setHeight() never write a
// negative size.
void View::setFixedSize(tLayoutParam& slot, int value)
{
    if (value < 0) {
        ZASSERT_AT("View::setFixedSize");
        value = 0;
    }
    const tLayoutParam next { tLayoutParam::MODE_FIXED, value };
    if (slot == next)
        return;
    slot = next;
    doLayoutParamsChanged(true);
}

// Neither early return looks at the size. The notification says so by passing false, which spares
// this view its own measuring while the parent is still marked.
void View::setPosition(int x, int y)
{
    if (d->rect.x == x && d->rect.y == y)
        return;
    const tLayoutParam left { tLayoutParam::MODE_FIXED, x };
    const tLayoutParam top { tLayoutParam::MODE_FIXED, y };
    if (d->left == left && d->top == top) {
        MLOG(20, kTag, "View:setPosition,same as layoutParams,ignore.");
        return;
    }
    d->left = left;
    d->top = top;
    doLayoutParamsChanged(false);
}

// The stored values are left alone: a width fixed at 100 that is switched to wrapping keeps the
// 100 and has it again when the mode goes back to fixed.
void View::setSizeMode(int widthMode, int heightMode)
{
    if (d->width.mode == widthMode && d->height.mode == heightMode)
        return;
    d->width.mode = widthMode;
    d->height.mode = heightMode;
    doLayoutParamsChanged(true);
}

namespace {

// The value has no meaning in the matching and wrapping modes and is ignored there: wrapping with
// 5 equals wrapping with 9, but fixed 5 and fixed 9 differ.
bool sameParam(const tLayoutParam& old, const tLayoutParam& param)
{
    return old.mode == param.mode
        && (param.mode == tLayoutParam::MODE_MATCH_PARENT || param.mode == tLayoutParam::MODE_WRAP_CONTENT
            || old.value == param.value);
}

} // namespace

void View::setWidthParam(const tLayoutParam& param)
{
    if (sameParam(d->width, param))
        return;
    d->width = param;
    doLayoutParamsChanged(true);
}

void View::setHeightParam(const tLayoutParam& param)
{
    if (sameParam(d->height, param))
        return;
    d->height = param;
    doLayoutParamsChanged(true);
}

// A new weight is treated like a new size, so both this view and its parent are marked for
// measuring.
void View::setLayoutWeight(int weight)
{
    if (d->weight == weight)
        return;
    if (weight < 0)
        ZASSERT_AT("View::setLayoutWeight");
    d->weight = weight;
    doLayoutParamsChanged(true);
}

int View::getLayoutWeight() const
{
    return d->weight;
}

void View::setAlign(int flags)
{
    const int old = m_align;
    if (old == flags)
        return;
    m_align = flags;
    onDidAlignChanged(old);
    // The parent is marked for measuring as well as layout, because align decides both whether a
    // child is stretched and where it is placed.
    if (m_parent) {
        m_parent->markNeedsMeasure(true);
        m_parent->requestLayout();
        m_parent->markNeedsLayout(true);
        m_parent->requestLayout();
    }
}

// The setters write their parameters first and then come here once. The view is marked for
// measuring only if its size changed, the parent in either case, since a moved child can change
// how large a wrapping parent has to be.
void View::doLayoutParamsChanged(bool sizeChanged)
{
    if (d->width.value < 0 || d->height.value < 0)
        ZASSERT_AT("View::doLayoutParamsChanged");
    if (sizeChanged) {
        m_measureDirty |= 0x11;
        markDescendantNeedsMeasure(true);
        requestLayout();
    }
    if (m_parent) {
        m_parent->markNeedsMeasure(true);
        m_parent->requestLayout();
        m_parent->markNeedsLayout(true);
        m_parent->requestLayout();
    }
    // A fixed position and an align on the same axis exclude each other, and the parameter wins:
    // with a fixed left, align 0x201 becomes 0x1. The position modes are tested on each call, also
    // when only the size changed.
    if (isFixedMode(d->left.mode))
        m_align &= ~0xf00;
    if (isFixedMode(d->top.mode))
        m_align &= ~0xf;
    // Bit 0x800 would stretch the view across and so override the fixed width just set; the next
    // test does the same for 0x8 and the height. The other align bits on the axis stay unless the
    // position is fixed.
    if (sizeChanged && isFixedMode(d->width.mode))
        m_align &= ~0x800;
    if (sizeChanged && isFixedMode(d->height.mode))
        m_align &= ~0x8;
    // Comes last so that it sees the final align and the marks already set.
    onDidLayoutParamsChanged(sizeChanged);
}

} // namespace kelm

// View: the basics of geometry, scrolling, measuring and laying out that the
// tree and the properties rely on. The measuring and layout passes over the
// children come with the layout code.

#include <algorithm>
#include "kelm/control/tviewimpl.h"
#include "kelm/control/view.h"
#include "kelm/control/viewhooks.h"
#include "kelm/font.h"
#include "kelm/textlayout.h"

namespace kelm {

namespace {

// Top and bottom edges (0x1, 0x2) span the width, as do the width modes match-parent and not-set
// whatever the alignment. Bit 0x4 stretches too, except when the value is exactly 0x404: with a
// fixed width, 0x4 gives true and 0x404 false.
bool stretchedHorizontally(View* child)
{
    const int mode = child->getWidthParam().mode;
    const int align = child->getAlign();
    if (mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET)
        return true;
    return (align & (0x800 | 0x1 | 0x2)) != 0 || ((align & 0x4) && align != 0x404);
}

bool stretchedVertically(View* child)
{
    const int mode = child->getHeightParam().mode;
    const int align = child->getAlign();
    if (mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET)
        return true;
    return (align & (0x100 | 0x200 | 0x8)) != 0 || ((align & 0x400) && align != 0x404);
}

// An exact spec overrides the view's own parameter. With 300 offered as available, a fixed 80
// gives 80 and match-parent gives 300; any other mode gives 0, which setMeasureSize can then raise
// to the minimum.
int resolveSpec(const tMeasureSpec& spec, const tLayoutParam& param)
{
    if (spec.mode == tMeasureSpec::MODE_EXACT)
        return spec.size;
    if (param.mode == tLayoutParam::MODE_FIXED)
        return param.value;
    if (param.mode == tLayoutParam::MODE_MATCH_PARENT)
        return spec.size;
    return 0;
}

} // namespace

const RectInt& View::getRect() const
{
    return d->rect;
}

const tLayoutParam& View::getLeftParam() const
{
    return d->left;
}

const tLayoutParam& View::getTopParam() const
{
    return d->top;
}

const tLayoutParam& View::getWidthParam() const
{
    return d->width;
}

const tLayoutParam& View::getHeightParam() const
{
    return d->height;
}

void View::setAlign(int flags)
{
    const int old = m_align;
    if (old == flags)
        return;
    m_align = flags;
    onDidAlignChanged(old);
}

PointInt View::getScrollPosition()
{
    PointInt position;
    if (getScrollPositionOverride(position))
        return position;
    return PointInt { d->scrollX, d->scrollY };
}

void View::scrollTo(int x, int y)
{
    d->scrollTo(x, y);
}

// The other axis is read through getScrollPosition, so an overriding position is kept rather than
// the stored scrollY.
void View::setScrollX(int x)
{
    d->scrollTo(x, getScrollPosition().y);
}

void View::setScrollY(int y)
{
    d->scrollTo(getScrollPosition().x, y);
}

RectInt View::getDrawBoundsInParent()
{
    RectInt bounds = d->rect;
    const int shadow = d->shadowSize;
    if (shadow > 0) {
        bounds.x -= shadow;
        bounds.y -= shadow;
        bounds.width += 2 * shadow;
        bounds.height += 2 * shadow;
    }
    return bounds;
}

// Inverse of mapPointToAncestor: each level subtracts the view's place and adds its scroll. With
// rect.x 20 and scrollX 5, an ancestor x of 30 becomes 15. The walk stops before the ancestor,
// whose own scroll is not applied; an ancestor that is not on the parent chain makes it run
// through the topmost view.
PointInt View::mapPointFromAncestor(const View* ancestor, PointInt point) const
{
    std::vector<const View*> chain;
    for (const View* view = this; view && view != ancestor; view = view->m_parent)
        chain.push_back(view);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        point.x += (*it)->d->scrollX - (*it)->d->rect.x;
        point.y += (*it)->d->scrollY - (*it)->d->rect.y;
    }
    return point;
}

PointInt View::mapPointToAncestor(const View* ancestor, PointInt point) const
{
    for (const View* view = this; view && view != ancestor; view = view->m_parent) {
        point.x += view->d->rect.x - view->d->scrollX;
        point.y += view->d->rect.y - view->d->scrollY;
    }
    return point;
}

RectInt View::getTextMarginRect()
{
    const RectInt& r = d->rect;
    if (!d->textMarginLeft && !d->textMarginTop && !d->textMarginRight && !d->textMarginBottom)
        return RectInt { 0, 0, r.width, r.height };
    return RectInt { d->textMarginLeft, d->textMarginTop, r.width - d->textMarginRight - d->textMarginLeft,
        r.height - d->textMarginBottom - d->textMarginTop };
}

int View::getStateAlpha()
{
    if (d->autoEffect && !isEnabled() && d->defaultDisabledLook)
        return 127;
    return 255;
}

bool View::isChildStretched(View* child, int axis)
{
    if (!child)
        return false;
    return axis == 1 ? stretchedHorizontally(child) : stretchedVertically(child);
}

// Compares the whole align value, not single bits, so a child with further alignment bits is not
// counted. An axis not asked for yields false, and either output pointer may be null.
void View::findEdgeAlignedChildren(bool wantHorizontal, bool wantVertical, bool* horizontal, bool* vertical)
{
    bool foundH = false;
    bool foundV = false;
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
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

bool View::needsOwnLayer()
{
    return d->hasLayer || d->isFloat || d->shadowSize > 0;
}

void View::onDidRectChanged(const RectInt&) {}

RectInt View::getContentBounds()
{
    return d->contentBounds;
}

// Covers at least the view itself: content of 50 x 400 at the origin in a 200 x 300 view gives 200
// x 400.
RectInt View::getScrollContentBounds()
{
    RectInt bounds = d->contentBounds;
    bounds.unite(RectInt { 0, 0, d->rect.width, d->rect.height });
    return bounds;
}

RectInt View::getTextBoundsRect()
{
    if (d->text.isEmpty())
        return RectInt {};
    return measureTextInRect(d->text.c_str(), d->text.length(), getTextMarginRect(), m_font->paint(), 0x20);
}

RectInt View::measureContentSize(const tMeasureSpec& width)
{
    if (d->text.isEmpty())
        return RectInt {};
    const RectInt room { 0, 0, width.size, 0 };
    return measureTextInRect(d->text.c_str(), d->text.length(), room, m_font->paint(), 0x20);
}

void View::onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t)
{
    setMeasureSize(resolveSpec(width, d->width), resolveSpec(height, d->height));
}

// The minimum is applied after the maximum and wins when they conflict: maximum 100 with minimum
// 120 gives 120. A maximum of 0 or less sets no limit.
void View::setMeasureSize(int width, int height)
{
    if (d->maxwidth > 0)
        width = std::min(width, d->maxwidth);
    if (d->maxheight > 0)
        height = std::min(height, d->maxheight);
    m_measuredWidth = std::max(width, d->minwidth);
    m_measuredHeight = std::max(height, d->minheight);
}

// The dirty bits are cleared after onMeasure, so a mark set on this view while it measures does
// not outlast the call.
void View::measure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    m_lastWidthSpec = width;
    m_lastHeightSpec = height;
    onMeasure(width, height, flags);
    m_measureDirty = 0;
}

void View::onLayoutChildren(const RectInt&, uint32_t) {}

// The new rect is in place before any callback runs. The rect callbacks run only on a real change,
// but the children are laid out on every call, as they may need placing though this view did not
// move. Clearing the dirty bits last also drops marks the callbacks made on this view.
void View::layout(const RectInt& area, uint32_t flags)
{
    const RectInt previous = d->rect;
    d->rect = area;
    d->laidOut = true;
    if (previous != area) {
        onDidRectChanged(previous);
        if (d->rectChangedListeners.size())
            d->rectChangedListeners.fire(this);
    }
    onLayoutChildren(previous, flags);
    onDidLayout();
    m_layoutDirty = 0;
}

// Bit 1 marks the view itself, bit 2 an ancestor with a marked view somewhere below it. This only
// records the need; requestLayout asks for the pass.
void View::markNeedsMeasure(bool ancestors)
{
    m_measureDirty |= 1;
    for (View* view = m_parent; ancestors && view; view = view->m_parent)
        view->m_measureDirty |= 2;
}

void View::markNeedsLayout(bool ancestors)
{
    m_layoutDirty |= 0xC;
    for (View* view = m_parent; ancestors && view; view = view->m_parent)
        view->m_layoutDirty |= 2;
}

// Only asks through the hook and sets no marks, so callers mark first, as setBackground does.
// Nothing is asked while dying or layoutSuspended is set; marks already made stay.
void View::requestLayout()
{
    if (d->dying || d->layoutSuspended)
        return;
    View* window = postTarget();
    ViewHooks& hooks = ViewHooks::instance();
    if (window && hooks.requestLayout)
        hooks.requestLayout(window);
}

} // namespace kelm

// View: geometry: coordinate mapping, the areas inside a view, the painted
// and visible areas, alpha and scrolling.

#include <algorithm>
#include <cmath>
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/core/matrix.h"
#include "kelm/core/saturatingint.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Works out where a view lies, which areas it has inside and how much of it shows. Mapping walks
// the parent chain and shifts by position minus scroll at each step, so points are in content
// coordinates. The inner areas start from d->rect and take off paddings, scrollbars, margins and
// insets. The painted area starts from the same rectangle, grows for shadow and transform, and is
// then cut by what the ancestors show. Mapped results depend on scrollX and scrollY, so they go
// stale when a view on the chain scrolls.
const char* const kTag = "kl.view....";

bool isWindowView(const View* view)
{
    return view && view->isKindOf(CLASSID_WINDOW);
}

// Content coordinates of the view into its parent's, and back.
RectInt toParent(const View* view, RectInt rect)
{
    const tviewimpl* d = view->impl();
    // For a view at x 100 scrolled by 30, content x 50 lands at 50 + 100 - 30 = 120 in the parent.
    rect.x += d->rect.x - d->scrollX;
    rect.y += d->rect.y - d->scrollY;
    return rect;
}

// Undoes toParent with the same offsets: 120 - (100 - 30) = 50.
RectInt fromParent(const View* view, RectInt rect)
{
    const tviewimpl* d = view->impl();
    rect.x -= d->rect.x - d->scrollX;
    rect.y -= d->rect.y - d->scrollY;
    return rect;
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

// ---- Mapping.

PointInt View::mapPointToAncestor(const View* view, const View* ancestor, int x, int y)
{
    // The ancestor's own offset is not added, so the result is in its content coordinates. If
    // ancestor is null or not on the chain, the walk goes past the root and includes the root's
    // offset too.
    for (; view && view != ancestor; view = view->m_parent) {
        const tviewimpl* d = view->d;
        x += d->rect.x - d->scrollX;
        y += d->rect.y - d->scrollY;
    }
    return PointInt { x, y };
}

PointInt View::mapPointToDescendant(const View* ancestor, const View* descendant, int x, int y)
{
    // Walks upward although the mapping goes down: the steps are plain shifts, so their order does
    // not matter and only the signs differ from mapPointToAncestor.
    for (const View* view = descendant; view && view != ancestor; view = view->m_parent) {
        const tviewimpl* d = view->d;
        x += d->scrollX - d->rect.x;
        y += d->scrollY - d->rect.y;
    }
    return PointInt { x, y };
}

RectInt View::mapRectToAncestor(const View* view, const View* ancestor, const RectInt& rect)
{
    // Mapping the origin is enough because each step only shifts; the size stays, and rotation and
    // scale are not taken into account.
    const PointInt origin = mapPointToAncestor(view, ancestor, rect.x, rect.y);
    return RectInt { origin.x, origin.y, rect.width, rect.height };
}

RectInt View::mapRectToDescendant(const View* ancestor, const View* descendant, const RectInt& rect)
{
    const PointInt origin = mapPointToDescendant(ancestor, descendant, rect.x, rect.y);
    return RectInt { origin.x, origin.y, rect.width, rect.height };
}

PointInt View::mapPointFromAncestor(const View* ancestor, PointInt point) const
{
    return mapPointToDescendant(ancestor, this, point.x, point.y);
}

PointInt View::mapPointToAncestor(const View* ancestor, PointInt point) const
{
    return mapPointToAncestor(this, ancestor, point.x, point.y);
}

RectInt View::getRectInWindow()
{
    if (!m_window)
        return d->rect;
    // Starting from the scroll offset cancels this view's own scroll, which leaves its frame
    // rather than its content origin: at x 100 with scroll 30, 30 + 100 - 30 = 100.
    return mapRectToAncestor(this, m_window, RectInt { d->scrollX, d->scrollY, d->rect.width, d->rect.height });
}

int View::getWindowTop()
{
    if (!m_window)
        return 0;
    return mapPointToAncestor(this, m_window, d->scrollX, d->scrollY).y;
}

PointInt View::getScrollPosition()
{
    PointInt position;
    // When the override returns true, its position stands in for the stored offsets.
    if (getScrollPositionOverride(position))
        return position;
    return PointInt { d->scrollX, d->scrollY };
}

// ---- Areas inside a view.

RectInt View::getClientRect()
{
    // A scrollbar takes room only while shown. A width of 100 with paddings of 8 and 8 and a bar
    // of 6 leaves 78; insets larger than the view leave 0.
    const int bar = d->vScrollbarShown ? d->vScrollbarSpace : 0;
    const int hBar = d->hScrollbarShown ? d->hScrollbarSpace : 0;
    return RectInt { m_paddings.left, m_paddings.top,
        std::max(0, d->rect.width - m_paddings.left - m_paddings.right - bar),
        std::max(0, d->rect.height - m_paddings.top - m_paddings.bottom - hBar) };
}

RectInt View::getTextClientRect()
{
    // Text margins come off inside the paddings and scrollbars. Unlike in getClientRect, the
    // result is not clamped, so wide margins can make the size negative.
    const RectInt c = getClientRect();
    return RectInt { c.x + d->textMarginLeft, c.y + d->textMarginTop,
        c.width - d->textMarginLeft - d->textMarginRight, c.height - d->textMarginTop - d->textMarginBottom };
}

RectInt View::getTextMarginRect()
{
    // Measured from the view's edges: paddings and scrollbars play no part here, which sets this
    // apart from getTextClientRect.
    const RectInt& r = d->rect;
    if (!d->textMarginLeft && !d->textMarginTop && !d->textMarginRight && !d->textMarginBottom)
        return RectInt { 0, 0, r.width, r.height };
    return RectInt { d->textMarginLeft, d->textMarginTop, r.width - d->textMarginRight - d->textMarginLeft,
        r.height - d->textMarginBottom - d->textMarginTop };
}

RectInt View::getScrollViewRect()
{
    const RectInt m = getTextMarginRect();
    return RectInt { m.x + d->scrollInsetLeft, m.y + d->scrollInsetTop,
        m.width - d->scrollInsetLeft - d->scrollInsetRight, m.height - d->scrollInsetTop - d->scrollInsetBottom };
}

// ---- Painted and visible areas.

void View::getTransformMatrix(Matrix& out)
{
    gk::Matrix& m = *out;
    m.reset();
    // The pivot is a fraction of the size: a width of 200 with pivotX 0.25 turns about x 50.
    const float pivotX = static_cast<float>(saturatingInt(static_cast<float>(d->rect.width) * d->pivotX));
    const float pivotY = static_cast<float>(saturatingInt(static_cast<float>(d->rect.height) * d->pivotY));
    // The order of these three steps matters, since matrix products do not commute; an uneven
    // scale after the rotation would give another shape.
    if (d->translationX != 0 || d->translationY != 0)
        m.postTranslate(static_cast<float>(d->translationX), static_cast<float>(d->translationY));
    if (d->scaleX != 1 || d->scaleY != 1)
        m.postScale(d->scaleX, d->scaleY, pivotX, pivotY);
    if (d->rotation != 0)
        m.postRotate(d->rotation, pivotX, pivotY);
}

RectInt View::mapRectByTransform(const RectInt& rect)
{
    Matrix matrix;
    getTransformMatrix(matrix);
    // The matrix is built around the view's own corner, so the rectangle is moved there first and
    // d->rect is added back at the end.
    const float x = static_cast<float>(rect.x - d->rect.x);
    const float y = static_cast<float>(rect.y - d->rect.y);
    const float r = x + static_cast<float>(rect.width);
    const float b = y + static_cast<float>(rect.height);
    const gk::Point corners[4] = { { x, y }, { r, y }, { x, b }, { r, b } };
    gk::Point mapped[4];
    matrix->mapPoints(mapped, corners, 4);
    // After a rotation any corner may be the outermost, so the box is taken over all four. A 100
    // by 50 rectangle turned by 90 degrees needs a box of 50 by 100.
    float left = mapped[0].x;
    float top = mapped[0].y;
    float right = left;
    float bottom = top;
    for (const gk::Point& p : mapped) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    const int l = saturatingInt(left);
    const int t = saturatingInt(top);
    return RectInt { saturatingAdd(l, d->rect.x), saturatingAdd(t, d->rect.y), saturatingSub(saturatingInt(right), l),
        saturatingSub(saturatingInt(bottom), t) };
}

RectInt View::getDrawBoundsInParent()
{
    RectInt bounds = d->rect;
    // A negative shadow counts as none, and the upper limit bounds the multiples added below.
    const int shadow = std::clamp(d->shadowSize, 0, kMaxGeometry);
    if (shadow > 0) {
        // Each side grows by twice the shadow. With a shadow of 5, a 100 by 50 rectangle at 20, 20
        // becomes 120 by 70 at 10, 10.
        bounds.x -= 2 * shadow;
        bounds.y -= 2 * shadow;
        bounds.width += 4 * shadow;
        bounds.height += 4 * shadow;
    }
    if (!hasTransform())
        return bounds;
    // A transform may take the corners to the ends of the int range.
    RectInt mapped = mapRectByTransform(bounds);
    // One spare pixel on each side makes up for edges cut to whole numbers.
    mapped.x = saturatingSub(mapped.x, 1);
    mapped.y = saturatingSub(mapped.y, 1);
    mapped.width = saturatingAdd(mapped.width, 2);
    mapped.height = saturatingAdd(mapped.height, 2);
    // The untransformed bounds stay covered as well. The cut to the parent's size happens only on
    // this path; without a transform the bounds are returned uncut.
    mapped.unite(bounds);
    if (m_parent)
        mapped.intersect(RectInt { 0, 0, m_parent->d->rect.width, m_parent->d->rect.height });
    return mapped;
}

RectInt View::getVisibleContentRectInWindow()
{
    RectInt visible = getTextMarginRect();
    visible.x += d->scrollX;
    visible.y += d->scrollY;
    if (visible.isEmpty() || !m_parent)
        return visible;
    RectInt inParent = toParent(this, visible);
    // The parent's result is in the parent's content coordinates, the same space toParent gives,
    // so the two can be intersected. The recursion ends at a window, at a view without a parent or
    // at an empty area.
    if (!isWindowView(this))
        inParent.intersect(m_parent->getVisibleContentRectInWindow());
    return fromParent(this, inParent);
}

RectInt View::getVisibleDrawBounds()
{
    RectInt bounds = getDrawBoundsInParent();
    if (!m_parent)
        return fromParent(this, bounds);
    bounds.intersect(m_parent->getVisibleContentRectInWindow());
    return fromParent(this, bounds);
}

// ---- Alpha.

int View::getStateAlpha()
{
    if (d->autoEffect && d->defaultDisabledLook && !isEnabled())
        return 127;
    return 255;
}

int View::getEffectiveAlpha()
{
    const int state = getStateAlpha();
    if (state == 255)
        return d->alpha;
    // Multiplied before dividing, as 127 / 255 alone would be 0. An alpha of 200 on a disabled
    // view gives 25400 / 255 = 99.
    return state * d->alpha / 255;
}

// ---- Scrolling.

void View::scrollTo(int x, int y)
{
    d->scrollTo(x, y);
}

void View::setScrollX(int x)
{
    // The other axis comes from getScrollPosition, so an override's value is kept rather than the
    // stored offset.
    d->scrollTo(x, getScrollPosition().y);
}

void View::setScrollY(int y)
{
    d->scrollTo(getScrollPosition().x, y);
}

void View::setOriginal(int x, int y)
{
    if (d->scrollX == x && d->scrollY == y)
        return;
    MLOG(19, kTag, "View::setOriginal(%d,%d),%s", x, y, toString().c_str());
    // No offset is stored here; the move is left to whatever handles the message in onMessage.
    Message message(MSG_SCROLL_TO, x, y);
    onMessage(message);
}

// ---- Children.

View* View::getChildAt(int index)
{
    // Only negative indexes are caught here; the upper end is left to childAt.
    if (index < 0) {
        MLOG(MLOG_ERROR, kTag, "View::getChildAt(),invalid index:%d", index);
        return nullptr;
    }
    return childAt(index);
}

void View::setFloat()
{
    if (d->isFloat)
        return;
    d->isFloat = true;
    // Kept so that a change of layer can be noticed after the call below.
    Layer* const oldLayer = d->layer;
    if (m_parent) {
        m_parent->bringChildToFront(this);
        // It moves from the ordinary passes to the floating ones.
        m_parent->markNeedsMeasure(true);
        m_parent->markNeedsLayout(true);
        m_parent->requestLayout();
    }
    d->applyInitCreateLayersIfNeeded();
    if (d->layer != oldLayer) {
        if (m_parent) {
            // With a new layer, the parent must repaint the place this view had on the old one,
            // and the view must paint itself again.
            RectInt old = d->rect;
            m_parent->invalidate(&old);
        }
        invalidate();
    }
}

bool View::needsOwnLayer()
{
    return d->hasLayer || d->isFloat || d->shadowSize > 0;
}

} // namespace kelm

// View: the layout pass: placing the view and its children, content bounds,
// scroll bars, floating children and the settling steps.

#include <algorithm>
#include "kelm/view/bindinghost.h"
#include "kelm/view/layoutrules.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/textlayout.h"
#include "kelm/view/tviewbindings.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// A hook that is not installed counts as no layer, so settle then skips the layer sync.
bool ownsLayer(View* view)
{
    ViewHooks& hooks = ViewHooks::instance();
    return hooks.ownsLayer && hooks.ownsLayer(view);
}

View* rootOf(View* view)
{
    while (view->getParent())
        view = view->getParent();
    return view;
}

// The space a child takes up including its margins. A child at x = 10, 50 wide, with side margins
// of 5 gives x = 5 and a width of 60.
RectInt marginBox(View* child)
{
    const RectInt& r = child->getRect();
    const tBoxSides& m = child->getMargins();
    return RectInt { r.x - m.left, r.y - m.top, r.width + m.left + m.right, r.height + m.top + m.bottom };
}

// A bound size may differ from its parameter until the binding applies.
bool hasLayoutBindings(View* view)
{
    BindingHost* host = BindingHost::instance();
    const tviewbindings* state = host ? host->bindingsOf(view, false) : nullptr;
    return state && state->layoutBindings;
}

// The running edges of onLayoutChildren.
struct tEdges {
    // The free area still left, in content coordinates without scroll. right and bottom are the
    // first positions past the area, not the last ones in it.
    int left;
    int top;
    int right;
    int bottom;
};

} // namespace

// In m_layoutDirty, bit 4 asks for placing the children, 8 marks a changed position and 2 a child
// that needs layout; 4 and 8 together force a full pass. Bit 1 of flags forces one too. Children
// are placed first, then the outermost call settles sizes, scroll bars and notifications.
void View::layout(const RectInt& rect, uint32_t flags)
{
    RectInt previous = d->rect;
    bool rectChanged = rect != previous;
    bool sizeChanged = rect.width != previous.width || rect.height != previous.height;
    const bool positionChanged = rect.x != previous.x || rect.y != previous.y;
    d->laidOut = true;
    bool forced = (flags & 1) != 0;
    if ((m_layoutDirty & 0xC) == 0xC) {
        forced = true;
    } else {
        if (sizeChanged)
            m_layoutDirty |= 4;
        if (positionChanged)
            m_layoutDirty |= 8;
    }
    // Nothing moved and nothing is marked, so only the pending bindings get their turn.
    if (!forced && !rectChanged && m_layoutDirty == 0) {
        applyPendingLayoutBindings();
        return;
    }
    // The settle step runs listeners that may drop the last reference.
    tViewHold hold(this);
    // settle may call layout on this same view again. That inner call sees the flag set and leaves
    // settling to the outer one, which keeps the two from recursing.
    const bool nested = d->inLayoutPass;
    d->inLayoutPass = true;
    // Cleared before the work starts, so a mark set while children are placed survives for settle
    // to find.
    const uint32_t oldWord = m_layoutDirty;
    m_layoutDirty = 0;

    if (rectChanged)
        moveTo(rect, previous);
    bool contentChanged = false;
    bool childrenPlaced = false;
    // A change of position alone places no children, because their rects are relative to this view
    // and move with it.
    if (forced || (oldWord & 4)) {
        contentChanged = placeChildrenAndBounds(previous, flags);
        childrenPlaced = true;
    } else if (oldWord & 2) {
        relayoutDirtyChildren(flags);
    }
    if (!nested) {
        settle(previous, rectChanged, sizeChanged, contentChanged, childrenPlaced, forced || (oldWord & 0xC));
        // Only the outermost call clears the flag; an inner one would end the pass too early.
        d->inLayoutPass = false;
    }
    applyPendingLayoutBindings();
}

void View::moveTo(const RectInt& rect, const RectInt& previous)
{
    // The old area is invalidated while d->rect still describes it. settle does the same for the
    // new area.
    if (!previous.isEmpty())
        d->invalidateRect(nullptr, INVALIDATE_ALL, false);
    d->rect = rect;
    // Callers must pass the measured size; the parent chooses only the position. A fixed parameter
    // must match that size as well, unless a binding may still change it.
    if (rect.width != m_measuredWidth || rect.height != m_measuredHeight)
        ZASSERT_AT("View::layout");
    if (!hasLayoutBindings(this)) {
        if (d->width.mode == tLayoutParam::MODE_FIXED && m_measuredWidth != d->width.value)
            ZASSERT_AT("View::layout");
        if (d->height.mode == tLayoutParam::MODE_FIXED && m_measuredHeight != d->height.value)
            ZASSERT_AT("View::layout");
    }
    // Runs when the view goes from an empty rect to one with an area.
    if (previous.isEmpty() && !rect.isEmpty())
        d->applyInitCreateLayersIfNeeded();
}

// Answers whether the content bounds changed, which settle uses to decide on syncing layer rects.
bool View::placeChildrenAndBounds(const RectInt& previous, uint32_t flags)
{
    if (m_firstChild)
        onLayoutChildren(previous, flags);
    RectInt bounds = getTextBoundsRect();
    // Hidden children and child windows do not count towards the content.
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility != VISIBILITY_HIDDEN && !child->isKindOf(CLASSID_WINDOW))
            bounds.unite(marginBox(child));
    }
    if (bounds == d->contentBounds)
        return false;
    d->contentBounds = bounds;
    if (!m_firstChild)
        return true;
    // Axis 2 is the height and 1 the width. A view measured at 120 with paddings of 10 and 10
    // expects content of 100; bounds of 130 mean its wrapped height is out of date.
    const bool heightOff = sizeDependsOnContent(this, 2)
        && m_measuredHeight - m_paddings.top - m_paddings.bottom != bounds.height;
    const bool widthOff = sizeDependsOnContent(this, 1)
        && m_measuredWidth - m_paddings.left - m_paddings.right != bounds.width;
    if (heightOff || widthOff) {
        // The wrapped size no longer fits what was placed: keep the children
        // where they are and measure again.
        for (View* child = m_firstChild; child; child = child->m_nextSibling) {
            // A child still waiting for a full layout has no settled rect to keep.
            if (child->m_visibility == VISIBILITY_HIDDEN || (child->m_layoutDirty & 0xC))
                continue;
            // onLayoutChildren reads these values for a child that is neither stretched nor
            // aligned, so the next pass puts it back in the same place.
            child->d->left.value = child->d->rect.x;
            child->d->top.value = child->d->rect.y;
        }
        markNeedsMeasure(true);
        requestLayout();
    }
    return true;
}

// Each dirty child keeps its position and takes its measured size. Its listeners may remove
// siblings, hence the held list and the check that a view is still a child before touching it.
void View::relayoutDirtyChildren(uint32_t flags)
{
    const tHeldChildren children(this);
    for (View* child : children) {
        if (!children.stillChild(child) || child->m_visibility == VISIBILITY_HIDDEN || child->m_layoutDirty == 0)
            continue;
        const RectInt before = child->d->rect;
        child->layout(RectInt { before.x, before.y, child->m_measuredWidth, child->m_measuredHeight }, flags);
        // A changed child can change this view's size and the place of its siblings, so both steps
        // are asked for again.
        if (child->d->rect != before) {
            markNeedsMeasure(true);
            requestLayout();
            markNeedsLayout(true);
            requestLayout();
        }
    }
}

// Runs once per outermost layout. It repeats measuring or placing if the work so far asked for it,
// then brings layers, scroll bars, floating children and listeners into line with the final rect.
void View::settle(RectInt previous, bool rectChanged, bool sizeChanged, bool contentChanged, bool childrenPlaced,
    bool laidOutAnyway)
{
    bool measured = false;
    // Measuring starts at the root with the constraints of its last measure, since a view's size
    // can depend on its ancestors.
    if (m_measureDirty & 1) {
        View* root = rootOf(this);
        root->measure(root->m_lastWidthSpec, root->m_lastHeightSpec, 0);
        measured = true;
    }
    // Placing or measuring has marked this view for a full layout again. inLayoutPass is still
    // set, so this call places children but does not settle a second time.
    if ((m_layoutDirty & 0xC) == 0xC) {
        const RectInt before = d->rect;
        layout(RectInt { before.x, before.y, m_measuredWidth, m_measuredHeight }, 0);
        measured = true;
        if (d->rect != before) {
            rectChanged = true;
            sizeChanged = sizeChanged || d->rect.width != before.width || d->rect.height != before.height;
        }
        childrenPlaced = true;
    }
    ViewHooks& hooks = ViewHooks::instance();
    // The second pass runs only if the first one changed the rect, for instance through a
    // listener. Two is the limit, so a listener that resizes the view each time cannot keep the
    // loop going.
    for (int pass = 0; pass < 2; ++pass) {
        const RectInt passStart = d->rect;
        const bool layered = ownsLayer(this);
        if ((contentChanged || rectChanged) && layered && hooks.syncLayerRects)
            hooks.syncLayerRects(this);
        if (rectChanged) {
            if (sizeChanged)
                measured = true;
            if (!d->rect.isEmpty())
                d->invalidateRect(nullptr, INVALIDATE_ALL, false);
        }
        if (measured && d->scrollbarMode != 0)
            d->updateScrollbars();
        if (sizeChanged || scrollbarNeedsLayout())
            doLayoutScrollbars();
        // The offset is the child's place in the visible area, free of the parent's scroll.
        // repositionFloatingChildren adds the current scroll back to it.
        if (rectChanged && d->isFloat && m_parent)
            d->floatOffset = PointInt { d->rect.x - m_parent->d->scrollX, d->rect.y - m_parent->d->scrollY };
        if (childrenPlaced)
            repositionFloatingChildren();
        // Listeners are told in the first pass only. A pass without a new rect still reports
        // onDidLayout if the layout was forced or marked.
        if (pass == 0) {
            if (rectChanged) {
                if (d->rectChangedListeners.size())
                    d->rectChangedListeners.fire(this);
                onDidRectChanged(previous);
                onDidLayout();
            } else if (laidOutAnyway) {
                onDidLayout();
            }
        }
        if (d->rect == passStart)
            break;
        // The second pass compares with the rect this one started from, not with the one before
        // the whole layout.
        previous = passStart;
        rectChanged = true;
        sizeChanged = d->rect.width != passStart.width || d->rect.height != passStart.height;
        measured = false;
    }
}

bool View::scrollbarNeedsLayout() const
{
    for (View* bar : { d->vScrollbarView, d->hScrollbarView }) {
        if (bar && bar->m_visibility != VISIBILITY_HIDDEN && bar->m_layoutDirty)
            return true;
    }
    return false;
}

void View::applyPendingLayoutBindings()
{
    // layout calls this on both of its exits, so bindings get their turn even when nothing moved.
    ViewBindings::afterLayoutPass(this);
}

// Children docked to an edge are placed first, each cutting a strip off the free area; the others
// then share what is left. Floating children go through the same steps in a pass of their own,
// marked by flag 2, which also stops the recursion.
void View::onLayoutChildren(const RectInt&, uint32_t flags)
{
    const bool floatingPass = (flags & 2) != 0;
    if (!floatingPass && hasFloatingChild())
        onLayoutChildren(d->rect, 2);
    const RectInt c = getClientRect();
    // Floating children are placed in the visible area, which the scroll
    // offset moves through the content.
    const int sx = floatingPass ? d->scrollX : 0;
    const int sy = floatingPass ? d->scrollY : 0;
    tEdges edges { c.x, c.y, c.x + c.width, c.y + c.height };
    const bool widthDepends = sizeDependsOnContent(this, 1);
    const bool heightDepends = sizeDependsOnContent(this, 2);
    // Flag 2 belongs to this view's pass only. Left in, it would make each child begin its own
    // layout as a floating pass.
    const uint32_t childFlags = flags & ~2u;
    auto place = [&](View* child, int x, int y) {
        const tBoxSides& m = child->m_margins;
        // On an axis that wraps its content, no child may start before the client area. Centring a
        // child of 100 in 80 gives -10, which is raised to the edge plus the margin.
        if (widthDepends && x < c.x + m.left)
            x = c.x + m.left;
        if (heightDepends && y < c.y + m.top)
            y = c.y + m.top;
        child->layout(RectInt { x + sx, y + sy, child->m_measuredWidth, child->m_measuredHeight }, childFlags);
    };

    std::vector<View*> right;
    std::vector<View*> bottom;
    // A child's layout runs its listeners, which may remove children.
    const tHeldChildren edgeChildren(this);
    // Both vectors are indexed by the same slots as the held list, so they are filled before any
    // child's layout can change the children.
    d->prepare_backward_mapVectors(floatingPass, right, bottom);
    bool leftOver = false;
    for (size_t slot = 0; slot < edgeChildren.views().size(); ++slot) {
        View* child = edgeChildren.views()[slot];
        // An entry in right or bottom replaces the child of that slot, and right takes precedence.
        View* current = right[slot] ? right[slot] : (bottom[slot] ? bottom[slot] : child);
        if (!edgeChildren.stillChild(current) || current->m_visibility == VISIBILITY_HIDDEN
            || current->d->isFloat != floatingPass)
            continue;
        const bool stretchedH = isChildStretched(current, 1);
        const bool stretchedV = isChildStretched(current, 2);
        const int key = edgeKeyOf(current->m_align);
        // A child stretched both ways without a maximum fills whatever remains, so it has to wait
        // until the edges have taken their share, even if it is docked.
        if ((stretchedH && stretchedV && !current->d->maxwidth && !current->d->maxheight) || !isEdgeKey(key)) {
            leftOver = true;
            continue;
        }
        const tBoxSides& m = current->m_margins;
        const int w = current->m_measuredWidth;
        const int h = current->m_measuredHeight;
        int x = 0;
        int y = 0;
        // Keys 1 and 2 dock to the top and bottom, 0x100 to the left and the remaining one to the
        // right. The other axis starts at the left or top unless the alignment asks for the far
        // side.
        if (key == 0x1 || key == 0x2) {
            y = key == 0x1 ? edges.top + m.top : edges.bottom - h - m.bottom;
            x = (current->m_align & 0x200) ? edges.right - w - m.right : edges.left + m.left;
        } else {
            x = key == 0x100 ? edges.left + m.left : edges.right - w - m.right;
            y = (current->m_align & 0x2) ? edges.bottom - h - m.bottom : edges.top + m.top;
        }
        place(current, x, y);
        // The rect is read back after the child's layout, which may have changed it, and freed of
        // scroll because the edges are kept without it.
        RectInt r = current->d->rect;
        r.x -= sx;
        r.y -= sy;
        // With the top edge at 0, a child 30 high with margins of 5 lands at 5 and moves the edge
        // to 40. At a bottom edge of 200 it lands at 165 and moves that edge to 160.
        if (key == 0x1)
            edges.top = r.y + r.height + m.bottom;
        else if (key == 0x2)
            edges.bottom = r.y - m.top;
        else if (key == 0x100)
            edges.left = r.x + r.width + m.right;
        else
            edges.right = r.x - m.left;
    }
    if (!leftOver)
        return;
    // Held afresh, because listeners in the first loop may have changed the children.
    const tHeldChildren otherChildren(this);
    for (View* child : otherChildren) {
        if (!otherChildren.stillChild(child) || child->m_visibility == VISIBILITY_HIDDEN
            || child->d->isFloat != floatingPass)
            continue;
        const bool stretchedH = isChildStretched(child, 1);
        const bool stretchedV = isChildStretched(child, 2);
        const bool fill = stretchedH && stretchedV && !child->d->maxwidth && !child->d->maxheight;
        // These were placed in the first loop. The test must stay the opposite of the one there,
        // or a child would be placed twice or not at all.
        if (isEdgeKey(edgeKeyOf(child->m_align)) && !fill)
            continue;
        const tBoxSides& m = child->m_margins;
        const int w = child->m_measuredWidth;
        const int h = child->m_measuredHeight;
        const int align = child->m_align;
        int x = 0;
        int y = 0;
        if (stretchedH) {
            x = edges.left + m.left;
            if (align & 0x200) {
                ZASSERT_AT("View::onLayoutChildren");
                x = edges.right - 2 * m.right - w - m.left;
            }
        } else if (align == 0x400 || align == 0x404) {
            // Centred in the area the docked children left, not in the whole view. Between 0 and
            // 200, a child 60 wide without margins starts at 70.
            x = edges.left + (edges.right - w - m.right - m.left - edges.left) / 2;
        } else {
            x = child->d->left.value;
        }
        if (stretchedV) {
            y = edges.top + m.top;
            if (align & 0x2) {
                ZASSERT_AT("View::onLayoutChildren");
                y = edges.bottom - 2 * m.bottom - h - m.top;
            }
        } else if (align == 0x4 || align == 0x404) {
            y = edges.top + (edges.bottom - h - m.bottom - m.top - edges.top) / 2;
        } else {
            y = child->d->top.value;
        }
        place(child, x, y);
    }
}

// The bars live in content coordinates, so the scroll offset is added to keep them still on
// screen. With a client width of 300, no extra space or margin, a bar 10 wide and scrollX = 50, x
// is 340, which shows at 290.
void View::doLayoutScrollbars()
{
    const RectInt c = getClientRect();
    View* bar = d->vScrollbarView;
    if (d->vScrollbarShown && bar && bar->d->width.value > 0) {
        MLOG(20, kTag, "View::doLayoutScrollbars(),layout vscrollbar,this:%s", toString().c_str());
        const int x = c.x + c.width + d->vScrollbarSpace + d->scrollX - bar->m_measuredWidth - bar->m_margins.right;
        layoutScrollbar(bar, x, c.y + bar->m_margins.top + d->scrollY);
    }
    bar = d->hScrollbarView;
    if (d->hScrollbarShown && bar && bar->d->height.value > 0) {
        MLOG(20, kTag, "View::doLayoutScrollbars(),layout hscrollbar,this:%s", toString().c_str());
        const int y = c.y + c.height + d->hScrollbarSpace + d->scrollY - bar->m_measuredHeight - bar->m_margins.bottom;
        layoutScrollbar(bar, c.x + bar->m_margins.left + d->scrollX, y);
    }
}

void View::layoutScrollbar(View* bar, int x, int y)
{
    // The bar's rect is built from its measured size, so a stale measure has to be renewed first.
    if (bar->m_measureDirty) {
        View* root = rootOf(this);
        root->measure(root->m_lastWidthSpec, root->m_lastHeightSpec, 0);
    }
    bar->layout(RectInt { x, y, bar->m_measuredWidth, bar->m_measuredHeight }, 0);
}

// Keeps floating children in place while the content scrolls under them. A child with offset 10
// sits at 50 when the scroll is 40 and at 110 when it is 100.
void View::repositionFloatingChildren()
{
    const PointInt scroll { d->scrollX, d->scrollY };
    if (d->lastFloatScroll == scroll)
        return;
    // Stored before the loop, so a call that comes back here with the same scroll returns at once.
    d->lastFloatScroll = scroll;
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility == VISIBILITY_HIDDEN || !child->d->isFloat)
            continue;
        const PointInt& offset = child->d->floatOffset;
        child->layout(
            RectInt { offset.x + scroll.x, offset.y + scroll.y, child->m_measuredWidth, child->m_measuredHeight }, 0);
    }
}

RectInt View::getTextBoundsRect()
{
    if (d->text.isEmpty())
        return RectInt {};
    const RectInt c = getClientRect();
    const int flags = TextNoPrefix | (d->textEllipsis ? TextEllipsis : 0);
    // Without wrapping, the text gets a width of 32767 and is measured as if the view set no
    // limit; with wrapping, the client width breaks it into lines.
    const RectInt box { 0, 0, d->textWrap ? c.width : 32767, c.height };
    const RectInt text = measureTextInRect(d->text.c_str(), d->text.length(), box, m_font->paint(), flags);
    // The text was measured from 0, 0, so the client corner and the left and top margins shift it
    // into place. The right and bottom margins enlarge the box instead.
    return RectInt { d->textMarginLeft + text.x + c.x, d->textMarginTop + text.y + c.y,
        text.width + d->textMarginRight, text.height + d->textMarginBottom };
}

RectInt View::getContentBounds()
{
    return d->contentBounds;
}

// Covers at least the view's own size, even when the content is smaller.
RectInt View::getScrollContentBounds()
{
    RectInt bounds = d->contentBounds;
    bounds.unite(RectInt { 0, 0, d->rect.width, d->rect.height });
    return bounds;
}

void View::onDidRectChanged(const RectInt&)
{
    // Updating the dependants may lay this view out again and return here; the inner call is
    // dropped so the update cannot recurse.
    if (d->inRectChanged)
        return;
    d->inRectChanged = true;
    ViewBindings::updateLayoutDependants(this);
    d->inRectChanged = false;
}

} // namespace kelm

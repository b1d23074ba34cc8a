// The view's scroll bars: made on demand from the layouts `vscrollbar` and
// `hscrollbar` name, kept outside the child list, shown and hidden by the
// scroll-bar mode, the need the view reports and the size of the content,
// and given the page, range and step of the scrolled area.

#include "kelm/view/scrollbarcontrol.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

// Decides whether a view shows its scroll bars, makes them when first needed and keeps their range
// and position in line with the scrolled area. updateScrollbars works in a fixed order: decide
// both axes, make the bars, book their space, measure and lay out the view again if something
// changed, then set the ranges and last the positions. requestUpdateScrollbars runs that at once
// or posts it; one flag merges requests and another stops nested runs. In the other direction, a
// bar's position callback scrolls the view.
const char* const kTag = "kl.view....";

// Modes 2 to 4 show their bars without asking; 1 and 5 to 7 ask for a need value per axis, and 1
// also makes the bars floating.
enum tScrollbarMode {
    SCROLLBAR_NONE = 0,
    SCROLLBAR_AUTO_FLOAT = 1,
    SCROLLBAR_BOTH = 2,
    SCROLLBAR_VERTICAL = 3,
    SCROLLBAR_HORIZONTAL = 4,
    SCROLLBAR_BOTH_AUTO = 5,
    SCROLLBAR_VERTICAL_AUTO = 6,
    SCROLLBAR_HORIZONTAL_AUTO = 7,
};

bool asksVerticalNeed(int mode)
{
    return mode == SCROLLBAR_AUTO_FLOAT || mode == SCROLLBAR_BOTH_AUTO || mode == SCROLLBAR_VERTICAL_AUTO;
}

bool asksHorizontalNeed(int mode)
{
    return mode == SCROLLBAR_AUTO_FLOAT || mode == SCROLLBAR_BOTH_AUTO || mode == SCROLLBAR_HORIZONTAL_AUTO;
}

// Need values after which the content decides.
bool contentDecides(int need)
{
    // So need 1 shows the bar whatever the content, 0, 2 and 4 leave it to contentExceeds, and
    // other values such as 3 hide it.
    return need == 0 || need == 2 || need == 4;
}

// One axis seen the same way for both bars: y, height and the top inset for
// the vertical bar, x, width and the left inset for the horizontal one.
struct tAxis {
    bool vertical;

    int start(const RectInt& r) const { return vertical ? r.y : r.x; }
    int extent(const RectInt& r) const { return vertical ? r.height : r.width; }
    void moveBy(RectInt& r, int delta) const { (vertical ? r.y : r.x) += delta; }
};

// Whether the content reaches past the scrolled area along the axis.
bool contentExceeds(View* view, const tAxis& axis, int inset, int padding)
{
    const RectInt content = view->getContentBounds();
    const RectInt area = view->getScrollViewRect();
    if (content.isEmpty() || area.isEmpty())
        return false;
    RectInt moved = area;
    axis.moveBy(moved, -inset);
    RectInt all = moved;
    all.unite(content);
    int extent = axis.extent(all);
    // What lies before 0 is not counted. With no inset or padding, an area from 0 to 100 and
    // content from -50 to 100, the union is 150 long, less 50 gives 100, and no bar is needed;
    // content from -30 to 120 gives 120 and needs one.
    if (axis.start(all) < 0)
        extent += axis.start(all) - padding;
    const bool exceeds = axis.extent(area) < extent;
    if (exceeds) {
        if (axis.vertical)
            MLOG(20, kTag, "scrollbarupdate:scrollViewRect.height:%d,scrollUseContentBounds.height:%d",
                area.height, extent);
        else
            MLOG(20, kTag, "scrollbarupdate:scrollViewRect.width:%d,scrollUseContentBounds.width:%d", area.width,
                extent);
    }
    return exceeds;
}

struct tScrollParams {
    int64_t page;
    int64_t min;
    int64_t max;
};

tScrollParams paramsFor(View* view, const tAxis& axis, const tviewimpl& d)
{
    RectInt r = view->getClientRect();
    r.x += d.scrollInsetLeft;
    r.y += d.scrollInsetTop;
    r.width -= d.scrollInsetLeft + d.scrollInsetRight;
    r.height -= d.scrollInsetTop + d.scrollInsetBottom;
    const int inset = axis.vertical ? d.scrollInsetTop : d.scrollInsetLeft;
    tScrollParams params;
    params.page = axis.extent(r);
    params.min = -inset;
    axis.moveBy(r, -inset);
    const RectInt content = view->getContentBounds();
    RectInt all = r;
    all.unite(content);
    // With a client area from 0 to 100, a top inset of 10 and content from 0 to 300, page is 90,
    // min is -10 and the range is 300 - 90 = 210, so max is 200. Content that fits gives max equal
    // to min.
    int64_t range = axis.extent(all) - params.page;
    if (axis.start(content) < 0)
        range += axis.start(content);
    params.max = params.min + (range > 0 ? range : 0);
    view->getScrollbarParams(axis.vertical, params.page, params.min, params.max);
    return params;
}

void applyParams(View* bar, const tScrollParams& params)
{
    ScrollbarControl* control = ScrollbarControl::of(bar);
    if (!control)
        return;
    control->setParams(params.page, params.min, params.max);
    control->setStep(params.page / 4);
}

void syncPosition(View* bar, int64_t position)
{
    if (ScrollbarControl* control = ScrollbarControl::of(bar))
        control->setPosition(position, true, false);
}

} // namespace

// Gives null when the view made from the layout is not a scroll bar control, so callers test it;
// such a bar is still shown but gets no range or position.
ScrollbarControl* ScrollbarControl::of(View* view)
{
    return dynamic_cast<ScrollbarControl*>(view);
}

// ---- Making the bars.

namespace {

// A new bar from the layout, adopted by the owner without entering its child
// list; null (logged) when none can be made.
View* makeScrollbar(View* owner, const TAnsiString& layout, bool vertical)
{
    ViewHooks& hooks = ViewHooks::instance();
    View* bar = hooks.newScrollbar ? hooks.newScrollbar(owner->getResContext(), layout.c_str()) : nullptr;
    if (!bar) {
        MLOG(MLOG_ERROR, kTag, "updateScrollbars(),no scrollbar from layout:%s,this:%s", layout.c_str(),
            owner->toString().c_str());
        return nullptr;
    }
    bar->addRef();
    // The bar fills its owner along its length; its thickness stays as the layout set it and is
    // later read as the space to book.
    if (vertical)
        bar->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, bar->getHeightParam().value });
    else
        bar->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, bar->getWidthParam().value });
    // Only the parent link is set. The bar is not among the children, so code that walks the view
    // tree has to visit it separately.
    bar->impl()->setParent(owner);
    bar->markNeedsMeasure(true);
    bar->requestLayout();
    owner->markNeedsMeasure(true);
    owner->markNeedsLayout(true);
    return bar;
}

} // namespace

// Does nothing once the bar exists. When making it fails the pointer stays null, and the next
// update that wants the bar tries again.
void tviewimpl::createVScrollbar()
{
    if (vScrollbarView)
        return;
    vScrollbarView = makeScrollbar(owner, vscrollbar, true);
    if (!vScrollbarView)
        return;
    View* view = owner;
    if (ScrollbarControl* control = ScrollbarControl::of(vScrollbarView)) {
        control->setOnPositionChanged(
            [view](View* bar) {
                // The view is offered the position first and scrolls to it only when
                // onScrollbarChanged returns false. The control is not tested for null because
                // this callback is set on a control alone.
                const int64_t position = ScrollbarControl::of(bar)->getPosition();
                if (!view->onScrollbarChanged(true, position))
                    view->setScrollY(static_cast<int>(position));
            });
    }
    MLOG(20, kTag, "updateScrollbars(),craete vscrollbar,this:%s,scrollbar:%s", owner->toString().c_str(),
        vScrollbarView->toString().c_str());
}

void tviewimpl::createHScrollbar()
{
    if (hScrollbarView)
        return;
    hScrollbarView = makeScrollbar(owner, hscrollbar, false);
    if (!hScrollbarView)
        return;
    View* view = owner;
    if (ScrollbarControl* control = ScrollbarControl::of(hScrollbarView)) {
        control->setOnPositionChanged(
            [view](View* bar) {
                const int64_t position = ScrollbarControl::of(bar)->getPosition();
                if (!view->onScrollbarChanged(false, position))
                    view->setScrollX(static_cast<int>(position));
            });
    }
    MLOG(20, kTag, "updateScrollbars(),craete hscrollbar,this:%s,scrollbar:%s", owner->toString().c_str(),
        hScrollbarView->toString().c_str());
}

// ---- Deciding.

void tviewimpl::updateScrollbars()
{
    scrollbarUpdatePending = false;
    if (updatingScrollbars)
        return;
    updatingScrollbars = true;
    scrollbarsDecidedOn = owner->getContentBounds();
    const int mode = scrollbarMode;
    const bool wasH = hScrollbarShown;
    const bool wasV = vScrollbarShown;

    int hNeed = -1;
    bool showH = mode == SCROLLBAR_BOTH || mode == SCROLLBAR_HORIZONTAL;
    if (asksHorizontalNeed(mode)) {
        hNeed = hScrollbarNeedCallback ? hScrollbarNeedCallback() : owner->getHScrollbarNeed();
        showH = hNeed == 1 || hNeed == 2;
    }
    int vNeed = -1;
    bool showV = mode == SCROLLBAR_BOTH || mode == SCROLLBAR_VERTICAL;
    if (asksVerticalNeed(mode)) {
        vNeed = vScrollbarNeedCallback ? vScrollbarNeedCallback() : owner->getVScrollbarNeed();
        showV = vNeed == 1 || vNeed == 2;
    }
    // This replaces the first answer for needs 0, 2 and 4. Both axes are judged before this run
    // books space for either bar.
    if (asksVerticalNeed(mode) && contentDecides(vNeed))
        showV = contentExceeds(owner, tAxis { true }, scrollInsetTop, owner->m_paddings.top);
    if (asksHorizontalNeed(mode) && contentDecides(hNeed))
        showH = contentExceeds(owner, tAxis { false }, scrollInsetLeft, owner->m_paddings.left);

    // A bar that cannot be made is not shown: it takes no space.
    if (showV)
        createVScrollbar();
    showV = showV && vScrollbarView;
    if (showH)
        createHScrollbar();
    showH = showH && hScrollbarView;
    vScrollbarSpace = 0;
    if (showV) {
        const tBoxSides& m = vScrollbarView->getMargins();
        // Taken from the width the bar asks for, not a measured one, as a new bar may not be
        // measured yet: 12 with margins of 1 and 1 books 14, which measureEdgeAlignedChildren
        // takes off the right side.
        vScrollbarSpace = vScrollbarView->getWidthParam().value + m.left + m.right;
    }
    hScrollbarSpace = 0;
    if (showH) {
        const tBoxSides& m = hScrollbarView->getMargins();
        hScrollbarSpace = hScrollbarView->getHeightParam().value + m.top + m.bottom;
    }
    vScrollbarShown = showV;
    hScrollbarShown = showH;
    for (View* bar : { vScrollbarView, hScrollbarView }) {
        if (!bar)
            continue;
        const bool shown = bar == vScrollbarView ? showV : showH;
        if (shown) {
            if (mode == SCROLLBAR_AUTO_FLOAT) {
                if (ScrollbarControl* control = ScrollbarControl::of(bar))
                    control->setFloating(true);
            }
            bar->show();
        } else {
            bar->hide();
        }
    }

    if (showH != wasH || showV != wasV) {
        MLOG(20, kTag, "updateScrollbars(),scrollbar change,h:%d,v:%d,this:%s", showH ? 1 : 0, showV ? 1 : 0,
            owner->toString().c_str());
        // For a view that is not top-level, being scrollable calls for a background layer, so the
        // layers are set up again as soon as a bar turns the flag on. Nothing here turns it off
        // when the bars go.
        if ((showH || showV) && !scrollable) {
            scrollable = true;
            updateMouseModel();
            applyInitCreateLayersIfNeeded();
        }
        // The client area changed: the children are measured and placed
        // again inside it.
        owner->markNeedsMeasure(true);
        owner->requestLayout();
        owner->measure(owner->m_lastWidthSpec, owner->m_lastHeightSpec, 0);
        owner->markNeedsLayout(false);
        owner->layout(RectInt { rect.x, rect.y, owner->m_measuredWidth, owner->m_measuredHeight }, 0);
    }

    // Comes after the layout, which may have changed the client area and the content that the
    // range is made from.
    if (showV)
        applyParams(vScrollbarView, paramsFor(owner, tAxis { true }, *this));
    if (showH)
        applyParams(hScrollbarView, paramsFor(owner, tAxis { false }, *this));
    if (showV || showH) {
        owner->doLayoutScrollbars();
        syncScrollbarPositions();
    }
    // An early return added above would leave the flag set and block later updates.
    updatingScrollbars = false;
}

void tviewimpl::syncScrollbarPositions()
{
    if (vScrollbarShown && vScrollbarView) {
        int64_t position = scrollY;
        // The view may turn the offset into another scale; if it returns false the raw offset is
        // put back, whatever the call left in the variable.
        if (!owner->mapScrollYToScrollbar(position))
            position = scrollY;
        syncPosition(vScrollbarView, position);
    }
    if (hScrollbarShown && hScrollbarView) {
        int64_t position = scrollX;
        if (!owner->mapScrollXToScrollbar(position))
            position = scrollX;
        syncPosition(hScrollbarView, position);
    }
}

// ---- View's side.

void View::requestUpdateScrollbars(bool now)
{
    if (now) {
        d->updateScrollbars();
        return;
    }
    if (d->scrollbarUpdatePending || !m_window)
        return;
    // Before the native window exists the first layout decides anyway; the
    // platform window object may be there long before it.
    auto* window = dynamic_cast<Window*>(m_window);
    if (window && !window->getPlatformHandle())
        return;
    d->scrollbarUpdatePending = true;
    const int posted = postRunnable(
        [this]() {
            if (!d->laidOut) {
                MLOG(19, kTag, "ignore updatescrollbar for not layouted.");
                return;
            }
            d->updateScrollbars();
        },
        nullptr);
    // With a non-zero result no run is coming that would clear the flag, and later requests would
    // be ignored.
    if (posted != 0)
        d->scrollbarUpdatePending = false;
}

} // namespace kelm

// View: the background drawable, its tint and its drawing.

#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"
#include "kelm/drawable/drawable.h"
#include "kelm/core/gravity.h"

namespace kelm {

namespace {

// Holds a view's background drawable, tints it, places it and paints it. setBackground swaps the
// drawable and its reference, then clears ownsBackgroundShape before tinting, because
// applyBackgroundTint reads that flag. State and bounds are not set on assignment;
// onDrawBackground brings them up to date on each draw, just before painting.
// drawBackgroundWithHooks puts the optional before and after callbacks around that draw.
bool wrapsContent(const tviewimpl* d)
{
    return d->width.mode == tLayoutParam::MODE_WRAP_CONTENT || d->height.mode == tLayoutParam::MODE_WRAP_CONTENT;
}

} // namespace

// ---- Background.

Drawable* View::getBackground() const
{
    return d->background;
}

void View::applyBackgroundTint(bool afterLoadOnly)
{
    (void)afterLoadOnly;
    Drawable* background = d->background;
    if (!background || d->backgroundTint.items().empty())
        return;
    // The flag is false for a drawable handed in through setBackground, so such a one goes through
    // mutate() before the tint is written to it.
    if (!d->ownsBackgroundShape)
        background->mutate();
    background->setTintList(d->backgroundTint);
    background->setTintMode(d->backgroundTintMode);
}

void View::adoptBackground()
{
    Drawable* background = d->background;
    if (!background)
        return;
    background->setCallback(this);
    background->setResContext(getResContext(), true);
}

void View::setBackground(Drawable* drawable)
{
    if (drawable == d->background)
        return;
    // Taken before the old drawable is released, since that release may drop the last other
    // reference to the new one.
    if (drawable)
        drawable->addRef();
    Drawable* old = d->background;
    d->background = drawable;
    if (old) {
        // Cleared only while it still points here; another view may have claimed the drawable
        // since, and its callback must stay.
        if (old->getCallback() == this)
            old->setCallback(nullptr);
        old->release();
    }
    d->ownsBackgroundShape = false;
    if (drawable) {
        drawable->setCallback(this);
        drawable->setResContext(getResContext(), true);
        applyBackgroundTint(false);
    }
    if (wrapsContent(d)) {
        markNeedsMeasure(true);
        markNeedsLayout(true);
        requestLayout();
    }
    invalidate();
}

void View::invalidateDrawable(Drawable* drawable)
{
    if (!drawable)
        return;
    RectInt bounds = drawable->getBounds();
    d->invalidateRect(&bounds, drawable == d->background ? INVALIDATE_BACKGROUND : INVALIDATE_CONTENT, false);
}

bool View::onDrawBackground(Canvas& canvas, const RectInt&)
{
    Drawable* background = d->background;
    if (!background)
        return false;
    if (background->definitionNode() && !background->isLoaded())
        background->ensureLoaded(getResContext());
    if (background->getState() != d->controlStates)
        background->setState(d->controlStates);
    RectInt container { 0, 0, d->rect.width, d->rect.height };
    // Order is left, top, right, bottom. A 100 by 50 view with margins 4, 2, 6, 8 gives a
    // container of 90 by 40 at 4, 2.
    if (const int* margins = d->backgroundMargins) {
        container.x += margins[0];
        container.y += margins[1];
        container.width -= margins[0] + margins[2];
        container.height -= margins[1] + margins[3];
    }
    const RectInt box = placeRectWithGravity(static_cast<uint32_t>(d->backgroundAlign),
        background->getIntrinsicWidth(), background->getIntrinsicHeight(), container);
    if (box != background->getBounds())
        background->setBounds(box);
    background->draw(canvas);
    return true;
}

bool View::drawBackgroundWithHooks(Canvas& canvas, const RectInt& rect)
{
    bool drew = false;
    // Either hook makes the result true even without a background, since a callback may have
    // painted.
    if (d->beforeDrawBackgroundCallback) {
        d->beforeDrawBackgroundCallback(this, canvas);
        drew = true;
    }
    if (onDrawBackground(canvas, rect))
        drew = true;
    if (d->afterDrawBackgroundCallback) {
        d->afterDrawBackgroundCallback(this, canvas);
        return true;
    }
    return drew;
}

} // namespace kelm

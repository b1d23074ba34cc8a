// View: the background drawable. Until the drawable base can draw, the view
// only holds its background; placing and drawing it come with the drawables.

#include "kelm/canvas.h"
#include "kelm/control/tviewimpl.h"
#include "kelm/control/view.h"
#include "kelm/drawable/drawable.h"

namespace kelm {

namespace {

bool wrapsContent(const tviewimpl* d)
{
    return d->width.mode == tLayoutParam::MODE_WRAP_CONTENT || d->height.mode == tLayoutParam::MODE_WRAP_CONTENT;
}

} // namespace

Drawable* View::getBackground() const
{
    return d->background;
}

void View::applyBackgroundTint(bool afterLoadOnly)
{
    (void)afterLoadOnly;
}

void View::adoptBackground() {}

// Takes a reference of its own on the new drawable before letting the old one go, and the field
// already holds the new one when the old is released. Passing the current drawable changes
// nothing.
void View::setBackground(Drawable* drawable)
{
    if (drawable == d->background)
        return;
    if (drawable)
        drawable->addRef();
    Drawable* old = d->background;
    d->background = drawable;
    releaseObject(old);
    d->ownsBackgroundShape = false;
    // A wrapped size can depend on the background, so it is measured again; otherwise a redraw is
    // enough.
    if (wrapsContent(d)) {
        markNeedsMeasure(true);
        markNeedsLayout(true);
        requestLayout();
    }
    invalidate();
}

bool View::onDrawBackground(Canvas&, const RectInt&)
{
    return false;
}

// Returns true when either hook ran or onDrawBackground reported drawing; a hook counts even if it
// painted nothing.
bool View::drawBackgroundWithHooks(Canvas& canvas, const RectInt& rect)
{
    bool drew = false;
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

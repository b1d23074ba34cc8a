// View: text, background, dark mode, transform and the state-list animator.

#include <cmath>
#include "gk/paint.h"
#include "kelm/resource/animationstatelist.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/textlayout.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

// Changes how a view looks and asks for the repaint that follows. setText, setIsDark and
// setRotation return early when the value is unchanged, and otherwise store it and call
// invalidate. At draw time onDrawText turns the alignment and wrapping fields into flag bits, and
// drawText turns flags into paint settings for one or two passes. The dark overlay and the
// state-list animator run from registered callbacks, which read the view's current fields when
// they are called.
const char* const kTag = "kl.view....";
const char* const kStateAnimatorId = "stchntyfy";

// A NaN on either side counts as different, so setting NaN twice repaints twice.
bool differs(float a, float b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

bool wrapsContent(const tviewimpl* d)
{
    return d->width.mode == tLayoutParam::MODE_WRAP_CONTENT || d->height.mode == tLayoutParam::MODE_WRAP_CONTENT;
}

} // namespace

// ---- Invalidation.

void View::invalidate(const RectInt* rect)
{
    if (!rect) {
        d->invalidateRect(nullptr, INVALIDATE_CONTENT, false);
        return;
    }
    // These bounds are in the parent's coordinates, while rect is in content coordinates. Taking
    // off the position and adding the scroll converts them: bounds at x 100, for a view at 100
    // scrolled by 30, start at content x 30.
    RectInt visible = getDrawBoundsInParent();
    visible.x -= d->rect.x;
    visible.y -= d->rect.y;
    const PointInt scroll = getScrollPosition();
    visible.x += scroll.x;
    visible.y += scroll.y;
    RectInt area = *rect;
    if (!area.intersect(visible))
        return;
    d->invalidateRect(&area, INVALIDATE_CONTENT, false);
}

// ---- Text.

const TWideString& View::getText() const
{
    return d->text;
}

void View::setText(const TWideString& text)
{
    if (text.length() == d->text.length() && d->text == text)
        return;
    d->text = text;
    if (wrapsContent(d)) {
        markNeedsMeasure(true);
        requestLayout();
    }
    invalidate();
    // Called last, so the hook finds the new text stored and the repaint already requested.
    onDidTextChanged();
}

void View::setTextColor(const ColorStateList& list)
{
    m_textColor.assign(list);
    invalidate();
}

void View::drawText(Canvas& canvas, const TWideString& text, const RectInt& rect, int flags)
{
    // The stroke width replaces whatever the caller had in bits 6 to 13. A width of 3 becomes
    // 0xC0, and 0 means no stroke pass; only 0 to 255 fit.
    flags = (flags & ~(0xFF << 6)) | ((m_textStrokeWidth & 0xFF) << 6);
    ResContext* context = getResContext();
    const tControlStatesMask states = d->controlStates;
    // A local Paint, so the alignment, style and colour set below do not reach the font's own.
    gk::Paint paint = m_font->paint();
    // Centre wins if both bits are set; with neither, the alignment from the font's paint stays.
    if (flags & 4)
        paint.setTextAlign(gk::Paint::Align::Center);
    else if (flags & 8)
        paint.setTextAlign(gk::Paint::Align::Right);
    const uint32_t textColor = tviewimpl::colorForStates(m_textColor, states, context);
    // The outline is drawn first so that the fill, painted over it, keeps the face of the letters
    // in the text colour.
    if ((flags >> 6) & 0xFF) {
        // The stroke pass takes its width from the flags; the fill pass keeps the font's.
        const float fontStroke = paint.getStrokeWidth();
        paint.setStyle(gk::Paint::Style::Stroke);
        paint.setStrokeWidth(static_cast<float>((flags >> 6) & 0xFF));
        paint.setColor(tviewimpl::colorForStates(m_textStrokeColor, states, context));
        drawTextInRect(canvas.getCanvas(), text.c_str(), text.length(), rect, paint, flags);
        paint.setStrokeWidth(fontStroke);
    }
    paint.setStyle(gk::Paint::Style::StrokeAndFill);
    paint.setColor(textColor);
    drawTextInRect(canvas.getCanvas(), text.c_str(), text.length(), rect, paint, flags);
}

void View::onDrawText(Canvas& canvas)
{
    if (d->text.isEmpty())
        return;
    int flags = 0x20;
    const int align = d->textAlign;
    // The 0x100 bit cancels centring, and likewise 0x1 cancels 0x4 below. An align of 0x404 gives
    // 0x20 | 4 | 2 = 0x26 before the line and ellipsis bits.
    if ((align & 0x400) && !(align & 0x100))
        flags |= 4;
    else if (align & 0x200)
        flags |= 8;
    if ((align & 0x4) && !(align & 0x1))
        flags |= 2;
    if (d->singleline || !d->textWrap)
        flags |= 1;
    if (d->textEllipsis)
        flags |= 0x10;
    drawText(canvas, d->text, getTextMarginRect(), flags);
}

// ---- Dark mode.

bool View::isDark() const
{
    return d->isDark;
}

void View::setIsDark(bool dark)
{
    if (dark == d->isDark)
        return;
    d->isDark = dark;
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.setPostDrawCallback) {
        if (dark) {
            // The callback keeps a bare pointer to this view, so it must not be run once the view
            // is gone.
            hooks.setPostDrawCallback(this, true, [this](Canvas& canvas, const RectInt& rectInLayer,
                                                       const RectInt& dirty) {
                drawDarkOverlay(canvas, rectInLayer, dirty);
            });
        } else {
            hooks.setPostDrawCallback(this, false, nullptr);
        }
    }
    invalidate();
}

void View::drawDarkOverlay(Canvas& canvas, const RectInt& rectInLayer, const RectInt& dirty)
{
    // Checked at draw time too, so a callback that runs after dark mode was switched off paints
    // nothing.
    if (!d->isDark)
        return;
    RectInt overlap = rectInLayer;
    if (!overlap.intersect(dirty))
        return;
    canvas.fillRect(rectInLayer, 0x7F000000u);
}

// ---- Transform.

void View::setRotation(float degrees)
{
    if (!differs(degrees, d->rotation))
        return;
    // Called on both sides of the change: once for the area painted at the old angle, once for the
    // new one.
    invalidate();
    d->rotation = degrees;
    invalidate();
}

bool View::hasTransform() const
{
    // The pivot is left out because it has no effect without a scale or rotation.
    return d->rotation != 0 || d->scaleX != 1 || d->scaleY != 1 || d->translationX != 0 || d->translationY != 0;
}

// ---- State-list animator.

void View::setStateListAnimator(AnimationStateList* list)
{
    if (list == d->stateListAnimator)
        return;
    if (list)
        list->addRef();
    releaseObject(d->stateListAnimator);
    d->stateListAnimator = list;
    if (!list) {
        d->stateChangedListeners.removeById(kStateAnimatorId);
        return;
    }
    // The listener captures no list but reads it from the view when it runs, so it follows a later
    // replacement and does nothing once the list is null.
    addOnStateChangedListener(
        [](View* view, tControlStatesMask, tControlStatesMask states) {
            AnimationStateList* animators = view->d->stateListAnimator;
            if (!animators)
                return;
            tAttrValue* item = states ? animators->findValueForState(states) : animators->valueForState(states);
            Object* animation = nullptr;
            // Declared outside the block because animation is taken from it and used after the
            // block ends. Resolving this copy also leaves the list's own entry as it was.
            tAttrValue resolved;
            if (item) {
                resolved = *item;
                animation = resolved.resolve(view->getResContext(), ACCEPT_ALL_BUT_STRING).objectValue();
            }
            if (animation && animation->isKindOf(CLASSID_ANIMATION)) {
                view->d->setStateListAnimator(animation, true);
                return;
            }
            MLOG(20, kTag, "no ani for state:%s", view->toString().c_str());
        },
        kStateAnimatorId);
}

} // namespace kelm

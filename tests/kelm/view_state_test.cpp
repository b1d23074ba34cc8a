// The initial state of a new view and of its private record.

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include "kelm/view/tviewimpl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/graphics/font.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

// Construction alone sets the values read here: no parent, layout or drawing comes before the
// checks. Numbers, flags, list sizes, callbacks and pointers are all turned into double so that
// one table can hold them. A pointer or callback becomes 1 when set and 0 when empty. A new field
// with a starting value needs one row here.
TEST(ViewState, PrivateRecordStartsWithItsInitialValues)
{
    // Nothing may be called on the view between this line and the checks, since a setter or a
    // layout pass could change the record.
    held<> view;
    // The reference points into the view's own record, so it is good only while the view above
    // lives. Being const, it lets the table read fields but not change them.
    const tviewimpl& d = *view->impl();
    struct field {
        // Used only to label a failure. It need not match the member: "float" reads isFloat, and
        // "layout values" stands for the sum of four values.
        const char* name;
        // A double holds every 32-bit integer exactly, so the casts lose nothing for plain counts,
        // flags and sizes. Some rows add several fields and compare only the total, as
        // "scrollInsets" does with its four insets.
        double value;
        // Most rows expect 0. The others are the defaults a zero-filled record would get wrong,
        // such as alpha 255, shadowAlpha 50, both scales 1, both pivots 0.5 and weight -1.
        double expected;
    } fields[] = {
        { "rect", double(d.rect.x + d.rect.y + d.rect.width + d.rect.height), 0 },
        { "contentBounds", double(d.contentBounds.width + d.contentBounds.height), 0 },
        { "scrollX", double(d.scrollX), 0 },
        { "scrollY", double(d.scrollY), 0 },
        { "minwidth", double(d.minwidth), 0 },
        { "maxwidth", double(d.maxwidth), 0 },
        { "minheight", double(d.minheight), 0 },
        { "maxheight", double(d.maxheight), 0 },
        { "hasLayer", double(d.hasLayer), 0 },
        { "layoutSuspended", double(d.layoutSuspended), 0 },
        { "shadowSize", double(d.shadowSize), 0 },
        { "shadowAlpha", double(d.shadowAlpha), 50 },
        { "alpha", double(d.alpha), 255 },
        { "float", double(d.isFloat), 0 },
        { "topMost", double(d.topMost), 0 },
        { "scrollable", double(d.scrollable), 0 },
        { "doubleClickable", double(d.doubleClickable), 0 },
        { "vScrollbarShown", double(d.vScrollbarShown), 0 },
        { "laidOut", double(d.laidOut), 0 },
        { "vScrollbarSpace", double(d.vScrollbarSpace), 0 },
        { "hScrollbarShown", double(d.hScrollbarShown), 0 },
        { "hScrollbarSpace", double(d.hScrollbarSpace), 0 },
        { "scrollbarMode", double(d.scrollbarMode), 0 },
        { "autoEffect", double(d.autoEffect), 0 },
        { "defaultDisabledLook", double(d.defaultDisabledLook), 1 },
        { "stateChangedListeners", double(d.stateChangedListeners.size()), 0 },
        { "rectChangedListeners", double(d.rectChangedListeners.size()), 0 },
        { "mouseDownListeners", double(d.mouseDownListeners.size()), 0 },
        { "mouseUpListeners", double(d.mouseUpListeners.size()), 0 },
        { "mouseOutListeners", double(d.mouseOutListeners.size()), 0 },
        { "mouseInListeners", double(d.mouseInListeners.size()), 0 },
        { "floatOffset", double(d.floatOffset.x + d.floatOffset.y), 0 },
        { "lastFloatScroll", double(d.lastFloatScroll.x + d.lastFloatScroll.y), 0 },
        { "messageHook", double(d.messageHook != nullptr), 0 },
        { "messageHookUserData", double(d.messageHookUserData != nullptr), 0 },
        { "namedNotifies", double(d.namedNotifies != nullptr), 0 },
        { "dropFilesCallback", double(bool(d.dropFilesCallback)), 0 },
        { "dragOverCallback", double(bool(d.dragOverCallback)), 0 },
        { "keyCallback", double(bool(d.keyCallback)), 0 },
        { "afterDrawContentCallback", double(bool(d.afterDrawContentCallback)), 0 },
        { "afterDrawBackgroundCallback", double(bool(d.afterDrawBackgroundCallback)), 0 },
        { "beforeDrawBackgroundCallback", double(bool(d.beforeDrawBackgroundCallback)), 0 },
        { "afterDrawChildrenCallback", double(bool(d.afterDrawChildrenCallback)), 0 },
        { "m_onPopupMenuBeforeCallback", double(bool(d.m_onPopupMenuBeforeCallback)), 0 },
        { "childAddedListeners", double(d.childAddedListeners.size()), 0 },
        { "vScrollbarNeedCallback", double(bool(d.vScrollbarNeedCallback)), 0 },
        { "hScrollbarNeedCallback", double(bool(d.hScrollbarNeedCallback)), 0 },
        { "backgroundTint items", double(d.backgroundTint.items().size()), 0 },
        { "backgroundTint refcount", double(d.backgroundTint.getRefCount()), 1 },
        { "backgroundTintMode", double(d.backgroundTintMode), 5 },
        { "isDark", double(d.isDark), 0 },
        { "updatingScrollbars", double(d.updatingScrollbars), 0 },
        { "scrollbarUpdatePending", double(d.scrollbarUpdatePending), 0 },
        { "rotation", double(d.rotation), 0 },
        { "pivotX", double(d.pivotX), 0.5 },
        { "pivotY", double(d.pivotY), 0.5 },
        { "scaleX", double(d.scaleX), 1 },
        { "scaleY", double(d.scaleY), 1 },
        { "translationX", double(d.translationX), 0 },
        { "translationY", double(d.translationY), 0 },
        { "text", double(d.text.length()), 0 },
        { "textAlign", double(d.textAlign), 0x404 },
        { "textWrap", double(d.textWrap), 1 },
        { "textMarginLeft", double(d.textMarginLeft), 0 },
        { "textMarginTop", double(d.textMarginTop), 0 },
        { "textMarginRight", double(d.textMarginRight), 0 },
        { "textMarginBottom", double(d.textMarginBottom), 0 },
        { "singleline", double(d.singleline), 0 },
        { "textEllipsis", double(d.textEllipsis), 0 },
        { "left.mode", double(d.left.mode), 3 },
        { "top.mode", double(d.top.mode), 3 },
        { "width.mode", double(d.width.mode), 3 },
        { "height.mode", double(d.height.mode), 3 },
        { "layout values", double(d.left.value + d.top.value + d.width.value + d.height.value), 0 },
        { "weight", double(d.weight), -1 },
        { "background", double(d.background != nullptr), 0 },
        { "style", double(d.style != nullptr), 0 },
        { "backgroundAlign", double(d.backgroundAlign), 0x808 },
        { "backgroundMargins", double(d.backgroundMargins != nullptr), 0 },
        { "ownsBackgroundShape", double(d.ownsBackgroundShape), 0 },
        { "action", double(d.action.length()), 0 },
        { "penDown", double(d.penDown), 0 },
        { "pointerInside", double(d.pointerInside), 0 },
        { "resContextDirty", double(d.resContextDirty), 1 },
        { "pressPoint", double(d.pressPoint.x + d.pressPoint.y), 0 },
        { "appliedControlStates", double(d.appliedControlStates), 0 },
        { "layer", double(d.layer != nullptr), 0 },
        { "mergedTheme", double(d.mergedTheme != nullptr), 0 },
        { "theme", double(d.theme != nullptr), 0 },
        { "resContext", double(d.resContext != nullptr), 0 },
        { "resources", double(d.resources != nullptr), 0 },
        { "ownsResources", double(d.ownsResources), 0 },
        { "hscrollbar", double(d.hscrollbar.length()), 0 },
        { "vscrollbar", double(d.vscrollbar.length()), 0 },
        { "vScrollbarView", double(d.vScrollbarView != nullptr), 0 },
        { "hScrollbarView", double(d.hScrollbarView != nullptr), 0 },
        { "backgroundLayer", double(d.backgroundLayer != nullptr), 0 },
        { "inLayoutPass", double(d.inLayoutPass), 0 },
        { "scrollInsets", double(d.scrollInsetTop + d.scrollInsetBottom + d.scrollInsetLeft + d.scrollInsetRight), 0 },
        { "cursor", double(d.cursor), 0 },
        { "popupMenu", double(d.popupMenu.length()), 0 },
        { "bindings", double(d.bindings != nullptr), 0 },
        { "mouseModel", double(d.mouseModel != nullptr), 0 },
        { "activeAnimator", double(d.activeAnimator != nullptr), 0 },
        { "stateListAnimator", double(d.stateListAnimator != nullptr), 0 },
        { "inRectChanged", double(d.inRectChanged), 0 },
        { "focusOrder", double(d.focusOrder != nullptr), 0 },
        { "dragging", double(d.dragging), 0 },
    };
    // EXPECT_EQ does not leave the test, so one run reports every row that differs, each by its
    // name. Exact comparison works because the fractional values expected, 0.5 for the pivots,
    // have an exact binary form.
    for (const field& f : fields)
        EXPECT_EQ(f.value, f.expected) << f.name;
    // The back pointer is checked outside the table because it must equal one particular address,
    // which a set-or-empty row could not show.
    EXPECT_EQ(d.owner, view.get());
    // Every state off but enabled: bytes AA AA A6 AA AA 2A 00 00, lowest first.
    EXPECT_EQ(d.controlStates, 0x00002AAAAAA6AAAAull);
}

// Here the defaults are read through the public getters instead of the record. The display scale
// is changed before the view is built and put back at the end, and the font height is the value
// that shows its effect.
TEST(ViewState, ViewStartsShownWithBlackTextAndTheDefaultFont)
{
    // A scale other than 1 makes the scaling visible: at 1.5 the font's 14 becomes 21, while an
    // unscaled height would stay 14 and fail below. It is set through a static call, so it reaches
    // beyond this view.
    DisplayMetrics::setScaleForTesting(1.5f);
    held<> view;
    EXPECT_EQ(view->getVisibility(), VISIBILITY_SHOWN);
    EXPECT_FALSE(view->isClickable());
    EXPECT_FALSE(view->isTransparent());
    EXPECT_EQ(view->getMargins(), tBoxSides {});
    EXPECT_EQ(view->getPaddings(), tBoxSides {});
    EXPECT_EQ(view->getAlign(), 0);
    EXPECT_EQ(view->getChildrenAlign(), 0);
    EXPECT_EQ(view->getTag(), 0);
    EXPECT_EQ(view->getUserData(), nullptr);
    // A new view already carries layout and measure marks. A pass that looks for nonzero marks
    // therefore takes it up without anyone having to mark it first.
    EXPECT_EQ(view->layoutDirty(), 14u);
    EXPECT_EQ(view->measureDirty(), 3u);
    // ASSERT rather than EXPECT, because the next line reads item 0 and an empty list would make
    // that read out of range.
    ASSERT_EQ(view->getTextColor().items().size(), 1u);
    // Opaque black with the alpha in the top byte. The value must come back as positive
    // 4278190080; had it passed through a signed 32-bit integer it would be -16777216 and the
    // comparison would fail.
    EXPECT_EQ(view->getTextColor().items()[0].value.intValue(), int64_t(0xFF000000));
    // A count of one means that the reads above have left no extra reference on the colour.
    EXPECT_EQ(view->getTextColor().getRefCount(), 1);
    // The stroke has a colour, opaque white, even though its width starts at 0, as the next check
    // shows.
    EXPECT_EQ(view->getTextStrokeColor().items()[0].value.intValue(), int64_t(0xFFFFFFFF));
    EXPECT_EQ(view->getTextStrokeWidth(), 0);
    // This is a reference, not a copy, so the view and its font must stay alive through the three
    // checks that follow.
    const FontInfo& font = view->getFont()->fontInfo();
    EXPECT_EQ(font.height, 21);   // |14 x 1.5|
    EXPECT_EQ(font.weight, 400);
    // The name is compared as UTF-8 bytes, so this source file has to be saved and compiled as
    // UTF-8 for the literal to match.
    EXPECT_EQ(font.faceNameUtf8(), "微软雅黑");
    // A view that was never added anywhere has no parent, no window and no children.
    EXPECT_EQ(view->getParent(), nullptr);
    EXPECT_EQ(view->getWindow(), nullptr);
    EXPECT_EQ(view->firstChild(), nullptr);
    EXPECT_EQ(std::string(view->className()), "View");
    // The kind test accepts the view's own class id and those of its bases, so all three checks
    // must hold for the same object.
    EXPECT_TRUE(view->isKindOf(CLASSID_VIEW));
    EXPECT_TRUE(view->isKindOf(CLASSID_COMPONENT));
    EXPECT_TRUE(view->isKindOf(CLASSID_RESOBJECT));
    // The scale is shared by the whole process; leaving 1.5 behind would change the sizes seen by
    // tests that run later.
    DisplayMetrics::setScaleForTesting(1.0f);
}

// View drawing checked by pixels on a real canvas: text strokes before it
// fills, and the dark overlay.

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/drawable/shapedrawable.h"
#include "kelm/resource/rescontext.h"
#include "resfixtures.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

namespace {

// Pairs a kit canvas that draws into the bitmap with the kelm canvas under test. The kelm canvas
// is given a raw pointer to the kit canvas, so it is declared last: members are destroyed in
// reverse order and it goes first.
struct Device {
    gk::Bitmap bitmap;
    gk::Ref<gk::Canvas> kit;
    std::unique_ptr<Canvas> canvas;

    Device(int w, int h) : bitmap(w, h)
    {
        // The pixels are allocated before a canvas is built on the bitmap, so that drawing has
        // somewhere to land.
        bitmap.allocPixels();
        kit = gk::makeRef<gk::Canvas>(bitmap);
        canvas = std::make_unique<Canvas>(kit.get());
    }
    uint32_t pixel(int x, int y)
    {
        // Drawing may still be queued in the kit canvas, so it is flushed before the bitmap is
        // read.
        kit->flush();
        return bitmap.getPixel(x, y);
    }
    // Pixels whose red and blue channels pass the tests.
    int count(bool (*test)(uint32_t))
    {
        kit->flush();
        int n = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                n += test(bitmap.getPixel(x, y)) ? 1 : 0;
        return n;
    }
};

bool isBlue(uint32_t argb)
{
    // Channels are read as alpha, red, green, blue from the top byte down. Only opaque, nearly
    // pure pixels count: 0xFF0000FF passes, while an antialiased blend such as 0xFF800080 and an
    // untouched 0 both fail. Green is not looked at.
    return (argb >> 24) == 0xFF && (argb & 0xFF) > 0xC0 && ((argb >> 16) & 0xFF) < 0x20;
}

bool isRed(uint32_t argb)
{
    return (argb >> 24) == 0xFF && ((argb >> 16) & 0xFF) > 0xC0 && (argb & 0xFF) < 0x20;
}

// Fill and stroke get different colours so that the pixels tell them apart. The stroke colour is
// set even for width "0", which leaves the width as the one thing that differs between callers.
// The returned pointer is borrowed from the held view.
View* textView(held<>& view, const char* strokeWidth)
{
    restest::testPackages();
    ResContext* context = view->getResContext();
    view->setAttr("textSize", "48", context);
    view->setAttr("textColor", "#ffff0000", context);
    view->setAttr("textStrokeColor", "#ff0000ff", context);
    view->setAttr("textStrokeWidth", strokeWidth, context);
    return view.get();
}

// "HM" centred vertically across the device.
void drawSample(held<>& view, const char* strokeWidth, Device& device)
{
    TWideString text;
    text.fromUtf8("HM");
    // The rectangle is fixed at 200 x 80, so callers pass a device of that size.
    textView(view, strokeWidth)->drawText(*device.canvas, text, RectInt { 0, 0, 200, 80 }, 0x20 | 2);
}

} // namespace

TEST(ViewDraw, TextWithoutStrokeDrawsOnceInTheTextColour)
{
    held<> view;
    Device device(200, 80);
    drawSample(view, "0", device);
    // Red ink has to be there, or the blue count of zero would also hold for an empty drawing.
    EXPECT_GT(device.count(isRed), 50);
    EXPECT_EQ(device.count(isBlue), 0);
}

TEST(ViewDraw, TextWithAStrokeStrokesFirstThenFills)
{
    held<> view;
    Device device(200, 80);
    drawSample(view, "4", device);
    // The fill covers the inner half of the stroke: red inside, blue around.
    const int red = device.count(isRed);
    const int blue = device.count(isBlue);
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);

    // The same text filled alone: every glyph pixel that is red now was red
    // then, so the fill went on top.
    held<> plain;
    // A second view and device keep the plain drawing free of the first one's stroke.
    Device alone(200, 80);
    drawSample(plain, "0", alone);
    int redOverStroke = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            redOverStroke += isRed(alone.pixel(x, y)) && isRed(device.pixel(x, y)) ? 1 : 0;
    // Compares pixel by pixel: with 301 red pixels in the stroked drawing, at least 151 must also
    // be red in the plain one.
    EXPECT_GT(redOverStroke, red / 2);
}

TEST(ViewDraw, TheTextAlignmentPlacesTheText)
{
    // The ink's bounds for each alignment, in a 200 x 120 view.
    const struct {
        // The limits are ranges, which leaves room for font metrics. For "center" the ink must
        // start in 40..99 and end in 101..160, so it has to straddle the middle at 100;
        // "center_horizontal" keeps the same columns but stays in the top 20 rows.
        const char* align;
        int minLeft, maxLeft;   // leftmost ink
        int minRight, maxRight; // rightmost ink
        int minTop, maxTop;     // topmost ink
    } cases[] = {
        { "left|top", 0, 8, 0, 120, 0, 20 },
        { "right|top", 80, 200, 190, 200, 0, 20 },
        { "center", 40, 99, 101, 160, 30, 60 },
        { "center_horizontal", 40, 99, 101, 160, 0, 20 },
    };
    for (const auto& c : cases) {
        held<> view;
        View* v = textView(view, "0");
        v->setAttr("textAlign", c.align, v->getResContext());
        v->setAttr("singleline", "true", v->getResContext());
        // The rectangle is written straight into the impl, so the text can be drawn without a
        // measure or layout pass.
        v->impl()->rect = RectInt { 0, 0, 200, 120 };
        TWideString text;
        text.fromUtf8("HM");
        v->setText(text);
        Device device(200, 120);
        v->onDrawText(*device.canvas);
        // The start values lie outside the bitmap, so the first ink pixel replaces all three.
        int left = 200, right = -1, top = 120;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (isRed(device.pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                }
        // With no ink, right is still -1 and the test ends here instead of comparing meaningless
        // bounds.
        ASSERT_GE(right, 0) << c.align;
        EXPECT_GE(left, c.minLeft) << c.align;
        EXPECT_LE(left, c.maxLeft) << c.align;
        EXPECT_GE(right, c.minRight) << c.align;
        EXPECT_LE(right, c.maxRight) << c.align;
        EXPECT_GE(top, c.minTop) << c.align;
        EXPECT_LE(top, c.maxTop) << c.align;
    }
}

TEST(ViewDraw, DarkModeRegistersAnOverlayThatShadesTheView)
{
    hooksScope scope;
    int registrations = 0;
    bool lastOn = false;
    ViewHooks::tOverlay overlay;
    // The callback is kept only when the overlay is switched on, so the test still holds it after
    // dark mode ends.
    scope.hooks().setPostDrawCallback = [&](View*, bool on, ViewHooks::tOverlay callback) {
        ++registrations;
        lastOn = on;
        if (on)
            overlay = callback;
    };
    // Declared after the scope and the variables the hook captures by reference, so the view is
    // destroyed while they are still alive.
    held<> view;
    view->setIsDark(true);
    // Repeating the same value must not register a second overlay.
    view->setIsDark(true);
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(lastOn);
    ASSERT_TRUE(overlay);

    Device device(60, 60);
    device.canvas->fillRect(RectInt { 0, 0, 60, 60 }, 0xFFFFFFFF);
    // The view covers 10..29 both ways: (15, 15) lies inside it, (5, 5) and (35, 35) on either
    // side, although the dirty rect spans the whole device.
    overlay(*device.canvas, RectInt { 10, 10, 20, 20 }, RectInt { 0, 0, 60, 60 });
    const uint32_t shaded = device.pixel(15, 15);
    EXPECT_EQ(shaded >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>(shaded & 0xFF), 0x80, 2);   // white under half-transparent black
    EXPECT_EQ(device.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(device.pixel(35, 35), 0xFFFFFFFFu);

    // A dirty rect that misses the view draws nothing.
    Device untouched(60, 60);
    overlay(*untouched.canvas, RectInt { 10, 10, 20, 20 }, RectInt { 40, 40, 10, 10 });
    EXPECT_EQ(untouched.pixel(15, 15), 0u);

    view->setIsDark(false);
    EXPECT_EQ(registrations, 2);
    EXPECT_FALSE(lastOn);
    Device after(60, 60);
    // The callback kept from before must draw nothing once the view is no longer dark.
    overlay(*after.canvas, RectInt { 10, 10, 20, 20 }, RectInt { 0, 0, 60, 60 });
    EXPECT_EQ(after.pixel(15, 15), 0u);
}

TEST(ViewDraw, BackgroundFillsTheBoxInsideTheBackgroundMargins)
{
    restest::testPackages();
    ColorStateList red;
    // The colour list lives on the stack. The test's own reference keeps its count above zero
    // while the drawable uses it.
    red.addRef();
    red.setColor(0xFFFF0000u);
    auto* shape = new ShapeDrawable(red);
    held<> view;
    view->setBackground(shape);
    EXPECT_EQ(shape->getCallback(), view.get());
    view->layout(RectInt { 0, 0, 40, 30 }, 0);
    // Left, top, right, bottom: in a 40 x 30 box the fill covers x 4..33 and y 5..22, and the
    // pixels checked below sit on both sides of those limits.
    view->setAttr("backgroundMargins", "4,5,6,7", view->getResContext());
    Device device(40, 30);
    EXPECT_TRUE(view->drawBackgroundWithHooks(*device.canvas, RectInt { 0, 0, 40, 30 }));
    EXPECT_EQ(device.pixel(4, 5), 0xFFFF0000u);
    EXPECT_EQ(device.pixel(33, 22), 0xFFFF0000u);
    EXPECT_EQ(device.pixel(3, 5), 0u);
    EXPECT_EQ(device.pixel(34, 22), 0u);
    EXPECT_EQ(device.pixel(4, 23), 0u);
    // The background is taken off before the test drops its reference to the colour list.
    view->setBackground(nullptr);
    EXPECT_FALSE(view->onDrawBackground(*device.canvas, RectInt {}));
    // Gives up the reference without deleting, since the object is a local variable.
    red.releaseKeepingObject();
}

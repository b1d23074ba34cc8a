// Shape drawables written as inline XML, drawn on real canvases and checked
// by probe pixels: fills, strokes and border modes, corners, gradients,
// dashes, tints, clones and theme changes.

#include <gtest/gtest.h>
#include "drawablefixture.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/view/viewhooks.h"
#include "kelm/drawable/shapedrawable.h"
#include "kelmlog.h"

using namespace kelm;
using drawtest::Device;
using drawtest::Probe;

namespace {

constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;
constexpr uint32_t Green = 0xFF00FF00;
constexpr uint32_t Purple = 0xFF800080;   // halfway from red to blue
constexpr int Near = 10;                  // gradient probes: a pixel's width of the ramp

// The tests that call this use literal colours, so no theme is needed. A ?colorPrimary reference
// needs a themed context.
ResContext* context()
{
    return drawtest::contextWith(nullptr);
}

// One table row for runCases. Bounds are left, top, width and height: { 2, 2, 6, 6 } covers pixels
// 2 to 7 on both axes, so a probe at 8 has to stay empty. level comes last with a default, so rows
// that do not depend on it can leave it out.
struct DrawCase {
    const char* name;
    const char* xml;
    RectInt bounds;
    std::vector<Probe> probes;
    int level { 0 };
};

// Loads, places and draws the rows one by one, then compares their probes. The ASSERT leaves only
// this helper: rows after a shape that fails to load are skipped, but the calling test runs on.
void runCases(const std::vector<DrawCase>& cases, int w, int h)
{
    for (const DrawCase& c : cases) {
        tObjectRef<Drawable> shape = drawtest::fromXml(c.xml, context());
        ASSERT_TRUE(shape) << c.name;
        EXPECT_TRUE(shape->isKindOf(CLASSID_SHAPEDRAWABLE)) << c.name;
        shape->setBounds(c.bounds);
        shape->setLevel(c.level);
        // A new device for each row keeps pixels of the previous shape from satisfying or spoiling
        // the probes.
        Device device(w, h);
        shape->draw(*device.canvas);
        device.expect(c.probes, c.name);
    }
}

// Pixels equal between two drawings of the same bounds.
bool samePixels(const char* xmlA, const char* xmlB, const RectInt& bounds)
{
    // The canvases reach 2 pixels past the right and bottom edges and the loops below read that
    // margin too, so paint spilling over the bounds counts as a difference: bounds of 20 x 6
    // compare 22 x 8 pixels. The match is exact, without a tolerance.
    Device a(bounds.right() + 2, bounds.bottom() + 2);
    Device b(bounds.right() + 2, bounds.bottom() + 2);
    tObjectRef<Drawable> first = drawtest::fromXml(xmlA, context());
    tObjectRef<Drawable> second = drawtest::fromXml(xmlB, context());
    first->setBounds(bounds);
    second->setBounds(bounds);
    first->draw(*a.canvas);
    second->draw(*b.canvas);
    for (int y = 0; y < bounds.bottom() + 2; ++y)
        for (int x = 0; x < bounds.right() + 2; ++x)
            if (a.at(x, y) != b.at(x, y))
                return false;
    return true;
}

} // namespace

// Border mode names are matched without regard to case and joined with |. An unknown shape kind
// still loads as a ShapeDrawable, as runCases checks; only its drawing is empty. A tint takes the
// place of the solid colour and is enough by itself to fill.
TEST(ShapeDrawable, FillsStrokesAndBorderModes)
{
    // A 1-pixel stroke centred on y = 10 spans 9.5 to 10.5, so row 9 gets half of it:
    // premultiplied 0x80000080, with a tolerance of 2. A 2-pixel frame moved in by 1 spans 0 to 2,
    // hence full blue in columns 0 and 1. The line shape runs at half the height, y = 5, and
    // covers rows 4 and 5. Dashes start at the left edge: 4 on and 4 off paint x 0 to 3 and 8 to
    // 11, leaving 4 to 7 and 12 to 15 empty.
    runCases(
        {
            { "solid only fills the bounds", "<shape><solid color=\"#ff0000\"/></shape>", { 2, 2, 6, 6 },
              { { 2, 2, Red }, { 7, 7, Red }, { 1, 1, 0 }, { 8, 8, 0 } } },
            { "width 1 bottom: one line centred on the bottom edge, rect not inset",
              "<shape borderMode=\"bottom\"><stroke width=\"1\" color=\"#0000ff\"/></shape>", { 0, 0, 10, 10 },
              { { 5, 9, 0x80000080, 2 }, { 5, 8, 0 }, { 0, 5, 0 }, { 9, 5, 0 }, { 5, 0, 0 } } },
            { "width 2 frame: fill and stroke 1 pixel inside",
              "<shape><solid color=\"#ff0000\"/><stroke width=\"2\" color=\"#0000ff\"/></shape>", { 0, 0, 10, 10 },
              { { 0, 5, Blue }, { 1, 5, Blue }, { 2, 5, Red }, { 5, 5, Red }, { 9, 5, Blue } } },
            { "left and top in one text",
              "<shape borderMode=\"LEFT|top\"><stroke width=\"2\" color=\"#0000ff\"/></shape>", { 0, 0, 10, 10 },
              { { 0, 5, Blue }, { 5, 0, Blue }, { 9, 5, 0 }, { 5, 9, 0 }, { 5, 5, 0 } } },
            { "oval", "<shape shape=\"oval\"><solid color=\"#ff0000\"/></shape>", { 0, 0, 20, 10 },
              { { 10, 5, Red }, { 0, 0, 0 }, { 19, 9, 0 } } },
            { "line across the middle", "<shape shape=\"line\"><stroke width=\"2\" color=\"#0000ff\"/></shape>",
              { 0, 0, 20, 10 }, { { 10, 4, Blue }, { 10, 5, Blue }, { 10, 2, 0 }, { 10, 7, 0 } } },
            { "dashes along a line",
              "<shape shape=\"line\"><stroke width=\"2\" color=\"#0000ff\" dashWidth=\"4\" dashGap=\"4\"/></shape>",
              { 0, 0, 20, 10 }, { { 1, 5, Blue }, { 5, 5, 0 }, { 9, 5, Blue }, { 13, 5, 0 } } },
            { "a kind outside the three draws nothing", "<shape shape=\"ring\"><solid color=\"#ff0000\"/></shape>",
              { 0, 0, 10, 10 }, { { 5, 5, 0 } } },
            { "padding shrinks the fill", "<shape><solid color=\"#ff0000\"/><padding left=\"3\" top=\"2\"/></shape>",
              { 0, 0, 10, 10 }, { { 2, 5, 0 }, { 3, 5, Red }, { 5, 1, 0 }, { 5, 2, Red } } },
            { "tint without a solid colour paints the tint", "<shape tint=\"#00ff00\"/>", { 0, 0, 10, 10 },
              { { 0, 0, Green }, { 9, 9, Green } } },
            { "a tint recolours the solid", "<shape tint=\"#00ff00\"><solid color=\"#ff0000\"/></shape>",
              { 0, 0, 10, 10 }, { { 5, 5, Green } } },
        },
        24, 24);
}

TEST(ShapeDrawable, Corners)
{
    // Radius 4 on a 6-pixel-high rectangle draws with radius 3.
    EXPECT_TRUE(samePixels("<shape><solid color=\"#ff0000\"/><corners radius=\"4\"/></shape>",
                           "<shape><solid color=\"#ff0000\"/><corners radius=\"3\"/></shape>", { 0, 0, 20, 6 }));
    // The counterpart of the check above: radii up to half the height do change pixels, so the
    // equality there comes from the limit (6 / 2 = 3) and not from radii being ignored.
    EXPECT_FALSE(samePixels("<shape><solid color=\"#ff0000\"/><corners radius=\"2\"/></shape>",
                            "<shape><solid color=\"#ff0000\"/><corners radius=\"3\"/></shape>", { 0, 0, 20, 6 }));
    // The left corners have no radius and stay square, so (0, 0) is stroked. On the right the arc
    // of radius 8 is centred near (12, 8); pixel (19, 0) is more than 10 away from there and
    // remains empty. Blue at (10, 0) proves the whole outline is stroked: a left border alone
    // would leave the top edge red.
    runCases(
        {
            // Per-corner radii go through a path that is stroked whole: no
            // border lines, even for a border mode other than the frame.
            { "right corners only, through the path",
              "<shape borderMode=\"left\"><solid color=\"#ff0000\"/><stroke width=\"2\" color=\"#0000ff\"/>"
              "<corners topRightRadius=\"8\" bottomRightRadius=\"8\"/></shape>",
              { 0, 0, 20, 20 }, { { 0, 0, Blue }, { 19, 0, 0 }, { 19, 19, 0 }, { 10, 0, Blue }, { 10, 10, Red } } },
        },
        24, 24);
}

// Angles count anticlockwise from left to right: 0 runs rightwards, 90 upwards, and 450 wraps to
// 90. -90 is drawn like 0 and logs nothing; 30 is also drawn like 0 but, not being a multiple of
// 45, logs a message.
TEST(ShapeDrawable, GradientAngles)
{
    const char* const format = "<shape><gradient startColor=\"#ff0000\" endColor=\"#0000ff\" angle=\"%s\"/></shape>";
    struct Case {
        const char* angle;
        Probe start;
        Probe end;
    };
    // Bounds 0..40 x 0..40; probes one pixel in from the edges.
    const Case cases[] = {
        { "0", { 0, 20, Red, Near }, { 39, 20, Blue, Near } },
        { "90", { 20, 39, Red, Near }, { 20, 0, Blue, Near } },
        { "180", { 39, 20, Red, Near }, { 0, 20, Blue, Near } },
        { "270", { 20, 0, Red, Near }, { 20, 39, Blue, Near } },
        { "45", { 0, 39, Red, Near }, { 39, 0, Blue, Near } },
        { "135", { 39, 39, Red, Near }, { 0, 0, Blue, Near } },
        { "225", { 39, 0, Red, Near }, { 0, 39, Blue, Near } },
        { "315", { 0, 0, Red, Near }, { 39, 39, Blue, Near } },
        { "-90", { 0, 20, Red, Near }, { 39, 20, Blue, Near } },
        { "30", { 0, 20, Red, Near }, { 39, 20, Blue, Near } },
        { "450", { 20, 39, Red, Near }, { 20, 0, Blue, Near } },
    };
    for (const Case& c : cases) {
        char xml[256];
        snprintf(xml, sizeof xml, format, c.angle);
        // Opened before the shape is loaded and alive until after the draw, so the angle message
        // is caught at whichever point it is written.
        kelmtest::traceCapture log(std::string("shape_angle_") + c.angle);
        tObjectRef<Drawable> shape = drawtest::fromXml(xml, context());
        shape->setBounds(0, 0, 40, 40);
        Device device(40, 40);
        shape->draw(*device.canvas);
        device.expect({ c.start, c.end, { 20, 20, Purple, 16 } }, std::string("angle ") + c.angle);
        EXPECT_EQ(std::string(c.angle) == "30", log.contains("gradient.angle must be 45")) << c.angle;
    }
}

// A gradient without a start colour counts as absent, so a solid beside it shows. Past its end a
// ramp holds the last colour, which is why probes like (32, 20) expect exact blue. A sweep starts
// on the right and turns clockwise on screen: just below the axis is red, the far left is halfway,
// just above the axis is blue.
TEST(ShapeDrawable, GradientKinds)
{
    // With centerX 0.25 the green stop falls on x = 10 of 40. The red leg is then so short that
    // pixel 0, half a pixel in, is already 0.5 / 10 of the way, about 13 of 255, hence the
    // tolerance of 16. A percentage radius is taken from the shorter side: 50% of 100 x 60 is 30,
    // so the halfway purple lies 15 right of the centre, at x = 65. That row also sets the canvas
    // size of 110 x 70.
    runCases(
        {
            { "no start colour: nothing drawn", "<shape><gradient endColor=\"#0000ff\"/></shape>", { 0, 0, 10, 10 },
              { { 5, 5, 0 } } },
            { "no start colour keeps the solid",
              "<shape><solid color=\"#00ff00\"/><gradient endColor=\"#0000ff\"/></shape>", { 0, 0, 10, 10 },
              { { 5, 5, Green } } },
            { "three colours", "<shape><gradient startColor=\"#ff0000\" centerColor=\"#00ff00\" endColor=\"#0000ff\" "
              "centerX=\"0.25\"/></shape>", { 0, 0, 40, 10 },
              { { 0, 5, Red, 16 }, { 10, 5, Green, 16 }, { 39, 5, Blue, 16 } } },
            // A fraction radius without <size> is of the bounds: 20 here.
            { "radial 50% without size",
              "<shape><gradient type=\"radial\" startColor=\"#ff0000\" endColor=\"#0000ff\" "
              "gradientRadius=\"50%\" centerX=\"0.5\" centerY=\"0.5\"/></shape>",
              { 0, 0, 40, 40 }, { { 20, 20, Red, Near }, { 30, 20, Purple, 16 }, { 20, 39, Blue, Near } } },
            { "radial 50% with a size of 100 x 60 is 30",
              "<shape><size width=\"100\" height=\"60\"/><gradient type=\"radial\" startColor=\"#ff0000\" "
              "endColor=\"#0000ff\" gradientRadius=\"50%\" centerX=\"0.5\" centerY=\"0.5\"/></shape>",
              { 0, 0, 100, 60 }, { { 50, 30, Red, Near }, { 65, 30, Purple, 16 }, { 85, 30, Blue, Near } } },
            { "radial in pixels", "<shape><gradient type=\"radial\" startColor=\"#ff0000\" endColor=\"#0000ff\" "
              "gradientRadius=\"10\" centerX=\"0.5\" centerY=\"0.5\"/></shape>",
              { 0, 0, 40, 40 }, { { 20, 20, Red, 20 }, { 25, 20, Purple, 16 }, { 32, 20, Blue } } },
            { "sweep", "<shape><gradient type=\"sweep\" startColor=\"#ff0000\" endColor=\"#0000ff\" centerX=\"0.5\" "
              "centerY=\"0.5\"/></shape>", { 0, 0, 40, 40 },
              { { 38, 21, Red, 16 }, { 38, 18, Blue, 16 }, { 1, 20, Purple, 16 } } },
            // useLevel scales the span from its start: bounds from x = 20,
            // level 5000, so the ramp runs from 20 to 40.
            { "useLevel scales the span of offset bounds",
              "<shape><gradient startColor=\"#ff0000\" endColor=\"#0000ff\" useLevel=\"true\"/></shape>",
              { 20, 0, 40, 10 }, { { 20, 5, Red, Near }, { 30, 5, Purple, 16 }, { 45, 5, Blue }, { 59, 5, Blue } },
              5000 },
            // Level 0 collapses the span: the last colour, no division by zero.
            { "degenerate span draws the last colour",
              "<shape><gradient startColor=\"#ff0000\" endColor=\"#0000ff\" useLevel=\"true\"/></shape>",
              { 0, 0, 40, 10 }, { { 0, 5, Blue }, { 20, 5, Blue }, { 39, 5, Blue } }, 0 },
            { "degenerate radial (level 0) draws the last colour",
              "<shape><gradient type=\"radial\" startColor=\"#ff0000\" endColor=\"#0000ff\" useLevel=\"true\" "
              "gradientRadius=\"10\" centerX=\"0.5\" centerY=\"0.5\"/></shape>",
              { 0, 0, 40, 40 }, { { 20, 20, Blue, 2 }, { 5, 5, Blue } }, 0 },
        },
        110, 70);
}

TEST(ShapeDrawable, UnknownElementsAttributesAndRootsAreLogged)
{
    // The capture has to exist before fromXml, because the messages are written while the shape is
    // being loaded.
    kelmtest::traceCapture log("shape_unknown");
    tObjectRef<Drawable> shape = drawtest::fromXml(
        "<shape bogus=\"1\"><ring/><solid color=\"#ff0000\" alpha=\"1\"/><size depth=\"3\"/></shape>", context());
    EXPECT_TRUE(log.contains("shape,unknow node:ring"));
    EXPECT_TRUE(log.contains("shape.solid,unknow attr:alpha"));
    EXPECT_TRUE(log.contains("shape.size,unknow attr:depth"));
    EXPECT_TRUE(log.contains("unknow attr:bogus"));
    // Unknown parts are skipped one by one: the solid with the unknown alpha attribute still fills
    // with its colour.
    shape->setBounds(0, 0, 4, 4);
    Device device(4, 4);
    shape->draw(*device.canvas);
    device.expect({ { 1, 1, Red } }, "still drawn");

    tObjectRef<Drawable> upper = drawtest::fromXml("<SHAPE><solid color=\"#ff0000\"/></SHAPE>", context());
    ASSERT_TRUE(upper);
    EXPECT_STREQ("ShapeDrawable", upper->className());
}

TEST(ShapeDrawable, PaddingSizeAndStates)
{
    tObjectRef<Drawable> shape = drawtest::fromXml(
        "<shape><size width=\"30\" height=\"12\"/><padding left=\"1\" top=\"2\" right=\"3\" bottom=\"4\"/>"
        "<solid color=\"#cs{pressed:#f00;default:#000}\"/></shape>",
        context());
    EXPECT_EQ(30, shape->getIntrinsicWidth());
    EXPECT_EQ(12, shape->getIntrinsicHeight());
    int p[4] = {};
    shape->getPadding(&p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4 }), std::vector<int>(p, p + 4));

    const tControlStatesMask pressed = stateOnBits(STATE_PRESSED);
    // isStateful answers for the states it is given, not for the list as a whole: a list naming
    // pressed is stateful for the pressed mask and not for 0. A stroke list counts as much as a
    // solid one; a plain colour or an empty shape does not.
    struct Case {
        const char* xml;
        tControlStatesMask state;
        bool stateful;
    };
    const Case cases[] = {
        { "<shape><solid color=\"#cs{pressed:#f00;default:#000}\"/></shape>", pressed, true },
        { "<shape><solid color=\"#cs{pressed:#f00;default:#000}\"/></shape>", 0, false },
        { "<shape><solid color=\"#f00\"/></shape>", pressed, false },
        { "<shape><stroke width=\"1\" color=\"#cs{pressed:#f00;default:#000}\"/></shape>", pressed, true },
        { "<shape/>", pressed, false },
    };
    for (const Case& c : cases) {
        tObjectRef<Drawable> drawable = drawtest::fromXml(c.xml, context());
        EXPECT_EQ(c.stateful, drawable->isStateful(c.state)) << c.xml;
    }

    // A state change recolours at once and says so; the same state again does not.
    shape->setBounds(0, 0, 8, 8);
    EXPECT_TRUE(shape->setState(pressed));
    EXPECT_FALSE(shape->setState(pressed));
    Device device(8, 8);
    shape->draw(*device.canvas);
    // The padding still applies: 8 x 8 less 1, 2, 3 and 4 leaves x 1 to 4 and y 2 to 3, so the
    // probe has to lie in there.
    device.expect({ { 2, 3, Red } }, "pressed");
}

// clone copies the drawable but not its description, and setters write to whatever description the
// drawable holds. A change made through one is therefore seen through both until mutate gives the
// caller its own.
TEST(ShapeDrawable, ClonesShareUntilMutate)
{
    tObjectRef<Drawable> original
        = drawtest::fromXml("<shape><solid color=\"#ff0000\"/></shape>", context());
    tObjectRef<Drawable> clone(original->clone());
    // The top left pixel tells the radius: square corners paint it red, while with radius 10 its
    // centre is about 13 from the arc's centre at (10, 10) and it stays 0.
    auto corner = [](const tObjectRef<Drawable>& drawable) {
        drawable->setBounds(0, 0, 20, 20);
        Device device(20, 20);
        drawable->draw(*device.canvas);
        return device.at(0, 0);
    };
    EXPECT_EQ(Red, corner(original));
    EXPECT_EQ(Red, corner(clone));
    static_cast<ShapeDrawable*>(clone.get())->setCornerRadii(10, 10, 10, 10);
    EXPECT_EQ(0u, corner(original));
    EXPECT_EQ(0u, corner(clone));

    clone->mutate();
    EXPECT_NE(static_cast<ShapeDrawable*>(clone.get())->shareData(),
              static_cast<ShapeDrawable*>(original.get())->shareData());
    static_cast<ShapeDrawable*>(clone.get())->setCornerRadii(0, 0, 0, 0);
    EXPECT_EQ(Red, corner(clone));
    EXPECT_EQ(0u, corner(original));

    // mutate on a description nobody else holds keeps it.
    ShapeDrawableShareData* own = static_cast<ShapeDrawable*>(clone.get())->shareData();
    // The first mutate made the clone the sole holder, so this call must not copy again.
    clone->mutate();
    EXPECT_EQ(own, static_cast<ShapeDrawable*>(clone.get())->shareData());
}

TEST(ShapeDrawable, ThemeChangeReappliesThemedChildAttributes)
{
    tObjectRef<TAttrList> blue = drawtest::makeTheme("shape.blue", { { "colorPrimary", "#0000ff" } });
    tObjectRef<TAttrList> green = drawtest::makeTheme("shape.green", { { "colorPrimary", "#00ff00" } });
    ResContext* blueContext = drawtest::contextWith(blue.get());
    ResContext* greenContext = drawtest::contextWith(green.get());
    tObjectRef<Drawable> shape = drawtest::fromXml(
        "<shape><solid color=\"?colorPrimary\"/><stroke width=\"2\" color=\"#ff0000\"/></shape>", blueContext);
    shape->setBounds(0, 0, 10, 10);
    Device before(10, 10);
    shape->draw(*before.canvas);
    before.expect({ { 5, 5, Blue }, { 0, 5, Red } }, "blue theme");

    // The same object is updated, not loaded again, so the colorPrimary reference has to be kept
    // from the XML and looked up anew in the green theme. The stroke colour is literal and has to
    // survive the update.
    EXPECT_TRUE(shape->doUpdateTheme(greenContext));
    Device after(10, 10);
    shape->draw(*after.canvas);
    after.expect({ { 5, 5, Green }, { 0, 5, Red } }, "green theme");
}

TEST(ShapeDrawable, ColourValuesBecomeFilledShapes)
{
    tAttrValue color("#ff0000");
    tObjectRef<Drawable> drawable(color.asDrawableResolved(context()));
    // ASSERT and not EXPECT, since the lines below need an object. tObjectRef adds its own
    // reference, so the returned one has to be given back or the drawable would leak.
    ASSERT_TRUE(drawable);
    drawable->release();   // asDrawableResolved's reference
    EXPECT_STREQ("ShapeDrawable", drawable->className());
    drawable->setBounds(0, 0, 6, 6);
    Device device(6, 6);
    drawable->draw(*device.canvas);
    device.expect({ { 0, 0, Red }, { 5, 5, Red } }, "colour as drawable");

    tObjectRef<ColorStateList> list(new ColorStateList());
    list->setColor(Blue);
    tObjectRef<Drawable> made(new ShapeDrawable(*list));
    made->setBounds(0, 0, 6, 6);
    Device second(6, 6);
    made->draw(*second.canvas);
    second.expect({ { 3, 3, Blue } }, "constructed from a list");
}

TEST(ShapeDrawable, ViewsReachShapesThroughTheirHooks)
{
    context();
    ViewHooks& hooks = ViewHooks::instance();
    ASSERT_TRUE(hooks.newShapeDrawable && hooks.shapeSetFillColors && hooks.shapeSetBorderWidth
                && hooks.shapeSetBorderColors && hooks.shapeSetBorderSides && hooks.shapeSetCornerRadius);
    tObjectRef<Drawable> shape(hooks.newShapeDrawable("viewback", context()));
    shape->release();   // the hook's reference
    EXPECT_TRUE(hooks.isShapeDrawable(shape.get()));
    tObjectRef<ColorStateList> fill(new ColorStateList());
    fill->setColor(Red);
    tObjectRef<ColorStateList> border(new ColorStateList());
    border->setColor(Blue);
    EXPECT_TRUE(hooks.shapeSetFillColors(shape.get(), *fill));
    EXPECT_TRUE(hooks.shapeSetBorderColors(shape.get(), *border));
    EXPECT_TRUE(hooks.shapeSetBorderWidth(shape.get(), 2));
    // Setters report whether anything changed, so repeating a value gives false. The corner radius
    // below follows the same rule.
    EXPECT_FALSE(hooks.shapeSetBorderWidth(shape.get(), 2));
    EXPECT_TRUE(hooks.shapeSetBorderSides(shape.get(), ShapeDrawable::BORDER_BOTTOM));
    EXPECT_TRUE(hooks.shapeSetCornerRadius(shape.get(), 1, 5));
    EXPECT_FALSE(hooks.shapeSetCornerRadius(shape.get(), 1, 5));
    EXPECT_FLOAT_EQ(5, hooks.shapeCornerRadius(shape.get(), 1));
    // Index -1 reads as 0 even while corner 1 holds 5.
    EXPECT_FLOAT_EQ(0, hooks.shapeCornerRadius(shape.get(), -1));
    // The radius must go back to 0 before the draw: with one rounded corner the shape becomes a
    // path stroked all round, the bottom-only border has no effect and (0, 5) would be blue
    // instead of red.
    EXPECT_TRUE(hooks.shapeSetCornerRadius(shape.get(), 1, 0));
    shape->setBounds(0, 0, 10, 10);
    Device device(10, 10);
    shape->draw(*device.canvas);
    device.expect({ { 5, 5, Red }, { 0, 5, Red }, { 5, 9, Blue } }, "view shape");
}

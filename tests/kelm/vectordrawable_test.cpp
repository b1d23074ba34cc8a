// Vector drawables written as inline XML, drawn onto real canvases and read
// back: scaling to the bounds, both arc flags, implicit repeats, hairlines,
// trimming, clip paths, group transforms, tint, state colours per clone,
// theme changes and bad path data.

#include "drawablefixture.h"
#include "kelm/drawable/vectordrawable.h"
#include "kelm/drawable/vectordrawable_impl.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelmlog.h"

using drawtest::Device;
using drawtest::Probe;
using kelm::tObjectRef;

namespace {

// Colours are 0xAARRGGBB with full alpha. None is what a probe reads from a pixel that no path has
// covered.
constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;
constexpr uint32_t None = 0;
const kelm::tControlStatesMask Pressed = kelm::stateOnBits(kelm::STATE_PRESSED);

// The theme is static, so one instance serves every call and stays alive for as long as the tests
// run.
kelm::ResContext* plainContext()
{
    static tObjectRef<kelm::TAttrList> theme = drawtest::makeTheme("vector.plain", { { "colorPrimary", "#ff0000" } });
    return drawtest::contextWith(theme.get());
}

// extra is pasted into the start tag after a space, so it has to be whole attributes such as
// tint="...". With a 24 by 24 viewport, bounds of 24 by 24 map one path unit to one pixel, which
// lets most tests probe path coordinates directly.
std::string vectorXml(const std::string& body, const char* extra = "")
{
    return std::string("<vector width=\"24px\" height=\"24px\" viewportWidth=\"24\" viewportHeight=\"24\" ") + extra
        + ">" + body + "</vector>";
}

// Both arguments go into the XML unescaped, so they must not contain a double quote.
std::string fillPath(const char* data, const char* color = "#ff0000")
{
    return std::string("<path fillColor=\"") + color + "\" pathData=\"" + data + "\"/>";
}

// The kind check backs the static_casts to VectorDrawable that the clone test makes later.
// EXPECT_TRUE records a failure without ending the test, and the XML is added to the message to
// identify the case.
tObjectRef<kelm::Drawable> vector(const std::string& xml, kelm::ResContext* context = plainContext())
{
    tObjectRef<kelm::Drawable> d = drawtest::fromXml(xml.c_str(), context);
    EXPECT_TRUE(d && d->isKindOf(kelm::CLASSID_VECTORDRAWABLE)) << xml;
    return d;
}

// Bounds are set before each draw, so one drawable can be drawn at several sizes and positions in
// turn.
void drawAt(kelm::Drawable* d, Device& device, int x, int y, int w, int h)
{
    d->setBounds(x, y, w, h);
    d->draw(*device.canvas);
}

} // namespace

TEST(VectorDrawable, scalesTheViewportToTheBounds)
{
    tObjectRef<kelm::Drawable> d = vector(vectorXml(fillPath("M4,4 H20 V20 H4 Z")));
    EXPECT_EQ(d->getIntrinsicWidth(), 24);
    EXPECT_EQ(d->getIntrinsicHeight(), 24);
    // The square covers 4 to 20 in the viewport. At 48x48 the scale is 2, giving 8 to 40, so pixel
    // 39 is the last inked one and pixel 40 is clear. At offset (10, 20) with scale 1 it covers 14
    // to 30 across and 24 to 40 down. Bounds of 48x24 scale x by 2 and y by 1, which shows that
    // the axes scale separately and the aspect ratio is not kept.
    struct Case {
        int x, y, w, h;
        std::vector<Probe> probes;
    } cases[] = {
        { 0, 0, 24, 24, { { 12, 12, Red }, { 4, 4, Red }, { 3, 3, None }, { 20, 20, None } } },
        { 0, 0, 48, 48, { { 24, 24, Red }, { 8, 8, Red }, { 7, 7, None }, { 39, 39, Red }, { 40, 40, None } } },
        { 10, 20, 24, 24, { { 14, 24, Red }, { 13, 23, None }, { 29, 39, Red }, { 30, 40, None } } },
        { 0, 0, 48, 24, { { 8, 4, Red }, { 7, 4, None }, { 39, 19, Red }, { 40, 19, None } } },
    };
    // All cases reuse the same drawable, so a scale or offset left over from earlier bounds would
    // show up in the next case.
    for (const Case& c : cases) {
        Device device(64, 64);
        drawAt(d.get(), device, c.x, c.y, c.w, c.h);
        device.expect(c.probes, "bounds " + std::to_string(c.w) + "x" + std::to_string(c.h));
    }
}

TEST(VectorDrawable, arcFlagsAndRelativeCommands)
{
    // A circle of radius 10 through (2, 12) and (12, 2); the chord closes the
    // segment the flags choose.
    const Probe nearOrigin { 5, 5, Red }, corner { 2, 2, Red }, centre { 11, 11, Red }, inner { 8, 7, Red };
    // The possible centres are (12, 12) and (2, 2), and the chord is the line x + y = 14. Flags 0
    // 1 take the short arc about (12, 12): pixel (5, 5) lies between chord and arc, while (2, 2)
    // is about 13.4 from that centre and stays clear. Flags 1 1 take the long arc about (2, 2),
    // which covers both pixels. The relative end 10,-10 from (2, 12) is again (12, 2), so the last
    // two cases match the first and the fourth.
    struct Case {
        const char* data;
        std::vector<bool> inked;   // nearOrigin, corner, centre, inner
    } cases[] = {
        { "M2,12 A10,10 0 0 1 12,2 Z", { true, false, false, false } },
        { "M2,12 A10,10 0 1 0 12,2 Z", { false, false, true, true } },
        { "M2,12 A10,10 0 0 0 12,2 Z", { false, false, false, true } },
        { "M2,12 A10,10 0 1 1 12,2 Z", { true, true, false, false } },
        { "m2,12 a10,10 0 0 1 10,-10 z", { true, false, false, false } },
        { "M2 12a10 10 0 1 1 10-10z", { true, true, false, false } },
    };
    for (const Case& c : cases) {
        tObjectRef<kelm::Drawable> d = vector(vectorXml(fillPath(c.data)));
        Device device(24, 24);
        drawAt(d.get(), device, 0, 0, 24, 24);
        // The order must match inked, because the loop pairs the two by index and overwrites the
        // expected colour of each probe.
        std::vector<Probe> probes = { nearOrigin, corner, centre, inner };
        for (size_t i = 0; i < probes.size(); ++i)
            probes[i].expected = c.inked[i] ? Red : None;
        device.expect(probes, c.data);
    }
}

TEST(VectorDrawable, commandsRepeatAndStrokesDraw)
{
    // In the relative case the pairs after m2,2 are lines, so the corners are (22, 2), (22, 22)
    // and (2, 22), and pixel 22 is just outside. The stroke of width 2 reaches one unit to either
    // side of y = 12, which inks rows 11 and 12.
    struct Case {
        const char* body;
        std::vector<Probe> probes;
    } cases[] = {
        // implicit repeats of L, relative lines after a relative move
        { "<path fillColor=\"#ff0000\" pathData=\"M2,2 L22,2 22,22 2,22 z\"/>",
            { { 3, 3, Red }, { 20, 20, Red }, { 1, 1, None } } },
        { "<path fillColor=\"#ff0000\" pathData=\"m2,2 20,0 0,20 -20,0 z\"/>",
            { { 3, 3, Red }, { 20, 20, Red }, { 22, 22, None } } },
        // a stroke of width 2 along y = 12
        { "<path strokeColor=\"#0000ff\" strokeWidth=\"2\" pathData=\"M0,12 H24\"/>",
            { { 5, 11, Blue }, { 5, 12, Blue }, { 5, 9, None }, { 5, 14, None } } },
        // no colours: nothing
        { "<path pathData=\"M2,2 H22 V22 H2 Z\"/>", { { 12, 12, None } } },
    };
    for (const Case& c : cases) {
        tObjectRef<kelm::Drawable> d = vector(vectorXml(c.body));
        Device device(24, 24);
        drawAt(d.get(), device, 0, 0, 24, 24);
        device.expect(c.probes, c.body);
    }
}

TEST(VectorDrawable, strokeWidthZeroIsAHairline)
{
    // The bounds double the viewport, so y = 12.25 lands on 24.5, the middle of pixel row 24. A
    // line one pixel wide therefore fits into a single row instead of straddling two.
    tObjectRef<kelm::Drawable> d
        = vector(vectorXml("<path strokeColor=\"#0000ff\" strokeWidth=\"0\" pathData=\"M0,12.25 H24\"/>"));
    Device device(48, 48);
    drawAt(d.get(), device, 0, 0, 48, 48);
    int inkedRows = 0;
    // Counts the inked rows in one column. A width of zero must neither vanish, giving 0, nor grow
    // with the scale, giving 2.
    for (int y = 0; y < 48; ++y)
        inkedRows += device.at(20, y) != 0;
    EXPECT_EQ(inkedRows, 1);
}

TEST(VectorDrawable, trimmingDrawsPartsOfThePath)
{
    // The line is 24 long, so 0.25 to 0.75 keeps x from 6 to 18. An offset of 0.5 moves that to
    // 0.75 to 1.25, which wraps round and leaves 18 to 24 and 0 to 6: both ends are inked and the
    // middle is clear. With an end of 0.5 the ink stops at x = 12, so pixel 12 is already outside.
    // Equal start and end leave nothing, not a dot.
    struct Case {
        const char* trim;
        bool left, middle, right;   // ink at x = 2, 12, 21
    } cases[] = {
        { "", true, true, true },
        { "trimPathStart=\"0.25\" trimPathEnd=\"0.75\"", false, true, false },
        { "trimPathStart=\"0.25\" trimPathEnd=\"0.75\" trimPathOffset=\"0.5\"", true, false, true },
        { "trimPathEnd=\"0.5\"", true, false, false },
        { "trimPathStart=\"0.5\" trimPathEnd=\"0.5\"", false, false, false },
    };
    for (const Case& c : cases) {
        std::string body = std::string("<path strokeColor=\"#0000ff\" strokeWidth=\"4\" ") + c.trim
            + " pathData=\"M0,12 H24\"/>";
        tObjectRef<kelm::Drawable> d = vector(vectorXml(body));
        Device device(24, 24);
        drawAt(d.get(), device, 0, 0, 24, 24);
        device.expect({ { 2, 12, c.left ? Blue : None }, { 12, 12, c.middle ? Blue : None },
                          { 21, 12, c.right ? Blue : None } },
            c.trim);
    }
}

TEST(VectorDrawable, clipPathsAndGroups)
{
    // The quarter turn maps (x, y) to (24 - y, x), so the square's point (6, 6) moves to (18, 6).
    // A turn the other way would put it at (6, 18). In the nested case the outer group moves down
    // by 12 and the inner one right by 12. The probes at (18, 6) and (6, 18) would catch a group
    // whose parent's or own translation was dropped.
    struct Case {
        const char* body;
        std::vector<Probe> probes;
    } cases[] = {
        // a clip path clips the paths after it in its group, not those after the group
        { "<group><clip-path pathData=\"M0,0 H12 V24 H0 Z\"/>"
          "<path fillColor=\"#ff0000\" pathData=\"M0,0 H24 V12 H0 Z\"/></group>"
          "<path fillColor=\"#0000ff\" pathData=\"M0,12 H24 V24 H0 Z\"/>",
            { { 6, 6, Red }, { 18, 6, None }, { 6, 18, Blue }, { 18, 18, Blue } } },
        // translation
        { "<group translateX=\"12\"><path fillColor=\"#ff0000\" pathData=\"M0,0 H12 V12 H0 Z\"/></group>",
            { { 6, 6, None }, { 18, 6, Red } } },
        // a quarter turn about the centre takes the top-left square to the top-right
        { "<group rotation=\"90\" pivotX=\"12\" pivotY=\"12\">"
          "<path fillColor=\"#ff0000\" pathData=\"M0,0 H12 V12 H0 Z\"/></group>",
            { { 6, 6, None }, { 18, 6, Red }, { 18, 18, None } } },
        // nested groups add up their transforms
        { "<group translateY=\"12\"><group translateX=\"12\">"
          "<path fillColor=\"#ff0000\" pathData=\"M0,0 H12 V12 H0 Z\"/></group></group>",
            { { 18, 18, Red }, { 18, 6, None }, { 6, 18, None } } },
    };
    for (const Case& c : cases) {
        tObjectRef<kelm::Drawable> d = vector(vectorXml(c.body));
        Device device(24, 24);
        drawAt(d.get(), device, 0, 0, 24, 24);
        device.expect(c.probes, c.body);
    }
}

TEST(VectorDrawable, tintTurnsWhiteIntoTheTintColour)
{
    // Opaque white gives the tint colour whether the tint multiplies the source or replaces it, so
    // this check does not depend on which of the two is used.
    tObjectRef<kelm::Drawable> d
        = vector(vectorXml(fillPath("M0,0 H24 V24 H0 Z", "#ffffff"), "tint=\"#FFCCCCCC\""));
    Device device(24, 24);
    drawAt(d.get(), device, 0, 0, 24, 24);
    device.expect({ { 12, 12, 0xFFCCCCCC } }, "tinted");
}

TEST(VectorDrawable, emptyViewportOrBoundsDrawNothing)
{
    // One vector has a viewport width of zero, the other names no viewport at all. Neither gives a
    // usable scale to the bounds, and the bounds themselves are not empty, so the viewport alone
    // is what stops the drawing.
    const char* xmls[] = {
        "<vector width=\"24px\" height=\"24px\" viewportWidth=\"0\" viewportHeight=\"24\">"
        "<path fillColor=\"#ff0000\" pathData=\"M0,0 H24 V24 H0 Z\"/></vector>",
        "<vector width=\"24px\" height=\"24px\"><path fillColor=\"#ff0000\" pathData=\"M0,0 H24 V24 H0 Z\"/></vector>",
    };
    for (const char* xml : xmls) {
        tObjectRef<kelm::Drawable> d = vector(xml);
        Device device(24, 24);
        drawAt(d.get(), device, 0, 0, 24, 24);
        EXPECT_EQ(device.inkCount(), 0) << xml;
    }
}

TEST(VectorDrawable, badPathDataDrawsNothingAndLogsOnce)
{
    // The capture starts before the XML is loaded, so it catches the message whether it comes from
    // loading or from drawing.
    kelmtest::traceCapture log("vector_badpath");
    tObjectRef<kelm::Drawable> d = vector(vectorXml(fillPath("M2,2 H22 V22 H2 Z") + fillPath("M2,2 L22 22 Q#")));
    Device device(24, 24);
    drawAt(d.get(), device, 0, 0, 24, 24);
    // The second draw is there for the count below: a message logged on each draw would make it 2.
    d->draw(*device.canvas);
    // the good path draws, the bad one does not
    device.expect({ { 12, 12, Red } }, "good path");
    EXPECT_EQ(log.count("bad pathData"), 1);
}

TEST(VectorDrawable, clonesInDifferentStatesKeepTheirColours)
{
    // The colour depends on the state, and the state is set on the clones alone, so each clone has
    // to resolve the colour for itself although both use the same path data.
    tObjectRef<kelm::Drawable> original
        = vector(vectorXml(fillPath("M0,0 H24 V24 H0 Z", "#cs{pressed:#ff0000;default:#0000ff}")));
    tObjectRef<kelm::Drawable> pressed(original->clone());
    tObjectRef<kelm::Drawable> normal(original->clone());
    pressed->setState(Pressed);
    normal->setState(0);
    Device a(24, 24), b(24, 24), again(24, 24);
    drawAt(pressed.get(), a, 0, 0, 24, 24);
    drawAt(normal.get(), b, 0, 0, 24, 24);
    // Drawn again without setting the state. If the colour resolved for the other clone stayed
    // behind in the shared tree, this draw would come out blue.
    drawAt(pressed.get(), again, 0, 0, 24, 24);
    a.expect({ { 12, 12, Red } }, "pressed clone");
    b.expect({ { 12, 12, Blue } }, "normal clone");
    again.expect({ { 12, 12, Red } }, "pressed clone after the other drew");
    // clones share the tree until mutated
    auto* share = static_cast<kelm::VectorDrawable*>(pressed.get())->shareData();
    EXPECT_EQ(share, static_cast<kelm::VectorDrawable*>(normal.get())->shareData());
    // Only the mutated clone may move to its own copy; the other must keep the pointer it had
    // before.
    pressed->mutate();
    EXPECT_NE(static_cast<kelm::VectorDrawable*>(pressed.get())->shareData(), share);
    EXPECT_EQ(static_cast<kelm::VectorDrawable*>(normal.get())->shareData(), share);
    // The state is not set again after mutate, so red here means that the private copy still draws
    // in the clone's pressed state.
    Device afterMutate(24, 24);
    drawAt(pressed.get(), afterMutate, 0, 0, 24, 24);
    afterMutate.expect({ { 12, 12, Red } }, "mutated clone");
}

TEST(VectorDrawable, isStateful)
{
    // isStateful answers for the states in the mask, so a colour that reacts only to hovered gives
    // false for Pressed. The tint counts as well as path colours, and the last case needs the
    // search to go down into a group and to look at the stroke colour.
    struct Case {
        std::string xml;
        bool pressed;
    } cases[] = {
        { vectorXml(fillPath("M0,0 H24 V24 H0 Z")), false },
        { vectorXml(fillPath("M0,0 H24 V24 H0 Z", "#cs{pressed:#ff0000;default:#0000ff}")), true },
        { vectorXml(fillPath("M0,0 H24 V24 H0 Z", "#cs{hovered:#ff0000;default:#0000ff}")), false },
        { vectorXml(fillPath("M0,0 H24 V24 H0 Z"), "tint=\"#cs{pressed:#ff0000;default:#0000ff}\""), true },
        { vectorXml("<group><path strokeColor=\"#cs{pressed:#ff0000;default:#0000ff}\" pathData=\"M0,0 H1\"/></group>"),
            true },
    };
    for (const Case& c : cases) {
        tObjectRef<kelm::Drawable> d = vector(c.xml);
        EXPECT_EQ(d->isStateful(Pressed), c.pressed) << c.xml;
    }
}

TEST(VectorDrawable, themeChangeRecoloursThemeAttributes)
{
    tObjectRef<kelm::TAttrList> red = drawtest::makeTheme("vector.red", { { "colorPrimary", "#ff0000" } });
    tObjectRef<kelm::TAttrList> blue = drawtest::makeTheme("vector.blue", { { "colorPrimary", "#0000ff" } });
    // The ? makes the fill a reference to the theme attribute, while the second drawable has a
    // literal colour that no theme can change.
    tObjectRef<kelm::Drawable> themed
        = vector(vectorXml(fillPath("M0,0 H24 V24 H0 Z", "?colorPrimary")), drawtest::contextWith(red.get()));
    tObjectRef<kelm::Drawable> fixed
        = vector(vectorXml(fillPath("M0,0 H24 V24 H0 Z", "#00ff00")), drawtest::contextWith(red.get()));
    Device before(24, 24);
    drawAt(themed.get(), before, 0, 0, 24, 24);
    before.expect({ { 12, 12, Red } }, "first theme");
    // The result must be true when a theme attribute is in use. For the fixed drawable the result
    // is ignored and only its colour is checked.
    EXPECT_TRUE(themed->doUpdateTheme(drawtest::contextWith(blue.get())));
    fixed->doUpdateTheme(drawtest::contextWith(blue.get()));
    Device after(24, 24), fixedAfter(24, 24);
    drawAt(themed.get(), after, 0, 0, 24, 24);
    drawAt(fixed.get(), fixedAfter, 0, 0, 24, 24);
    after.expect({ { 12, 12, Blue } }, "second theme");
    fixedAfter.expect({ { 12, 12, 0xFF00FF00 } }, "fixed colour");
}

TEST(VectorDrawable, wrongRootDrawsNothing)
{
    kelmtest::traceCapture log("vector_wrongroot");
    // The drawable is built by hand so that initWithXmlNode itself meets the shape element. The
    // path inside is valid, so only the name of the root can keep it from being drawn.
    tObjectRef<kelm::VectorDrawable> d(new kelm::VectorDrawable());
    auto* document = new kelm::XmlDocument();
    document->addRef();
    const char* xml = "<shape><path fillColor=\"#ff0000\" pathData=\"M0,0 H24 V24 H0 Z\"/></shape>";
    ASSERT_TRUE(document->parseText(xml, strlen(xml)));
    // root refers to a node of the document, so the document is released only after
    // initWithXmlNode has read it.
    kelm::XmlNode root(document->first_node());
    d->initWithXmlNode(&root, plainContext());
    document->release();
    EXPECT_TRUE(log.contains("'vector' node expected,but meet shape"));
    // The root is refused before any child is taken over: the tree stays empty, and drawing it is
    // still allowed and leaves no ink.
    EXPECT_TRUE(d->shareData()->root.children().empty());
    Device device(24, 24);
    drawAt(d.get(), device, 0, 0, 24, 24);
    EXPECT_EQ(device.inkCount(), 0);
}

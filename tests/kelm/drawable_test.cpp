// The drawable base: the common drawing step, attributes, theme
// re-application, contexts, sizing, the factory and the transparent drawable.

#include <gtest/gtest.h>
#include <strings.h>
#include "drawablefixture.h"
#include "kelm/drawable/colorfilter.h"
#include "kelm/drawable/transparentdrawable.h"
#include "kelm/core/tlayoutparam.h"
#include "kelmlog.h"

using namespace kelm;
using drawtest::Device;
using drawtest::Probe;

namespace {

constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Green = 0xFF00FF00;

// Fills its bounds (or only their left half) with its "color" attribute.
class FillDrawable : public Drawable {
public:
    FillDrawable() = default;
    // Copies only the pointer to the Share, so a clone sees later changes to it. The counters and
    // intrinsic sizes are not copied and start at 0.
    explicit FillDrawable(const FillDrawable* source) : Drawable(source), m_share(source->m_share) {}

    // Reference counted apart from the drawable, which lets several clones hold one description
    // until onMutate splits it.
    struct Share : Object {
        uint32_t color { 0 };
        bool leftHalf { false };
    };

    const char* className() const override { return "FillDrawable"; }
    // Names not matched here go on to the base class, which handles the common ones such as
    // rotation and scale.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override
    {
        if (strcasecmp(name, "color") == 0) {
            m_share->color = value.readColor(context);
            // Counts applications rather than changes, so a test can tell a value applied again
            // from one left alone.
            ++m_colorApplied;
            return PARSE_HANDLED;
        }
        if (strcasecmp(name, "leftHalf") == 0) {
            m_share->leftHalf = value.readBool(context);
            return PARSE_HANDLED;
        }
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    int getIntrinsicWidth() override { return m_intrinsicWidth; }
    int getIntrinsicHeight() override { return m_intrinsicHeight; }
    Drawable* clone() override { return new FillDrawable(this); }
    void onMutate() override
    {
        // A count above 1 means another drawable still uses this Share. The copy must be made
        // before any write, or the write would show in that drawable too; an unshared Share stays
        // in place.
        if (m_share->getRefCount() > 1) {
            tObjectRef<Share> copy(new Share());
            copy->color = m_share->color;
            copy->leftHalf = m_share->leftHalf;
            m_share = copy;
        }
    }
    void onDraw(Canvas& canvas) override
    {
        // This is a copy, so halving the width below leaves the real bounds untouched. The
        // rectangle keeps the offset of the bounds.
        RectInt area = getBounds();
        if (m_share->leftHalf)
            area.width /= 2;
        canvas.fillRect(area, m_share->color);
    }
    // Lets the tests check that setting equal bounds does not notify again.
    void onBoundsChange() override { ++m_boundsChanges; }

    tObjectRef<Share> m_share { new Share() };
    int m_colorApplied { 0 };
    int m_boundsChanges { 0 };
    int m_intrinsicWidth { 0 };
    int m_intrinsicHeight { 0 };
};

// Registers the testfill tag from its constructor, so that a static instance does it once.
struct FillKind {
    FillKind()
    {
        registerDrawableKind("testfill", []() -> Drawable* { return new FillDrawable(); });
    }
};

// The cast is unchecked: pass only a non-null drawable made from a testfill element, never a
// TransparentDrawable.
FillDrawable* fill(const tObjectRef<Drawable>& drawable)
{
    return static_cast<FillDrawable*>(drawable.get());
}

ResContext* plainContext()
{
    // The first call registers the tag. A test that parses testfill with some other context, or
    // with none, has to call plainContext first, or it would depend on an earlier test having done
    // so.
    static FillKind kind;
    return drawtest::contextWith(nullptr);
}

tObjectRef<Drawable> redSquare(const char* extra = "")
{
    // The extra text is pasted into the tag as it stands, so it must be well-formed attributes,
    // and it must not repeat color.
    std::string xml = std::string("<testfill color=\"#ff0000\" ") + extra + "/>";
    return drawtest::fromXml(xml.c_str(), plainContext());
}

} // namespace

TEST(DrawableDraw, NothingForZeroAlphaOrEmptyBounds)
{
    struct Case {
        const char* name;
        int alpha;
        RectInt bounds;
    };
    // Alpha 256 is 0x100, whose low byte is 0, so it draws nothing, just like alpha 0.
    const Case cases[] = {
        { "alpha 0", 0, { 0, 0, 8, 8 } },
        { "alpha 256 keeps the low byte", 256, { 0, 0, 8, 8 } },
        { "width 0", 255, { 0, 0, 0, 8 } },
        { "negative height", 255, { 0, 0, 8, -2 } },
    };
    for (const Case& c : cases) {
        tObjectRef<Drawable> drawable = redSquare();
        drawable->setAlpha(c.alpha);
        drawable->setBounds(c.bounds);
        // An opaque, non-zero background reveals a stray clear as well as a stray fill.
        Device device(8, 8, 0xFF123456);
        drawable->draw(*device.canvas);
        device.expect({ { 0, 0, 0xFF123456 }, { 4, 4, 0xFF123456 } }, c.name);
        // A count of 1 shows that the skipped draw left no canvas save open.
        EXPECT_EQ(1, device.kit->getSaveCount()) << c.name;
    }
}

TEST(DrawableDraw, AlphaClipScaleRotationAndPivot)
{
    struct Case {
        const char* name;
        const char* attrs;
        RectInt bounds;
        std::vector<Probe> probes;
    };
    // Without pivot attributes the pivot is the centre: scaleX 0.5 on 0..20 about 10 covers 5..15,
    // so 3 and 17 stay empty while 6 and 14 are red. In the last case the left half 4..14 doubles
    // about x = 4 into 4..24, which reaches 22; about the centre 14 it would end at 14.
    const Case cases[] = {
        { "plain fill clipped to the bounds", "", { 2, 2, 4, 4 },
          { { 2, 2, Red }, { 5, 5, Red }, { 1, 1, 0 }, { 6, 6, 0 } } },
        // Left half of 10..30 turned a quarter clockwise about the centre of
        // the bounds (20, 20) becomes their top half.
        { "rotation about the pivot of offset bounds", "leftHalf=\"true\" rotation=\"90\"", { 10, 10, 20, 20 },
          { { 12, 12, Red }, { 27, 17, Red }, { 12, 25, 0 }, { 27, 25, 0 } } },
        { "scaleX 0.5 narrows about the pivot", "scaleX=\"0.5\"", { 0, 0, 20, 10 },
          { { 3, 5, 0 }, { 6, 5, Red }, { 14, 5, Red }, { 17, 5, 0 } } },
        { "scaleY 0.5 halves the height about the pivot", "scaleY=\"0.5\"", { 0, 0, 8, 20 },
          { { 4, 4, 0 }, { 4, 6, Red }, { 4, 13, Red }, { 4, 16, 0 } } },
        { "scaleY written as a percentage", "scaleY=\"50%\"", { 0, 0, 8, 20 },
          { { 4, 4, 0 }, { 4, 6, Red }, { 4, 13, Red }, { 4, 16, 0 } } },
        { "pivotX 0 keeps the left edge", "leftHalf=\"true\" scaleX=\"2\" pivotX=\"0\"", { 4, 0, 20, 4 },
          { { 3, 2, 0 }, { 5, 2, Red }, { 22, 2, Red } } },
    };
    for (const Case& c : cases) {
        tObjectRef<Drawable> drawable = redSquare(c.attrs);
        drawable->setBounds(c.bounds);
        Device device(40, 40);
        drawable->draw(*device.canvas);
        device.expect(c.probes, c.name);
    }
}

TEST(DrawableDraw, AlphaAndMask)
{
    tObjectRef<Drawable> drawable = redSquare();
    drawable->setBounds(0, 0, 8, 8);
    drawable->setAlpha(128);
    Device half(8, 8);
    drawable->draw(*half.canvas);
    // Pixels are premultiplied, so red at alpha 128 has 0x80 in both the alpha and red channels.
    // The tolerance of 1 allows for rounding.
    half.expect({ { 4, 4, 0x80800000, 1 } }, "alpha 128");

    // The mask takes the drawable's bounds and keeps only its opaque pixels.
    tObjectRef<Drawable> mask = drawtest::fromXml("<testfill color=\"#000000\" leftHalf=\"true\"/>", plainContext());
    // Full alpha again, so that the mask alone explains the missing pixels.
    drawable->setAlpha(255);
    drawable->setMask(mask.get());
    Device masked(8, 8);
    drawable->draw(*masked.canvas);
    // The mask is black but the visible pixel stays red: its coverage is used, not its colour. Its
    // left half is 0..4, so x = 1 is kept and x = 6 is dropped.
    masked.expect({ { 1, 4, Red }, { 6, 4, 0 } }, "masked");
    EXPECT_EQ(drawable->getBounds(), mask->getBounds());
    // One change only: the mask went from empty bounds to 0, 0, 8, 8 a single time.
    EXPECT_EQ(1, fill(mask)->m_boundsChanges);
}

TEST(DrawableAttributes, CommonAttributesReadBack)
{
    // scale sets both axes and the scaleY after it overrides one, leaving 1.5 and 0.25.
    // centerPercentX and pivotX are two names for one value, as are the Y pair, and 75% reads back
    // as 0.75.
    tObjectRef<Drawable> drawable
        = redSquare("scale=\"1.5\" scaleY=\"0.25\" rotation=\"30\" centerPercentX=\"0.2\" pivotY=\"75%\"");
    struct Case {
        const char* name;
        float expected;
    };
    const Case cases[] = { { "scale", 1.5f }, { "scaleX", 1.5f }, { "scaleY", 0.25f }, { "rotation", 30 },
        { "pivotX", 0.2f }, { "centerPercentX", 0.2f }, { "pivotY", 0.75f }, { "centerPercentY", 0.75f } };
    for (const Case& c : cases) {
        tAttrValue out;
        ASSERT_TRUE(drawable->getAttrValue(c.name, out)) << c.name;
        EXPECT_EQ(TYPE_FLOAT, out.type) << c.name;
        EXPECT_FLOAT_EQ(c.expected, out.floatValue()) << c.name;
    }
    tAttrValue out;
    // Alpha is not among the attributes that can be read back, although setAlpha can change it.
    EXPECT_FALSE(drawable->getAttrValue("alpha", out));
}

TEST(DrawableAttributes, UnknownAttributeAndMissingContext)
{
    // The capture has to exist before the drawable is made, because the message is written while
    // its attributes are applied.
    kelmtest::traceCapture log("drawable_unknown_attr");
    tObjectRef<Drawable> drawable = redSquare("bogus=\"1\"");
    EXPECT_TRUE(log.contains("unknow attr in FillDrawable"));
    tObjectRef<Drawable> bare(new TransparentDrawable());
    tAttrValue value("1");
    // Without a context even rotation, which the base class knows, is refused.
    EXPECT_EQ(PARSE_REFUSED, bare->initAttr("rotation", value, nullptr));
}

TEST(DrawableTheme, ThemeChangeReappliesOnlyThemeAttributes)
{
    tObjectRef<TAttrList> blue = drawtest::makeTheme("blue", { { "colorPrimary", "#0000ff" } });
    tObjectRef<TAttrList> green = drawtest::makeTheme("green", { { "colorPrimary", "#00ff00" } });
    ResContext* blueContext = drawtest::contextWith(blue.get());
    ResContext* greenContext = drawtest::contextWith(green.get());
    // Called only for its side effect of registering the testfill tag, since the drawables below
    // use other contexts.
    plainContext();

    tObjectRef<Drawable> themed = drawtest::fromXml("<testfill color=\"?colorPrimary\"/>", blueContext);
    tObjectRef<Drawable> fixed = drawtest::fromXml("<testfill color=\"#ff0000\"/>", blueContext);
    ASSERT_TRUE(themed && fixed);
    EXPECT_EQ(0xFF0000FFu, fill(themed)->m_share->color);
    // Only the "?colorPrimary" reference is recorded for a later theme change; the literal colour
    // leaves no list at all.
    ASSERT_NE(nullptr, themed->themeDependentAttrs());
    EXPECT_EQ(nullptr, fixed->themeDependentAttrs());

    EXPECT_TRUE(themed->doUpdateTheme(greenContext));
    EXPECT_EQ(0xFF00FF00u, fill(themed)->m_share->color);
    // Two applications: one on loading with blue, one for the change to green.
    EXPECT_EQ(2, fill(themed)->m_colorApplied);
    // Applied once per theme: the same theme again changes nothing.
    EXPECT_FALSE(themed->doUpdateTheme(greenContext));
    EXPECT_EQ(2, fill(themed)->m_colorApplied);

    fixed->doUpdateTheme(greenContext);
    EXPECT_EQ(0xFFFF0000u, fill(fixed)->m_share->color);
    EXPECT_EQ(1, fill(fixed)->m_colorApplied);

    // A "#ff0000" recorded among theme attributes is still not re-applied.
    tObjectRef<Drawable> recorded = drawtest::fromXml("<testfill color=\"?colorPrimary\"/>", blueContext);
    recorded->themeDependentAttrs()->setAttr("color", tAttrValue("#ff0000"));
    recorded->doUpdateTheme(greenContext);
    // Still blue: applying the recorded literal would give red, and resolving the old reference
    // again would give green.
    EXPECT_EQ(0xFF0000FFu, fill(recorded)->m_share->color);
}

TEST(DrawableContext, BindingRules)
{
    ResContext* plain = plainContext();
    tObjectRef<TAttrList> other = drawtest::makeTheme("other", { { "colorPrimary", "#123456" } });
    ResContext* themed = drawtest::contextWith(other.get());

    tObjectRef<Drawable> loaded = redSquare();
    EXPECT_EQ(plain, loaded->getResContext());
    // Binding the context it already has reports no change.
    EXPECT_FALSE(loaded->setResContext(plain, true));

    // An unloaded drawable only stores the context.
    tObjectRef<Drawable> unloaded = drawtest::fromXml("<testfill color=\"#ff0000\"/>", nullptr);
    // Stops the test here on null, because fill() below would dereference it.
    ASSERT_TRUE(unloaded);
    // Null was passed to fromXml, which then skips ensureLoaded. Setting a context later does not
    // load the drawable either, so color stays unapplied and its counter at 0.
    EXPECT_FALSE(unloaded->setResContext(themed, true));
    EXPECT_EQ(themed, unloaded->getResContext());
    EXPECT_FALSE(unloaded->isLoaded());
    EXPECT_NE(std::string::npos, std::string(unloaded->toString().c_str()).find(",unload"));
    EXPECT_EQ(0, fill(unloaded)->m_colorApplied);
}

TEST(DrawableClone, SharesUntilMutate)
{
    tObjectRef<Drawable> original = redSquare("rotation=\"45\"");
    original->setBounds(1, 2, 3, 4);
    original->setLevel(700);
    original->setAlpha(99);
    tObjectRef<Drawable> copy(original->clone());
    EXPECT_EQ(original->getBounds(), copy->getBounds());
    EXPECT_EQ(700, copy->getLevel());
    EXPECT_EQ(99, copy->getAlpha());
    EXPECT_FLOAT_EQ(45, copy->getRotation());
    // Cloning alone does not count as mutating, even though the Share is now held twice.
    EXPECT_FALSE(copy->isMutated());
    EXPECT_EQ(original->getResContext(), copy->getResContext());

    // Written through the original and read through the copy, which proves that both hold the same
    // Share.
    fill(original)->m_share->color = Green;
    EXPECT_EQ(Green, fill(copy)->m_share->color);
    copy->mutate();
    EXPECT_TRUE(copy->isMutated());
    // After mutate the copy has its own Share, so red must not reach the original.
    fill(copy)->m_share->color = Red;
    EXPECT_EQ(Green, fill(original)->m_share->color);

    // Not shared any more: mutate keeps the same description.
    Object* own = fill(copy)->m_share.get();
    copy->mutate();
    EXPECT_EQ(own, fill(copy)->m_share.get());
}

TEST(DrawableTint, SetTintFilterAnswersChange)
{
    tObjectRef<Drawable> drawable(new TransparentDrawable());
    tObjectRef<ModeColorFilter> red(new ModeColorFilter(Red, 5));
    tObjectRef<ModeColorFilter> sameRed(new ModeColorFilter(Red, 5));
    tObjectRef<ModeColorFilter> redAtop(new ModeColorFilter(Red, 9));
    tObjectRef<ModeColorFilter> none(new ModeColorFilter());
    // Clearing a drawable that has no filter is not a change.
    EXPECT_FALSE(drawable->setTintFilter(*none));
    EXPECT_TRUE(drawable->setTintFilter(*red));
    EXPECT_FALSE(drawable->setTintFilter(*red));
    // A different object with equal contents is no change either, so filters are compared by value
    // and not by address.
    EXPECT_FALSE(drawable->setTintFilter(*sameRed));
    EXPECT_TRUE(drawable->setTintFilter(*redAtop));
    tObjectRef<Drawable> copy(drawable->clone());
    // The clone returns the very same filter pointer as its source.
    EXPECT_EQ(drawable->getTintFilter(), copy->getTintFilter());
    EXPECT_TRUE(drawable->setTintFilter(*none));
    // Setting an empty filter removes the stored one, so the getter returns null rather than an
    // empty filter.
    EXPECT_EQ(nullptr, drawable->getTintFilter());
}

TEST(DrawableSize, ApplySizeSpecTable)
{
    using P = tLayoutParam;
    struct Case {
        const char* name;
        int intrinsicW, intrinsicH;
        P width, height;
        int availW, availH;
        int expectW, expectH;
    };
    const P notSet { P::MODE_NOT_SET, 0 };
    const P match { P::MODE_MATCH_PARENT, 0 };
    const P wrap { P::MODE_WRAP_CONTENT, 0 };
    const P fixed30 { P::MODE_FIXED, 30 };
    // With both sides not set or match parent, the intrinsic size is scaled to fit: 200 x 100 into
    // 100 x 100 takes the smaller factor 0.5 and gives 100 x 50. Once one side is wrap or fixed, a
    // side that is not set takes the available length without keeping the ratio, as in 30 x 60.
    // Wrap and fixed sides may exceed what is available.
    const Case cases[] = {
        { "not set fits keeping the ratio", 200, 100, notSet, notSet, 100, 100, 100, 50 },
        { "wrap width, height not set", 200, 100, wrap, notSet, 100, 80, 200, 80 },
        { "both fixed", 200, 100, fixed30, fixed30, 500, 500, 30, 30 },
        { "both fixed, nothing available", 200, 100, fixed30, fixed30, 0, 0, 30, 30 },
        { "intrinsic 0 x 0 takes the available size", 0, 0, notSet, notSet, 70, 40, 70, 40 },
        { "match parent fits like not set", 50, 100, match, match, 100, 100, 50, 100 },
        { "wrap both", 12, 34, wrap, wrap, 1, 1, 12, 34 },
        { "fixed width, height not set", 200, 100, fixed30, notSet, 90, 60, 30, 60 },
    };
    for (const Case& c : cases) {
        tObjectRef<Drawable> drawable = redSquare();
        // The non-zero position must survive, as applySizeSpec changes only the size.
        drawable->setBounds(5, 6, 0, 0);
        fill(drawable)->m_intrinsicWidth = c.intrinsicW;
        fill(drawable)->m_intrinsicHeight = c.intrinsicH;
        // Read after setBounds, which may already have raised the counter.
        const int changesBefore = fill(drawable)->m_boundsChanges;
        drawable->applySizeSpec(c.width, c.height, c.availW, c.availH);
        // The extra parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ((RectInt { 5, 6, c.expectW, c.expectH }), drawable->getBounds()) << c.name;
        EXPECT_EQ(changesBefore + 1, fill(drawable)->m_boundsChanges) << c.name;
        drawable->applySizeSpec(c.width, c.height, c.availW, c.availH);
        // The same spec gives the same bounds, so no second notification follows.
        EXPECT_EQ(changesBefore + 1, fill(drawable)->m_boundsChanges) << c.name << " again";
    }
}

TEST(DrawableFactory, TagsReferencesAndObjects)
{
    // Registers the tag, because fromXml gets no context in the loop below.
    plainContext();
    struct Case {
        const char* xml;
        bool made;
    };
    // Tags match in any letter case. An unknown tag and a bare item both give null instead of a
    // drawable.
    const Case cases[] = { { "<TESTFILL/>", true }, { "<TestFill color=\"#fff\"/>", true }, { "<nothing/>", false },
        { "<item/>", false } };
    for (const Case& c : cases) {
        tObjectRef<Drawable> drawable = drawtest::fromXml(c.xml, nullptr);
        EXPECT_EQ(c.made, bool(drawable)) << c.xml;
        if (drawable) {
            EXPECT_FALSE(drawable->isLoaded()) << c.xml;
        }
    }
    EXPECT_EQ(nullptr, drawableFromString("@null", plainContext()));
    {
        // The inner block ends this capture before the next one starts.
        kelmtest::traceCapture log("drawable_missing_ref");
        EXPECT_EQ(nullptr, drawableFromString("@drawable/no_such_drawable_here", plainContext()));
    }
    kelmtest::traceCapture log("drawable_from_object");
    tObjectRef<ResObject> plainObject(new ResObject());
    // A resource object that is not a drawable gives null and a trace message, not a bad cast.
    EXPECT_EQ(nullptr, Drawable::fromResObject(plainObject.get()));
    EXPECT_TRUE(log.contains("can not convert"));
    EXPECT_EQ(nullptr, Drawable::fromResObject(nullptr));
    tObjectRef<Drawable> transparent(new TransparentDrawable());
    tObjectRef<Drawable> copy(Drawable::fromResObject(transparent.get()));
    ASSERT_TRUE(copy);
    // Two references also show that this is a separate object: if it were the one held by
    // transparent, that holder would make it three.
    EXPECT_EQ(2, copy->getRefCount());   // the fromResObject reference and ours
    // Gives back the reference that fromResObject returned; without this the object would outlive
    // copy and leak.
    copy->release();
}

TEST(DrawableTransparent, SizeOfItsBoundsAndDrawsNothing)
{
    tObjectRef<Drawable> drawable(new TransparentDrawable());
    drawable->setBounds(2, 2, 20, 20);
    // The intrinsic size follows the current bounds, so it is 20 only because setBounds came
    // first.
    EXPECT_EQ(20, drawable->getIntrinsicWidth());
    EXPECT_EQ(20, drawable->getIntrinsicHeight());
    EXPECT_TRUE(drawable->isKindOf(CLASSID_DRAWABLE));
    EXPECT_STREQ("TransparentDrawable", drawable->className());
    Device device(24, 24);
    drawable->draw(*device.canvas);
    EXPECT_EQ(0, device.inkCount());
    // Starts at 9 so that the zeros must have been written by getPadding. A null pointer skips
    // that side, which leaves padding[2] at 9.
    int padding[4] = { 9, 9, 9, 9 };
    drawable->getPadding(&padding[0], &padding[1], nullptr, &padding[3]);
    EXPECT_EQ(0, padding[0] + padding[1] + padding[3]);
    EXPECT_EQ(9, padding[2]);
}

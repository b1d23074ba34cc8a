// Clip drawables on real canvases: the slice by level, orientation and
// gravity, a clip without a child, clones and the child's state.

#include <gtest/gtest.h>
#include "drawablefixture.h"
#include "kelm/drawable/clipdrawable.h"
#include "kelm/core/gravity.h"
#include "kelmlog.h"

using namespace kelm;
using drawtest::Device;
using drawtest::Probe;

namespace {

constexpr uint32_t Red = 0xFFFF0000;

ResContext* context()
{
    return drawtest::contextWith(nullptr);
}

// The attributes are pasted into the tag unescaped, so they must be valid XML. The child is a
// plain red shape without a size of its own, so red pixels show exactly the slice that was let
// through.
std::string clipXml(const char* attrs)
{
    return std::string("<clip ") + attrs + "><shape><solid color=\"#ff0000\"/></shape></clip>";
}

} // namespace

TEST(ClipDrawable, SliceByLevelOrientationAndGravity)
{
    struct Case {
        const char* name;
        const char* attrs;
        int level;
        RectInt bounds;
        RectInt slice;
        std::vector<Probe> probes;
    };
    // Level counts in ten-thousandths of the clipped side: 200 * 3000 / 10000 = 60 pixels. Gravity
    // picks the side that stays: with bounds at x 20, width 40 and level 2500, 10 pixels remain,
    // and right gravity starts them at 20 + 40 - 10 = 50. Level 0 leaves a slice of zero width but
    // full height.
    const Case cases[] = {
        { "5000 horizontal left shows the left half", "clipOrientation=\"horizontal\" gravity=\"left\"", 5000,
          { 0, 0, 200, 10 }, { 0, 0, 100, 10 }, { { 0, 5, Red }, { 99, 5, Red }, { 100, 5, 0 }, { 199, 5, 0 } } },
        { "5000 horizontal right shows the right half", "clipOrientation=\"horizontal\" gravity=\"right\"", 5000,
          { 0, 0, 200, 10 }, { 100, 0, 100, 10 }, { { 99, 5, 0 }, { 100, 5, Red }, { 199, 5, Red } } },
        { "5000 vertical bottom shows the lower half", "clipOrientation=\"vertical\" gravity=\"bottom\"", 5000,
          { 0, 0, 20, 40 }, { 0, 20, 20, 20 }, { { 10, 19, 0 }, { 10, 20, Red }, { 10, 39, Red } } },
        { "level 0 draws nothing", "clipOrientation=\"horizontal\"", 0, { 0, 0, 200, 10 }, { 0, 0, 0, 10 },
          { { 0, 5, 0 }, { 100, 5, 0 } } },
        { "level 10000 draws the whole child", "clipOrientation=\"horizontal\"", 10000, { 0, 0, 200, 10 },
          { 0, 0, 200, 10 }, { { 0, 5, Red }, { 199, 5, Red } } },
        { "both words joined by | match neither: the whole bounds", "clipOrientation=\"horizontal|vertical\"", 3000,
          { 0, 0, 200, 10 }, { 0, 0, 200, 10 }, { { 199, 9, Red } } },
        { "3000 over a 200-pixel bar shows its left 60 pixels", "clipOrientation=\"horizontal\" gravity=\"left\"",
          3000, { 0, 0, 200, 10 }, { 0, 0, 60, 10 }, { { 59, 5, Red }, { 60, 5, 0 } } },
        { "offset bounds", "clipOrientation=\"horizontal\" gravity=\"right\"", 2500, { 20, 5, 40, 10 },
          { 50, 5, 10, 10 }, { { 49, 8, 0 }, { 50, 8, Red }, { 59, 14, Red }, { 60, 8, 0 } } },
    };
    for (const Case& c : cases) {
        tObjectRef<Drawable> clip = drawtest::fromXml(clipXml(c.attrs).c_str(), context());
        ASSERT_TRUE(clip) << c.name;
        EXPECT_STREQ("ClipDrawable", clip->className());
        clip->setBounds(c.bounds);
        clip->setLevel(c.level);
        // The slice is compared apart from the pixels, so a failure tells a wrong rectangle from
        // wrong drawing.
        EXPECT_EQ(c.slice, static_cast<ClipDrawable*>(clip.get())->visibleRect()) << c.name;
        // A fresh device for each case, larger than the bounds in the table, so ink from an
        // earlier case or outside the bounds cannot go unnoticed.
        Device device(210, 50);
        clip->draw(*device.canvas);
        device.expect(c.probes, c.name);
    }
}

TEST(ClipDrawable, WithoutChildAndFromAttribute)
{
    // An unknown child element does not fail the clip; it is created without a child and reports a
    // size of 0 x 0.
    tObjectRef<Drawable> empty = drawtest::fromXml("<clip><nothing/></clip>", context());
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, empty->getIntrinsicWidth());
    EXPECT_EQ(0, empty->getIntrinsicHeight());
    empty->setBounds(0, 0, 10, 10);
    // Full level, so that the blank result can only come from the missing child and not from an
    // empty slice.
    empty->setLevel(10000);
    Device device(10, 10);
    empty->draw(*device.canvas);
    EXPECT_EQ(0, device.inkCount());

    // The child as an attribute: a colour becomes a filled shape.
    tObjectRef<Drawable> attr = drawtest::fromXml("<clip drawable=\"#ff0000\" gravity=\"right\"/>", context());
    attr->setBounds(0, 0, 10, 10);
    // No clipOrientation is given, and the slice is still cut horizontally: right gravity at half
    // level keeps columns 5 to 9 of 10.
    attr->setLevel(5000);
    Device second(10, 10);
    attr->draw(*second.canvas);
    second.expect({ { 4, 5, 0 }, { 5, 5, Red } }, "child from the attribute");

    // With two children the later one wins, and the replacement is logged: the size is 7 x 8 and
    // not 3 x 4.
    kelmtest::traceCapture log("clip_second_child");
    tObjectRef<Drawable> twice = drawtest::fromXml(
        "<clip><shape><size width=\"3\" height=\"4\"/></shape><shape><size width=\"7\" height=\"8\"/></shape></clip>",
        context());
    EXPECT_TRUE(log.contains("drawable already assigned to"));
    EXPECT_EQ(7, twice->getIntrinsicWidth());
    EXPECT_EQ(8, twice->getIntrinsicHeight());
}

TEST(ClipDrawable, MutateGivesAChildOfItsOwn)
{
    tObjectRef<Drawable> clip = drawtest::fromXml(clipXml("").c_str(), context());
    tObjectRef<Drawable> copy(clip->clone());
    auto* a = static_cast<ClipDrawable*>(clip.get());
    auto* b = static_cast<ClipDrawable*>(copy.get());
    // A clone starts out pointing at the same child. Until mutate() is called, a change to that
    // child would show in both clips.
    EXPECT_EQ(a->getDrawable(), b->getDrawable());
    copy->mutate();
    EXPECT_NE(a->getDrawable(), b->getDrawable());
    EXPECT_TRUE(b->getDrawable()->isMutated());
    // The level is the clip's own; the child's stays.
    copy->setLevel(4000);
    EXPECT_EQ(0, a->getLevel());
    EXPECT_EQ(0, b->getDrawable()->getLevel());
}

TEST(Gravity, PlaceRectWithGravityTable)
{
    // One placement: flags, the size of the content, the container as x, y, width, height, and
    // where the content must end up.
    struct Case {
        uint32_t flags;
        int w, h;
        RectInt container;
        RectInt expected;
    };
    // Centring halves the spare room and drops the fraction: (15 - 10) / 2 = 2 and (15 - 30) / 2 =
    // -7. The rows with 0x1000 cut the width to the container, where 0x1404 still lets the height
    // overflow. Those with 0x80000 shrink in proportion: 200 x 100 becomes 100 x 50, placed at y
    // 25; a zero width has no proportion, so the whole container is returned. An axis without
    // flags fills the container.
    const Case cases[] = {
        { 0x404, 10, 10, { 0, 0, 15, 15 }, { 2, 2, 10, 10 } },
        { 0x1404, 30, 30, { 0, 0, 15, 15 }, { 0, -7, 15, 30 } },
        { 0x80404, 200, 100, { 0, 0, 100, 100 }, { 0, 25, 100, 50 } },
        { 0x80404, 0, 100, { 5, 5, 100, 60 }, { 5, 5, 100, 60 } },
        { 0x202, 10, 10, { 10, 10, 50, 40 }, { 50, 40, 10, 10 } },
        { 0, 10, 10, { 3, 4, 50, 40 }, { 3, 4, 50, 40 } },
        { 0x100, 70, 10, { 0, 0, 50, 40 }, { 0, 0, 70, 40 } },
        { 0x1100, 70, 10, { 0, 0, 50, 40 }, { 0, 0, 50, 40 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, placeRectWithGravity(c.flags, c.w, c.h, c.container)) << std::hex << c.flags;
}

// The progress bar over the built-in layer-list: positions, clamping, the
// levels of its items (pixels read back), and the drawable it refuses.

#include <gtest/gtest.h>

#include "controltestsupport.h"
#include "kelm/control/progressbar.h"
#include "kelmlog.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

// The level is read only after a full draw, so a level that drawing itself updates is already
// current. The result is -1 when the bar has no progress drawable, which no real level in these
// tests equals.
int levelAfterDrawing(Progressbar* bar)
{
    Device device(200, 12);
    bar->onDrawBackground(*device.canvas, RectInt { 0, 0, 200, 12 });
    Drawable* progress = bar->getProgressDrawable();
    return progress ? progress->getLevel() : -1;
}

} // namespace

TEST(Progressbar, SetProgressTakesTheMaximumAndClipsTheBarByLevel)
{
    held<Progressbar> bar(builtinContext());
    runPass(bar.get(), 200, 12);
    ASSERT_NE(bar->getProgressDrawable(), nullptr);
    ASSERT_NE(bar->getSecondaryProgressDrawable(), nullptr);
    // Levels run from 0 to 10000: 30 of 60 is half, so 5000.
    bar->setProgress(30, 60);
    EXPECT_EQ(bar->getMax(), 60.0f);
    EXPECT_EQ(bar->getPosition(), 30.0f);
    EXPECT_EQ(levelAfterDrawing(bar.get()), 5000);
    // Setting the same values again must leave the level where it was.
    bar->setProgress(30, 60);
    EXPECT_EQ(levelAfterDrawing(bar.get()), 5000);
    // 80 is above the maximum of 60, so the position stops at 60 and the level at 10000.
    bar->setProgress(80, 60);
    EXPECT_EQ(bar->getPosition(), 60.0f);
    EXPECT_EQ(levelAfterDrawing(bar.get()), 10000);
    bar->setPosition(-4);
    EXPECT_EQ(bar->getPosition(), 0.0f);
    EXPECT_EQ(levelAfterDrawing(bar.get()), 0);
}

TEST(Progressbar, TheProgressPartCoversItsShareOfTheBar)
{
    for (int percent : { 0, 30, 100 }) {
        held<Progressbar> bar(builtinContext());
        runPass(bar.get(), 200, 12);
        bar->setProgress(percent, 100);
        Device device(200, 12);
        bar->onDrawBackground(*device.canvas, RectInt { 0, 0, 200, 12 });
        // Both samples sit at mid height, one near each end. At 30 percent the filled part ends
        // near x = 60, between them, so they differ. At 0 and 100 percent both fall in the same
        // part and match.
        const uint32_t left = device.pixel(2, 6);
        const uint32_t right = device.pixel(197, 6);
        if (percent == 0)
            EXPECT_EQ(left, right) << "nothing filled";
        else if (percent == 100)
            EXPECT_EQ(left, right) << "all filled";
        else
            EXPECT_NE(left, right) << percent;
    }
}

TEST(Progressbar, AProgressDrawableMustBeALayerList)
{
    held<Progressbar> bar(builtinContext());
    // The progress drawable is the bar's background, so comparing this pointer later tells whether
    // an attribute was refused or taken.
    Drawable* before = bar->getBackground();
    ASSERT_NE(before, nullptr);
    // A shape from the package and a plain colour are refused alike.
    {
        held<View> probe(builtinContext());
        // Shows that the name resolves to a shape, so the refusal below is about the kind of
        // drawable and not a failed lookup.
        probe->setAttr("background", "@kelm:drawable/editback", builtinContext());
        ASSERT_NE(probe->getBackground(), nullptr) << "the package's shape resolves";
        ASSERT_TRUE(probe->getBackground()->isKindOf(CLASSID_SHAPEDRAWABLE));
    }
    for (const char* refused : { "@kelm:drawable/editback", "#ff00ff00" }) {
        // A new capture for each value, so the message logged for the first cannot satisfy the
        // check for the second.
        kelmtest::traceCapture log("progress");
        bar->setAttr("progressDrawable", refused, builtinContext());
        EXPECT_TRUE(log.contains("progressDrawable must be a layer-list.")) << refused;
        EXPECT_EQ(bar->getBackground(), before) << refused;
    }
    bar->setAttr("progressDrawable", "@kelm:drawable/kelm.progressbar", nullptr);
    EXPECT_NE(bar->getBackground(), before);
    EXPECT_NE(bar->getProgressDrawable(), nullptr);
}

TEST(Progressbar, PositionAttributesSetTheLevels)
{
    held<Progressbar> bar(builtinContext());
    bar->setAttr("max", "200", nullptr);
    bar->setAttr("value", "50", nullptr);
    bar->setAttr("position2", "100", nullptr);
    runPass(bar.get(), 200, 12);
    // With a maximum of 200, value 50 gives 50 / 200 * 10000 = 2500, and position2 100 gives 5000.
    EXPECT_EQ(levelAfterDrawing(bar.get()), 2500);
    EXPECT_EQ(bar->getSecondaryProgressDrawable()->getLevel(), 5000);
}

// The text view: measuring with and without compound drawables, sizing the
// drawables, drawing them around the text (pixels read back), state and
// reference handling, and its layout tags.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "controltestsupport.h"
#include "kelm/control/controltags.h"
#include "kelm/control/textview.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/stacklayout.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// Takes a plain View so that the same setup serves both classes compared below. The mono font
// makes the text's width a multiple of kMonoCell, which the expected sizes depend on.
void setupLabel(View* view, const char* text, tLayoutParam width, tLayoutParam height)
{
    useMonoFont(view);
    view->setText(wide(text));
    view->impl()->width = width;
    view->impl()->height = height;
}

// A text view in a row that lets it wrap its content.
struct labelInRoot {
    held<StackLayout> root { StackLayout::ORIENTATION_HORIZONTAL };
    // Created before the constructor body runs and added to the row there; tests use it through
    // this pointer while the row holds it.
    TextView* label { new TextView(nullptr) };

    labelInRoot(const char* text, tLayoutParam width, tLayoutParam height)
    {
        setupLabel(label, text, width, height);
        root->addChild(label);
    }
    // Kept apart from the constructor so that a test can set drawables first, and can run it again
    // to clear the dirty marks before the next check.
    void pass() { runPass(root.get(), 400, 300); }
};

} // namespace

// With no drawable set, the text view must give the same size as a View with the same text, font,
// paddings and text margin. The empty and two-line texts cover the cases where width and height do
// not follow from a single line.
TEST(TextView, WithoutDrawablesItMeasuresLikeAView)
{
    for (const char* text : { "", "A", "ABCDE", "two\nlines" }) {
        held<StackLayout> root(StackLayout::ORIENTATION_HORIZONTAL);
        auto* label = new TextView(nullptr);
        auto* plain = new View(nullptr);
        for (View* view : { static_cast<View*>(label), plain }) {
            setupLabel(view, text, kWrap, kWrap);
            view->setPaddings(tBoxSides { 3, 4, 5, 6 });
            view->setAttr("textMarginLeft", "2px", nullptr);
            root->addChild(view);
        }
        runPass(root.get(), 400, 300);
        EXPECT_EQ(label->getMeasuredWidth(), plain->getMeasuredWidth()) << text;
        EXPECT_EQ(label->getMeasuredHeight(), plain->getMeasuredHeight()) << text;
    }
}

// The fixed height of 24 limits the icon, and its scaled width of 24 then counts in the label's
// width, followed by the drawable margin and two mono cells.
TEST(TextView, ALeftDrawableFitsTheHeightKeepingItsRatioBeforeTheText)
{
    labelInRoot box("AB", kWrap, fixed(24));
    auto* icon = newBox(48, 32, 0xFF0000FFu);
    box.label->setDrawableLeft(icon, kUnset, kUnset);
    box.pass();
    // No margin is set on the label, so this is the default it is expected to use.
    const int margin = density2();
    // 48x32 scaled into 24x24 keeps 3:2: 24x16.
    EXPECT_EQ(icon->getBounds().width, 24);
    EXPECT_EQ(icon->getBounds().height, 16);
    EXPECT_EQ(box.label->getMeasuredWidth(), 24 + margin + 2 * kMonoCell);
    EXPECT_EQ(box.label->getMeasuredHeight(), 24);

    Device device(box.label->getMeasuredWidth(), 24);
    // Drawing is called directly on a device of the label's size. It also places the icon: the
    // 16-pixel height in 24 leaves (24 - 16) / 2 = 4 above it.
    box.label->onDrawText(*device.canvas);
    EXPECT_EQ(icon->getBounds(), (RectInt { 0, 4, 24, 16 })) << "centred vertically in the left strip";
    // Alpha is the top byte and blue the lowest, so this matches the opaque icon. The pair holds
    // the first and last matching column, both inclusive: 0 and 23 for a width of 24.
    const auto blue = device.columns([](uint32_t p) { return (p >> 24) == 0xFF && (p & 0xFF) == 0xFF; });
    EXPECT_EQ(blue.first, 0);
    EXPECT_EQ(blue.second, 23);
    // The icon's pixels count as inked too; requiring a low blue byte leaves just the text.
    const auto ink = device.columns([](uint32_t p) { return inked(p) && (p & 0xFF) < 0x80; });
    EXPECT_GE(ink.first, 24 + margin) << "the text starts after the drawable and its margin";
    EXPECT_LE(ink.second, 24 + margin + 2 * kMonoCell);
    // Gives back the test's own reference from newBox; the label holds a separate one.
    icon->release();
}

// Without text neither a line height nor a drawable margin is added, so the label takes exactly
// the picture's 37x21.
TEST(TextView, AnEmptyTextWithACenterDrawableMeasuresToTheDrawable)
{
    labelInRoot box("", kWrap, kWrap);
    auto* picture = newBox(37, 21, 0xFF00FF00u);
    box.label->setDrawableCenter(picture, kUnset, kUnset);
    box.pass();
    EXPECT_EQ(box.label->getMeasuredWidth(), 37);
    EXPECT_EQ(box.label->getMeasuredHeight(), 21);
    picture->release();
}

TEST(TextView, SideDrawablesGrowTheContentBox)
{
    const struct {
        const char* name;
        int slot;
        int expectedWidth;
        // Negative values are markers, not sizes: -1 expects exactly one line's height, -2 a
        // height more than 2 pixels, the drawable margin, above it.
        int expectedHeight;
    } cases[] = {
        // Text "ABC" is 36 px wide; its height is the mono line's.
        { "right", TextView::DRAWABLE_RIGHT, 36 + 2 + 10, -1 },
        { "top", TextView::DRAWABLE_TOP, 36, -2 },
        { "bottom", TextView::DRAWABLE_BOTTOM, 36, -2 },
    };
    labelInRoot probe("ABC", kWrap, kWrap);
    probe.pass();
    // The line height depends on the font, so it is measured from a label without drawables
    // instead of being written down.
    const int lineHeight = probe.label->getMeasuredHeight();
    for (const auto& c : cases) {
        labelInRoot box("ABC", kWrap, kWrap);
        box.label->setAttr("drawableMargin", "2px", nullptr);
        auto* icon = newBox(10, 10, 0xFF000000u);
        // A drawable at the right adds its width and the margin: 36 + 2 + 10 = 48. The top and
        // bottom cases load a colour through the attribute instead and leave the width at that of
        // the text.
        if (c.slot == TextView::DRAWABLE_RIGHT)
            box.label->setDrawableRight(icon, kWrap, kWrap);
        else
            box.label->setAttr(c.slot == TextView::DRAWABLE_TOP ? "drawableTop" : "drawableBottom", "#ff000000", nullptr);
        box.pass();
        EXPECT_EQ(box.label->getMeasuredWidth(), c.expectedWidth) << c.name;
        if (c.expectedHeight == -1)
            EXPECT_EQ(box.label->getMeasuredHeight(), lineHeight) << c.name;
        else
            EXPECT_GT(box.label->getMeasuredHeight(), lineHeight + 2) << c.name;
        icon->release();
    }
}

// Setting the same drawable again must not take a second reference, or it would never be freed. It
// still asks for a new measure, because the drawable's own size may have changed.
TEST(TextView, SettingTheSameDrawableKeepsItsCountAndStillRemeasures)
{
    labelInRoot box("A", kWrap, kWrap);
    auto* icon = newBox(8, 8, 0xFF000000u);
    box.label->setDrawableLeft(icon, kWrap, kWrap);
    // Counts the test's reference and the label's, taken once the drawable is set.
    const int held = icon->getRefCount();
    box.pass();
    // The pass must have cleared the marks, or the check after the second call would prove
    // nothing.
    ASSERT_EQ(box.label->measureDirty(), 0u);
    box.label->setDrawableLeft(icon, kWrap, kWrap);
    EXPECT_EQ(icon->getRefCount(), held);
    EXPECT_NE(box.label->measureDirty() & 1, 0u);
    // Passing null takes the drawable out and drops the label's reference; the icon stays valid
    // through the test's own.
    box.label->setDrawableLeft(nullptr, kUnset, kUnset);
    EXPECT_EQ(icon->getRefCount(), held - 1);
    EXPECT_EQ(icon->getCallback(), nullptr) << "a drawable that left the view no longer calls it";
    icon->release();
}

TEST(TextView, LeftSizeAndMarginSettersChangeOnlyOnDifference)
{
    labelInRoot box("A", kWrap, kWrap);
    auto* icon = newBox(8, 8, 0xFF000000u);
    box.label->setDrawableLeft(icon, kWrap, kWrap);
    box.pass();
    // The value 99 has no meaning in wrap mode, so this equals the current size and must not mark
    // the label.
    box.label->setDrawableLeftSize(kWrap, tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 99 });
    EXPECT_EQ(box.label->measureDirty(), 0u) << "wrap parameters are equal whatever their values";
    box.label->setDrawableLeftSize(fixed(20), fixed(20));
    EXPECT_NE(box.label->measureDirty() & 1, 0u);
    // Applies the new size to the icon's bounds and clears the mark, so that the margin checks
    // start from 0.
    box.pass();
    EXPECT_EQ(icon->getBounds().width, 20);
    box.label->setDrawableMargin(box.label->getDrawableMargin());
    EXPECT_EQ(box.label->measureDirty(), 0u);
    box.label->setDrawableMargin(9);
    EXPECT_NE(box.label->measureDirty() & 1, 0u);
    icon->release();
}

// No pass is run: the setters hand the new state to the drawable at once, so it can be redrawn
// without a layout.
TEST(TextView, DrawablesFollowTheViewsState)
{
    labelInRoot box("A", kWrap, kWrap);
    auto* icon = newBox(8, 8, 0xFF000000u);
    box.label->setDrawableLeft(icon, kWrap, kWrap);
    box.label->setChecked(true);
    EXPECT_TRUE(isControlStateOn(icon->getState(), STATE_CHECKED));
    box.label->setEnabled(false);
    EXPECT_FALSE(isControlStateOn(icon->getState(), STATE_ENABLED));
    icon->release();
}

// Two cells of 12 pixels end at the right edge of 120, so the ink must start after column 120 - 24
// - 3 = 93, with 3 pixels of slack, and end no later than the last column, 119.
TEST(TextView, RightAlignedTextEndsAtTheTextAreasRight)
{
    labelInRoot box("AB", fixed(120), fixed(30));
    box.label->setAttr("textAlign", "right|center_vertical", nullptr);
    box.pass();
    Device device(120, 30);
    box.label->onDrawText(*device.canvas);
    const auto ink = device.columns(inked);
    EXPECT_GT(ink.first, 120 - 2 * kMonoCell - 3);
    EXPECT_LE(ink.second, 119);
}

// The three tags are names for one class: className gives TextView whichever of them was used.
TEST(TextView, TagsMakeTextViews)
{
    registerControlTags();
    ResContext* context = builtinContext();
    for (const char* xml : { "<TextView text='a'/>", "<Text text='a'/>", "<Label text='a'/>" }) {
        std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
        ASSERT_TRUE(root) << xml;
        Component* made = Component::createComponent(root.get(), context, nullptr);
        ASSERT_NE(made, nullptr) << xml;
        made->addRef();
        EXPECT_TRUE(made->isKindOf(CLASSID_TEXTVIEW)) << xml;
        EXPECT_STREQ(made->className(), "TextView");
        EXPECT_TRUE(static_cast<View*>(made)->getText() == wide("a")) << xml;
        made->release();
    }
}

// The drawable, its alignment and the margin are set while loading, so they are checked without a
// pass. The word top becomes the bit 0x1, and 3px is taken as 3.
TEST(TextView, DrawablesFromXmlAreSizedAndAligned)
{
    registerControlTags();
    ResContext* context = builtinContext();
    const char* xml = "<TextView text='AB' drawableLeft='#ff0000ff' drawableLeftAlign='top' drawableMargin='3px'/>";
    std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
    Component* made = Component::createComponent(root.get(), context, nullptr);
    ASSERT_NE(made, nullptr);
    made->addRef();
    auto* label = static_cast<TextView*>(made);
    ASSERT_NE(label->getDrawable(TextView::DRAWABLE_LEFT), nullptr);
    EXPECT_EQ(label->getDrawableAlign(TextView::DRAWABLE_LEFT), 0x1);
    EXPECT_EQ(label->getDrawableMargin(), 3);
    made->release();
}

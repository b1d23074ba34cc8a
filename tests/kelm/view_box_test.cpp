// Box shorthands: four numbers, one dimension, rect, pos, size and bkimage.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "kelm/view/tviewimpl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlload.h"
#include "kelmlog.h"
#include "resfixtures.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

namespace {

// The reference from abtainContext is given back at once, so callers get a borrowed pointer that
// they must not release, and its lifetime rests on the cache.
ResContext* appContext()
{
    ResContext* context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
    context->release();
    return context;
}

tparseResult apply(View* view, const char* name, const char* text)
{
    return view->setAttr(name, text, appContext());
}

// The scale is global. The destructor sets it to 1.0 instead of the earlier value, so an inner
// scope would also end the effect of an outer one.
class densityScope {
public:
    explicit densityScope(float scale) { DisplayMetrics::setScaleForTesting(scale); }
    ~densityScope() { DisplayMetrics::setScaleForTesting(1.0f); }
};

} // namespace

TEST(ViewBox, FourNumbersScaleByTheDensityAndTruncate)
{
    // At a scale of 1.5 a 7 becomes 10.5 and is cut to 10, where rounding up would give 11. A
    // single dimension fills all four sides: 5dp at scale 2 gives 10 each.
    struct boxCase {
        float scale;
        const char* name;
        const char* text;
        tBoxSides expected;
    } cases[] = { { 1.0f, "margins", "0,7,7,7", { 0, 7, 7, 7 } }, { 1.5f, "margins", "0,7,7,7", { 0, 10, 10, 10 } },
        { 1.0f, "paddings", "1,2,3,4", { 1, 2, 3, 4 } }, { 2.0f, "margin", "5dp", { 10, 10, 10, 10 } },
        { 1.0f, "layout_padding", "6", { 6, 6, 6, 6 } } };
    for (const boxCase& c : cases) {
        densityScope density(c.scale);
        // A new view for each case keeps sides set by one shorthand out of the next.
        held<> view;
        EXPECT_EQ(apply(view.get(), c.name, c.text), PARSE_HANDLED) << c.name;
        // The attribute name decides which box is read back; the search for "padding" also matches
        // layout_padding.
        const bool paddings = std::string(c.name).find("padding") != std::string::npos;
        EXPECT_EQ(paddings ? view->getPaddings() : view->getMargins(), c.expected) << c.name << " " << c.text;
    }
    densityScope density(1.0f);
    held<> view;
    apply(view.get(), "textMargins", "1,2,3,4");
    EXPECT_EQ(view->impl()->textMarginLeft, 1);
    EXPECT_EQ(view->impl()->textMarginBottom, 4);
    // One number replaces all the sides set just before, so the top goes from 2 to 9.
    apply(view.get(), "textMargin", "9");
    EXPECT_EQ(view->impl()->textMarginTop, 9);
}

TEST(ViewBox, ShorthandsRecordTheirSidePropertiesForSaving)
{
    held<> view;
    apply(view.get(), "margins", "0,7,7,7");
    // 7 is the length of the text <View/>, an element without attributes, so everything found on
    // it afterwards was written by the save.
    auto root = std::unique_ptr<XmlNode>(loadXmlResourceFromText("<View/>", 7));
    view->getPropertyList()->saveToXmlNode(appContext(), view.get(), root.get());
    std::string written;
    for (XmlAttribute* attribute = root->attribute(nullptr, true); attribute; attribute = attribute->next())
        written += std::string(attribute->name()) + "=" + attribute->value() + ";";
    // The shorthand is saved as its four sides, not under its own name, and a side of zero is
    // written too. The comparison also fixes the order: left, right, top, bottom.
    EXPECT_EQ(written, "marginLeft=0dp;marginRight=7dp;marginTop=7dp;marginBottom=7dp;");
}

TEST(ViewBox, RectPosAndSizeSetFixedLayoutParameters)
{
    {
        // 720 * 1.25 = 900 and 400 * 1.25 = 500. Bare numbers are scaled just like those with dp,
        // so both spellings must agree.
        densityScope density(1.25f);
        held<> view;
        apply(view.get(), "size", "720,400");
        EXPECT_EQ(view->getWidthParam().value, 900);
        EXPECT_EQ(view->getHeightParam().value, 500);
        EXPECT_EQ(view->getWidthParam().mode, tLayoutParam::MODE_FIXED);
        apply(view.get(), "size", "720dp,400dp");
        EXPECT_EQ(view->getWidthParam().value, 900);
        EXPECT_EQ(view->getHeightParam().value, 500);
    }
    // The density scope has ended, so the scale is 1.0 again and the numbers below come back
    // unchanged.
    held<> view;
    apply(view.get(), "rect", "1,2,30,40");
    EXPECT_EQ(view->getLeftParam().value, 1);
    EXPECT_EQ(view->getTopParam().value, 2);
    EXPECT_EQ(view->getWidthParam().value, 30);
    EXPECT_EQ(view->getHeightParam().value, 40);
    apply(view.get(), "pos", "5,6");
    EXPECT_EQ(view->getLeftParam().value, 5);
    EXPECT_EQ(view->getTopParam().value, 6);
    // pos touches only left and top; the width is still the one from rect.
    EXPECT_EQ(view->getWidthParam().value, 30);

    kelmtest::traceCapture log("rect");
    EXPECT_EQ(apply(view.get(), "rect", "1,2,3"), PARSE_REFUSED);
    EXPECT_TRUE(log.contains("window.size error."));
    EXPECT_EQ(apply(view.get(), "paddings", "1,2"), PARSE_REFUSED);
    EXPECT_TRUE(log.contains("paddings error."));
    // The refused rect began with 1, so a left of 5 shows that nothing was stored from it.
    EXPECT_EQ(view->getLeftParam().value, 5);
    // Not a shorthand: the property table takes it.
    EXPECT_EQ(view->impl()->initLayoutAttr("gravity", tAttrValue("left"), appContext()), 0);
}

TEST(ViewBox, BkimageOfAColourOrAMissingNameLeavesNoBackground)
{
    held<> view;
    kelmtest::traceCapture log("bkimage");
    // A name that cannot be resolved still counts as handled; the failure shows only in the log
    // and in the null background.
    EXPECT_EQ(apply(view.get(), "bkimage", "@drawable/does_not_exist"), PARSE_HANDLED);
    EXPECT_EQ(view->getBackground(), nullptr);
    EXPECT_TRUE(log.contains("unable resolve background:"));
    apply(view.get(), "bkimage", "#ff0000");
    EXPECT_EQ(view->getBackground(), nullptr);
    EXPECT_FALSE(view->impl()->ownsBackgroundShape);
}

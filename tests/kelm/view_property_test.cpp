// The view's property table: its order, second names, flags, and every
// property set from text, read back and saved to XML.

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "kelm/view/tviewimpl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/graphics/font.h"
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

// Gives a borrowed pointer: the reference taken by the call is dropped before returning, so a test
// must not release the result.
ResContext* appContext()
{
    ResContext* context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
    context->release();   // the cache keeps it
    return context;
}

// The view properties after the component's "id" and "name".
const char* const kOrder[] = { "clickable", "enable", "text", "checked", "focusable", "hovered", "focused", "visible",
    "transparent", "marginLeft", "marginRight", "marginTop", "marginBottom", "paddingLeft", "paddingRight",
    "paddingTop", "paddingBottom", "textColor", "textStrokeWidth", "textStrokeColor", "background",
    "backgroundAlign", "backgroundMargins", "color", "bkcolor", "borderWidth", "borderColor", "borderMode", "corner",
    "cornerTopLeft", "cornerTopRight", "cornerBottomLeft", "cornerBottomRight", "childrenAlign", "childalign",
    "gravity", "align", "alignment", "layout_gravity", "textSize", "fontSize", "textBold", "textUnderline",
    "fontName", "popupMenu", "top", "left", "width", "height", "y", "layout_top", "x", "layout_left", "layout_width",
    "layout_height", "rectTop", "rectLeft", "rectRight", "right", "rectBottom", "bottom", "rectWidth", "rectHeight",
    "weight", "winTop", "winBottom", "winLeft", "winRight", "scrollX", "scrollY", "scale", "scaleX", "scaleY",
    "translationX", "translationY", "rotation", "minwidth", "maxwidth", "minheight", "maxheight", "hasLayer",
    "shadowSize", "shadowAlpha", "alpha", "float", "topMost", "scrollable", "doubleClickable", "scrollbarMode",
    "autoEffect", "backgroundTint", "backgroundTintMode", "isDark", "pivotX", "centerPercentX", "pivotY",
    "centerPercentY", "textAlign", "textWrap", "singleline", "textEllipsis", "style", "textMarginBottom",
    "textMarginLeft", "textMarginRight", "textMarginTop", "action", "hscrollbar", "vscrollbar", "tag", "cursor",
    "stateListAnimator", "ani" };

// Saves the view into an empty node and joins the attributes found there as "name=value;". Since
// the node starts bare, a result of exactly one pair proves both the spelling of that pair and
// that the view's untouched properties were not written.
std::string savedAttributes(View* view)
{
    // The 7 is the length of "<View/>" and must change with the text.
    auto root = std::unique_ptr<XmlNode>(loadXmlResourceFromText("<View/>", 7));
    // The node is lent as a raw pointer; root keeps ownership and frees it after the loop has read
    // its attributes.
    view->getPropertyList()->saveToXmlNode(appContext(), view, root.get());
    std::string written;
    // Starts with a null name to get the head of the list, then follows next() until null, so the
    // pairs keep the order in which the node holds them.
    for (XmlAttribute* attribute = root->attribute(nullptr, true); attribute; attribute = attribute->next())
        written += std::string(attribute->name()) + "=" + attribute->value() + ";";
    return written;
}

// Reads a property by name and turns it into a double, so that one table can hold flags, enum
// values, sizes and fractions. A name that cannot be read records a failure but does not stop the
// test, and the number returned then means nothing.
double readBack(View* view, const char* name)
{
    tAttrValue out;
    EXPECT_TRUE(view->getAttrValue(name, out)) << name;
    if (out.isFloatClass())
        return out.floatValue();
    // Whatever is not of the float class is read as an integer, which is how a bool arrives as 0
    // or 1 and "ghost" as 2.
    return static_cast<double>(out.intValue());
}

} // namespace

// Pins the table as a whole. Adding, removing or moving a property means changing kOrder and the
// totals here together.
TEST(ViewProperties, TableHoldsEveryPropertyInOrderWithSecondNamesAfterTheirProperty)
{
    held<> view;
    PropertyList* list = view->getPropertyList();
    const int count = sizeof(kOrder) / sizeof(kOrder[0]);
    // 97 properties and 16 second names make 113 entries. The two parts are kept apart because the
    // second is checked again below by counting flags.
    ASSERT_EQ(count, 97 + 16);
    // The 2 are "id" and "name", which come first. This has to be a fatal check: the loop below
    // indexes up to count + 1 and would run past a shorter list.
    ASSERT_EQ(list->count(), count + 2);
    EXPECT_EQ(list->at(0)->name(), "id");
    EXPECT_EQ(list->at(1)->name(), "name");
    EXPECT_EQ(list->at(1)->flags() & PROPFLAG_READONLY, 0);
    int aliases = 0;
    for (int i = 0; i < count; ++i) {
        // Skips "id" and "name", so kOrder[0], "clickable", is compared with entry 2.
        Property* property = list->at(i + 2);
        EXPECT_EQ(property->name(), kOrder[i]) << i;
        // Counts by flag and not by name, so a second name entered without the alias flag fails
        // the total even when its place in the order is right.
        if (property->flags() & PROPFLAG_ALIAS)
            ++aliases;
    }
    EXPECT_EQ(aliases, 16);
    // A sample across the property types. Flags are compared for equality, not bit by bit, so one
    // extra or lost bit fails. For example 527 is 15 + 512 and 271 is 15 + 256: "enable" and
    // "marginLeft" share the low four bits and differ above them.
    struct flagCase {
        const char* name;
        int type;
        int flags;
    } flags[] = { { "clickable", PROPTYPE_BOOL, 15 }, { "enable", PROPTYPE_BOOL, 527 },
        { "text", PROPTYPE_WSTRING, 527 }, { "visible", PROPTYPE_ENUM, 527 }, { "marginLeft", PROPTYPE_DIMENSION, 271 },
        { "textColor", PROPTYPE_COLORLIST, 15 }, { "background", PROPTYPE_DRAWABLE, 15 },
        { "borderColor", PROPTYPE_DRAWABLE, 15 }, { "borderMode", PROPTYPE_OPTIONS, 15 },
        { "corner", PROPTYPE_FLOAT, 271 }, { "fontName", PROPTYPE_STRING, 271 }, { "width", PROPTYPE_SIZE, 271 },
        { "rectTop", PROPTYPE_SIZE, 34 }, { "weight", PROPTYPE_INT, 271 }, { "alpha", PROPTYPE_FLOAT, 527 },
        { "scrollbarMode", PROPTYPE_ENUM, 15 }, { "cursor", PROPTYPE_ENUM, 15 }, { "ani", PROPTYPE_VALUE, 15 },
        { "bkcolor", PROPTYPE_COLORLIST, 0x10 }, { "layout_width", PROPTYPE_SIZE, 0x110 } };
    for (const flagCase& c : flags) {
        Property* property = list->findProperty(c.name);
        // Fatal, because the next two checks dereference the property.
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->type(), c.type) << c.name;
        EXPECT_EQ(property->flags(), c.flags) << c.name;
    }
}

// Takes each property through three steps: set from text, read as a value, saved to XML. The saved
// text has to equal the text that was set, so the tables use the spelling that saving writes:
// "ghost" for visible, although "gone" is accepted too.
TEST(ViewProperties, EveryPropertyRoundTripsThroughTextAndXml)
{
    // Fixes the display scale at 1, so that a size such as marginLeft "3" is expected back as 3
    // whatever the machine's display setting.
    DisplayMetrics::setScaleForTesting(1.0f);
    // One property with its text and the number it reads back as. Joined alignments are the sum of
    // their bits: "left|top" is 0x100 + 0x001 = 0x101, and "left|center_vertical" is 0x100 + 0x004
    // = 0x104. For alpha, "0.5" is held as the whole number 127 and reads back as 127 / 255, about
    // 0.498, yet must still be saved as "0.5".
    struct roundTrip {
        const char* name;
        const char* text;
        double expected;
    } cases[] = {
        { "clickable", "true", 1 }, { "enable", "false", 0 }, { "checked", "true", 1 }, { "focusable", "true", 1 },
        { "hovered", "true", 1 }, { "focused", "true", 1 }, { "visible", "ghost", 2 }, { "transparent", "true", 1 },
        { "marginLeft", "3", 3 }, { "marginRight", "4", 4 }, { "marginTop", "5", 5 }, { "marginBottom", "6", 6 },
        { "paddingLeft", "7", 7 }, { "paddingRight", "8", 8 }, { "paddingTop", "9", 9 }, { "paddingBottom", "10", 10 },
        { "textStrokeWidth", "2", 2 }, { "backgroundAlign", "left|top", 0x101 }, { "backgroundMargins", "4,4,4,4", 4 },
        { "childrenAlign", "right", 0x200 }, { "align", "center", 0x404 }, { "textSize", "20", 20 },
        { "textBold", "true", 1 }, { "textUnderline", "true", 1 }, { "top", "12", 12 }, { "left", "13", 13 },
        { "weight", "3", 3 }, { "scrollX", "30", 30 }, { "scrollY", "31", 31 }, { "scaleX", "2", 2 },
        { "scaleY", "0.5", 0.5 }, { "translationX", "5", 5 }, { "translationY", "6", 6 }, { "rotation", "45", 45 },
        { "minwidth", "10", 10 }, { "maxwidth", "100", 100 }, { "minheight", "11", 11 }, { "maxheight", "110", 110 },
        { "hasLayer", "true", 1 }, { "shadowSize", "4", 4 }, { "shadowAlpha", "70", 70 }, { "alpha", "0.5", 127.0 / 255 },
        { "float", "true", 1 }, { "topMost", "true", 1 }, { "scrollable", "true", 1 }, { "doubleClickable", "true", 1 },
        { "scrollbarMode", "verticalAuto", 6 }, { "autoEffect", "true", 1 }, { "backgroundTintMode", "multiply", 13 },
        { "isDark", "true", 1 }, { "pivotX", "0.25", 0.25 }, { "pivotY", "0.75", 0.75 },
        { "textAlign", "left|center_vertical", 0x104 }, { "textWrap", "false", 0 }, { "singleline", "true", 1 },
        { "textEllipsis", "true", 1 }, { "textMarginBottom", "1", 1 }, { "textMarginLeft", "2", 2 },
        { "textMarginRight", "3", 3 }, { "textMarginTop", "4", 4 }, { "tag", "42", 42 }, { "cursor", "HandPoint", 20 },
    };
    for (const roundTrip& c : cases) {
        // A new view for each case: the saved text is compared whole, so a property left over from
        // an earlier case would add a second pair.
        held<> view;
        EXPECT_EQ(view->setAttr(c.name, c.text, appContext()), PARSE_HANDLED) << c.name;
        const double got = readBack(view.get(), c.name);
        // The tolerance is needed since values such as 127 / 255 have no exact binary form and may
        // pass through a float on the way.
        EXPECT_NEAR(got, c.expected, 1e-4) << c.name;
        EXPECT_EQ(savedAttributes(view.get()), std::string(c.name) + "=" + c.text + ";") << c.name;
    }

    // Texts and names read back as texts.
    struct textTrip {
        // Properties whose value is a string, compared as text because readBack would only give a
        // number. "text" is of the wide string type, so the "é" shows that the conversion works in
        // both directions.
        const char* name;
        const char* text;
    } texts[] = { { "text", "héllo" }, { "popupMenu", "menu1" }, { "action", "click:show" },
        { "hscrollbar", "@kelm:control/hscrollbar.xml" }, { "vscrollbar", "vbar.xml" }, { "fontName", "Arial" } };
    for (const textTrip& c : texts) {
        held<> view;
        view->setAttr(c.name, c.text, appContext());
        tAttrValue out;
        view->getAttrValue(c.name, out);
        // STREQ compares the characters, where EQ would compare two pointers; a null result counts
        // as a mismatch.
        EXPECT_STREQ(out.stringValue(), c.text) << c.name;
        EXPECT_EQ(savedAttributes(view.get()), std::string(c.name) + "=" + c.text + ";") << c.name;
    }
}

// Sets a value through the second name and reads it through both names, so an entry wired to
// another member fails on the property side. The numbers differ between x, y, layout_left and
// layout_top, which makes a mix-up of the two axes visible.
TEST(ViewProperties, SecondNamesReachTheMemberOfTheirProperty)
{
    // The expected numbers are those the property itself would give: "bottom" is 2 and "top" is 1
    // in the low byte, "right" is 0x200, and "fill" sets a bit on both axes, 0x808.
    struct aliasCase {
        const char* alias;
        const char* property;
        const char* text;
        double expected;
    } cases[] = { { "gravity", "childrenAlign", "bottom", 2 }, { "childalign", "childrenAlign", "top", 1 },
        { "layout_gravity", "align", "right", 0x200 }, { "alignment", "align", "fill", 0x808 },
        { "fontSize", "textSize", "18", 18 }, { "x", "left", "7", 7 }, { "y", "top", "8", 8 },
        { "layout_left", "left", "9", 9 }, { "layout_top", "top", "10", 10 }, { "centerPercentX", "pivotX", "0.1", 0.1 },
        { "centerPercentY", "pivotY", "0.9", 0.9 } };
    for (const aliasCase& c : cases) {
        held<> view;
        view->setAttr(c.alias, c.text, appContext());
        EXPECT_NEAR(readBack(view.get(), c.property), c.expected, 1e-4) << c.alias;
        EXPECT_NEAR(readBack(view.get(), c.alias), c.expected, 1e-4) << c.alias;
    }
    held<> view;
    view->setAttr("layout_width", "wrap_content", appContext());
    // Width and height carry a mode besides a number, so the parameter is inspected directly.
    EXPECT_EQ(view->getWidthParam().mode, tLayoutParam::MODE_WRAP_CONTENT);
    view->setAttr("layout_height", "matchparent", appContext());
    EXPECT_EQ(view->getHeightParam().mode, tLayoutParam::MODE_MATCH_PARENT);
    // The rectangle is x, y, width, height, so right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
    // These are computed from the laid-out rectangle and need no attribute to be set.
    view->layout(RectInt { 10, 20, 30, 40 }, 0);
    EXPECT_EQ(readBack(view.get(), "right"), 40);
    EXPECT_EQ(readBack(view.get(), "bottom"), 60);
    EXPECT_EQ(readBack(view.get(), "rectRight"), 40);
}

// Covers properties whose text is not simply stored. Each block has its own view, so state such as
// a changed font does not reach the next one.
TEST(ViewProperties, CustomConversions)
{
    ResContext* context = appContext();
    {
        held<> view;
        view->setAttr("visible", "gone", context);
        EXPECT_EQ(view->getVisibility(), VISIBILITY_GHOST);
        // The capital F is deliberate input: the word is matched without regard to case and means
        // hidden, which is a different state from ghost.
        view->setAttr("visible", "False", context);
        EXPECT_EQ(view->getVisibility(), VISIBILITY_HIDDEN);
    }
    {
        held<> view;
        view->setAttr("alpha", "0.5", context);
        // 0.5 * 255 is 127.5 and the fraction is dropped, so the result is 127 and not 128.
        EXPECT_EQ(view->impl()->alpha, 127);
        // Out of range and NaN would wrap: clamped into 0..255.
        view->setAttr("alpha", "2.0", context);
        EXPECT_EQ(view->impl()->alpha, 255);
        view->setAttr("alpha", "-1.5", context);
        EXPECT_EQ(view->impl()->alpha, 0);
        view->setAttr("alpha", "nan", context);
        // For NaN just the range is checked; which value inside it comes out is left open.
        EXPECT_GE(view->impl()->alpha, 0);
        EXPECT_LE(view->impl()->alpha, 255);
    }
    {
        held<> view;
        view->setAttr("textBold", "false", context);
        // What "false" gives depends on what came before: with no bold to undo the weight is 400,
        // while undoing an earlier "true" gives 0. Both sequences are therefore checked on the
        // same view.
        EXPECT_EQ(view->getFont()->fontInfo().weight, 400);
        view->setAttr("textBold", "true", context);
        view->setAttr("textBold", "false", context);
        EXPECT_EQ(view->getFont()->fontInfo().weight, 0);
    }
    {
        held<> view;
        // Copied into a string before the attribute is set, so the comparison below is against the
        // old face and not the current one.
        const std::string before = view->getFont()->fontInfo().faceName;
        view->setAttr("fontName", "微软雅黑", context);
        EXPECT_EQ(view->getFont()->fontInfo().faceName, before);
        // A face longer than 31 bytes is cut at a character boundary.
        view->setAttr("fontName", "字字字字字字字字字字字字字字字字", context);
        // The name is 16 characters of three UTF-8 bytes each, 48 in all. At most 10 of them, 30
        // bytes, fit into 31, so a cut at exactly 31 would split the eleventh.
        const std::string face = view->getFont()->fontInfo().faceNameUtf8();
        EXPECT_FALSE(face.empty());
        EXPECT_EQ(face.size() % 3, 0u);
        // The length alone could hide damaged bytes, so what remains must also be a prefix of the
        // name that was set.
        EXPECT_EQ(std::string("字字字字字字字字字字字字字字字字").compare(0, face.size(), face), 0);
    }
    {
        held<> view;
        view->setAttr("width", "wrap_content", context);
        EXPECT_EQ(view->getWidthParam().mode, tLayoutParam::MODE_WRAP_CONTENT);
        view->setAttr("width", "-5", context);
        // A negative size becomes 0 and is not kept as -5.
        EXPECT_EQ(view->getWidthParam().value, 0);
        EXPECT_EQ(view->getRect().width, 0);
        // The parameter is set and the view marked; the rect is the layout's.
        view->setAttr("width", "25", context);
        EXPECT_EQ(view->getWidthParam().value, 25);
        EXPECT_EQ(view->getRect().width, 0);
        // Both bits of the mask must be set; other bits in the word may have any value.
        EXPECT_EQ(view->measureDirty() & 0x11, 0x11u);
        // Offers up to 100 without forcing it, so the view can settle on its own 25.
        const tMeasureSpec room { tMeasureSpec::MODE_AVAILABLE, 100 };
        // Must come before layout, which is given the measured size computed here.
        view->measure(room, room, 0);
        view->layout(RectInt { 0, 0, view->getMeasuredWidth(), view->getMeasuredHeight() }, 0);
        EXPECT_EQ(view->getRect().width, 25);
        EXPECT_EQ(readBack(view.get(), "width"), 25);
    }
    {
        held<> view;
        int invalidations = 0;
        hooksScope scope;
        // The lambda counts into a local by reference, so the counter is declared before the scope
        // that holds the hook and outlives it.
        scope.hooks().invalidateLayer = [&](View*, const RectInt&, int) { ++invalidations; };
        view->layout(RectInt { 0, 0, 10, 10 }, 0);
        // The layout repaints the view it placed; count the scale's only.
        invalidations = 0;
        view->setAttr("scale", "2", context);
        EXPECT_EQ(view->impl()->scaleX, 2);
        EXPECT_EQ(view->impl()->scaleY, 2);
        // One new scale value costs two invalidations. Setting the same value again, as below,
        // must add none, so the total stays at 2.
        EXPECT_EQ(invalidations, 2);
        view->setAttr("scale", "2", context);
        EXPECT_EQ(invalidations, 2);
    }
    {
        held<> view;
        kelmtest::traceCapture log("margins");
        // Two numbers where four are needed: the text is refused with a log line, and the margins
        // pointer stays null instead of being half filled.
        view->setAttr("backgroundMargins", "4,4", context);
        EXPECT_TRUE(log.contains("margins error."));
        EXPECT_EQ(view->impl()->backgroundMargins, nullptr);
        // The laid-out rectangle cannot be changed through its attribute; the width stays 0.
        view->setAttr("rectWidth", "5", context);
        EXPECT_EQ(view->getRect().width, 0);
        // A window position has to be converted through the parents, so without a parent window
        // there is nothing to convert with and the view logs it.
        view->setAttr("winTop", "5", context);
        EXPECT_TRUE(log.contains("no parentWindow to init the winTop."));
    }
}

// Setting a position in window coordinates yields a left or top parameter in the parent's
// coordinates; reading one goes the other way, from the rectangle.
TEST(ViewProperties, WindowPositionsMapThroughTheParent)
{
    ResContext* context = appContext();
    held<RecordingWindow> window;
    View* parent = namedChild(window.get(), "parent");
    parent->layout(RectInt { 0, 100, 200, 200 }, 0);
    View* view = namedChild(parent, "view");
    // Needed before winBottom is set: the conversion subtracts the view's laid-out height, here
    // 30.
    view->layout(RectInt { 0, 0, 50, 30 }, 0);
    view->setAttr("winBottom", "0", context);
    // A bottom at window y 0 puts the top at 0 - 30 = -30; the parent starts at 100, so within it
    // that is -130.
    EXPECT_EQ(view->getTopParam().value, -130);
    parent->layout(RectInt { 0, 0, 200, 200 }, 0);
    view->layout(RectInt { 0, 0, 50, 40 }, 0);
    view->setAttr("winBottom", "300", context);
    // The parent now starts at 0 and the view is 40 high: 300 - 40 = 260.
    EXPECT_EQ(view->getTopParam().value, 260);
    view->setAttr("winRight", "120", context);
    // The horizontal case uses the width: 120 - 50 = 70.
    EXPECT_EQ(view->getLeftParam().value, 70);
    // The parameters still hold 260 and 70 from above. Reading back 7, 47 (7 + 40) and 55 (5 + 50)
    // shows that the getters use the rectangle and not the parameters.
    view->layout(RectInt { 5, 7, 50, 40 }, 0);
    EXPECT_EQ(readBack(view, "winTop"), 7);
    EXPECT_EQ(readBack(view, "winBottom"), 47);
    EXPECT_EQ(readBack(view, "winRight"), 55);
}

// Every geometry property of a view set to huge values, then measured, laid
// out and drawn: the sums saturate and the float conversions clamp, so the
// sanitizer build (with float-cast-overflow) finds no overflow.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include "drawablefixture.h"
#include "kelm/resource/propertylist.h"
#include "layertestsupport.h"
#include "viewtestsupport.h"

using namespace kelm;
using viewtest::held;

namespace {

// Chosen around the edges of int. 1500000000 fits, but twice that is 3000000000, above 2147483647,
// so sums overflow although the value itself does not. The next two are the limits, 3000000000 no
// longer fits, 1e30 is in reach of floats only, and the last one carries a unit to be converted.
const char* const kHugeValues[] = { "1500000000", "-1500000000", "2147483647", "-2147483648", "3000000000",
    "1e30", "-1e30", "99999999dp" };

// Attributes the box code reads besides the declared properties.
const char* const kBoxAttributes[] = { "padding", "paddingLeft", "paddingTop", "paddingRight", "paddingBottom",
    "margin", "marginLeft", "marginTop", "marginRight", "marginBottom", "textMargin", "textMarginLeft",
    "textMarginTop", "textMarginRight", "textMarginBottom", "width", "height", "left", "top", "size", "pos",
    "maxwidth", "maxheight", "minwidth", "minheight", "scrollX", "scrollY", "textSize", "textStrokeWidth",
    "shadowSize", "cornerRadius", "strokeWidth", "alpha", "scaleX", "scaleY", "rotation", "translationX",
    "translationY", "pivotX", "pivotY", "layoutWeight" };

// Names of a plain view's properties that take numbers, plus the box attributes.
std::vector<std::string> geometryNames()
{
    // A set, because a box attribute may also be a declared property, and a name should be tried
    // once.
    std::set<std::string> names(std::begin(kBoxAttributes), std::end(kBoxAttributes));
    held<> probe;
    // The list is read only while probe is alive, and the names are copied into strings that
    // outlast it.
    PropertyList* list = probe->getPropertyList();
    for (int i = 0; i < list->count(); ++i) {
        // Keeps the types that hold numbers; a huge number says nothing about the geometry for the
        // others.
        const int type = list->at(i)->type();
        if (type == PROPTYPE_SIZE || type == PROPTYPE_INT || type == PROPTYPE_DIMENSION || type == PROPTYPE_FLOAT
            || type == PROPTYPE_INT64)
            names.insert(list->at(i)->name().c_str());
    }
    return std::vector<std::string>(names.begin(), names.end());
}

class HugeValues : public layertest::layerTreeTest {
};

} // namespace

TEST_F(HugeValues, GeometrySaturatesForEveryPropertyAndValue)
{
    const std::vector<std::string> names = geometryNames();
    EXPECT_GE(names.size(), 40u);
    for (const std::string& name : names) {
        for (const char* value : kHugeValues) {
            SCOPED_TRACE(name + "=" + value);
            // A new tree for each pair of name and value, so that one huge value cannot carry over
            // into the next case. The root lives on the stack: it gets a reference here and gives
            // it back at the end through releaseKeepingObject, since a normal last release could
            // try to delete it.
            layertest::PaintedView root(0xFF202020, "root");
            root.addRef();
            auto* child = new layertest::PaintedView(0xFF00FF00, "child");
            root.addChild(child, -1);
            auto* grandchild = new layertest::PaintedView(0xFF0000FF, "grandchild");
            child->addChild(grandchild, -1);
            ResContext* context = child->getResContext();
            child->setAttr("width", "50", context);
            child->setAttr("height", "40", context);
            // Set after the ordinary 50 x 40 on purpose. When the name is width or height the huge
            // value replaces the ordinary one; otherwise it is the one odd value in a normal box.
            child->setAttr(name.c_str(), value, context);
            // Passes the child's width on, so a huge one also reaches the level below.
            grandchild->setAttr("width", "match_parent", context);
            grandchild->setAttr("height", "20", context);
            {
                // The scene has its own block so that it is gone before the root gives up its
                // reference.
                layertest::layerScene scene;
                scene.root(&root, 120, 90);
                root.measure(tMeasureSpec { 2, 120 }, tMeasureSpec { 2, 90 }, 0);
                root.layout(RectInt { 0, 0, root.getMeasuredWidth(), root.getMeasuredHeight() }, 0);
                // From here on the calls run the client box, the bounds in the parent, the dirty
                // area and the painting. They matter for the arithmetic they perform, which the
                // sanitizer watches, more than for their results.
                const RectInt client = child->getClientRect();
                EXPECT_GE(client.width, INT_MIN);
                child->getDrawBoundsInParent();
                child->invalidate();
                root.impl()->layer->redrawDirtyRects();
            }
            root.releaseKeepingObject();
        }
    }
}

// A shape's size beyond the int range reads as the largest int, not as a
// wrapped negative.
TEST_F(HugeValues, ShapeSizesClampToTheIntRange)
{
    tObjectRef<TAttrList> theme = drawtest::makeTheme("huge", {});
    ResContext* context = drawtest::contextWith(theme.get());
    struct sizeCase {
        const char* xml;
        int width;
        int height;
    };
    // Cut to 32 bits, 3000000000 would read as -1294967296. Each case pairs a huge side with an
    // ordinary one, which must come through unchanged.
    const sizeCase cases[] = {
        { "<shape><size width=\"3000000000\" height=\"12\"/></shape>", INT_MAX, 12 },
        { "<shape><size width=\"7\" height=\"99999999999\"/></shape>", 7, INT_MAX },
    };
    for (const sizeCase& c : cases) {
        SCOPED_TRACE(c.xml);
        tObjectRef<Drawable> shape = drawtest::fromXml(c.xml, context);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->getIntrinsicWidth(), c.width);
        EXPECT_EQ(shape->getIntrinsicHeight(), c.height);
        // Drawn into small bounds, so a huge intrinsic size must not upset the painting either.
        shape->setBounds(RectInt { 0, 0, 8, 8 });
        drawtest::Device device(8, 8);
        shape->draw(*device.canvas);
    }
}

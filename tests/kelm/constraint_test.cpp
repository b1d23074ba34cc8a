/*
 * Checks attribute bindings between views on a small tree of fake views. A test adds bindings from
 * "@ct:" expressions or by code; the load pass then resolves the source paths of the XML ones and
 * registers each binding as a dependant of its source. After that, setting a source attribute
 * changes nothing by itself: updateLayoutDependants or updateOtherDependants has to be called on
 * the source to evaluate its dependants again. Results are read back from the fake views'
 * attributes, the host's list of calls and captured log lines.
 */
#include <gtest/gtest.h>

#include <string>
#include "fakebindinghost.h"
#include "kelm/view/objectpath.h"
#include "kelm/view/tviewbindings.h"
#include "kelmlog.h"

using kelm::BINDING_LAYOUT;
using kelm::BINDING_OTHER;
using kelm::ViewBindings;
using kelmtest::fakeBindingHost;
using kelmtest::fakeView;

namespace {

const int kMask = -2;

// win(1) { panel(2) { item(3) }, chk(4), lbl(5), box(6) { inner(7) } }
class ConstraintTest : public ::testing::Test {
protected:
    // The sizes give whole results in the expressions below: 500/5 = 100 and 300-10 = 290. The
    // pointers returned by add() are borrowed; the parent's children list owns the view, so
    // clearing that list leaves the pointer dangling.
    ConstraintTest()
    {
        m_panel = m_window.add("panel", 2);
        m_item = m_panel->add("item", 3);
        m_check = m_window.add("chk", 4);
        m_label = m_window.add("lbl", 5);
        m_box = m_window.add("box", 6);
        m_inner = m_box->add("inner", 7);
        m_panel->set("rectWidth", 500);
        m_panel->set("rectheight", 300);
        m_check->set("checked", 0);
        m_host.windows.push_back(&m_window);
    }

    // The views' own XML completes children first, then the window's.
    void loadAll()
    {
        // The item comes before its panel and inner before its box, so a parent completes after
        // its children. With false an unresolved source stays pending; the window's call with true
        // is the final pass.
        for (fakeView* view : { m_item, m_panel, m_check, m_label, m_inner, m_box })
            ViewBindings::onDidXmlLoaded(view, false);
        ViewBindings::onDidXmlLoaded(&m_window, true);
    }

    // "<unset>" means that no value was applied at all, which differs from the "<empty>" text of a
    // binding that ran but yielded nothing.
    std::string attr(fakeView* view, const char* name)
    {
        auto it = view->attrs.find(name);
        return it == view->attrs.end() ? "<unset>" : fakeBindingHost::textOf(it->second);
    }

    fakeBindingHost m_host;
    // Declared after m_host and so destroyed before it; m_host.windows keeps a plain pointer to
    // this member.
    fakeView m_window { "win", 1, kelm::CLASSID_WINDOW };
    fakeView* m_panel { nullptr };
    fakeView* m_item { nullptr };
    fakeView* m_check { nullptr };
    fakeView* m_label { nullptr };
    fakeView* m_box { nullptr };
    fakeView* m_inner { nullptr };
};

} // namespace

TEST_F(ConstraintTest, ObjectPathsResolveFromTheStartView)
{
    kelm::Object* app = &m_host.app;
    struct tcase {
        fakeView* start;
        const char* path;
        kelm::Object* expected;
    };
    // "self" matches without case while view names need the exact one, so SELF resolves and WIN
    // does not. From the item two parent steps reach the window; four run past the root and give
    // null, as does a path whose first segment is not found.
    const tcase cases[] = {
        { m_item, "", m_item },
        { m_item, "self", m_item },
        { m_item, "SELF", m_item },
        { m_item, "parent", m_panel },
        { m_item, "parent::parent", &m_window },
        { m_item, "window", &m_window },
        { m_item, "parentWindow", &m_window },
        { m_item, "app", app },
        { m_item, "chk", m_check },
        { m_item, "win", &m_window },   // the window's own name, exact case
        { m_item, "WIN", nullptr },
        { m_item, "box::inner", m_inner },
        { m_item, "parent::chk", m_check },
        { m_item, "nothing::chk", nullptr },
        { m_item, "parent::parent::parent::parent", nullptr },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kelm::resolveObjectPath(c.start, TAnsiString(c.path)), c.expected);
    }
    // without a window: a single name is searched among the view's descendants
    fakeView loose("loose", 50);
    fakeView* child = loose.add("leaf", 51);
    EXPECT_EQ(kelm::resolveObjectPath(&loose, TAnsiString("leaf")), child);
    kelmtest::traceCapture log("ObjectPaths");
    // The search among descendants holds for a single name. The same leaf asked for as a second
    // segment gives null and a log line, which is why the capture starts before this call.
    EXPECT_EQ(kelm::resolveObjectPath(&loose, TAnsiString("self::leaf")), nullptr);
    EXPECT_TRUE(log.contains("unable resolve object:self::leaf"));
}

TEST_F(ConstraintTest, XmlBindingsFollowTheirSources)
{
    EXPECT_TRUE(ViewBindings::addFromXml(m_item, "width", BINDING_LAYOUT, "@ct:parent.rectWidth/5", kMask));
    EXPECT_TRUE(ViewBindings::addFromXml(m_item, "height", BINDING_LAYOUT, "@ct:parent.rectheight-10", kMask));
    EXPECT_TRUE(ViewBindings::addFromXml(m_label, "enable", BINDING_OTHER, "@ct:chk.checked", kMask));
    EXPECT_TRUE(ViewBindings::addFromXml(m_label, "text", BINDING_OTHER, "@ct:app.appName", kMask));
    // A plain value is not a binding, and the prefix is compared with case, so "@CT:" is refused
    // as well.
    EXPECT_FALSE(ViewBindings::addFromXml(m_label, "alpha", BINDING_OTHER, "50", kMask));
    EXPECT_FALSE(ViewBindings::addFromXml(m_label, "alpha", BINDING_OTHER, "@CT:chk.checked", kMask));
    // Adding just records the expression; nothing is evaluated before the load pass.
    EXPECT_EQ(attr(m_item, "width"), "<unset>");

    loadAll();
    EXPECT_EQ(attr(m_item, "width"), "100");
    EXPECT_EQ(attr(m_item, "height"), "290");
    EXPECT_EQ(attr(m_label, "enable"), "0");
    EXPECT_EQ(attr(m_label, "text"), "app:appName");

    // the parent's rectangle changes
    m_host.calls.clear();
    m_panel->set("rectWidth", 1000);
    ViewBindings::updateLayoutDependants(m_panel);
    EXPECT_EQ(attr(m_item, "width"), "200");
    // a rectangle change re-evaluates only layout bindings
    ViewBindings::updateOtherDependants(m_panel);
    // The height is applied again although its source kept its value, 300-10 = 290: the update
    // runs over the panel's layout dependants without asking which attribute changed. The call for
    // the other dependants adds no entry to the list.
    EXPECT_EQ(m_host.calls, (std::vector<std::string> { "apply item.width=200", "apply item.height=290" }));

    // the check box's state changes
    m_check->set("checked", 1);
    ViewBindings::updateOtherDependants(m_check);
    EXPECT_EQ(attr(m_label, "enable"), "1");
}

TEST_F(ConstraintTest, OwnAttributesAndBracketedExpressions)
{
    m_item->set("rectheight", 40);
    m_item->set("height", 30);
    // A name without a dot reads the view's own attribute, 40*2 = 80. In the next expression the
    // brackets decide the result: (30+10)*2 = 80, where 30+10*2 would be 50.
    ViewBindings::addFromXml(m_item, "width", BINDING_LAYOUT, "@ct:rectheight*2", kMask);
    ViewBindings::addFromXml(m_item, "minWidth", BINDING_LAYOUT, "@ct:(self.height+10)*2", kMask);
    loadAll();
    EXPECT_EQ(attr(m_item, "width"), "80");
    EXPECT_EQ(attr(m_item, "minWidth"), "80");
}

TEST_F(ConstraintTest, AMalformedExpressionLeavesTheAttribute)
{
    kelmtest::traceCapture log("MalformedBinding");
    m_item->set("width", 7);
    // One closing bracket too many: the evaluation gives up with a log line about unmatched
    // brackets, so the 7 set above stays and is not replaced by 100.
    ViewBindings::addFromXml(m_item, "width", BINDING_LAYOUT, "@ct:(parent.rectWidth))/5", kMask);
    loadAll();
    EXPECT_EQ(attr(m_item, "width"), "7");
    EXPECT_TRUE(log.contains("括号不匹配"));
}

TEST_F(ConstraintTest, ASecondXmlBindingOfAnAttributeIsDropped)
{
    ViewBindings::addFromXml(m_item, "width", BINDING_LAYOUT, "@ct:parent.rectWidth/5", kMask);
    // The first binding stays in force, so the result is 500/5 = 100 and not 500/2 = 250.
    ViewBindings::addFromXml(m_item, "width", BINDING_LAYOUT, "@ct:parent.rectWidth/2", kMask);
    loadAll();
    EXPECT_EQ(attr(m_item, "width"), "100");
}

TEST_F(ConstraintTest, ReferencesIntoPartsLoadedLaterResolveInTheFinalPass)
{
    ViewBindings::addFromXml(m_item, "width", BINDING_LAYOUT, "@ct:later.rectWidth", kMask);
    ViewBindings::onDidXmlLoaded(m_item, false);
    // still pending: nothing of that name yet
    ASSERT_NE(m_item->bindings->pendingLayoutBindings, nullptr);
    EXPECT_EQ(m_item->bindings->pendingLayoutBindings->items.size(), 1u);
    fakeView* later = m_window.add("later", 8);
    later->set("rectWidth", 64);
    // The final pass on the window alone is enough to finish the item's pending binding; the item
    // is not completed a second time. It also registers the item with its new source, which the
    // change to 65 below relies on.
    ViewBindings::onDidXmlLoaded(&m_window, true);
    EXPECT_EQ(attr(m_item, "width"), "64");
    later->set("rectWidth", 65);
    ViewBindings::updateLayoutDependants(later);
    EXPECT_EQ(attr(m_item, "width"), "65");
}

TEST_F(ConstraintTest, AnUnresolvedReferenceIsLoggedAndEvaluatesEmpty)
{
    kelmtest::traceCapture log("UnresolvedBinding");
    ViewBindings::addFromXml(m_label, "text", BINDING_OTHER, "@ct:ghost.text", kMask);
    loadAll();
    EXPECT_TRUE(log.contains("View::onDidXmlLoaded():can't resolve view:ghost"));
    // The binding is still applied with an empty source, hence "<empty>" and not "<unset>".
    EXPECT_EQ(attr(m_label, "text"), "<empty>");
}

TEST_F(ConstraintTest, BindingsByCodeReplaceAndMoveTheirRegistration)
{
    m_check->set("rectWidth", 11);
    m_label->set("rectWidth", 22);
    kelm::tAttrValue two;
    two.setInt(kelm::TYPE_INT_DEC, 2);
    // With 3 the source is multiplied by the operand, 11*2 = 22. The call asks the host for a
    // layout and sets bit 0 of bindingFlags; the value arrives in afterLayoutPass, which clears
    // the bit again.
    ViewBindings::addConstrait(m_item, TAnsiString("width"), m_check, TAnsiString("rectWidth"), 3, two);
    EXPECT_EQ(m_host.calls.back(), "layout item");
    ASSERT_NE(m_check->bindings->layoutDependants, nullptr);
    EXPECT_EQ(m_check->bindings->layoutDependants->entries.size(), 1u);
    EXPECT_EQ(m_item->bindings->bindingFlags & 1u, 1u);
    ViewBindings::afterLayoutPass(m_item);
    EXPECT_EQ(attr(m_item, "width"), "22");
    EXPECT_EQ(m_item->bindings->bindingFlags & 1u, 0u);

    // Binding the same attribute to another source must take the entry out of the old source's
    // list, or m_check would go on driving the width. With 0 the operand has no effect and the
    // label's own 22 comes through.
    ViewBindings::addConstrait(m_item, TAnsiString("width"), m_label, TAnsiString("rectWidth"), 0, two);
    EXPECT_TRUE(m_check->bindings->layoutDependants->entries.empty());
    EXPECT_EQ(m_label->bindings->layoutDependants->entries.size(), 1u);
    ViewBindings::updateLayoutDependants(m_label);
    EXPECT_EQ(attr(m_item, "width"), "22");
    kelm::Object* source = nullptr;
    EXPECT_TRUE(ViewBindings::findConstrait(m_item, TAnsiString("width"), &source));
    EXPECT_EQ(source, m_label);

    ViewBindings::removeConstrait(m_item, TAnsiString("width"));
    // The source pointer is optional; null asks just whether a binding exists.
    EXPECT_FALSE(ViewBindings::findConstrait(m_item, TAnsiString("width"), nullptr));
    EXPECT_TRUE(m_label->bindings->layoutDependants->entries.empty());
    // removing an attribute without a binding does nothing
    ViewBindings::removeConstrait(m_item, TAnsiString("height"));

    // the view itself as source is named "self"
    ViewBindings::addConstrait(m_label, TAnsiString("text"), m_label, TAnsiString("rectWidth"), 0, two);
    EXPECT_TRUE(ViewBindings::findConstrait(m_label, TAnsiString("text"), &source));
    EXPECT_EQ(source, m_label);
}

TEST_F(ConstraintTest, RemovingAllBindingsLeavesNoDependants)
{
    ViewBindings::addFromXml(m_label, "enable", BINDING_OTHER, "@ct:chk.checked", kMask);
    // An expression with two sources registers with both, so chk holds two entries, one for each
    // bound attribute, and box holds one. Removing the label's bindings has to clean both lists
    // and leaves its own set null.
    ViewBindings::addFromXml(m_label, "visible", BINDING_OTHER, "@ct:chk.checked|box.checked", kMask);
    loadAll();
    EXPECT_EQ(m_check->bindings->otherDependants->entries.size(), 2u);
    ViewBindings::removeAllItems(m_label, BINDING_OTHER);
    EXPECT_TRUE(m_check->bindings->otherDependants->entries.empty());
    EXPECT_TRUE(m_box->bindings->otherDependants->entries.empty());
    EXPECT_EQ(m_label->bindings->otherBindings, nullptr);
}

TEST_F(ConstraintTest, ADependantThatIsGoneIsLoggedAndSkipped)
{
    ViewBindings::addFromXml(m_inner, "enable", BINDING_OTHER, "@ct:chk.checked", kMask);
    ViewBindings::addFromXml(m_label, "enable", BINDING_OTHER, "@ct:chk.checked", kMask);
    loadAll();
    // From here on m_inner dangles and must not be used. The entry held by chk still names id 7,
    // and its failed lookup must not keep the label from being updated.
    m_box->children.clear(); // inner destroyed without removing its bindings
    kelmtest::traceCapture log("GoneDependant");
    m_check->set("checked", 1);
    ViewBindings::updateOtherDependants(m_check);
    EXPECT_TRUE(log.contains("View::onDidXmlLoaded():can't resolve view:id:7,dstAttr:enable"));
    EXPECT_EQ(attr(m_label, "enable"), "1");
}

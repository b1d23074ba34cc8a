// Views inflated from layout XML through the component registry: default
// styles, the element's style, themes, local resource packages, includes,
// and re-theming.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelmlog.h"
#include "resfixtures.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

namespace {

// Records the attributes applied to it, in order.
class RecordingView : public View {
public:
    const char* className() const override { return "RecordingView"; }
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override
    {
        // value.text may be null, and appending a null pointer to a std::string is undefined, so a
        // missing text is recorded as empty: "name=".
        std::string entry = name;
        entry += "=";
        entry += value.text ? value.text : "";
        m_applied.push_back(entry);
        // The base call makes the attribute take effect as well as being recorded; the tests read
        // tags, paddings and colours back from these same views.
        return View::onInitWithAttrObject(name, value, context);
    }
    // Puts ";" after each entry, the last one included, so "tag=9" and "name=root" give
    // "tag=9;name=root;". Expected strings must end with ";".
    std::string applied() const
    {
        std::string all;
        for (const std::string& entry : m_applied)
            all += entry + ";";
        return all;
    }
    // Public so that a test can clear what inflation recorded and then see only what a later step
    // applies.
    std::vector<std::string> m_applied;
};

// T needs a default constructor. The object is returned without a reference being taken here;
// inflate() takes the one the tests hold.
template <typename T>
class creatorOf : public ComponentRegister::Creator {
public:
    Component* create(ResContext*) override { return new T(); }
};

// A theme whose "kelm:viewStyle" names a default style with a theme-dependent
// text colour, plus the colour itself.
Theme* makeTheme(const char* name, const char* foreground, Style* viewStyle)
{
    auto* theme = new Theme(name);
    // The caller receives the theme with this reference and must release it, as TearDown does for
    // both themes.
    theme->addRef();
    tAttrValue styleValue;
    // Both themes are given the same Style object, so switching between them changes only what
    // "colorFore" resolves to, not the default style.
    styleValue.setObject(viewStyle);
    theme->setAttr("kelm:viewStyle", styleValue);
    theme->addAttrText("colorFore", foreground, ACCEPT_ALL, nullptr);
    return theme;
}

// Each test gets a light and a dark theme around one shared default style. Inflation starts from
// the light theme, and a test switches by assigning m_current.
class ViewLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_package = restest::testPackages();
        // The registered names are the XML element names, so <RecView> creates a recording view
        // and <View> a plain one. Registration goes through static functions and outlives the
        // fixture object, which is why TearDown has to undo it.
        ComponentRegister::registerCreator("RecView", new creatorOf<RecordingView>());
        ComponentRegister::registerCreator("View", new creatorOf<View>());
        m_viewStyle = new Style("viewStyle");
        m_viewStyle->addRef();
        // Kept as the text "?colorFore" and resolved through the view's context when the colour is
        // read: 0xFF111111 under the light theme, 0xFF222222 under the dark one. It is the style's
        // only theme-dependent entry.
        m_viewStyle->addAttrText("textColor", "?colorFore", ACCEPT_ALL, nullptr);
        m_viewStyle->addAttrText("paddingLeft", "1", ACCEPT_ALL, nullptr);
        m_viewStyle->addAttrText("tag", "5", ACCEPT_ALL, nullptr);
        m_light = makeTheme("light", "#ff111111", m_viewStyle);
        m_dark = makeTheme("dark", "#ff222222", m_viewStyle);
        m_current = m_light;
        // The hook reads m_current at each call, so assigning that field is enough to change the
        // application theme. It captures this, and m_current holds no reference of its own: it has
        // to point at m_light or m_dark.
        m_scope.hooks().applicationTheme = [this]() -> TAttrList* { return m_current; };
        m_context = ResContextCache::abtainContext(m_package, m_light);
        // The reference is given back at once, which leaves m_context a borrowed pointer that
        // neither TearDown nor a test may release again.
        m_context->release();
    }
    void TearDown() override
    {
        ComponentRegister::unregisterCreator("RecView");
        ComponentRegister::unregisterCreator("View");
        m_dark->release();
        m_light->release();
        m_viewStyle->release();
    }
    View* inflate(const char* text)
    {
        // Gives the caller one reference, to be dropped with release() at the end of the test.
        // ASSERT_NE cannot be used here because it needs a function returning void; hence
        // EXPECT_NE plus an explicit null check.
        Component* component = Component::createFromXmlText(text, m_context, nullptr);
        EXPECT_NE(component, nullptr);
        if (!component)
            return nullptr;
        component->addRef();
        EXPECT_TRUE(component->isKindOf(CLASSID_VIEW));
        return static_cast<View*>(component);
    }
    static uint32_t textColorOf(View* view)
    {
        // Works on a local copy of the first colour item. Passing the view's own context is what
        // makes a "?" colour follow the theme that this view currently sees.
        tAttrValue item(view->getTextColor().items().at(0).value);
        return item.readColor(view->getResContext());
    }

    hooksScope m_scope;
    Resources* m_package { nullptr };
    Style* m_viewStyle { nullptr };
    Theme* m_light { nullptr };
    Theme* m_dark { nullptr };
    Theme* m_current { nullptr };
    ResContext* m_context { nullptr };
};

} // namespace

TEST_F(ViewLoad, StyleEntriesComeFirstThenAttributesThenChildren)
{
    // "tag" is set both here and in the default style, so it shows which one wins and at which
    // position. The other attributes appear only on the element.
    View* root = inflate("<RecView name=\"root\" tag=\"9\" marginTop=\"2\" paddingRight=\"3\">"
                         "<RecView name=\"a\"/><RecView name=\"b\" float=\"true\"/></RecView>");
    ASSERT_NE(root, nullptr);
    auto* recorder = static_cast<RecordingView*>(root);
    // The default style's entries in its order, the element's "tag" taking
    // the style's place; then the attributes the style does not set.
    EXPECT_EQ(recorder->applied(),
        "textColor=?colorFore;paddingLeft=1;tag=9;name=root;marginTop=2;paddingRight=3;");
    EXPECT_EQ(root->getTag(), 9);
    EXPECT_EQ(root->getPaddings().left, 1);
    EXPECT_EQ(textColorOf(root), 0xFF111111u);
    // The shared default style is untouched.
    EXPECT_STREQ(m_viewStyle->findAttr("tag")->text, "5");
    EXPECT_EQ(childNames(root), "a b");
    View* b = root->findViewByName("b", false);
    EXPECT_TRUE(b->impl()->isFloat);
    // b has no tag of its own and so keeps the style's 5, while the root's 9 stays with the root.
    EXPECT_EQ(b->getTag(), 5);
    // Comparing the masked value with 0x11 requires both bits to be set; a plain truth test would
    // pass with just one of them.
    EXPECT_EQ(root->measureDirty() & 0x11, 0x11u);
    root->release();
}

TEST_F(ViewLoad, AThemeChangeAppliesExactlyTheThemeDependentAttributesAgain)
{
    View* root = inflate("<RecView name=\"root\" marginTop=\"2\"><RecView name=\"kid\"/></RecView>");
    ASSERT_NE(root, nullptr);
    auto* kid = static_cast<RecordingView*>(root->findViewByName("kid", false));
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(textColorOf(kid), 0xFF111111u);
    // Drops the entries recorded during inflation; without this the comparisons below would also
    // see paddingLeft, tag, name and marginTop.
    static_cast<RecordingView*>(root)->m_applied.clear();
    kid->m_applied.clear();
    // Has to come before onThemeChanged(), because the application theme hook answers with
    // whatever m_current points at when it is called.
    m_current = m_dark;
    root->onThemeChanged();
    // paddingLeft=1 and tag=5 come from the same style but hold plain values, so they are not
    // applied a second time.
    EXPECT_EQ(static_cast<RecordingView*>(root)->applied(), "textColor=?colorFore;");
    EXPECT_EQ(kid->applied(), "textColor=?colorFore;");
    EXPECT_EQ(textColorOf(kid), 0xFF222222u);
    EXPECT_EQ(root->getResContext()->getTheme(), m_dark);
    // marginTop was not applied again, yet its value must survive the theme change.
    EXPECT_EQ(root->getMargins().top, 2);
    root->release();
}

TEST_F(ViewLoad, ElementStyleAndThemeFromThePackage)
{
    // Created before either inflation, so that the messages logged while the broken view is built
    // are captured.
    kelmtest::traceCapture log("style");
    View* root = inflate("<View name=\"root\" style=\"app.theme\" theme=\"app.child\"/>");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->impl()->style, nullptr);
    EXPECT_NE(root->impl()->style->findAttr("colorPrimary"), nullptr);
    ASSERT_NE(root->getTheme(), nullptr);
    EXPECT_EQ(root->getTheme()->getName(), "app.child");
    ResContext* context = root->getResContext();
    ASSERT_NE(context->getTheme(), nullptr);
    // The merged theme: the application's entries, then the view's own.
    EXPECT_NE(context->getTheme()->findAttr("colorPrimary"), nullptr);
    EXPECT_NE(context->getTheme()->findAttr("colorFore"), nullptr);
    root->release();

    // Names that cannot be resolved are logged, but the view is still created: inflate() itself
    // expects a non-null component.
    View* broken = inflate("<View style=\"no.such\" theme=\"none.either\"/>");
    EXPECT_TRUE(log.contains("can not resolve style:no.such"));
    EXPECT_TRUE(log.contains("can not resolve theme:none.either"));
    broken->release();
}

TEST_F(ViewLoad, AViewsOwnThemeWinsOverWhatItInherits)
{
    View* root = inflate("<View name=\"root\"><View name=\"kid\"/></View>");
    ASSERT_NE(root, nullptr);
    View* kid = root->findViewByName("kid", false);
    ASSERT_NE(kid, nullptr);
    auto* own = new Theme("own");
    own->addAttrText("colorFore", "#ff333333", ACCEPT_ALL, nullptr);
    own->addRef();
    // Sets the field directly, with no theme change notification, so the test asks for the merged
    // theme explicitly afterwards.
    kid->impl()->theme = own;
    Theme* merged = kid->getMergedTheme();
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged->findAttr("colorFore"), nullptr);
    EXPECT_STREQ(merged->findAttr("colorFore")->text, "#ff333333");
    // What the own theme does not set still comes from above.
    EXPECT_NE(merged->findAttr("kelm:viewStyle"), nullptr);
    root->release();
}

// The <resources> element stands before the child that uses it. Both the style "local" and the
// string "hello" are defined there and looked up while "a" is being built.
TEST_F(ViewLoad, LocalResourcesServeTheChildrenAfterThem)
{
    View* root = inflate("<View name=\"root\">"
                         "<resources><style name=\"local\"><item name=\"paddingRight\">11</item></style>"
                         "<string name=\"hello\">Hi there</string></resources>"
                         "<View name=\"a\" style=\"local\" text=\"@string/hello\"/></View>");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->impl()->ownsResources);
    ASSERT_NE(root->impl()->resources, nullptr);
    // The root answers with its own local package, and the child below must return the same
    // pointer, which it inherits from the root.
    EXPECT_EQ(root->getResources(), root->impl()->resources);
    View* a = root->findViewByName("a", false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPaddings().right, 11);
    EXPECT_EQ(a->getText().toUtf8(), "Hi there");
    EXPECT_EQ(a->getResources(), root->impl()->resources);
    root->release();
}

// The included views land after "before", where the <include> element stands. A plain attribute
// goes to inc1, and one prefixed with a view name, as in deep.tag, goes to the view of that name.
TEST_F(ViewLoad, IncludesAddTheirViewsAndForwardAttributes)
{
    View* root = inflate("<View name=\"root\"><View name=\"before\"/>"
                         "<include file=\"layouts/viewpart.xml\" tag=\"33\" deep.tag=\"44\"/></View>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), "before inc1 inc2");
    EXPECT_EQ(root->findViewByName("inc1", false)->getTag(), 33);
    // The search passes true here, unlike the lookups of inc1 and inc2, because "deep" is not a
    // direct child of the root.
    EXPECT_EQ(root->findViewByName("deep", true)->getTag(), 44);
    // The include's tag="33" does not spread to the second included view, which stays at 5.
    EXPECT_EQ(root->findViewByName("inc2", false)->getTag(), 5);
    // Once inflation is done, no child-added listener may be left behind on the view that
    // contained the include.
    EXPECT_EQ(root->impl()->childAddedListeners.size(), 0u);
    root->release();
}

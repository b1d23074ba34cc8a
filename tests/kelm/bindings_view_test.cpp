// "@ct:" bindings over real views without a window around them, through the
// binding host the views use when no other is installed: visibility changes
// reach other dependants, bindings go with their view, a pair that feeds
// itself settles. Bindings in shown windows: bindings_window_test.cpp.

#include <gtest/gtest.h>
#include "kelm/view/bindinghost.h"
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewbindinghost.h"
#include "kelm/resource/rescontext.h"
#include "kelm/view/tviewbindings.h"
#include "kelmlog.h"
#include "resfixtures.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

namespace {

template <typename T>
class creatorOf : public ComponentRegister::Creator {
public:
    Component* create(ResContext*) override { return new T(); }
};

class BindingsOverViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComponentRegister::registerCreator("TestWindow", new creatorOf<RecordingWindow>());
        ComponentRegister::registerCreator("View", new creatorOf<View>());
        m_context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
        m_context->release();
    }
    void TearDown() override
    {
        if (m_root)
            m_root->release();
        ComponentRegister::unregisterCreator("TestWindow");
        ComponentRegister::unregisterCreator("View");
    }
    View* inflate(const char* text)
    {
        Component* component = Component::createFromXmlText(text, m_context, nullptr);
        EXPECT_NE(component, nullptr);
        if (!component)
            return nullptr;
        component->addRef();
        m_root = static_cast<View*>(component);
        return m_root;
    }
    View* find(const char* name) { return m_root->findViewByName(name, true); }
    // Measures and lays the root out at the size until no marks are left;
    // the number of passes it took.
    int layoutRoot(int width, int height, int maxPasses = 8)
    {
        int passes = 0;
        do {
            m_root->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, width },
                tMeasureSpec { tMeasureSpec::MODE_EXACT, height }, 0);
            m_root->layout(RectInt { 0, 0, width, height }, 0);
            ++passes;
        } while ((m_root->layoutDirty() || m_root->measureDirty()) && passes < maxPasses);
        return passes;
    }

    hooksScope m_scope;
    ResContext* m_context { nullptr };
    View* m_root { nullptr };
};

} // namespace

TEST_F(BindingsOverViews, TheViewsHostIsInUseWhenNoOtherIsInstalled)
{
    EXPECT_EQ(BindingHost::instance(), &ViewBindingHost::shared());
}

// Whoever installs binding hooks (a test's recording host, a later
// application) keeps them: reading the hooks must not put the defaults back.
TEST(BindingHooks, InstalledBindingHooksStayInstalled)
{
    viewtest::hooksScope scope;
    int removed = 0;
    int loaded = 0;
    scope.hooks().removeBindings = [&](View*) { ++removed; };
    scope.hooks().bindingsLoaded = [&](View*) { ++loaded; };
    ViewHooks::instance().removeBindings(nullptr);
    ViewHooks::instance().bindingsLoaded(nullptr);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(loaded, 1);
}

TEST_F(BindingsOverViews, AVisibilityChangeReevaluatesOtherDependants)
{
    inflate("<TestWindow name=\"win\">"
            "<View name=\"source\"/>"
            "<View name=\"mirror\" visible=\"@ct:source.visible\"/>"
            "</TestWindow>");
    ASSERT_NE(m_root, nullptr);
    View* source = find("source");
    View* mirror = find("mirror");
    EXPECT_EQ(mirror->getVisibility(), VISIBILITY_SHOWN);
    source->setVisibility(VISIBILITY_HIDDEN);
    EXPECT_EQ(mirror->getVisibility(), VISIBILITY_HIDDEN);
}

TEST_F(BindingsOverViews, ADestroyedViewLeavesItsSourcesDependantLists)
{
    inflate("<TestWindow name=\"win\">"
            "<View name=\"box\"/>"
            "<View name=\"follower\" enable=\"@ct:box.checked\"/>"
            "</TestWindow>");
    ASSERT_NE(m_root, nullptr);
    View* box = find("box");
    View* follower = find("follower");
    ASSERT_EQ(box->impl()->bindings->otherDependants->entries.size(), 1u);
    m_root->removeChild(follower);
    EXPECT_TRUE(box->impl()->bindings->otherDependants->entries.empty());
    // Nothing is left to reach the freed view.
    box->setChecked(true);
}

TEST_F(BindingsOverViews, TwoLayoutBindingsThatFeedEachOtherSettle)
{
    // Each follows the other's width: one pass moves "b" to "a"'s width, the
    // next finds nothing changed.
    inflate("<TestWindow name=\"win\">"
            "<View name=\"a\" width=\"@ct:b.rectWidth\" height=\"10\"/>"
            "<View name=\"b\" width=\"@ct:a.rectWidth\" height=\"10\"/>"
            "</TestWindow>");
    ASSERT_NE(m_root, nullptr);
    View* a = find("a");
    View* b = find("b");
    a->setSize(40, 10);
    const int passes = layoutRoot(300, 100);
    EXPECT_LT(passes, 8);
    EXPECT_EQ(a->getRect().width, b->getRect().width);
}

/*
 * Checks how components are built from XML: tags are looked up in a register, attributes are
 * written through property lists, children and includes are attached, and theme references are
 * resolved again when the theme changes. A test component appends its callbacks to one global
 * list, so a test can compare the order of a whole load. Tests that inflate tags register them
 * first, and contexts are released once the work with them is done. Failures are checked by return
 * value and by captured log lines together.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>
#include "kelm/resource/component.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/style.h"
#include "kelm/core/tattrlist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlload.h"
#include "resfixtures.h"
#include "kelmlog.h"
#include "support/testprocess.h"

using namespace kelm;

namespace {

// Shared by the whole process and not emptied between tests, so a test that compares it clears it
// just before loading.
std::vector<std::string> g_events;

// A component that records what happens to it, keeps its children and
// handles includes the way views do.
class TestComponent : public Component, public ComponentClient {
public:
    // The component is its own client, so it receives its own load callbacks.
    TestComponent() { setClient(this); }
    // Runs before the members and the base class are torn down, so the base destructor is not left
    // with a client pointer to a part of the object that is already gone.
    ~TestComponent() override { setClient(nullptr); }

    // Properties are bound to the addresses of the members, so applying an attribute writes
    // straight into them. The members must live as long as the list.
    void onInitPropertyList(PropertyList* list) override
    {
        list->addProperty("label", PROPTYPE_STRING, &m_label);
        list->addProperty("textColor", PROPTYPE_INT, &m_textColor);
        list->addProperty("size", PROPTYPE_SIZE, &m_size);
    }
    // Records the attribute first, so names that turn out to be unknown are logged too. The base
    // class then matches the name against the property list.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override
    {
        g_events.push_back(std::string("attr:") + name);
        // The result of the theme lookup is dropped: making the lookup is what gets style recorded
        // as depending on the theme. Returning handled keeps style from the base class, where no
        // property of that name is registered here.
        if (strcasecmp(name, "style") == 0) {
            // Reading a style consults the theme.
            if (context->getTheme())
                context->getTheme()->findAttr("colorPrimary");
            return PARSE_HANDLED;
        }
        return Component::onInitWithAttrObject(name, value, context);
    }
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override
    {
        g_events.push_back(std::string("child:") + element->name());
        return Component::onInitWithSubNode(element, context);
    }
    // Answering handled tells the loader that the component deals with the node itself; its
    // attributes and children are then left alone.
    tparseResult onWillLoadXMLNode(XmlNode*, ResContext*) override { return m_takeOver ? PARSE_HANDLED : PARSE_UNHANDLED; }
    // The label goes into the event, which shows that the attributes were applied before the load
    // was reported as done.
    void onDidXmlLoaded(tparseResult) override { g_events.push_back("loaded:" + std::string(m_label.c_str())); }
    tparseResult onInitWithIncludeNode(XmlAttribute* first, XmlNode* includedRoot, ResContext* context) override
    {
        g_events.push_back(std::string("include:") + includedRoot->name());
        // The included root is loaded like an ordinary child, and onDidCreateComponent appends it
        // to m_children. The old count is therefore the index of the first component the include
        // added; if nothing could be made, added stays null.
        const size_t before = m_children.size();
        initWithSubNodeList(includedRoot, context);
        Component* added = m_children.size() > before ? m_children[before].get() : nullptr;
        // Attributes on the include tag are applied after the included content has loaded, so they
        // override its values. The callback resolves the part before a dot, as in included.label,
        // to a descendant of that name.
        forwardIncludeAttributes(first, added, context, [](Component* from, const char* name) -> Component* {
            return static_cast<TestComponent*>(from)->findDescendant(name);
        });
        return PARSE_HANDLED;
    }
    void onDidCreateComponent(XmlNode*, Component*, Component* child) override
    {
        // The list takes a reference to the new child, so children live as long as their parent.
        // Their order is the order in the XML, which the tests index into.
        m_children.emplace_back(child);
    }
    void onWillDestroyComponent(Component*) override {}

    // Searches depth first, a child before its own descendants, and does not test the component it
    // is called on. With duplicate names the first one met wins; null means no match. The casts
    // require children made by the test creator.
    TestComponent* findDescendant(const char* name)
    {
        for (auto& child : m_children) {
            auto* test = static_cast<TestComponent*>(child.get());
            if (test->getName() == name)
                return test;
            if (TestComponent* deeper = test->findDescendant(name))
                return deeper;
        }
        return nullptr;
    }

    TAnsiString m_label;
    int m_textColor { 0 };
    int m_size { 0 };
    // Has to be set before the load starts, as it is read when the node is about to be loaded.
    bool m_takeOver { false };
    std::vector<tObjectRef<Component>> m_children;
};

// Component's name property is read-only; the test tags set names as views do.
class NamedComponent : public TestComponent {
public:
    void onInitPropertyList(PropertyList* list) override
    {
        TestComponent::onInitPropertyList(list);
        // Binds the property to the storage behind getName(), so a name given in XML is what
        // getName() returns afterwards. This needs getName() to return a reference and not a copy.
        list->addProperty("name", PROPTYPE_STRING, const_cast<TAnsiString*>(&getName()), tAttrValue(), nullptr, 0x0F);
    }
};

// Both test tags create the same class, so a name works on panels and items alike.
struct tTestCreator : ComponentRegister::Creator {
    Component* create(ResContext*) override { return new NamedComponent(); }
};

// Called by each test that inflates tags, so that any of them can run alone under a filter.
void registerTestTags()
{
    ComponentRegister::registerCreator("TestPanel", new tTestCreator());
    ComponentRegister::registerCreator("TestItem", new tTestCreator());
}

// Without an argument the context has no theme, and style lookups in the test component are
// skipped. The caller releases the result.
ResContext* appContext(TAttrList* theme = nullptr)
{
    return ResContextCache::abtainContext(restest::testPackages(), theme);
}

} // namespace

// Run in a fresh process by ComponentIds.StartAtOne.
TEST(ComponentIdsChild, DISABLED_FirstComponentIsOne)
{
    // The exact ids 1 and 2 hold only if nothing in the process has created a component before,
    // hence the separate process.
    tObjectRef<Component> first(new Component());
    tObjectRef<Component> second(new Component());
    EXPECT_EQ(1, first->getId());
    EXPECT_EQ(2, second->getId());
}

TEST(ComponentIds, StartAtOneAndNeverRepeat)
{
    // readlink() writes no terminator; the zeroed buffer and the length reduced by one guarantee
    // it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // Starts this same executable for a single test. The flag for disabled tests is essential:
    // without it gtest would run nothing and still exit with 0, and the check would prove nothing.
    EXPECT_EQ(0,
        testsupport::runProcess({ self, "--gtest_also_run_disabled_tests",
            "--gtest_filter=ComponentIdsChild.DISABLED_FirstComponentIsOne" }));
    // Earlier tests have used up an unknown number of ids here, so only the step from one to the
    // next is checked.
    tObjectRef<Component> a(new Component());
    tObjectRef<Component> b(new Component());
    EXPECT_EQ(a->getId() + 1, b->getId());
    EXPECT_NE(std::string::npos, std::string(b->toString().c_str()).find(",id:" + std::to_string(b->getId())));
}

TEST(Components, InflateLayoutWithIncludes)
{
    registerTestTags();
    ResContext* context = appContext();
    g_events.clear();
    std::vector<std::string> created;
    tObjectRef<Component> root(Component::createComponetFrom("layouts/mainwindow.xml", context,
        [&](XmlNode* element, Component* component) {
            created.push_back(element->name());
            // The callback sees the component before its attributes.
            EXPECT_TRUE(static_cast<TestComponent*>(component)->m_label.isEmpty());
        }));
    ASSERT_TRUE(root);
    auto* panel = static_cast<TestComponent*>(root.get());
    EXPECT_STREQ("root", panel->getName().c_str());
    EXPECT_STREQ("first", panel->m_label.c_str());
    // The include contributes one child, in its place between the two written directly in the
    // layout.
    ASSERT_EQ(3u, panel->m_children.size());
    EXPECT_STREQ("child one", static_cast<TestComponent*>(panel->m_children[0].get())->m_label.c_str());
    // The include's own attribute goes to the included root.
    EXPECT_STREQ("from include", static_cast<TestComponent*>(panel->m_children[1].get())->m_label.c_str());
    EXPECT_STREQ("included", panel->m_children[1]->getName().c_str());
    EXPECT_STREQ("child two", static_cast<TestComponent*>(panel->m_children[2].get())->m_label.c_str());
    // The creation callback is called for the root alone, not for its children or the included
    // item.
    EXPECT_EQ((std::vector<std::string> { "TestPanel" }), created);
    // A component gets its attributes first, then its children, and reports itself loaded last.
    // The included item loads as "in part"; only after that does the second attr:label arrive,
    // which is the include's own label being forwarded.
    const std::vector<std::string> expected { "attr:name", "attr:label", "child:TestItem", "attr:label", "loaded:child one",
        "include:TestItem", "child:TestItem", "attr:name", "attr:label", "loaded:in part", "attr:label", "child:TestItem",
        "attr:label", "loaded:child two", "loaded:first" };
    EXPECT_EQ(expected, g_events);
    context->release();
}

TEST(Components, IncludeFileWinsOverLayoutAndAttributesForward)
{
    registerTestTags();
    ResContext* context = appContext();
    // An empty label list means the include produced no child. A null log means that no message is
    // looked for.
    struct tCase {
        const char* text;
        std::vector<std::string> labels;
        const char* log;
    };
    // The tag name ignores case but the attribute name does not: FILE counts as missing. When both
    // file and layout are given, file is used, so the bad layout path does no harm. A dotted name
    // that finds no component is logged and dropped, while the included item stays.
    const tCase cases[] = {
        { "<TestPanel><include layout='layouts/part.xml'/></TestPanel>", { "in part" }, nullptr },
        { "<TestPanel><INCLUDE file='layouts/part.xml' layout='layouts/nothing.xml'/></TestPanel>", { "in part" }, nullptr },
        { "<TestPanel><include FILE='layouts/part.xml'/></TestPanel>", {}, "missing file attr in include-node." },
        { "<TestPanel><include file='layouts/part.xml' included.label='dotted'/></TestPanel>", { "dotted" }, nullptr },
        { "<TestPanel><include file='layouts/part.xml' ghost.label='x'/></TestPanel>", { "in part" },
            "invalid attr:ghost.label:x" },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each case, so a message from one case cannot satisfy the next.
        kelmtest::traceCapture log("components_include");
        tObjectRef<Component> root(Component::createFromXmlText(c.text, context, nullptr));
        ASSERT_TRUE(root);
        std::vector<std::string> labels;
        for (auto& child : static_cast<TestComponent*>(root.get())->m_children)
            labels.push_back(static_cast<TestComponent*>(child.get())->m_label.c_str());
        EXPECT_EQ(c.labels, labels);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << log.text();
        }
    }
    context->release();
}

TEST(Components, SelfIncludeStopsAtTheDepthLimit)
{
    registerTestTags();
    ResContext* context = appContext();
    kelmtest::traceCapture log("components_selfinclude");
    tObjectRef<Component> root(Component::createComponetFrom("layouts/self.xml", context, nullptr));
    ASSERT_TRUE(root);
    // Follows the first child down and counts the steps, so the root itself is not included. The
    // load must still succeed: reaching the limit cuts off the innermost include and keeps the
    // levels already built.
    int depth = 0;
    for (Component* level = root.get(); !static_cast<TestComponent*>(level)->m_children.empty();
         level = static_cast<TestComponent*>(level)->m_children[0].get())
        ++depth;
    EXPECT_EQ(ResObject::kMaxIncludeDepth, depth);
    EXPECT_TRUE(log.contains("include too deep, stopped at:layouts/self.xml"));
    context->release();
}

TEST(Components, RegistryFailures)
{
    registerTestTags();
    ResContext* context = appContext();
    struct tCase {
        const char* layout;
        std::vector<const char*> logs;
    };
    // Three ways to fail: an unregistered root tag, a file that does not exist, and a file that is
    // not XML. Each must return null and log its cause as well as the path that failed.
    const tCase cases[] = {
        { "layouts/unknown.xml", { "unknow component:NoSuchTag", "load xml failed:layouts/unknown.xml" } },
        { "layouts/missing.xml", { "no node in xml.", "load xml failed:layouts/missing.xml" } },
        { "file/readme.txt", { "ParseXML Error :", "load xml failed:file/readme.txt" } },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.layout);
        kelmtest::traceCapture log("components_registry");
        EXPECT_EQ(nullptr, Component::createComponetFrom(c.layout, context, nullptr));
        for (const char* line : c.logs)
            EXPECT_TRUE(log.contains(line)) << line;
    }
    // Tags ignore case; an unknown child is skipped, its siblings are made.
    tObjectRef<Component> root(Component::createFromXmlText(
        "<testpanel><TESTITEM label='a'/><Unknown/><tEsTiTeM label='b'/></testpanel>", context, nullptr));
    ASSERT_TRUE(root);
    // Two, not three: the unknown tag in the middle leaves no gap or null entry in the list.
    EXPECT_EQ(2u, static_cast<TestComponent*>(root.get())->m_children.size());
    context->release();
}

TEST(Components, WillLoadTakingOverSkipsAttributesAndChildren)
{
    registerTestTags();
    ResContext* context = appContext();
    // 44 is the length of the text without its terminator and has to change along with it. The
    // parsed tree belongs to the caller, so the unique_ptr deletes it.
    auto root = std::unique_ptr<XmlNode>(loadXmlResourceFromText("<TestPanel label='x'><TestItem/></TestPanel>", 44));
    ASSERT_TRUE(root);
    // Created directly and not through the register, because the flag must be set before the node
    // is loaded.
    tObjectRef<TestComponent> panel(new TestComponent());
    panel->m_takeOver = true;
    g_events.clear();
    // Taking over counts as success. The loaded callback still comes, with an empty label, because
    // no attribute was applied.
    EXPECT_TRUE(panel->initWithXmlNode(root.get(), context));
    EXPECT_TRUE(panel->m_label.isEmpty());
    EXPECT_TRUE(panel->m_children.empty());
    EXPECT_EQ(2, panel->loadState());
    EXPECT_EQ((std::vector<std::string> { "loaded:" }), g_events);
    context->release();
}

TEST(Components, ThemeDependenciesAreRecordedAndReapplied)
{
    Resources* app = restest::testPackages();
    Style* theme = app->getStyle("app.theme");
    Style* builtinTheme = Resources::builtinResources()->getStyle("theme.default");
    ASSERT_NE(nullptr, theme);
    // Two contexts that differ in their theme: attributes are set under the first, and the second
    // stands for the theme being switched to.
    ResContext* context = appContext(theme);
    ResContext* other = appContext(builtinTheme);
    kelmtest::traceCapture log("components_theme");
    tObjectRef<TestComponent> component(new TestComponent());
    // A value starting with ? is resolved in the theme of the context. The attribute name is
    // remembered along with the value, so it can be resolved again under another theme.
    EXPECT_EQ(PARSE_HANDLED, component->setAttr("textColor", "?colorPrimary", context));
    EXPECT_EQ(static_cast<int>(0xFF06A8FF), component->m_textColor);
    ASSERT_NE(nullptr, component->themeDependencies());
    EXPECT_NE(nullptr, component->themeDependencies()->findAttr("textColor"));
    // A plain colour replaces the reference, so the entry must go; otherwise the next theme change
    // would overwrite the colour set here.
    component->setAttr("textColor", "#ff0000", context);
    EXPECT_EQ(nullptr, component->themeDependencies()->findAttr("textColor"));
    component->setAttr("textColor", "?colorPrimary", context);
    component->setAttr("textColor", "?colorPrimary", context);
    EXPECT_TRUE(log.contains("ignore remove same theme.init.attr") || component->themeDependencies()->findAttr("textColor"));
    // The value is not a reference, but the theme was read while it was applied, and that alone
    // gets it recorded. The plain label below reads no theme and leaves no entry.
    component->setAttr("style", "app.child", context);
    EXPECT_NE(nullptr, component->themeDependencies()->findAttr("style"));
    component->setAttr("label", "plain", context);
    EXPECT_EQ(nullptr, component->themeDependencies()->findAttr("label"));
    EXPECT_EQ(PARSE_UNHANDLED, component->setAttr("noSuchAttribute", "1", context));
    EXPECT_TRUE(log.contains("Component::initAttr(),unknow attr in Component() : noSuchAttribute,value:1")) << log.text();

    // textColor is looked up again and takes the colour of the new theme. style is recorded too,
    // but its stored value app.child cannot be resolved as a reference, so it is skipped with a
    // log line.
    component->doUpdateTheme(other);
    EXPECT_EQ(static_cast<int>(0xFF112233), component->m_textColor);
    EXPECT_TRUE(log.contains("Component::doUpdateTheme(),value is no ref,so ignore:style"));
    context->release();
    other->release();
}

TEST(Components, PropertyAtDefaultByType)
{
    ResContext* context = appContext();
    // The start values match the defaults given below, so the properties begin at their defaults.
    // The struct is declared before the component, which holds pointers into it and is therefore
    // destroyed first.
    struct tMembers {
        int size { 0 };
        float number { 0 };
        uint8_t flag { 1 };
        TAnsiString text;
        int option { 0 };
    } m;
    tObjectRef<Component> component(new Component());
    PropertyList* list = component->getPropertyList();
    Property* size = list->addProperty("size", PROPTYPE_SIZE, &m.size, tAttrValue("0"));
    Property* number = list->addProperty("number", PROPTYPE_FLOAT, &m.number, tAttrValue("0.5"));
    Property* flag = list->addProperty("flag", PROPTYPE_BOOL, &m.flag, tAttrValue("true"));
    // A default that is already a typed boolean, where the others are text; both forms must
    // compare correctly.
    tAttrValue parsedFalse;
    parsedFalse.setInt(TYPE_INT_BOOLEAN, 0);
    // Shares m.flag with the property above but has the opposite default. Once the flag is set to
    // false, this one is at its default and the other is not.
    Property* falseDefault = list->addProperty("off", PROPTYPE_BOOL, &m.flag, parsedFalse);
    Property* text = list->addProperty("text", PROPTYPE_STRING, &m.text, tAttrValue("x"));
    Property* option = list->addAlignmentProperty("align", &m.option, tAttrValue("none"));
    Property* noDefault = list->addProperty("plain", PROPTYPE_INT, &m.size);
    // Without a default there is nothing to differ from, so the property counts as being at its
    // default.
    EXPECT_TRUE(component->isPropertyAtDefault(noDefault));
    EXPECT_TRUE(component->isPropertyAtDefault(size));
    EXPECT_TRUE(component->isPropertyAtDefault(number));
    EXPECT_TRUE(component->isPropertyAtDefault(flag));
    EXPECT_TRUE(component->isPropertyAtDefault(text));
    EXPECT_TRUE(component->isPropertyAtDefault(option));
    // Applying text writes through the bound pointers into m, and the later checks compare those
    // members with the defaults.
    size->applyAttrText(context, component.get(), "4px");
    number->applyAttrText(context, component.get(), "1.5");
    flag->applyAttrText(context, component.get(), "false");
    text->applyAttrText(context, component.get(), "words");
    option->applyAttrText(context, component.get(), "left");
    EXPECT_FALSE(component->isPropertyAtDefault(size));
    EXPECT_FALSE(component->isPropertyAtDefault(number));
    EXPECT_FALSE(component->isPropertyAtDefault(flag));
    EXPECT_EQ(0, m.flag);
    EXPECT_TRUE(component->isPropertyAtDefault(falseDefault));
    EXPECT_FALSE(component->isPropertyAtDefault(text));
    EXPECT_FALSE(component->isPropertyAtDefault(option));
    context->release();
}

// "@ct:" bindings and "action" texts in real windows on the null port:
// bindings follow a parent resize and a check box, are resolved in the
// window's final pass, settle or stop within the capped layout passes, and
// follow the window's maximize and restore; actions dispatch to a recording
// window, views and application.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kelm/resource/componentregister.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/resource/rescontext.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/window/window_impl.h"
#include "kelmlog.h"
#include "resfixtures.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

// Turns a call into one comparable text. All four argument places are printed, absent ones as
// "<null>", so "min" without arguments gives "min <null> <null> <null> <null>" and differs from a
// call with empty strings.
std::string line(const char* head, const char* a1, const char* a2, const char* a3, const char* a4)
{
    std::string text = head ? head : "<null>";
    for (const char* arg : { a1, a2, a3, a4 })
        text += std::string(" ") + (arg ? arg : "<null>");
    return text;
}

// Records the commands and assignments that reach it; its "maxmize" answers
// the window's state while it changes.
class RecordingWindow : public Window {
public:
    bool doCommand(const char* command, const char* a1, const char* a2, const char* a3, const char* a4) override
    {
        // Recorded but not passed to the base, so "close" or "min" has no effect and the window
        // lives on for the next row of a test.
        m_calls.push_back(line(command, a1, a2, a3, a4));
        return true;
    }
    tparseResult initAttr(const char* name, tAttrValue& value, ResContext* context) override
    {
        // Passed on after recording, since the window needs its attributes. Loading a layout
        // therefore fills m_calls too, and tests clear it before they fire anything. The text may
        // be null.
        m_calls.push_back(std::string("assign ") + name + "=" + (value.text ? value.text : ""));
        return Window::initAttr(name, value, context);
    }
    bool getAttrValue(const char* name, tAttrValue& out) override
    {
        // Only this name is answered here; the others keep the base's answer.
        if (std::string(name) != "maxmize")
            return Window::getAttrValue(name, out);
        out.clear();
        // Read straight from the window's implementation, so a binding on "window.maxmize" sees
        // the state at the moment it is evaluated.
        out.setInt(TYPE_INT_BOOLEAN, windowImpl()->maximizing ? 1 : 0);
        return true;
    }
    std::vector<std::string> m_calls;
};

// Stands in as the receiver of commands aimed at a view, keeping them instead of acting on them.
class RecordingView : public View {
public:
    bool doCommand(const char* command, const char* a1, const char* a2, const char* a3, const char* a4) override
    {
        m_calls.push_back(line(command, a1, a2, a3, a4));
        return true;
    }
    std::vector<std::string> m_calls;
};

class RecordingApplication : public Application {
public:
    bool doCommand(View* sender, ResContext*, const char* command, const char* a1, const char* a2,
        const char* a3) override
    {
        // The application gets one argument less than a window does, so the fourth place is filled
        // with "<null>". The sender's name is added because the same command may come from
        // different views.
        m_calls.push_back(line(command, a1, a2, a3, nullptr) + " from " + (sender ? sender->getName().c_str() : ""));
        return true;
    }
    bool setProperty(const char* name, const tAttrValue& value, ResContext* context) override
    {
        m_calls.push_back(std::string("assign ") + name + "=" + (value.text ? value.text : ""));
        // The base still handles the property after it is recorded, and its answer is passed back.
        return Application::setProperty(name, value, context);
    }
    std::vector<std::string> m_calls;
};

template <typename T>
class creatorOf : public ComponentRegister::Creator {
public:
    Component* create(ResContext* context) override
    {
        T* made = new T();
        // The context is handed to the new object only when there is one.
        if (context)
            made->initWithResContext(context);
        return made;
    }
};

class windowBindingsTest : public windowTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it sets up the port and the application that are
        // used and replaced below.
        windowTest::SetUp();
        delete app;
        app = new RecordingApplication();
        // Lets the new application's start message through now, so that it does not mix with what
        // a test does.
        port->pumpUntilIdle();
        ComponentRegister::registerCreator("RecWindow", new creatorOf<RecordingWindow>());
        ComponentRegister::registerCreator("RecView", new creatorOf<RecordingView>());
        // Other tests of the process may have taken the plain tag away.
        ComponentRegister::registerCreator("View", new creatorOf<View>());
        m_context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
        // The reference that came with the context is given back at once; m_context is a borrowed
        // pointer from here on, which the tests do not release.
        m_context->release();
    }
    void TearDown() override
    {
        // The tags are taken out again before the base fixture ends, so later tests do not find
        // these creators.
        ComponentRegister::unregisterCreator("RecWindow");
        ComponentRegister::unregisterCreator("RecView");
        ComponentRegister::unregisterCreator("View");
        windowTest::TearDown();
    }
    // The window of the layout, shown and laid out; the fixture holds it.
    RecordingWindow* load(const char* text)
    {
        Component* component = Component::createFromXmlText(text, m_context, nullptr);
        EXPECT_NE(component, nullptr);
        // A layout whose root is not a window gives null and leaves win unset, which is what the
        // tests assert on before going further.
        if (!component || !component->isKindOf(CLASSID_WINDOW))
            return nullptr;
        win = static_cast<Window*>(component);
        // The reference held through win; the fixture drops it at the end.
        win->addRef();
        win->show();
        // Showing alone is not enough: the pump lets the first layout and the final pass of the
        // bindings finish, so sizes can be read as soon as this returns.
        port->pumpUntilIdle();
        // The check above only proves a Window. The cast is right because the layouts here have
        // "RecWindow" as their root tag, which makes a RecordingWindow.
        return static_cast<RecordingWindow*>(win);
    }
    View* find(const char* name) { return win->findViewByName(name, true); }
    // Holds as long as app is the one SetUp put in place.
    RecordingApplication* recordingApp() { return static_cast<RecordingApplication*>(app); }

    ResContext* m_context { nullptr };
};

} // namespace

TEST_F(windowBindingsTest, aLayoutBindingFollowsTheWindowsSize)
{
    load("<RecWindow width=\"500\" height=\"300\">"
         "<View name=\"fifth\" width=\"@ct:parent.rectWidth/5\" height=\"@ct:parent.rectheight-10\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    View* fifth = find("fifth");
    ASSERT_NE(fifth, nullptr);
    // A fifth of 500 is 100, and 300 less 10 is 290. After the resize to 800 by 200 the same terms
    // give 160 and 190. The property name is written "rectheight" in the layout and found all the
    // same.
    EXPECT_EQ(fifth->getRect().width, 100);
    EXPECT_EQ(fifth->getRect().height, 290);
    win->setSize(800, 200);
    port->pumpUntilIdle();
    EXPECT_EQ(fifth->getRect().width, 160);
    EXPECT_EQ(fifth->getRect().height, 190);
}

TEST_F(windowBindingsTest, anOtherBindingReadingAViewLoadedLaterFollowsTheCheckBox)
{
    // "pick" reads a view that is not loaded yet when its own XML is done:
    // the window's final pass registers it.
    load("<RecWindow width=\"300\" height=\"200\">"
         "<View name=\"pick\" enable=\"@ct:checkboxSelFolder.checked\"/>"
         "<View name=\"checkboxSelFolder\" checked=\"true\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    View* pick = find("pick");
    View* box = find("checkboxSelFolder");
    ASSERT_NE(pick, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(pick->isEnabled());
    // No pump follows: bindings on properties outside the layout are applied as part of the change
    // itself.
    box->setChecked(false);
    EXPECT_FALSE(pick->isEnabled());
    box->setChecked(true);
    EXPECT_TRUE(pick->isEnabled());
}

TEST_F(windowBindingsTest, layoutBindingsThatFeedEachOtherStop)
{
    // Each width is to be 10 more than the other, which no pair of widths can satisfy, so only the
    // limit on layout passes ends this.
    load("<RecWindow width=\"400\" height=\"100\">"
         "<View name=\"a\" width=\"@ct:b.rectWidth+10\" height=\"10\"/>"
         "<View name=\"b\" width=\"@ct:a.rectWidth+10\" height=\"10\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    // The marks must be gone although the widths never agreed; a mark left behind would ask for
    // another layout on each turn.
    EXPECT_EQ(win->layoutDirty(), 0u);
    EXPECT_EQ(win->measureDirty(), 0u);
    // Nothing keeps the loop busy afterwards.
    EXPECT_LT(port->pumpUntilIdle(), 10);
}

TEST_F(windowBindingsTest, aChainOfLayoutBindingsFollowsItsSourceWhateverTheChildOrder)
{
    // "c" reads "b", which reads "a": each source comes later in child order.
    load("<RecWindow width=\"400\" height=\"100\">"
         "<View name=\"c\" width=\"@ct:b.rectWidth\" height=\"10\"/>"
         "<View name=\"b\" width=\"@ct:a.rectWidth\" height=\"10\"/>"
         "<View name=\"a\" width=\"30\" height=\"10\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    View* a = find("a");
    View* b = find("b");
    View* c = find("c");
    // The 30 has to travel from "a" through "b" to "c" against the child order, so one look at
    // each view in order would not carry it all the way.
    EXPECT_EQ(b->getRect().width, 30);
    EXPECT_EQ(c->getRect().width, 30);
    // Changing only the source must move the whole chain again, not just the view that reads it
    // directly.
    a->setSize(50, 10);
    port->pumpUntilIdle();
    EXPECT_EQ(b->getRect().width, 50);
    EXPECT_EQ(c->getRect().width, 50);
    EXPECT_EQ(win->layoutDirty(), 0u);
    EXPECT_EQ(win->measureDirty(), 0u);
}

TEST_F(windowBindingsTest, aFeedingPairSettlesAtItsWidths)
{
    load("<RecWindow width=\"400\" height=\"100\">"
         "<View name=\"a\" width=\"@ct:b.rectWidth+10\" height=\"10\"/>"
         "<View name=\"b\" width=\"@ct:parent.rectWidth/20\" height=\"10\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    // "b" takes a twentieth of the window's 400, which is 20, and "a" adds 10 to that and gets 30.
    // "a" comes first in child order, so it must be looked at again once "b" has its width. Unlike
    // the pair above, these widths have a solution.
    EXPECT_EQ(find("a")->getRect().width, 30);
    EXPECT_EQ(find("b")->getRect().width, 20);
    EXPECT_EQ(win->layoutDirty(), 0u);
    EXPECT_EQ(win->measureDirty(), 0u);
}

TEST_F(windowBindingsTest, aLayoutParameterSetAtRunTimeGoesThroughTheLayout)
{
    load("<RecWindow width=\"400\" height=\"100\">"
         "<View name=\"v\" width=\"20\" height=\"10\"/>"
         "<View name=\"other\" width=\"5\" height=\"10\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    View* v = find("v");
    View* other = find("other");
    const RectInt before = v->getRect();
    // Remembers how many rectangles were painted so far, so that only those presented after the
    // change are joined below.
    const size_t presented = platformWindow()->getPresentedRects().size();
    // Set as text at run time, as a layout file would give it, and reported as handled.
    EXPECT_EQ(v->setAttr("width", "60", m_context), PARSE_HANDLED);
    EXPECT_EQ(v->setAttr("left", "7", m_context), PARSE_HANDLED);
    port->pumpUntilIdle();
    EXPECT_EQ(v->getRect().width, 60);
    EXPECT_EQ(v->getRect().x, 7);
    // The widened part is painted.
    RectInt painted;
    const std::vector<RectInt>& rects = platformWindow()->getPresentedRects();
    for (size_t i = presented; i < rects.size(); ++i)
        painted.unite(rects[i]);
    // The view's new area, at x 7 and 60 wide. Cutting the joined rectangles down to it must give
    // it back whole, or some part of it was not painted.
    const RectInt widened { 7, before.y, 60, before.height };
    EXPECT_EQ(painted.intersected(widened), widened) << painted.toString().c_str();
    // An unrelated layout keeps the new size.
    other->setSize(8, 10);
    port->pumpUntilIdle();
    // Had the width been written to the rectangle only, the layout started by the other view would
    // have put it back to 20.
    EXPECT_EQ(v->getRect().width, 60);
    EXPECT_EQ(other->getRect().width, 8);
}

TEST_F(windowBindingsTest, aBindingAddedByCodeAppliesInTheWindowsNextPass)
{
    load("<RecWindow width=\"300\" height=\"200\">"
         "<View name=\"source\" width=\"30\" height=\"10\"/>"
         "<View name=\"copy\" width=\"5\" height=\"10\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    View* source = find("source");
    View* copy = find("copy");
    tAttrValue two;
    two.setInt(TYPE_INT_DEC, 2);
    // The operand is 2, and the copy gets twice the source's width: 30 gives 60, and 50 later
    // gives 100.
    ViewBindings::addConstrait(copy, "width", source, "rectWidth", 3, two);
    // Adding the binding does not move the view; it still has its written width until the next
    // layout pass.
    EXPECT_EQ(copy->getRect().width, 5);
    port->pumpUntilIdle();
    EXPECT_EQ(copy->getRect().width, 60);
    source->setSize(50, 10);
    port->pumpUntilIdle();
    EXPECT_EQ(copy->getRect().width, 100);
}

TEST_F(windowBindingsTest, maximizeAndRestoreReevaluateTheWindowsDependants)
{
    load("<RecWindow width=\"300\" height=\"200\">"
         "<View name=\"restoreBtn\" enable=\"@ct:window.maxmize\"/>"
         "</RecWindow>");
    ASSERT_NE(win, nullptr);
    View* button = find("restoreBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    // The port's callback is called directly, without a maximize command. The button must follow
    // before any pump, so the window has to re-evaluate its dependants inside this call.
    win->onPlatformWinMaximize();
    EXPECT_TRUE(button->isEnabled());
    win->onPlatformWinRestore();
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(windowBindingsTest, actionsDispatchToTheWindowViewsAndApplication)
{
    // Set up before loading, because the message about the missing receiver is logged while the
    // layout loads.
    kelmtest::traceCapture log("resovle");
    RecordingWindow* window = load(
        "<RecWindow name=\"main\" width=\"300\" height=\"200\">"
        "<View name=\"closeBtn\" action=\"click:window.close\"/>"
        "<View name=\"minBtn\" action=\"dbclick:window.min\"/>"
        "<View name=\"rename\" action=\"click:window.onChangeFileName(1)\"/>"
        "<View name=\"settings\" action=\"click:app.showModal(settingsWindow.xml,false)\"/>"
        "<View name=\"about\" action=\"click:app.show(aboutWindow.xml)\"/>"
        "<View name=\"modern\" action=\"click:app.theme=(@kelm:style/theme.modern)\"/>"
        "<View name=\"label\"/>"
        "<View name=\"setter\" action=\"click:label.text=(Hello)\"/>"
        "<View name=\"caption\" action=\"click:window.caption=(Dup finder)\"/>"
        "<RecView name=\"self\" action=\"click:refresh\"/>"
        "<View name=\"later\" action=\"click:latecomer.ping(x)\"/>"
        "</RecWindow>");
    ASSERT_NE(window, nullptr);
    // A receiver that cannot be found is reported but does not cost the view its action, as the
    // end of this test shows.
    EXPECT_TRUE(log.contains("can't resovle view in action : click:latecomer.ping(x)"));

    // One row for each notification fired. A null in a call column means that recorder must stay
    // empty, so a command sent to the wrong receiver fails as well. "minBtn" appears twice: its
    // action is bound to the double click, so "vc" must do nothing and "vdc" must run it.
    const struct {
        const char* view;
        const char* notification;
        const char* windowCall;
        const char* appCall;
    } rows[] = {
        { "closeBtn", "vc", "close <null> <null> <null> <null>", nullptr },
        { "minBtn", "vc", nullptr, nullptr },
        { "minBtn", "vdc", "min <null> <null> <null> <null>", nullptr },
        { "rename", "vc", "onChangeFileName 1 <null> <null> <null>", nullptr },
        { "settings", "vc", nullptr, "showModal settingsWindow.xml false <null> <null> from settings" },
        { "about", "vc", nullptr, "show aboutWindow.xml <null> <null> <null> from about" },
        { "modern", "vc", nullptr, "assign theme=@kelm:style/theme.modern" },
        { "caption", "vc", "assign caption=Dup finder", nullptr },
    };
    for (const auto& row : rows) {
        // Both recorders start each row empty; the window's also holds the assignments made while
        // loading.
        window->m_calls.clear();
        recordingApp()->m_calls.clear();
        View* view = find(row.view);
        ASSERT_NE(view, nullptr) << row.view;
        view->fireNotify(row.notification, 0);
        if (row.windowCall) {
            // Asserted, not just expected, because the next line reads the first entry.
            ASSERT_EQ(window->m_calls.size(), 1u) << row.view;
            EXPECT_EQ(window->m_calls[0], row.windowCall);
        } else {
            EXPECT_TRUE(window->m_calls.empty()) << row.view;
        }
        if (row.appCall) {
            ASSERT_EQ(recordingApp()->m_calls.size(), 1u) << row.view;
            EXPECT_EQ(recordingApp()->m_calls[0], row.appCall);
        } else {
            EXPECT_TRUE(recordingApp()->m_calls.empty()) << row.view;
        }
    }

    find("setter")->fireNotify("vc", 0);
    // An assignment to a view reaches its property, and the brackets around the value are not part
    // of it.
    EXPECT_EQ(find("label")->getText().toUtf8(), "Hello");

    // The action "refresh" names no receiver, so the view that holds it gets the command. The cast
    // fits because "self" is made from the "RecView" tag.
    auto* self = static_cast<RecordingView*>(find("self"));
    self->fireNotify("vc", 0);
    ASSERT_EQ(self->m_calls.size(), 1u);
    EXPECT_EQ(self->m_calls[0], "refresh <null> <null> <null> <null>");

    // The receiver is looked up at each firing: once it exists, it is reached.
    auto* latecomer = new RecordingView();
    // The name is what the action looks for, so it is enough to give the view that name and add it
    // to the window.
    latecomer->setName("latecomer");
    window->addChild(latecomer);
    find("later")->fireNotify("vc", 0);
    ASSERT_EQ(latecomer->m_calls.size(), 1u);
    EXPECT_EQ(latecomer->m_calls[0], "ping x <null> <null> <null>");
}

TEST_F(windowBindingsTest, aRealClickRunsTheActionOnce)
{
    RecordingWindow* window = load("<RecWindow width=\"300\" height=\"200\">"
                                   "<View name=\"closeBtn\" width=\"40\" height=\"20\" action=\"click:window.close\"/>"
                                   "</RecWindow>");
    ASSERT_NE(window, nullptr);
    // "wxl" again: the one-shot binding listeners are gone.
    window->fireNotify("wxl", 0);
    // Drops the assignments recorded while loading, so that only the click's command can be
    // counted.
    window->m_calls.clear();
    // Goes through the platform window's mouse input instead of fireNotify(), so hit testing and
    // click detection take part.
    platformWindow()->injectMouse(516, 10, 10, 0x10);
    platformWindow()->injectMouse(522, 10, 10, 0);
    port->pumpUntilIdle();
    // Exactly one call: if the second "wxl" had bound the action again, the same click would have
    // sent "close" twice.
    ASSERT_EQ(window->m_calls.size(), 1u);
    EXPECT_EQ(window->m_calls[0], "close <null> <null> <null> <null>");
}

} // namespace windowtest

/*
 * Checks the text form of view actions from parsing through to the call a click makes. The grammar
 * tests hand strings straight to ViewAction::parse and compare the notify name, the handler kind
 * and the bundle's items. The fixture tests bind a text to a view with updateActionText, fire a
 * notify through the fake host and compare the strings the host recorded in calls. Binding has to
 * come before the fire, and both listeners and calls live on in the fixture, so the table test
 * clears them between rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "fakebindinghost.h"
#include "kelm/view/viewaction.h"
#include "kelmlog.h"

using kelm::tViewAction;
using kelm::ViewAction;
using kelmtest::fakeView;

namespace {

// Reads each bundle entry as a C string. A null entry becomes "<null>", because a std::string
// can't be built from a null pointer and an absent object must stay distinct from an empty text.
std::vector<std::string> items(tViewAction& action)
{
    std::vector<std::string> list;
    for (int i = 0; i < action.bundle.count(); ++i) {
        const char* text = static_cast<const char*>(action.bundle.getAt(i));
        list.push_back(text ? text : "<null>");
    }
    return list;
}

// A window holding a button and a label, as a layout would give them.
class ViewActionTest : public ::testing::Test {
protected:
    ViewActionTest()
    {
        m_button = m_window.add("btn", 2);
        m_label = m_window.add("label", 3);
        m_host.windows.push_back(&m_window);
    }

    // The fire directly after the binding works only while the window isn't loading; otherwise the
    // binding is still waiting. "vc" is the name that click parses to, "vdc" the one for dbclick.
    void bindAndClick(const char* action, const char* notify = "vc")
    {
        ViewAction::updateActionText(m_button, action);
        m_host.fire(m_button, notify);
    }

    kelmtest::fakeBindingHost m_host;
    fakeView m_window { "mainWindow", 1, kelm::CLASSID_WINDOW };
    fakeView* m_button { nullptr };
    fakeView* m_label { nullptr };
};

} // namespace

TEST(ViewActionGrammar, ParsesEventTargetAndArguments)
{
    struct tcase {
        const char* text;
        const char* notify;
        tViewAction::tHandler handler;
        std::vector<std::string> items;
    };
    // Items run object, member, arguments. For example "click:window.go(,b, c)" gives window, go,
    // null, b and " c". Spaces around the object are dropped, as is the @ before label, while an @
    // inside the parentheses stays. The hover row shows that parse accepts an event it has no
    // notify for and leaves the name empty.
    const tcase cases[] = {
        { "click:window.close", "vc", tViewAction::HANDLER_COMMAND, { "window", "close" } },
        { "CLICK:window.min", "vc", tViewAction::HANDLER_COMMAND, { "window", "min" } },
        { "dbclick:window.restore", "vdc", tViewAction::HANDLER_COMMAND, { "window", "restore" } },
        { "click:app.showModal(settingsWindow.xml,false)", "vc", tViewAction::HANDLER_COMMAND,
          { "app", "showModal", "settingsWindow.xml", "false" } },
        { "click:window.onChangeFileName(1)", "vc", tViewAction::HANDLER_COMMAND,
          { "window", "onChangeFileName", "1" } },
        { "click:app.exportcsv(0)", "vc", tViewAction::HANDLER_COMMAND, { "app", "exportcsv", "0" } },
        { "click:app.show(aboutWindow.xml)", "vc", tViewAction::HANDLER_COMMAND,
          { "app", "show", "aboutWindow.xml" } },
        // empty arguments are kept (as null), nothing is trimmed
        { "click:window.go(,b, c)", "vc", tViewAction::HANDLER_COMMAND, { "window", "go", "<null>", "b", " c" } },
        { "click:app.theme=(@kelm:style/theme.modern)", "vc", tViewAction::HANDLER_ASSIGN,
          { "app", "theme", "@kelm:style/theme.modern" } },
        { "click:@label.text=hello", "vc", tViewAction::HANDLER_ASSIGN, { "label", "text", "hello" } },
        { "click: window .close", "vc", tViewAction::HANDLER_COMMAND, { "window", "close" } },
        // no object: the view itself
        { "click:refresh", "vc", tViewAction::HANDLER_COMMAND, { "<null>", "refresh" } },
        { "hover:window.close", "", tViewAction::HANDLER_COMMAND, { "window", "close" } },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.text);
        tViewAction action;
        ASSERT_TRUE(ViewAction::parse(c.text, action));
        EXPECT_STREQ(action.notifyName.c_str(), c.notify);
        EXPECT_EQ(action.handler, c.handler);
        EXPECT_EQ(items(action), c.items);
    }
}

TEST(ViewActionGrammar, RefusesATextWithoutEvent)
{
    kelmtest::traceCapture log("ViewActionGrammar");
    for (const char* text : { "window.close", ":window.close" }) {
        tViewAction action;
        EXPECT_FALSE(ViewAction::parse(text, action));
        // The refused text follows the prefix directly, so the second row looks for two colons in
        // a row and can't be satisfied by the first row's entry.
        EXPECT_TRUE(log.contains(std::string("invalid action defined:") + text));
    }
    tViewAction action;
    EXPECT_FALSE(ViewAction::parse("", action));
}

TEST_F(ViewActionTest, ClicksDispatchToWindowViewsAndApplication)
{
    struct tcase {
        const char* action;
        const char* notify;
        std::string call;
    };
    // A recorded command is its kind, the receiver's name, the method and exactly four arguments,
    // padded with <null>; the fifth argument of refresh(a,b,c,d,e) is dropped. App calls carry the
    // sending view, btn, as well. Both window and parent lead to mainWindow, since the button sits
    // directly in it, and a member without an object goes to the button itself.
    const tcase cases[] = {
        { "click:window.close", "vc", "view mainWindow close <null> <null> <null> <null>" },
        { "click:window.onChangeFileName(1)", "vc", "view mainWindow onChangeFileName 1 <null> <null> <null>" },
        { "click:app.showModal(settingsWindow.xml,false)", "vc",
          "app btn showModal settingsWindow.xml false <null> <null>" },
        { "click:app.show(aboutWindow.xml)", "vc", "app btn show aboutWindow.xml <null> <null> <null>" },
        { "dbclick:label.refresh", "vdc", "view label refresh <null> <null> <null> <null>" },
        { "click:refresh(a,b,c,d,e)", "vc", "view btn refresh a b c d" },
        { "click:app.theme=(@kelm:style/theme.modern)", "vc", "assign app.theme=@kelm:style/theme.modern" },
        { "click:label.text=(Hello.)", "vc", "assign label.text=Hello." },
        { "click:parent.enable=false", "vc", "assign mainWindow.enable=false" },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.action);
        // Without this an earlier row's binding could answer the click too, and the count of one
        // below would no longer speak for this row alone.
        m_button->listeners.clear();
        m_host.calls.clear();
        bindAndClick(c.action, c.notify);
        ASSERT_EQ(m_host.calls.size(), 1u);
        EXPECT_EQ(m_host.calls[0], c.call);
        // a click of the other kind does nothing
        m_host.fire(m_button, std::string(c.notify) == "vc" ? "vdc" : "vc");
        EXPECT_EQ(m_host.calls.size(), 1u);
    }
}

TEST_F(ViewActionTest, WaitsForTheLoadingWindow)
{
    m_window.loadingXml = true;
    ViewAction::updateActionText(m_button, "click:window.close");
    // While the window loads, nothing is attached to the button; one "wxl" listener on the window
    // stands in for the binding. Its key ends in 2, the number the button was added with.
    EXPECT_EQ(m_host.listenerCount(m_button, "vc"), 0u);
    EXPECT_EQ(m_host.listenerCount(&m_window, "wxl"), 1u);
    EXPECT_EQ(m_window.listeners.find("wxl")->second.first, "view.action.init_2");
    m_window.loadingXml = false;
    m_host.fire(&m_window, "wxl");
    // The waiting listener removes itself once it has run, and the click below proves that it
    // attached the real one to the button.
    EXPECT_EQ(m_host.listenerCount(&m_window, "wxl"), 0u);
    m_host.fire(m_button, "vc");
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0], "view mainWindow close <null> <null> <null> <null>");
}

TEST_F(ViewActionTest, UnknownEventsAndReceiversAreLogged)
{
    kelmtest::traceCapture log("ViewActionLogs");
    // This text parses, but with an empty notify name, so it is logged as unknown and the "vc"
    // that follows calls nothing.
    bindAndClick("hover:window.close");
    EXPECT_TRUE(log.contains("unknow action:hover:window.close"));
    EXPECT_TRUE(m_host.calls.empty());

    m_button->listeners.clear();
    bindAndClick("click:later.doIt(x)");
    // Log texts are matched letter for letter, so a reworded message has to be changed here too.
    EXPECT_TRUE(log.contains("can't resovle view in action : click:later.doIt(x)"));
    EXPECT_TRUE(log.contains("missing receiver:later"));
    EXPECT_TRUE(m_host.calls.empty());
    // the receiver is looked up at every click
    m_window.add("later", 9);
    m_host.fire(m_button, "vc");
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0], "view later doIt x <null> <null> <null>");

    // Never added to a window, so the binding is ignored and logged.
    fakeView loose("loose", 20);
    ViewAction::updateActionText(&loose, "click:window.close");
    EXPECT_TRUE(log.contains("ignore updateActionText"));
    ViewAction::updateActionText(m_button, "");
    EXPECT_TRUE(log.contains("action is empty:"));
}

TEST_F(ViewActionTest, ABoundViewGoneBeforeTheWindowLoadedBindsNothing)
{
    m_window.loadingXml = true;
    fakeView* transient = m_window.add("transient", 30);
    ViewAction::updateActionText(transient, "click:window.close");
    // Removes the transient view, the last child added, while its binding still waits for "wxl".
    // The waiting listener must then cope with a missing view and still take itself off the
    // window.
    m_window.children.pop_back();
    m_host.fire(&m_window, "wxl");
    EXPECT_EQ(m_host.listenerCount(&m_window, "wxl"), 0u);
}

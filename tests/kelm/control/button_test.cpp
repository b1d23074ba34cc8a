// Buttons in a window on the null port: hot keys, the Enter key, the drop
// view, hover and press feedback, check boxes and push buttons; and their
// construction from layout tags with the built-in styles.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/controltags.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/tviewbindings.h"
#include "kelmlog.h"
#include "viewtestsupport.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

// Letters need no constant, since the tests pass the capital itself, such as 'S', as the key code.
constexpr uint32_t kVkSpace = 32;
constexpr uint32_t kVkEnter = 13;
constexpr uint32_t kVkControl = 17;

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// Key data as the platform reports it, with the modifiers held (1 ctrl).
uint32_t keyData(bool up, uint32_t mods)
{
    // Only bit 0 of mods has an effect here; a shift or alt bit would be dropped without notice. A
    // release carries two flags more than a press.
    return 1u | (up ? kKeyDataUp | kKeyDataRepeat : 0u) | ((mods & 1) ? kKeyDataCtrl : 0u);
}

} // namespace

TEST(ButtonHotKeys, TheTextIsSplitTrimmedAndReadWithoutCase)
{
    // Both '+' and ',' separate the parts. Modifiers add up, ctrl 1, shift 2 and alt 4, so ctrl
    // with shift gives 3. Of several keys the last one counts, and a word that is no known name
    // gives its first letter, so "f4" reads as 'F'. A modifier alone is accepted with code 0; text
    // without any part gives 2.
    const struct {
        const char* text;
        int result;
        int code;
        int mods;
    } cases[] = {
        { "ctrl + shift + s", 1, 'S', 3 },
        { "Space", 1, 32, 0 },
        { "Ctrl", 1, 0, 1 },
        { "alt,f4", 1, 'F', 4 },
        { "a,b", 1, 'B', 0 },
        { "", 2, 0, 0 },
        { ",+", 2, 0, 0 },
        { " + , ", 2, 0, 0 },
    };
    for (const auto& c : cases) {
        // A new button and a new capture for each case, so neither a key nor a log line of an
        // earlier case can carry over.
        held<Button> button(nullptr);
        kelmtest::traceCapture log("hotkeys");
        EXPECT_EQ(button->parseHotKeys(c.text), c.result) << c.text;
        EXPECT_EQ(button->getHotKeyCode(), c.code) << c.text;
        EXPECT_EQ(button->getHotKeyMods(), c.mods) << c.text;
        // Checked in both directions: the line must appear for a result of 2 and must be absent
        // otherwise.
        EXPECT_EQ(log.contains(std::string("invalid hot keys:") + c.text), c.result == 2) << c.text;
    }
}

// Sets up a window that is not shown yet, so a test can add its views first and call show() when
// it is ready. Input goes through the platform window, as real keys and mouse events would, and
// the clicks that result are collected by button name.
class buttonWindowTest : public windowtest::windowTest {
protected:
    void SetUp() override
    {
        windowtest::windowTest::SetUp();
        registerControlTags();
        window = new Window();
    }
    // Uses the built-in context, so the button gets the theme's look. The listener keeps the name
    // as a bare pointer, so it must outlive the button; string literals do.
    template <typename T>
    T* addButton(const char* name, int width = 120, int height = 30)
    {
        T* button = new T(builtinContext());
        button->setName(name);
        button->setText(wide(name));
        button->setSize(width, height);
        window->addChild(button);
        button->setOnClickListener([this, name](View*, tClickNotifyParams*) { clicks.push_back(name); }, "test");
        return button;
    }
    void show() { showWindow(400, 300, window); }
    // A hidden floating view named "menu" for buttons to drop.
    View* addMenu(int width, int height)
    {
        View* menu = new View();
        menu->setName("menu");
        menu->setSize(width, height);
        menu->setFloat();
        menu->hide();
        window->addChild(menu);
        return menu;
    }
    // The modifiers travel in the key data of each event. Holding ctrl therefore takes both an
    // event for the control key itself and mods = 1 on the letter.
    void key(uint32_t code, bool up, uint32_t mods = 0)
    {
        if (up)
            platformWindow()->injectKeyUp(code, keyData(true, mods));
        else
            platformWindow()->injectKeyDown(code, keyData(false, mods));
    }
    // In window coordinates, so the view must have been laid out, which means calling this after
    // show().
    PointInt centre(View* view)
    {
        const RectInt r = view->getRectInWindow();
        return PointInt { r.x + r.width / 2, r.y + r.height / 2 };
    }
    // Press and release at one point, then the port is pumped so that posted work is done before
    // the caller checks anything. No mouse move is sent; a test that depends on the pointer's
    // position has to inject one first.
    void click(int x, int y)
    {
        platformWindow()->injectMouse(MSG_MOUSE_DOWN_LEFT, x, y, KEYFLAG_LEFT);
        platformWindow()->injectMouse(MSG_MOUSE_UP_LEFT, x, y, 0);
        port->pumpUntilIdle();
    }

    // Created anew in SetUp for each test.
    Window* window { nullptr };
    std::vector<std::string> clicks;
};

TEST_F(buttonWindowTest, AHotKeyClicksTheButtonOnItsRelease)
{
    auto* save = addButton<Button>("save");
    save->parseHotKeys("ctrl+s");
    show();
    key(kVkControl, false, 1);
    key('S', false, 1);
    // Pumped before the check, so that a click posted by the press would already have shown up
    // here.
    port->pumpUntilIdle();
    EXPECT_TRUE(clicks.empty()) << "the press only arms the key";
    key('S', true, 1);
    port->pumpUntilIdle();
    EXPECT_EQ(clicks, std::vector<std::string> { "save" });
    key(kVkControl, true);
}

TEST_F(buttonWindowTest, ParsingAgainReplacesTheRegisteredKey)
{
    auto* save = addButton<Button>("save");
    show();
    save->parseHotKeys("ctrl+s");
    save->parseHotKeys("ctrl+d");
    // Both combinations would record the same name, so the number of entries is the proof: a first
    // key left registered would give two of them.
    for (uint32_t letter : { 'S', 'D' }) {
        key(kVkControl, false, 1);
        key(letter, false, 1);
        key(letter, true, 1);
        key(kVkControl, true);
        port->pumpUntilIdle();
    }
    EXPECT_EQ(clicks, std::vector<std::string> { "save" }) << "only the newer key clicks";
}

TEST_F(buttonWindowTest, AKeyOutlivingItsButtonClicksNothing)
{
    // The key is parsed after show(), with the window already live. Once the button is removed
    // this pointer dangles and must not be used.
    auto* save = addButton<Button>("save");
    show();
    save->parseHotKeys("space");
    // Removing the button destroys it; its key must neither click nor reach it.
    window->removeChild(save);
    key(kVkSpace, false);
    key(kVkSpace, true);
    port->pumpUntilIdle();
    EXPECT_TRUE(clicks.empty());
}

TEST_F(buttonWindowTest, DisabledOrHiddenButtonsIgnoreTheirHotKey)
{
    auto* a = addButton<Button>("a");
    auto* b = addButton<Button>("b");
    // Both keys are set while the buttons are still enabled and visible, so it is the later change
    // of state that must silence them.
    a->parseHotKeys("F");
    b->parseHotKeys("G");
    show();
    a->setEnabled(false);
    b->hide();
    for (uint32_t letter : { 'F', 'G' }) {
        key(letter, false);
        key(letter, true);
    }
    port->pumpUntilIdle();
    EXPECT_TRUE(clicks.empty());
}

TEST_F(buttonWindowTest, EnterClicksTheFocusedButtonOnlyAfterItsOwnKeyDown)
{
    auto* ok = addButton<Button>("ok");
    show();
    window->setFocusView(ok);
    // The release comes first without a press, as when the focus moved here while Enter was held
    // down. The full pair that follows must then give exactly one click.
    key(kVkEnter, true);
    port->pumpUntilIdle();
    EXPECT_TRUE(clicks.empty()) << "a release whose press went elsewhere";
    key(kVkEnter, false);
    key(kVkEnter, true);
    port->pumpUntilIdle();
    EXPECT_EQ(clicks, std::vector<std::string> { "ok" });
}

TEST_F(buttonWindowTest, HoverDimsToThreeQuartersAndPressRestores)
{
    auto* plain = addButton<Button>("plain");
    // Plain colours take the place of the theme's background and text colours, which react to
    // hover by themselves and would switch the alpha feedback off.
    plain->setAttr("background", "#ff336699", nullptr);
    plain->setAttr("textColor", "#ff000000", nullptr);
    show();
    EXPECT_EQ(plain->getStateAlpha(), 255);
    plain->setControlStates(setControlState(plain->getControlStates(), STATE_HOVERED, true));
    EXPECT_TRUE(plain->hasHoverEffect());
    // Three quarters of 255 is 191.25, cut to 191.
    EXPECT_EQ(plain->getStateAlpha(), 191);
    // The states are read back and one flag is added, so the button is now hovered and pressed at
    // once and the press has to win over the hover.
    plain->setControlStates(setControlState(plain->getControlStates(), STATE_PRESSED, true));
    EXPECT_EQ(plain->getStateAlpha(), 255);
    plain->setEnabled(false);
    // Half of 255, cut to 127, although hovered and pressed are both still set.
    EXPECT_EQ(plain->getStateAlpha(), 127) << "the disabled look wins";
}

TEST_F(buttonWindowTest, StatefulLooksSwitchTheAlphaFeedbackOff)
{
    // The theme's button background and text colours react to hover.
    auto* themed = addButton<Button>("themed");
    show();
    themed->setControlStates(setControlState(themed->getControlStates(), STATE_HOVERED, true));
    // The same hover that gives 191 on a plain button leaves the alpha at 255 here.
    EXPECT_FALSE(themed->hasHoverEffect());
    EXPECT_EQ(themed->getStateAlpha(), 255);
}

TEST_F(buttonWindowTest, CheckBoxesToggleAndPushButtonsLatchOutsideGroups)
{
    auto* check = addButton<CheckBox>("check");
    auto* push = addButton<PushButton>("push");
    show();
    // The first round switches both on and the second switches both off again. Two buttons in two
    // rounds make the four clicks counted at the end.
    for (int round = 0; round < 2; ++round) {
        click(centre(check).x, centre(check).y);
        click(centre(push).x, centre(push).y);
        EXPECT_EQ(check->isChecked(), round == 0);
        EXPECT_EQ(push->isDown(), round == 0);
        EXPECT_EQ(push->isChecked(), round == 0) << "down shows as checked";
    }
    EXPECT_EQ(clicks.size(), 4u);
}

TEST_F(buttonWindowTest, TheDropListOpensFromTheIndicatorOnly)
{
    View* menu = addMenu(80, 60);
    auto* drop = addButton<Button>("drop", 150, 30);
    drop->setAttr("buttonStyle", "dropList", nullptr);
    drop->setDropView("menu");
    std::vector<std::string> items;
    drop->setOnDropViewItemClick([&items](View*, tClickNotifyParams*) { items.push_back("item"); });
    show();
    // Taken after show(), when the layout has given the button its place. The points below are
    // offsets from this rectangle: 5 px from the left is text, 3 px from the right edge is the
    // indicator.
    const RectInt r = drop->getRectInWindow();
    ASSERT_GT(r.width, 0);

    // The text part clicks.
    click(r.x + 5, r.y + 5);
    EXPECT_EQ(clicks, std::vector<std::string> { "drop" });
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);

    // The indicator opens the drop view under the button, right edges aligned.
    for (int opening = 0; opening < 2; ++opening) {
        // The move puts the pointer over the indicator before the press, since click() sends none.
        platformWindow()->injectMouse(MSG_MOUSE_MOVED, r.x + r.width - 3, r.y + 5, 0);
        click(r.x + r.width - 3, r.y + 5);
        EXPECT_EQ(clicks.size(), 1u) << "no click while opening";
        EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN);
        Object* source = nullptr;
        // Opening binds the menu to the button by two constraints, winRight and winTop, and the
        // button is the source. They are what places the menu.
        EXPECT_TRUE(ViewBindings::findConstrait(menu, TAnsiString("winRight"), &source));
        EXPECT_EQ(source, drop);
        EXPECT_TRUE(ViewBindings::findConstrait(menu, TAnsiString("winTop"), &source));
        // The constraints take effect in a layout, so one is forced before the menu's place is
        // read. With the button 150 wide and the menu 80, the menu starts 70 px right of the
        // button's left edge.
        window->layoutIfNeeded(true);
        const RectInt m = menu->getRectInWindow();
        EXPECT_EQ(m.x + m.width, r.x + r.width);
        EXPECT_EQ(m.y, r.y + r.height);
        if (opening == 0) {
            // Opening again while open keeps one pair of constraints.
            platformWindow()->injectMouse(MSG_MOUSE_MOVED, r.x + r.width - 3, r.y + 5, 0);
            click(r.x + r.width - 3, r.y + 5);
        }
        // Fired on the menu itself in place of a click on an item. In the first round the menu was
        // opened twice, so a listener added twice would give two items here instead of one.
        menu->fireNotify("vc", 0);
        EXPECT_EQ(items.size(), static_cast<size_t>(opening + 1));
        menu->hide();
        // Hiding must undo what opening set up, both the constraint and the item listener;
        // otherwise the second round would start with leftovers and count too many items.
        EXPECT_FALSE(ViewBindings::findConstrait(menu, TAnsiString("winRight"), &source)) << "hiding unbinds";
        menu->fireNotify("vc", 0);
        EXPECT_EQ(items.size(), static_cast<size_t>(opening + 1)) << "the item listener went with the hide";
    }
}

TEST_F(buttonWindowTest, DropListOnlyAlwaysOpensAndAMissingDropViewClicks)
{
    View* menu = addMenu(50, 50);
    auto* only = addButton<Button>("only");
    only->setAttr("buttonStyle", "dropListOnly", nullptr);
    only->setDropView("menu");
    auto* lost = addButton<Button>("lost");
    lost->setDropView("nowhere");
    show();
    // The button is 120 wide, so 40 px left of its centre is 20 px from the left edge, well away
    // from the indicator. In this style that opens the menu all the same and records no click.
    click(centre(only).x - 40, centre(only).y);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN);
    // No view is named "nowhere", so there is nothing to open and the press counts as an ordinary
    // click.
    click(centre(lost).x, centre(lost).y);
    EXPECT_EQ(clicks, (std::vector<std::string> { "lost" }));
}

TEST_F(buttonWindowTest, ADropViewBeforeCallbackKeepsTheViewClosed)
{
    View* menu = addMenu(50, 50);
    auto* normal = addButton<Button>("normal");
    normal->setDropView("menu");
    int asked = 0;
    // The count is above 0 after the increment, so the callback returns true, and true keeps the
    // drop view closed. The button's own click is held back too, as the empty list shows.
    normal->setOnDropViewBeforeCallback([&asked](View&, View&) { return ++asked > 0; });
    show();
    click(centre(normal).x, centre(normal).y);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
    EXPECT_TRUE(clicks.empty());
}

TEST(Buttons, TagsBuildEachKindWithItsStyles)
{
    // These tests do not use the window fixture, so the tags must be registered here before the
    // XML is built.
    registerControlTags();
    ResContext* context = builtinContext();
    const struct {
        const char* xml;
        int classId;
        const char* className;
    } cases[] = {
        { "<Button text='b'/>", CLASSID_BUTTON, "Button" },
        { "<PushButton text='b'/>", CLASSID_PUSHBUTTON, "PushButton" },
        { "<RadioButton text='b'/>", CLASSID_RADIOBUTTON, "RadioButton" },
        { "<Option text='b'/>", CLASSID_RADIOBUTTON, "RadioButton" },
        { "<CheckBox text='b'/>", CLASSID_CHECKBOX, "CheckBox" },
    };
    for (const auto& c : cases) {
        std::unique_ptr<XmlNode> root(loadXmlResourceFromText(c.xml, strlen(c.xml)));
        Component* made = Component::createComponent(root.get(), context, nullptr);
        ASSERT_NE(made, nullptr) << c.xml;
        // Holds the component through the checks; the release at the end of the round gives it
        // back.
        made->addRef();
        EXPECT_TRUE(made->isKindOf(c.classId)) << c.xml;
        EXPECT_TRUE(made->isKindOf(CLASSID_BUTTON)) << c.xml;
        EXPECT_STREQ(made->className(), c.className);
        auto* view = static_cast<View*>(made);
        EXPECT_TRUE(view->isClickable()) << c.xml;
        EXPECT_TRUE(isControlStateOn(view->getControlStates(), STATE_FOCUSABLE)) << c.xml;
        EXPECT_NE(view->getBackground(), nullptr) << c.xml;
        // The mark of these two kinds is the text view's left drawable, so a missing style would
        // show as null here.
        if (c.classId == CLASSID_CHECKBOX || c.classId == CLASSID_RADIOBUTTON)
            EXPECT_NE(static_cast<TextView*>(view)->getDrawable(TextView::DRAWABLE_LEFT), nullptr) << c.xml;
        made->release();
    }
}

TEST(Buttons, DownReadsBackAndOutsideAGroupSetsItDirectly)
{
    // Built without a context, a window or a group, so the attribute alone sets the state, and it
    // reads back as 1.
    held<PushButton> push(nullptr);
    push->setAttr("down", "true", nullptr);
    EXPECT_TRUE(push->isDown());
    tAttrValue value;
    ASSERT_TRUE(push->getAttrValue("down", value));
    EXPECT_EQ(value.intValue(), 1);
    push->setAttr("down", "false", nullptr);
    EXPECT_FALSE(push->isDown());
}

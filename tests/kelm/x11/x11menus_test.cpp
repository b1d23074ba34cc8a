// Popup menus on the X server, driven by xdotool through XTest: a right
// click opens a view's menu at the pointer (kept on the monitor), an item
// click reaches the owner window with the item index and closes the menu, a
// click outside or Escape closes it without a click, and a drop-list button
// opens its menu under itself. The pictures of an open menu with a sub-menu
// (theme.default and theme.black) are kept as kelm_x11_menu_*.png in the
// build folder for a person to look at.

#include "x11appfixture.h"

#include <chrono>
#include <string>
#include <vector>
#include "gk/bitmap.h"
#include "kelm/control/button.h"
#include "kelm/control/controltags.h"
#include "kelm/control/popupmenu.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"

using kelm::Application;
using kelm::Button;
using kelm::PointInt;
using kelm::PopupMenu;
using kelm::RectInt;
using kelm::ResContext;
using kelm::View;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// The owner: records the clicks that reach it.
class ownerWindow : public kelm::Window {
public:
    explicit ownerWindow(ResContext* context) : kelm::Window(nullptr, 0, context) {}
    // Records a click as "name:auxValue". For a menu item the name is the menu's and the value the
    // item's index, so the third item of "items" gives "items:2". A null name is stored as empty
    // text.
    bool onBtnClick(View* view, const char* name, const PointInt& point, int64_t auxValue, uint32_t keyFlags) override
    {
        (void)view;
        (void)point;
        (void)keyFlags;
        clicks.push_back(std::string(name ? name : "") + ":" + std::to_string(auxValue));
        return false;
    }
    std::vector<std::string> clicks;
};

class x11MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        // A fatal failure here skips the test body but TearDown still runs. It copes because
        // window and app start as null.
        ASSERT_NE(nullptr, port->display())
            << "no X display: these tests need $DISPLAY (./build.sh test starts Xvfb for them)";
        kelm::PlatformPort::setInstance(port);
        app = new Application();
        kelm::registerControlTags();
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its window open, so closing it is done here.
        // The pump lets the events of the closing be handled while the application still exists.
        // The release matches the addRef in makeWindow, and the application goes only after the
        // window.
        if (window) {
            window->close(true);
            pumpFor(50);
            window->release();
            window = nullptr;
        }
        delete app;
        kelm::PlatformPort::setInstance(nullptr);
    }
    ResContext* contextOf(const char* theme)
    {
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        return kelm::ResContextCache::abtainContext(builtin, builtin->getStyle(theme));
    }
    // Has to come first in a test: addMenu, addMenuTarget and the buttons use the context and
    // window set here. It overwrites the window pointer, so an earlier window must be released
    // before a second call.
    void makeWindow(const char* theme = "theme.default")
    {
        context = contextOf(theme);
        window = new ownerWindow(context);
        // The fixture's own reference keeps the object valid after close, so clicks can still be
        // read until the release.
        window->addRef();
        window->setAttr("color", "?colorBackLayer0", context);
    }
    // The X server works asynchronously, so the window gets time to be mapped before it is
    // activated, and then time for the focus to arrive. Key presses and the focus test depend on
    // that.
    void show(int x, int y, int width, int height)
    {
        window->setPosition(x, y);
        window->setSize(width, height);
        window->show();
        pumpFor(300);
        window->activedWindow();
        pumpFor(100);
    }
    // The name does two jobs: views and buttons refer to their menu by it, and it is the first
    // part of the recorded click.
    PopupMenu* addMenu(const char* name)
    {
        auto* menu = new PopupMenu(context);
        menu->setName(name);
        window->addChild(menu, -2);
        return menu;
    }
    // Where a point of a platform window lies on the screen.
    PointInt onScreen(kelm::Window* target, int x, int y)
    {
        // The server is asked for the position instead of adding up coordinates kept by the
        // program, so the answer also holds after XMoveWindow. ::Window is Xlib's window id, not
        // kelm::Window.
        Display* display = port->display();
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, static_cast<::Window>(target->getPlatformHandle()), DefaultRootWindow(display),
            x, y, &rootX, &rootY, &child);
        return PointInt { rootX, rootY };
    }
    // The menu's X window on the screen: empty while it is not viewable.
    RectInt shownRect(PopupMenu* menu)
    {
        // A menu that has not been opened yet may have no X window, and that counts as not shown,
        // so tests can poll this from the start.
        if (!menu->getPlatformHandle())
            return RectInt();
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(port->display(), static_cast<::Window>(menu->getPlatformHandle()), &attributes)
            || attributes.map_state != IsViewable)
            return RectInt();
        // The x and y in the attributes are relative to the parent window, so only the size is
        // taken from them and the position is translated to the screen.
        const PointInt at = onScreen(menu, 0, 0);
        return RectInt { at.x, at.y, attributes.width, attributes.height };
    }
    // The middle of a row on the screen.
    PointInt rowOnScreen(PopupMenu* menu, int index)
    {
        // Without a view for the row the answer is the point (0, 0), so a click there would miss
        // the menu and show up as a failed wait.
        View* row = menu->getListView()->getItemView(index);
        if (!row)
            return PointInt {};
        const PointInt inMenu
            = View::mapPointToAncestor(row, menu, row->getRect().width / 2, row->getRect().height / 2);
        return onScreen(menu, inMenu.x, inMenu.y);
    }
    void pump() { x11test::pumpApplication(port, app); }
    void pumpFor(int ms) { x11test::pumpApplicationFor(port, app, ms); }
    // Pumps until the condition holds or the time is up; answers it.
    bool pumpUntil(const std::function<bool()>& condition, int ms = 3000)
    {
        // The condition is tested before the first pump, so one that already holds costs no time.
        // It is tested once more at the end, so a change made by the last pump still counts. The
        // steady clock keeps the limit right if the system time is changed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            pump();
            // With no descriptors to watch, poll is simply a sleep of 5 ms, which keeps the loop
            // from using a whole processor.
            poll(nullptr, 0, 5);
        }
        return condition();
    }
    // The application is pumped while the tool runs, since both the program under test and this
    // helper share one thread and events would otherwise wait until the tool ends. Callers expect
    // 0 for success.
    int xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        return x11test::runClient(all, nullptr, nullptr, [this]() { pump(); });
    }
    // Moving and clicking go in one run of the tool, so nothing else can be sent between them.
    // Button "1" is the left one and "3" the right.
    int clickAt(const PointInt& at, const char* button = "1")
    {
        return xdotool({ "mousemove", std::to_string(at.x), std::to_string(at.y), "click", button });
    }
    // A view with the menu as its context menu.
    View* addMenuTarget(const char* menuName, const RectInt& rect)
    {
        auto* target = new View(context);
        target->setName("target");
        target->setClickable(true);
        target->setPosition(rect.x, rect.y);
        target->setSize(rect.width, rect.height);
        target->setFloat();
        // The view finds its menu by name, so this must be the name that was given to addMenu.
        target->setAttr("popupMenu", menuName, nullptr);
        window->addChild(target);
        return target;
    }

    // The port is a shared instance and is not deleted here. The application is owned by the
    // fixture, and for the window it holds one reference.
    kelm::PlatformPort_X11* port { nullptr };
    Application* app { nullptr };
    ResContext* context { nullptr };
    ownerWindow* window { nullptr };
};

// Writes the screen's part as a PNG.
bool writeScreenPng(Display* display, const RectInt& part, const std::string& path)
{
    // Waits until the server has carried out the requests sent so far, so the picture holds what
    // was drawn. Reading from the root window brings in the menu's and sub-menu's own X windows as
    // well. The part must lie on the screen, or the server rejects the request.
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), part.x, part.y, static_cast<unsigned>(part.width),
        static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    gk::Bitmap shot(part.width, part.height, gk::Bitmap::AlphaType::Opaque);
    bool written = false;
    if (shot.allocPixels()) {
        for (int y = 0; y < part.height; ++y) {
            // Rows are found through rowBytes, because a row in memory may be longer than width *
            // 4.
            auto* row = reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes());
            // The low 24 bits of each screen pixel are kept and the top byte is set to 0xFF for
            // opaque: 0x00336699 becomes 0xFF336699. This counts on a screen with eight bits each
            // of red, green and blue in that order.
            for (int x = 0; x < part.width; ++x)
                row[x] = 0xFF000000 | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        shot.notifyPixelsChanged();
        written = gk::writePng(shot, path.c_str());
    }
    // Reached whether or not the bitmap got its memory, so the X image is freed on both paths.
    XDestroyImage(image);
    return written;
}

} // namespace

TEST_F(x11MenusTest, ARightClickOpensTheMenuAtThePointerKeptOnTheMonitor)
{
    makeWindow();
    PopupMenu* menu = addMenu("ctx");
    for (const char* caption : { "Open", "Copy", "Delete" })
        menu->addItem(wide(caption));
    addMenuTarget("ctx", RectInt { 0, 0, 300, 200 });
    show(100, 100, 300, 200);

    const PointInt at = onScreen(window, 40, 50);
    ASSERT_EQ(0, clickAt(at, "3"));
    ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); })) << "the right click opens the menu";
    RectInt shown = shownRect(menu);
    EXPECT_EQ(shown.x, at.x);
    EXPECT_EQ(shown.y, at.y);
    // Three items of at least 20 px each. A menu opened with missing or collapsed rows would fall
    // short of 60.
    EXPECT_GE(shown.height, 3 * 20);
    EXPECT_TRUE(port->hasOpenPopups());
    ASSERT_EQ(0, xdotool({ "key", "Escape" }));
    ASSERT_TRUE(pumpUntil([&] { return shownRect(menu).isEmpty(); })) << "Escape closes the menu";
    EXPECT_FALSE(port->hasOpenPopups()) << "the grab goes with the menu";
    // rfind with position 0 matches only at the start, so it is a prefix test. A click recorded
    // for the target view is allowed, one from the menu is not.
    EXPECT_TRUE(window->clicks.empty() || window->clicks.back().rfind("ctx", 0) != 0);

    // Near the screen's bottom-right corner the menu opens inside the screen.
    XMoveWindow(port->display(), static_cast<::Window>(window->getPlatformHandle()), 1280 - 200, 1024 - 120);
    pumpFor(300);
    // The next steps need the window in its new place, so the test stops if the move did not
    // happen. The numbers assume a screen of 1280 x 1024.
    ASSERT_EQ(onScreen(window, 0, 0).x, 1280 - 200);
    // The window now starts at (1080, 904), which puts the pointer at (1270, 1004). That leaves 10
    // px to the right and 20 px below, too little for a menu at least 60 px high, so it has to
    // move.
    const PointInt corner = onScreen(window, 190, 100);
    ASSERT_EQ(0, clickAt(corner, "3"));
    ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); }));
    shown = shownRect(menu);
    EXPECT_LE(shown.x + shown.width, 1280);
    EXPECT_LE(shown.y + shown.height, 1024);
    EXPECT_LT(shown.x, corner.x) << "moved left to fit";
    EXPECT_LT(shown.y, corner.y) << "moved up to fit";
    ASSERT_EQ(0, xdotool({ "key", "Escape" }));
    pumpUntil([&] { return shownRect(menu).isEmpty(); });
}

TEST_F(x11MenusTest, AnItemClickReachesTheOwnerWithItsIndexAndClosesTheMenu)
{
    makeWindow();
    PopupMenu* menu = addMenu("items");
    for (const char* caption : { "First", "Second", "Third" })
        menu->addItem(wide(caption));
    show(100, 100, 320, 240);
    menu->setPosition(30, 30);
    menu->show();
    ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); }));
    ASSERT_EQ(0, clickAt(rowOnScreen(menu, 2)));
    ASSERT_TRUE(pumpUntil([&] { return shownRect(menu).isEmpty(); })) << "a chosen item closes the menu";
    // Gives a second, unwanted click time to arrive before the list is compared.
    pumpFor(100);
    const std::vector<std::string> expected { "items:2" };
    std::vector<std::string> menuClicks;
    // Keeps only the menu's own clicks. Comparing the whole list with one entry then checks the
    // index and also that the click came once.
    for (const std::string& click : window->clicks) {
        if (click.rfind("items:", 0) == 0)
            menuClicks.push_back(click);
    }
    EXPECT_EQ(menuClicks, expected);
    EXPECT_FALSE(port->hasOpenPopups());
}

TEST_F(x11MenusTest, AClickOutsideClosesTheMenuWithoutAClick)
{
    makeWindow();
    PopupMenu* menu = addMenu("outside");
    menu->addItem(wide("Only"));
    auto* button = new Button(context);
    button->setName("button");
    button->setText(wide("Button"));
    button->setPosition(200, 150);
    button->setSize(100, 40);
    button->setFloat();
    window->addChild(button);
    show(100, 100, 320, 240);
    menu->setPosition(10, 10);
    menu->show();
    ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); }));
    // The button covers x 200 to 300 and y 150 to 190 in the window, so this point is inside it.
    // If the press went through to the window, the button would record a click.
    ASSERT_EQ(0, clickAt(onScreen(window, 250, 170)));
    ASSERT_TRUE(pumpUntil([&] { return shownRect(menu).isEmpty(); })) << "the press outside closes the menu";
    pumpFor(150);
    // The text after << is evaluated only when the check fails, and then the list has an entry, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(window->clicks.empty()) << "the closing press clicks nothing: " << window->clicks.front();
    EXPECT_FALSE(port->hasOpenPopups());
    // The next click is an ordinary one again.
    ASSERT_EQ(0, clickAt(onScreen(window, 250, 170)));
    ASSERT_TRUE(pumpUntil([&] { return !window->clicks.empty(); }));
    EXPECT_EQ(window->clicks.front().rfind("button", 0), 0u);
}

TEST_F(x11MenusTest, ADropListButtonOpensItsMenuUnderItself)
{
    makeWindow();
    PopupMenu* menu = addMenu("drop");
    for (const char* caption : { "Pictures", "Videos", "Both" })
        menu->addItem(wide(caption));
    auto* button = new Button(context);
    button->setName("chooser");
    button->setText(wide("Kind"));
    button->setAttr("buttonStyle", "dropListOnly", nullptr);
    // The name ties the button to the menu added above; the test itself does not call show on the
    // menu.
    button->setDropView("drop");
    button->setPosition(60, 40);
    button->setSize(160, 32);
    button->setFloat();
    window->addChild(button);
    show(100, 100, 360, 260);
    // Read after show, once the button has been laid out.
    const RectInt inWindow = button->getRectInWindow();
    ASSERT_EQ(0, clickAt(onScreen(window, inWindow.x + 20, inWindow.y + 10)));
    ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); })) << "the button opens its menu";
    const RectInt shown = shownRect(menu);
    // With the button at (60, 40) and 160 x 32 in size, this is the window point (220, 72). The
    // menu's top must meet its y and the menu's right edge its x.
    const PointInt bottomRight = onScreen(window, inWindow.x + inWindow.width, inWindow.y + inWindow.height);
    EXPECT_EQ(shown.y, bottomRight.y) << "under the button";
    EXPECT_EQ(shown.x + shown.width, bottomRight.x) << "right edges aligned";
    ASSERT_EQ(0, clickAt(rowOnScreen(menu, 1)));
    ASSERT_TRUE(pumpUntil([&] { return shownRect(menu).isEmpty(); }));
    pumpFor(100);
    // The list is searched instead of compared whole, because the click on the button itself may
    // be recorded too.
    EXPECT_NE(std::find(window->clicks.begin(), window->clicks.end(), "drop:1"), window->clicks.end());
}

// An open menu with a check mark, a disabled row, a separator, images and an
// open sub-menu, in a light and a dark theme.
TEST_F(x11MenusTest, PicturesOfAnOpenMenuWithASubMenu)
{
    for (const char* theme : { "theme.default", "theme.black" }) {
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        // The theme is set before the window and its menu are created, and the window's context is
        // taken from the same style.
        app->setTheme(builtin->getStyle(theme));
        makeWindow(theme);
        PopupMenu* menu = addMenu("picture");
        auto image = [this](const char* name) {
            kelm::Drawable* drawable = kelm::drawableFromString(name, context);
            return drawable;
        };
        kelm::Drawable* folder = image("@kelm:drawable/icfolder");
        kelm::Drawable* trash = image("@kelm:drawable/ictrash");
        menu->addItem(wide("Open folder"), folder);
        menu->addItem(wide("Show checked"), nullptr, true);
        menu->addItem(wide("Disabled item"))->setEnable(false);
        menu->addItem(wide("-"));
        menu->addItem(wide("Move to trash"), trash);
        kelm::tPopupMenuItemBuilder* more = menu->addItem(wide("More choices"));
        more->addSubItem(wide("By name"));
        more->addSubItem(wide("By size"), nullptr, true);
        more->addSubItem(wide("By date"));
        // The test gives back its references before the menu is shown, so the items have to hold
        // their own.
        kelm::releaseObject(folder);
        kelm::releaseObject(trash);
        show(100, 100, 460, 300);
        menu->setPosition(20, 20);
        menu->show();
        ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); })) << theme;
        // The separator counts as an item: folder 0, checked 1, disabled 2, separator 3, trash 4,
        // and the row with the sub-menu 5.
        const PointInt over = rowOnScreen(menu, 5);
        // Two moves, the first 10 px to the left, make sure that the pointer really moves within
        // the row even if it already stood at its middle.
        ASSERT_EQ(0, xdotool({ "mousemove", std::to_string(over.x - 10), std::to_string(over.y) }));
        ASSERT_EQ(0, xdotool({ "mousemove", std::to_string(over.x), std::to_string(over.y) }));
        ASSERT_TRUE(pumpUntil([&] { return menu->getListView()->getOpenSubIndex() == 5; }, 3000))
            << theme << ": the sub-menu opens after the pointer rests";
        // The sub-menu's index can be set before its window is painted, so the picture waits a
        // little longer.
        pumpFor(300);
        const PointInt origin = onScreen(window, 0, 0);
        std::string path = std::string(ZARN_TEST_BINARY_DIR) + "/kelm_x11_menu_"
            + (std::string(theme) == "theme.default" ? "default" : "dark") + ".png";
        // The picture takes the owner window's area of 460 x 300, and any part of a menu that
        // reaches beyond it is cut off.
        EXPECT_TRUE(writeScreenPng(port->display(), RectInt { origin.x, origin.y, 460, 300 }, path)) << path;
        // One Escape has to close the sub-menu and the menu together, since no popup may be left
        // afterwards.
        ASSERT_EQ(0, xdotool({ "key", "Escape" }));
        pumpUntil([&] { return !port->hasOpenPopups(); });
        EXPECT_FALSE(port->hasOpenPopups());
        // Repeats the window part of TearDown, because the next round makes a new window. Setting
        // the pointer to null keeps TearDown from releasing the last one again.
        window->close(true);
        pumpFor(50);
        window->release();
        window = nullptr;
        app->setTheme(nullptr);
    }
}

TEST_F(x11MenusTest, TheOwnerLosingTheFocusClosesItsMenu)
{
    makeWindow();
    PopupMenu* menu = addMenu("focus");
    menu->addItem(wide("Only"));
    show(100, 100, 300, 200);
    menu->setPosition(10, 10);
    menu->show();
    ASSERT_TRUE(pumpUntil([&] { return !shownRect(menu).isEmpty(); }));
    // Another window takes the focus (as a window manager would give it).
    Display* display = port->display();
    ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 100, 100, 100, 0, 0, 0);
    // X refuses to give the focus to a window that is not viewable, so the window is mapped and
    // the server given time before XSetInputFocus.
    XMapWindow(display, other);
    XSync(display, False);
    pumpFor(100);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    // No button or key is pressed in this test, so the change of focus is the only input that can
    // have closed the menu.
    ASSERT_TRUE(pumpUntil([&] { return shownRect(menu).isEmpty(); })) << "the owner's loss of focus closes the menu";
    EXPECT_FALSE(port->hasOpenPopups());
    XDestroyWindow(display, other);
    XSync(display, False);
}

// The edit box in a framework window on the X server: the CLIPBOARD both ways
// with xclip, typing through XTest (Latin and Chinese), an emoji pasted and
// taken away with Backspace, and the I-beam over the box.

#include "x11fixture.h"

#include <chrono>
#include <string>
#include <vector>
#include "kelm/control/controltags.h"
#include "kelm/control/edit.h"
#include "kelm/core/style.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"

using kelm::Application;
using kelm::Edit;
using kelm::PointInt;
using kelm::RectInt;
using kelm::ResContext;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

std::string narrow(const TWideString& text) { return text.toUtf8().c_str(); }

bool validUtf16(const TWideString& text)
{
    for (int i = 0; i < text.length(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.length() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

class x11EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display())
            << "no X display: these tests need $DISPLAY (./build.sh test starts Xvfb for them)";
        kelm::PlatformPort::setInstance(port);
        app = new Application();
        kelm::registerControlTags();
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
        window = new kelm::Window(nullptr, 0, context);
        window->addRef();
        edit = new Edit(context);
        edit->setName("name");
        edit->impl()->singleline = true;
        edit->setSize(260, 32);
        window->addChild(edit);
        window->setSize(300, 120);
        window->show();
        pumpFor(300);
        window->activedWindow();
        pumpFor(100);
        window->setFocusView(edit);
        pumpFor(50);
    }
    void TearDown() override
    {
        if (window) {
            window->close(true);
            pumpFor(50);
            window->release();
        }
        delete app;
        kelm::PlatformPort::setInstance(nullptr);
    }
    PointInt onScreen(int x, int y)
    {
        Display* display = port->display();
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, static_cast<::Window>(window->getPlatformHandle()), DefaultRootWindow(display),
            x, y, &rootX, &rootY, &child);
        return PointInt { rootX, rootY };
    }
    void pump()
    {
        XSync(port->display(), False);
        while (app->getPlatformApplication()->pumpOneMessage(nullptr)) {
        }
    }
    void pumpFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pump();
            poll(nullptr, 0, 5);
        }
        pump();
    }
    int run(const std::vector<std::string>& args, const std::string* input = nullptr, std::string* output = nullptr)
    {
        return x11test::runClient(args, input, output, [this]() { pump(); });
    }
    // Types through XTest into the focused window, then lets the loop run.
    void type(const std::vector<std::string>& args)
    {
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(0, run(all));
        pumpFor(150);
    }
    void xclipSet(const std::string& bytes)
    {
        Atom clipboard = XInternAtom(port->display(), "CLIPBOARD", False);
        ::Window before = XGetSelectionOwner(port->display(), clipboard);
        ASSERT_EQ(0, run({ "xclip", "-selection", "clipboard", "-i" }, &bytes));
        for (int i = 0; i < 500 && XGetSelectionOwner(port->display(), clipboard) == before; ++i)
            pumpFor(10);
    }

    kelm::PlatformPort_X11* port { nullptr };
    Application* app { nullptr };
    ResContext* context { nullptr };
    kelm::Window* window { nullptr };
    Edit* edit { nullptr };
};

} // namespace

TEST_F(x11EditTest, TypingReachesTheBoxThroughTheKeyboard)
{
    type({ "type", "--delay", "20", "photo 1.jpg" });
    EXPECT_EQ("photo 1.jpg", narrow(edit->getText()));
    type({ "key", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "Escape", "Tab" });
    EXPECT_EQ("photo 1", narrow(edit->getText())) << "Escape and Tab add nothing";
    type({ "key", "ctrl+a" });
    EXPECT_EQ(0, edit->getSelectionStart());
    EXPECT_EQ(7, edit->getSelectionEnd());
    type({ "type", "--delay", "20", "\xE7\x85\xA7\xE7\x89\x87" });
    EXPECT_EQ("\xE7\x85\xA7\xE7\x89\x87", narrow(edit->getText())) << "Chinese arrives whole";
}

TEST_F(x11EditTest, TheClipboardGoesBothWaysWithXclip)
{
    edit->setText(wide("copy \xE5\x89\xAA\xE5\x88\x87 me"));
    type({ "key", "ctrl+a", "ctrl+c" });
    std::string got;
    ASSERT_EQ(0, run({ "xclip", "-selection", "clipboard", "-o" }, nullptr, &got));
    EXPECT_EQ("copy \xE5\x89\xAA\xE5\x88\x87 me", got);

    xclipSet("from\nxclip");
    edit->setText(TWideString());
    type({ "key", "ctrl+v" });
    EXPECT_EQ("from", narrow(edit->getText())) << "one line reaches a single-line box";
}

TEST_F(x11EditTest, AnEmojiPastedAndDeletedLeavesValidText)
{
    edit->setText(wide("a"));
    edit->setCursorPos(1);
    xclipSet("\xF0\x9F\x98\x80");
    type({ "key", "ctrl+v" });
    EXPECT_EQ("a\xF0\x9F\x98\x80", narrow(edit->getText()));
    EXPECT_EQ(3, edit->getCursorPos());
    type({ "key", "BackSpace" });
    EXPECT_TRUE(validUtf16(edit->getText()));
    EXPECT_EQ("a", narrow(edit->getText()));
}

TEST_F(x11EditTest, ThePointerShowsTheIBeamOverTheBox)
{
    const RectInt box = edit->getRectInWindow();
    const PointInt point = onScreen(box.x + box.width / 2, box.y + box.height / 2);
    ASSERT_EQ(0, run({ "xdotool", "mousemove", std::to_string(point.x), std::to_string(point.y) }));
    pumpFor(150);
    EXPECT_EQ(kelm::kCursorIBeam, port->shownCursorKind());
    const PointInt outside = onScreen(box.x + box.width / 2, box.y + box.height + 30);
    ASSERT_EQ(0, run({ "xdotool", "mousemove", std::to_string(outside.x), std::to_string(outside.y) }));
    pumpFor(150);
    EXPECT_NE(kelm::kCursorIBeam, port->shownCursorKind()) << "the arrow again beside the box";
}

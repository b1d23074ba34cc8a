// The CLIPBOARD selection with xclip as the other side.

#include <gtest/gtest.h>

#include "gk/bitmap.h"
#include "kelmlog.h"
#include "support/testprocess.h"
#include "x11/x11fixture.h"

using namespace kelm;

namespace {

class x11ClipboardTest : public x11test::x11PortTest {
protected:
    // xclip takes the clipboard with the bytes (and keeps serving them).
    void xclipSet(const std::string& bytes, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args { "xclip", "-selection", "clipboard", "-i" };
        args.insert(args.end(), extra.begin(), extra.end());
        Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        Window before = XGetSelectionOwner(display, clipboard);
        ASSERT_EQ(0, x11test::runClient(args, &bytes, nullptr, pumper()));
        // xclip takes the selection in a child it leaves behind, after the
        // started process has exited.
        for (int i = 0; i < 500 && XGetSelectionOwner(display, clipboard) == before; ++i) {
            pumpPending();
            usleep(10000);
        }
        ASSERT_NE(before, XGetSelectionOwner(display, clipboard)) << "xclip did not take the clipboard";
    }
    // What xclip reads from the clipboard, while our loop answers it.
    std::string xclipGet()
    {
        std::string text;
        EXPECT_EQ(0, x11test::runClient({ "xclip", "-selection", "clipboard", "-o" }, nullptr, &text, pumper()));
        return text;
    }
};

TEST_F(x11ClipboardTest, textRoundTripsWithXclipBothWays)
{
    xclipSet("from xclip \xE4\xB8\xAD");
    EXPECT_TRUE(port->getClipboardText() == TWideString(u"from xclip 中"));

    EXPECT_TRUE(port->setClipboardText(TWideString(u"from kelm 文")));
    EXPECT_EQ("from kelm \xE6\x96\x87", xclipGet());
    EXPECT_TRUE(port->getClipboardText() == TWideString(u"from kelm 文"));
}

TEST_F(x11ClipboardTest, settingAnEmptyTextLeavesTheClipboardAsItWas)
{
    EXPECT_TRUE(port->setClipboardText(TWideString(u"kept")));
    EXPECT_TRUE(port->setClipboardText(TWideString()));
    EXPECT_EQ("kept", xclipGet());
    xclipSet("theirs");
    EXPECT_TRUE(port->setClipboardText(TWideString()));
    EXPECT_TRUE(port->getClipboardText() == TWideString(u"theirs"));
}

TEST_F(x11ClipboardTest, aClipboardHoldingOnlyAnImageReadsAsEmpty)
{
    gk::Bitmap picture(4, 4, gk::Bitmap::AlphaType::Opaque);
    ASSERT_TRUE(picture.allocPixels());
    picture.eraseColor(0xFF336699);
    std::string path = testsupport::testDir("x11clipboard") + "/picture.png";
    ASSERT_TRUE(gk::writePng(picture, path.c_str()));
    std::string bytes = testsupport::readFile(path);
    xclipSet(bytes, { "-t", "image/png" });
    EXPECT_TRUE(port->getClipboardText().isEmpty());
}

TEST_F(x11ClipboardTest, aReadGivesUpWhenTheOwnerNeverAnswers)
{
    // A second connection owns the clipboard and never reads its events.
    Display* silent = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, silent);
    Window owner = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), owner, CurrentTime);
    XSync(silent, False);
    kelmtest::traceCapture log("x11_clipboard_silent");
    EXPECT_TRUE(port->getClipboardText().isEmpty());
    EXPECT_TRUE(log.contains("no answer from the clipboard owner within 1000 ms"));
    XCloseDisplay(silent);
}

} // namespace

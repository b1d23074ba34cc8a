// The CLIPBOARD selection with xclip as the other side.

#include <gtest/gtest.h>

#include <thread>

#include "gk/bitmap.h"
#include "kelmlog.h"
#include "support/testprocess.h"
#include "x11/x11fixture.h"
#include "zarn_common/datetime/tdatetime.h"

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
        // The owner from before is kept for comparison: a mere check for some owner would pass at
        // once when the port or an earlier client holds the clipboard.
        Window before = XGetSelectionOwner(display, clipboard);
        // A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_EQ(0, x11test::runClient(args, &bytes, nullptr, pumper()));
        // xclip takes the selection in a child it leaves behind, after the
        // started process has exited.
        for (int i = 0; i < 500 && XGetSelectionOwner(display, clipboard) == before; ++i) {
            // Waits up to 500 times 10 ms, about 5 seconds, and keeps handling the port's events
            // meanwhile.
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
    // Here the port is itself the owner, so its own text must come back without another client.
    EXPECT_TRUE(port->getClipboardText() == TWideString(u"from kelm 文"));
}

TEST_F(x11ClipboardTest, settingAnEmptyTextLeavesTheClipboardAsItWas)
{
    EXPECT_TRUE(port->setClipboardText(TWideString(u"kept")));
    // Reports success yet takes nothing over, neither from the port's own text nor, further down,
    // from another client's.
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
    // With this type xclip offers the bytes as an image and not as text, so the port finds nothing
    // it can read.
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
    // Makes sure the server has the new owner before the port asks over its own connection.
    XSync(silent, False);
    kelmtest::traceCapture log("x11_clipboard_silent");
    EXPECT_TRUE(port->getClipboardText().isEmpty());
    EXPECT_TRUE(log.contains("no answer from the clipboard owner within 1000 ms"));
    XCloseDisplay(silent);
}

// Text far larger than one request: it travels in pieces (INCR) both ways.
TEST_F(x11ClipboardTest, largeTextsTravelInPiecesBothWays)
{
    // The numbered lines make a lost or swapped piece show up, and the characters of 3 and 4 bytes
    // can be cut by a piece's end.
    std::string big;
    for (int i = 0; big.size() < 3u * 1024 * 1024; ++i)
        big += "line " + std::to_string(i) + " \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\n";
    // Guards the premise: a text that fitted one request would pass without testing the pieces.
    ASSERT_GT(big.size(), 4 * port->selectionPieceBytes());
    xclipSet(big);
    TWideString read = port->getClipboardText();
    EXPECT_EQ(big, std::string(read.toUtf8().c_str())) << "read whole from xclip";

    // The prefix tells this text from the one xclip served before, so a stale read cannot pass.
    const std::string mine = "mine " + big;
    TWideString text;
    text.fromCharset(106, mine.data(), static_cast<int>(mine.size()));
    EXPECT_TRUE(port->setClipboardText(text));
    const std::string got = xclipGet();
    EXPECT_EQ(mine.size(), got.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(mine == got) << "xclip read it whole";
    pumpPending();
    EXPECT_EQ(0u, port->incrementCount()) << "the answer ended";
}

// Another client that owns the clipboard, driven by the test step by step.
class rawOwner {
public:
    rawOwner()
    {
        display = XOpenDisplay(nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
        // Once the constructor returns, the server has already changed the owner.
        XSync(display, False);
    }
    // Closing the connection destroys the window, and with it the server ends the ownership.
    ~rawOwner() { XCloseDisplay(display); }
    Display* display { nullptr };
    Window window { 0 };
};

TEST_F(x11ClipboardTest, aReadGivesUpWhenTheOwnerStopsSendingPieces)
{
    rawOwner owner;
    // Shortens the wait; the usual 1000 ms are put back after the read.
    port->setClipboardTimeoutMs(300);
    // The owner announces an incremental answer and never sends a piece.
    std::thread answer([&owner]() {
        // Runs on its own thread because getClipboardText blocks the test's thread until it has an
        // answer or gives up.
        XEvent event {};
        for (int i = 0; i < 500 && !XCheckTypedEvent(owner.display, SelectionRequest, &event); ++i)
            usleep(10000);
        // The event starts zeroed, so its type stays 0 when no request came within about 5
        // seconds.
        if (event.type != SelectionRequest)
            return;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // A long, since Xlib takes properties of format 32 as an array of long. It announces 1 <<
        // 20 = 1048576 bytes.
        long size = 1 << 20;
        XChangeProperty(owner.display, request.requestor, request.property,
                        XInternAtom(owner.display, "INCR", False), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        XEvent reply {};
        // The reply repeats the request's fields, by which the requestor knows it as the answer to
        // its own request.
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = request.property;
        reply.xselection.time = request.time;
        XSendEvent(owner.display, request.requestor, False, NoEventMask, &reply);
        XSync(owner.display, False);
    });
    kelmtest::traceCapture log("x11_clipboard_stalled");
    EXPECT_TRUE(port->getClipboardText().isEmpty());
    // The thread uses owner's connection, so it has to end before owner goes out of scope.
    answer.join();
    port->setClipboardTimeoutMs(1000);
    EXPECT_TRUE(log.contains("the owner stopped after 0 bytes"));
}

double s_fakeNow = 0;
// The clock source is a plain function, so the time it gives lives in a variable that the test can
// move.
double fakeNow() { return s_fakeNow; }

TEST_F(x11ClipboardTest, aLateNoticeOfAnEarlierLossKeepsTheTextTakenSince)
{
    EXPECT_TRUE(port->setClipboardText(TWideString(u"ours")));
    pumpPending();
    {
        rawOwner other; // takes the clipboard from us while we do not look
    }
    // Taken again while the notice of the loss is still queued. Were that notice treated as a new
    // loss, the text just set would be dropped.
    EXPECT_TRUE(port->setClipboardText(TWideString(u"taken again")));
    pumpPending(); // the notice of the earlier loss arrives only now
    EXPECT_EQ("taken again", xclipGet());
}

TEST_F(x11ClipboardTest, anIncrementalAnswerWhoseRequestorStopsIsGivenUp)
{
    // Two full pieces and 10 bytes more, so the transfer is still unfinished after the first
    // piece.
    std::string big(2 * port->selectionPieceBytes() + 10, 'x');
    TWideString text;
    text.fromCharset(106, big.data(), static_cast<int>(big.size()));
    ASSERT_TRUE(port->setClipboardText(text));
    // A requestor that takes the announcement and the first piece, then
    // goes silent.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(other, "SLOW", False);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False), XInternAtom(other, "UTF8_STRING", False),
                      property, requestor, CurrentTime);
    XSync(other, False);
    s_fakeNow = 1000;
    // Set before the port handles the request, so the transfer's times all come from the test's
    // clock.
    mtimeSetClockSource(&fakeNow);
    pumpPending();
    EXPECT_EQ(1u, port->incrementCount());
    XDeleteProperty(other, requestor, property); // asks for the first piece
    XSync(other, False);
    pumpPending();
    // The first piece is out, but the requestor never deletes the property again, so the transfer
    // stays open.
    EXPECT_EQ(1u, port->incrementCount());
    // Much later another request starts a transfer: the silent one goes.
    s_fakeNow += 60;
    kelmtest::traceCapture log("x11_clipboard_idle");
    // Asks for another property, so the new transfer does not share the one the silent transfer
    // left behind.
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False), XInternAtom(other, "UTF8_STRING", False),
                      XInternAtom(other, "SECOND", False), requestor, CurrentTime);
    XSync(other, False);
    pumpPending();
    mtimeSetClockSource(nullptr);
    EXPECT_TRUE(log.contains("took " + std::to_string(port->selectionPieceBytes()) + " of"));
    // The count would be 2 had the silent transfer been kept.
    EXPECT_EQ(1u, port->incrementCount()) << "only the new transfer runs";
    XCloseDisplay(other);
    pumpPending();
    EXPECT_EQ(0u, port->incrementCount()) << "a requestor window that goes ends its transfer";
}

} // namespace

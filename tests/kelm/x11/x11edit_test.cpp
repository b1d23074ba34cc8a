// The edit box in a framework window on the X server: the CLIPBOARD both ways
// with xclip, typing through XTest (Latin and Chinese), an emoji pasted and
// taken away with Backspace, and the I-beam over the box.

#include "x11appfixture.h"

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

// Exercises an edit box in a real window with input from outside: xdotool sends keys and pointer
// moves, and xclip plays the other program at the clipboard. The fixture puts one focused
// single-line box into the window. Each step runs a tool and then lets the event loop work for a
// while, because the box changes only when the events are handled; reading it earlier would see
// the old text. Expected texts are UTF-8 and pass through the two small converters here.
TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

std::string narrow(const TWideString& text) { return text.toUtf8().c_str(); }

// Accepts a high surrogate only with a low one right after it, and a low one only as that second
// half. The emoji U+1F600 is D83D DE00; if only its second half were deleted, the lone D83D would
// give false.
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

// Key codes without symbols given the symbols for the test, and freed again.
class spareKeys {
public:
    // Walks from the highest key code down and takes codes without a symbol in any column, until
    // there is one per wanted symbol. With too few free codes, those found are still mapped and
    // mapped() gives false, so check it before typing.
    spareKeys(Display* display, const std::vector<KeySym>& symbols) : m_display(display)
    {
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display, &first, &last);
        int perCode = 0;
        // The table is flat, with perCode entries for each key code. With first 8 and perCode 7,
        // the row of code 10 starts at index 14.
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
        for (int code = last; code >= first && m_codes.size() < symbols.size(); --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - first) * perCode + i] == NoSymbol;
            if (empty)
                m_codes.push_back(code);
        }
        XFree(map);
        for (size_t i = 0; i < m_codes.size(); ++i) {
            // The same symbol without and with Shift, so the state of Shift does not change what
            // the key types.
            KeySym pair[2] = { symbols[i], symbols[i] };
            XChangeKeyboardMapping(display, m_codes[i], 2, pair, 1);
        }
        // Waits until the server has taken the new mapping, since xdotool looks it up over its own
        // connection.
        XSync(display, False);
        m_mapped = m_codes.size() == symbols.size();
    }
    // The mapping belongs to the server and not to this program, so without this step later tests
    // would find the codes occupied. The display must still be open here.
    ~spareKeys()
    {
        for (int code : m_codes) {
            KeySym none[2] = { NoSymbol, NoSymbol };
            XChangeKeyboardMapping(m_display, code, 2, none, 1);
        }
        XSync(m_display, False);
    }
    bool mapped() const { return m_mapped; }

private:
    Display* m_display;
    std::vector<int> m_codes;
    bool m_mapped { false };
};

class x11EditTest : public x11test::x11AppTest {
protected:
    void SetUp() override
    {
        x11AppTest::SetUp();
        // Without a display the box is never created and edit stays null.
        if (!port->display())
            return;
        edit = new Edit(context);
        edit->setName("name");
        edit->impl()->singleline = true;
        edit->setSize(260, 32);
        window->addChild(edit);
        show(300, 120);
        // The keys go to the focused view, so type reaches the box only after this.
        window->setFocusView(edit);
        pumpFor(50);
    }
    // Types through XTest into the focused window, then lets the loop run.
    void type(const std::vector<std::string>& args)
    {
        // A failed ASSERT in here leaves only this helper; the test that called it carries on.
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(0, run(all));
        pumpFor(150);
    }
    void xclipSet(const std::string& bytes)
    {
        // xclip goes on in the background to serve the text, so its return does not prove that it
        // owns the clipboard yet. The loop waits for the owner to change, at most 500 rounds of 10
        // ms, and pumps events so that this process can notice the loss of its own selection.
        Atom clipboard = XInternAtom(port->display(), "CLIPBOARD", False);
        ::Window before = XGetSelectionOwner(port->display(), clipboard);
        ASSERT_EQ(0, run({ "xclip", "-selection", "clipboard", "-i" }, &bytes));
        for (int i = 0; i < 500 && XGetSelectionOwner(port->display(), clipboard) == before; ++i)
            pumpFor(10);
    }

    Edit* edit { nullptr };
};

} // namespace

TEST_F(x11EditTest, TypingReachesTheBoxThroughTheKeyboard)
{
    type({ "type", "--delay", "20", "photo 1.jpg" });
    EXPECT_EQ("photo 1.jpg", narrow(edit->getText()));
    // Four BackSpace presses take ".jpg" away and leave the 7 characters that the selection below
    // must span.
    type({ "key", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "Escape", "Tab" });
    EXPECT_EQ("photo 1", narrow(edit->getText())) << "Escape and Tab add nothing";
    type({ "key", "ctrl+a" });
    EXPECT_EQ(0, edit->getSelectionStart());
    EXPECT_EQ(7, edit->getSelectionEnd());
    // Keys of a layout that has the two characters.
    spareKeys keys(port->display(), { 0x1007167, 0x1007247 }); // 照, 片
    ASSERT_TRUE(keys.mapped());
    // The server announces the new mapping with an event; the loop gets time to take it before the
    // new keys are pressed.
    pumpFor(50);
    // Everything is still selected from Ctrl+A, so the first character replaces the old text and
    // only the two new ones remain.
    type({ "key", "U7167", "U7247" });
    EXPECT_EQ("\xE7\x85\xA7\xE7\x89\x87", narrow(edit->getText())) << "Chinese arrives whole";
}

TEST_F(x11EditTest, TheClipboardGoesBothWaysWithXclip)
{
    edit->setText(wide("copy \xE5\x89\xAA\xE5\x88\x87 me"));
    type({ "key", "ctrl+a", "ctrl+c" });
    std::string got;
    // The text lives in this process as the clipboard's owner, so xclip gets it only if the
    // request is answered while it runs.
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
    // Positions count UTF-16 units: one for "a" and two for the emoji.
    EXPECT_EQ(3, edit->getCursorPos());
    // A single press has to remove both units of the emoji.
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
    // 30 pixels under the lower edge of the box.
    const PointInt outside = onScreen(box.x + box.width / 2, box.y + box.height + 30);
    ASSERT_EQ(0, run({ "xdotool", "mousemove", std::to_string(outside.x), std::to_string(outside.y) }));
    pumpFor(150);
    EXPECT_NE(kelm::kCursorIBeam, port->shownCursorKind()) << "the arrow again beside the box";
}

// The input method's pre-edit spot follows the caret as XTest types and
// moves it: the port gives the input context the bottom left corner of the
// caret in window coordinates each time it moves, and only then.
TEST_F(x11EditTest, TheInputMethodsSpotFollowsTheCaret)
{
    auto* native = static_cast<kelm::PlatformWindow_X11*>(window->getPlatformWindow());
    ASSERT_NE(nullptr, native);
    auto caretSpot = [this]() {
        const RectInt caret = window->getImeCompositionRect();
        return PointInt { caret.x, caret.y + caret.height };
    };
    const RectInt box = edit->getRectInWindow();
    EXPECT_EQ(caretSpot(), native->getImeSpot());
    const PointInt start = native->getImeSpot();
    EXPECT_GE(start.x, box.x);
    EXPECT_GT(start.y, box.y);
    EXPECT_LE(start.y, box.y + box.height);

    type({ "type", "--delay", "20", "abc" });
    const PointInt typed = native->getImeSpot();
    EXPECT_EQ(caretSpot(), typed);
    EXPECT_GT(typed.x, start.x) << "the spot moved right with the text";
    EXPECT_EQ(start.y, typed.y);

    type({ "key", "Home" });
    EXPECT_EQ(start, native->getImeSpot()) << "back at the start";
    // The caret already stands at the start, so a second Home moves nothing and the counter must
    // stay as it is.
    const int changes = native->getImeSpotChanges();
    type({ "key", "Home" });
    EXPECT_EQ(changes, native->getImeSpotChanges()) << "a caret that stays asks the input method nothing";

    // A click at the end of the text puts the caret, and the spot, there.
    const PointInt end = onScreen(box.x + box.width - 4, box.y + box.height / 2);
    // The click lands 4 pixels inside the right edge, far beyond the three letters, so the caret
    // goes to position 3. That is where it stood after typing, hence the comparison with typed.
    ASSERT_EQ(0, run({ "xdotool", "mousemove", std::to_string(end.x), std::to_string(end.y), "click", "1" }));
    pumpFor(200);
    EXPECT_EQ(3, edit->getCursorPos());
    EXPECT_EQ(typed, native->getImeSpot());
}

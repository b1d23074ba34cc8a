// The edit box headless, with the fixed-metrics font (12 px a character), a
// hand-moved clock and the null port's clipboard: the operations on the
// text, word selection, the read-only mode, what never reaches the text
// (control characters, hidden lines, halves of surrogate pairs), the caret's
// blink and scrolling, measuring, and the right-click menu's actions.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controltestsupport.h"
#include "fakeuiqueue.h"
#include "kelm/control/edit.h"
#include "kelm/control/edit_impl.h"
#include "kelm/control/popupmenu.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/view/stacklayout.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window.h"
#include "viewtestsupport.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

// Turns a UTF-8 literal into the edit's own string type. Cursor and selection positions in these
// tests count units of that string, not bytes: a CJK character is one unit, U+1F600 is two.
TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// The UTF-8 temporary lives until the returned std::string has copied it, so no pointer into it
// escapes.
std::string narrow(const TWideString& text) { return text.toUtf8().c_str(); }

// Keys as the window hands them over.
const int kBackspace = 8;
// Backspace and Return go through typeChar as characters.
const int kReturn = 13;
// Delete and the keys below go through pressKey as key codes. As characters the same numbers are
// printable (46 is '.', 37 is '%'), so sending them through typeChar would mean text, not a
// movement.
const int kDeleteKey = 46;
const int kLeft = 37;
const int kRight = 39;
const int kHome = 36;
const int kEnd = 35;

// An edit of the built-in theme with the mono font, laid out at a size, on
// the null port's clipboard.
class editTest : public ::testing::Test {
protected:
    // Remembers the port that was installed, then puts a freshly reset null port in its place, so
    // clipboard text from an earlier test cannot show up here.
    void SetUp() override
    {
        previousPort = PlatformPort::instance();
        port = PlatformPort_Null::instance();
        port->reset();
        PlatformPort::setInstance(port);
    }
    // The fixture's members are destroyed after TearDown, so the edits go away when the previous
    // port is already back.
    void TearDown() override
    {
        port->reset();
        PlatformPort::setInstance(previousPort);
    }
    // Builds an edit that the fixture keeps until the test ends, so the raw pointer stays good and
    // one test may make several. The font and the line mode are set before the text, and the
    // layout pass runs last, because the tests read lines, caretRect and the text area, which
    // depend on all of these.
    Edit* make(const char* text, bool single, int width = 300, int height = 120)
    {
        edits.push_back(std::make_unique<held<Edit>>(builtinContext()));
        Edit* edit = edits.back()->get();
        useMonoFont(edit);
        edit->impl()->singleline = single;
        edit->setText(wide(text));
        runPass(edit, width, height);
        return edit;
    }
    // Sends one character with a repeat count of 1. A Ctrl combination arrives as the letter's
    // place in the alphabet: Ctrl+A is 1, Ctrl+C is 3, Ctrl+V is 22, Ctrl+X is 24.
    static bool typeChar(Edit* edit, int code, int modifiers = 0)
    {
        tKeyNotifyParams key { code, 1, modifiers, 0 };
        return edit->onKeyChar(&key);
    }
    // Sends one key code. The tests pass 2 as the modifier for Shift.
    static bool pressKey(Edit* edit, int code, int modifiers = 0)
    {
        tKeyNotifyParams key { code, 1, modifiers, 0 };
        return edit->onKeyDown(&key);
    }
    // The x of the middle of a character column, in the edit's content.
    static int column(Edit* edit, int index) { return edit->getTextClientRect().x + index * kMonoCell + kMonoCell / 2; }
    // Two pixels below the line's top, so the point is inside the line. The line must exist, as
    // the index is not checked.
    static int lineY(Edit* edit, int line) { return edit->editImpl()->lines[static_cast<size_t>(line)].y + 2; }

    PlatformPort* previousPort { nullptr };
    PlatformPort_Null* port { nullptr };
    // Owns the edits made by make().
    std::vector<std::unique_ptr<held<Edit>>> edits;
};

} // namespace

// Each row runs on a new edit, so no row sees the text or cursor left by another.
TEST_F(editTest, TheOperationsOnTheText)
{
    struct tCase {
        const char* name;
        const char* text;
        bool single;
        int selStart, selEnd; // -1: the cursor alone, at selEnd
        bool keyDown;
        int code;
        // Compared only for the rows sent as characters; for the Delete rows the value has no
        // effect.
        bool handled;
        const char* expected;
        int cursor;
    };
    // In the first row the selection 1 to 4 covers "ell": it is removed, X goes in at 1 and the
    // cursor ends behind it at 2. Enter in a multi-line edit stores a single '\r', so the cursor
    // moves by one.
    const tCase cases[] = {
        { "typing over a selection", "hello", true, 1, 4, false, 'X', true, "hXo", 2 },
        { "typing at the cursor", "hello", true, -1, 5, false, '!', true, "hello!", 6 },
        { "Backspace at 0", "abc", true, -1, 0, false, kBackspace, true, "abc", 0 },
        { "Backspace deletes the selection only", "abcd", true, 1, 3, false, kBackspace, true, "ad", 1 },
        { "Delete at the end", "abc", true, -1, 3, true, kDeleteKey, false, "abc", 3 },
        { "Delete in the middle", "abc", true, -1, 1, true, kDeleteKey, false, "ac", 1 },
        { "Enter in a single-line edit", "ab", true, -1, 1, false, kReturn, false, "ab", 1 },
        { "Enter in a multi-line edit", "ab", false, -1, 1, false, kReturn, true, "a\rb", 2 },
        { "Ctrl+X without a selection", "abc", true, -1, 2, false, 24, true, "abc", 2 },
        { "Ctrl+X with a selection", "abc", true, 0, 2, false, 24, true, "c", 0 },
    };
    for (const tCase& c : cases) {
        port->setClipboardText(wide("before"));
        Edit* edit = make(c.text, c.single);
        if (c.selStart >= 0)
            edit->setSelection(c.selStart, c.selEnd);
        else
            edit->setCursorPos(c.selEnd);
        const bool handled = c.keyDown ? pressKey(edit, c.code) : typeChar(edit, c.code);
        if (!c.keyDown)
            EXPECT_EQ(c.handled, handled) << c.name;
        EXPECT_EQ(c.expected, narrow(edit->getText())) << c.name;
        EXPECT_EQ(c.cursor, edit->getCursorPos()) << c.name;
        // No selection reads as -1, and that holds after the rows that change nothing as well.
        EXPECT_EQ(-1, edit->getSelectionStart()) << c.name;
    }
    // The table does not look at the clipboard, so the cut is repeated here and its text read
    // back.
    Edit* cutter = make("abc", true);
    cutter->setSelection(0, 2);
    typeChar(cutter, 24);
    EXPECT_EQ("ab", narrow(port->getClipboardText())) << "the cut text is on the clipboard";
    Edit* multi = make("ab", false);
    multi->setCursorPos(2);
    typeChar(multi, kReturn);
    // The text is now "ab\r". The empty line after a final break has its own entry, which gives
    // the caret a place to stand.
    EXPECT_EQ(2u, multi->editImpl()->lines.size()) << "Enter starts a new line";
    EXPECT_EQ(multi->editImpl()->lines[1].y, multi->editImpl()->caretRect.y) << "the caret goes down to it";
}

// After CLEAR there is no line entry to take a caret position from, so the caret has to fall back
// to the corner of the text area.
TEST_F(editTest, ClearLeavesNoLinesAndTheCaretAtTheTextOrigin)
{
    Edit* edit = make("some text", true);
    edit->setCursorPos(4);
    EXPECT_TRUE(edit->doCommand("CLEAR"));
    EXPECT_TRUE(edit->getText().isEmpty());
    EXPECT_TRUE(edit->editImpl()->lines.empty());
    EXPECT_EQ(0, edit->getCursorPos());
    // Called directly so that the caret is worked out again with the line list already empty.
    edit->editImpl()->calculateAccordInsPos();
    EXPECT_EQ(edit->getTextClientRect().x, edit->editImpl()->caretRect.x);
    EXPECT_EQ(edit->getTextClientRect().y, edit->editImpl()->caretRect.y);
}

// A run of letters, of digits or of CJK characters is selected as a whole. In "abc123" a click on
// column 1 gives 0 to 3 and one on column 4 gives 3 to 6; a click on the space selects nothing and
// only places the cursor.
TEST_F(editTest, DoubleClickSelectsAWordOfOneCharacterClass)
{
    struct tCase {
        const char* text;
        int at;
        int start, end; // -1: nothing selected, the cursor at `at`
    } cases[] = {
        { "abc123", 1, 0, 3 },
        { "abc123", 4, 3, 6 },
        { "ab cd", 2, -1, -1 },
        { "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 ab", 1, 0, 3 }, // a CJK run
        { "x.y", 2, 2, 3 },
    };
    for (const auto& c : cases) {
        Edit* edit = make(c.text, true);
        // Clicks the middle of the column, 18 px into the text for column 1. Whichever of the
        // three CJK characters that point hits, the run is still 0 to 3.
        edit->onDoubleClick(PointInt { column(edit, c.at), lineY(edit, 0) }, 0, 0);
        EXPECT_EQ(c.start, edit->getSelectionStart()) << c.text << " at " << c.at;
        EXPECT_EQ(c.end, edit->getSelectionEnd()) << c.text << " at " << c.at;
        if (c.start < 0)
            EXPECT_EQ(c.at, edit->getCursorPos()) << c.text;
    }
}

// Goes through the ways to change the text (keys, menu items, direct calls) with a selection
// present, so that each would have something to remove or replace.
TEST_F(editTest, AReadOnlyEditChangesNothingButCopiesAndSelects)
{
    Edit* edit = make("keep me", true);
    edit->setReadOnly(true);
    port->setClipboardText(wide("pasted"));
    edit->setSelection(0, 4);
    EXPECT_FALSE(typeChar(edit, 'x'));
    // A refused Backspace returns false, unlike Backspace at position 0 of an editable edit, which
    // is handled though it deletes nothing.
    EXPECT_FALSE(typeChar(edit, kBackspace));
    EXPECT_FALSE(typeChar(edit, 22)) << "Ctrl+V";
    EXPECT_FALSE(typeChar(edit, 24)) << "Ctrl+X";
    pressKey(edit, kDeleteKey);
    // Calls the actions directly, without asking isMenuItemEnabled first, so the actions
    // themselves must refuse.
    for (int item : { Edit::MENU_CUT, Edit::MENU_PASTE, Edit::MENU_DELETE })
        edit->onMenuItem(item);
    EXPECT_FALSE(edit->paste());
    edit->cut();
    edit->deleteSelection();
    EXPECT_EQ("keep me", narrow(edit->getText()));
    // A cut that kept the text but still copied it would have replaced "pasted" with "keep".
    EXPECT_EQ("pasted", narrow(port->getClipboardText())) << "nothing was cut";
    EXPECT_TRUE(typeChar(edit, 3)) << "Ctrl+C";
    EXPECT_EQ("keep", narrow(port->getClipboardText()));
    EXPECT_TRUE(typeChar(edit, 1)) << "Ctrl+A";
    EXPECT_EQ(0, edit->getSelectionStart());
    EXPECT_EQ(7, edit->getSelectionEnd());
    EXPECT_FALSE(edit->isMenuItemEnabled(Edit::MENU_CUT));
    EXPECT_FALSE(edit->isMenuItemEnabled(Edit::MENU_PASTE));
    EXPECT_TRUE(edit->isMenuItemEnabled(Edit::MENU_COPY));
    EXPECT_TRUE(edit->isMenuItemEnabled(Edit::MENU_SELECT_ALL));
    // There is no window to give the focus, so the test sets the focused state itself and then
    // calls the hook.
    edit->impl()->controlStates = setControlState(edit->impl()->controlStates, STATE_FOCUSED, true);
    edit->onSetFocus();
    EXPECT_FALSE(edit->editImpl()->caretShown) << "no caret in a read-only edit";
}

TEST_F(editTest, ControlCharactersNeverReachTheText)
{
    for (bool single : { true, false }) {
        Edit* edit = make("ab", single);
        edit->setCursorPos(1);
        // 127 lies outside the block from 0 to 31, so a test for codes below 32 alone would let it
        // through.
        for (int code : { 27, 9, 0, 2, 31, 127 })
            EXPECT_FALSE(typeChar(edit, code)) << code;
        EXPECT_EQ("ab", narrow(edit->getText()));
        // Code 1 is a control character too, but it is a command here: it is handled and adds
        // nothing to the text.
        EXPECT_TRUE(typeChar(edit, 1)) << "Ctrl+A selects all";
        EXPECT_EQ(0, edit->getSelectionStart());
        EXPECT_EQ(2, edit->getSelectionEnd());
    }
}

// The cursor stands between the brackets of "<>", so whatever is inserted shows between them. A
// single-line edit stops at the first '\r' or '\n'; a multi-line edit keeps both characters of
// "\r\n".
TEST_F(editTest, APasteIntoASingleLineEditKeepsTheFirstLine)
{
    struct tCase {
        const char* clipboard;
        bool single;
        const char* expected;
    } cases[] = {
        { "first\r\nsecond", true, "<first>" },
        { "first\nsecond", true, "<first>" },
        { "only\r", true, "<only>" },
        { "\nhidden", true, "<>" },
        { "first\r\nsecond", false, "<first\r\nsecond>" },
    };
    for (const auto& c : cases) {
        Edit* edit = make("<>", c.single);
        edit->setCursorPos(1);
        port->setClipboardText(wide(c.clipboard));
        // The key counts as handled even when nothing goes in, as with "\nhidden", whose first
        // line is empty.
        EXPECT_TRUE(typeChar(edit, 22));
        EXPECT_EQ(c.expected, narrow(edit->getText())) << c.clipboard;
    }
}

// Positions here are: a at 0, the pair at 1 and 2, b at 3. The cursor may stand at 1 or 3 but not
// at 2.
TEST_F(editTest, SurrogatePairsMoveAndGoWhole)
{
    // The literal is split before b because b is a hex digit and would otherwise be read as part
    // of the \x80 escape.
    const char* text = "a\xF0\x9F\x98\x80" "b"; // a, U+1F600 (two units), b
    Edit* edit = make(text, true);
    edit->setCursorPos(1);
    pressKey(edit, kRight);
    EXPECT_EQ(3, edit->getCursorPos()) << "over the whole pair";
    pressKey(edit, kLeft);
    EXPECT_EQ(1, edit->getCursorPos());
    edit->setCursorPos(2);
    EXPECT_EQ(1, edit->getCursorPos()) << "never inside a pair";
    // The cursor was moved back from 2 to 1, so Delete takes units 1 and 2 together and leaves
    // "ab".
    pressKey(edit, kDeleteKey);
    EXPECT_EQ("ab", narrow(edit->getText()));

    Edit* back = make(text, true);
    back->setCursorPos(3);
    typeChar(back, kBackspace);
    EXPECT_EQ("ab", narrow(back->getText()));

    Edit* shift = make(text, true);
    shift->setCursorPos(1);
    // One Shift+Right extends the selection by two units, so a copy or a cut cannot split the
    // pair.
    pressKey(shift, kRight, 2);
    EXPECT_EQ(1, shift->getSelectionStart());
    EXPECT_EQ(3, shift->getSelectionEnd());

    Edit* typed = make("", true);
    // The two halves arrive as separate characters. 0xD83D gives 0x3D x 0x400 = 0xF400, 0xDE00
    // adds 0x200, and with 0x10000 that makes 0x1F600. The first half is held until the second one
    // comes.
    typeChar(typed, 0xD83D);
    EXPECT_TRUE(typed->getText().isEmpty()) << "half a character waits";
    typeChar(typed, 0xDE00);
    EXPECT_EQ("\xF0\x9F\x98\x80", narrow(typed->getText()));
    // The 'x' ends the wait for a second half, so the held one is dropped; the 0xDE00 after it has
    // no first half and is dropped as well.
    typeChar(typed, 0xD83D);
    typeChar(typed, 'x');
    typeChar(typed, 0xDE00);
    EXPECT_EQ("\xF0\x9F\x98\x80x", narrow(typed->getText())) << "lone halves are dropped";
}

TEST_F(editTest, TheCaretBlinksEvery500Ms)
{
    // Created before the focus is set, so the blink started by onSetFocus runs on the hand-moved
    // clock.
    kelmtest::fakeUiQueue queue;
    Edit* edit = make("abc", true);
    edit->impl()->controlStates = setControlState(edit->impl()->controlStates, STATE_FOCUSED, true);
    edit->onSetFocus();
    teditImpl* e = edit->editImpl();
    ASSERT_TRUE(e->caretShown);
    EXPECT_TRUE(e->caretVisible);
    queue.advance(499);
    EXPECT_TRUE(e->caretVisible);
    // The clock is now at 519, past the first toggle at 500.
    queue.advance(20);
    EXPECT_FALSE(e->caretVisible);
    // Between 519 and 1019 one more toggle falls due, whether it is counted from 500 or from 519.
    queue.advance(500);
    EXPECT_TRUE(e->caretVisible);
    edit->impl()->controlStates = setControlState(edit->impl()->controlStates, STATE_FOCUSED, false);
    edit->onKillFocus();
    EXPECT_FALSE(e->caretShown);
    // 1500 ms would hold three toggles, an odd number, so a timer still running would leave the
    // caret visible at the end.
    queue.advance(1500);
    EXPECT_FALSE(e->caretVisible) << "no blinking without focus";
}

TEST_F(editTest, TheCaretScrollsIntoViewWithItsMargins)
{
    // 40 characters in a box 120 px wide: only part shows.
    Edit* edit = make("0123456789012345678901234567890123456789", true, 130, 40);
    const RectInt client = edit->getTextClientRect();
    const int margin = 20; // 20 x density at scale 1
    edit->setCursorPos(40);
    const int scrollX = edit->getScrollPosition().x;
    EXPECT_GT(scrollX, 0);
    // The caret rectangle is in content coordinates; taking off the scroll gives its place in the
    // visible box.
    const RectInt caret = edit->editImpl()->caretRect;
    EXPECT_EQ(client.x + client.width - caret.width, caret.x - scrollX) << "the caret at the right edge";
    // With a 120 px text area and a 1 px caret the limit is 480 + 1 - 120 = 361.
    EXPECT_LE(scrollX, 40 * kMonoCell + caret.width - client.width) << "never past the line's end";
    edit->setCursorPos(0);
    // The margin does not push the scroll below zero at the start of the line.
    EXPECT_EQ(0, edit->getScrollPosition().x);
    // Inside the margins nothing scrolls.
    const int inside = (client.width - 2 * margin) / kMonoCell;
    // For a 120 px text area this is (120 - 40) / 12 = 6, so the caret stands 72 px in, between
    // the margins at 20 and 100.
    edit->setCursorPos(inside);
    EXPECT_EQ(0, edit->getScrollPosition().x);
}

TEST_F(editTest, AClickInAScrolledEditLandsOnTheCharacterUnderIt)
{
    Edit* edit = make("0123456789012345678901234567890123456789", true, 130, 40);
    edit->setCursorPos(40);
    const int scrollX = edit->getScrollPosition().x;
    // Without scrolling the click would land right even if the scroll were ignored, so the test
    // stops here.
    ASSERT_GT(scrollX, 0);
    // The window hands the point over in the edit's content coordinates.
    const int seen = 2; // the third column visible from the left
    // Rounds up to the first column that is not cut off. With a scroll of 361, (361 + 11) / 12 =
    // 31, which starts at 372, while column 30 is partly hidden.
    const int firstShown = (scrollX + kMonoCell - 1) / kMonoCell;
    const int x = column(edit, firstShown + seen);
    edit->onMouseDown(0x10, x, lineY(edit, 0));
    EXPECT_EQ(firstShown + seen, edit->getCursorPos());
}

// The text is "one" at 0 to 2, the break at 3 and "two" from 4 to the end at 7.
TEST_F(editTest, PressesAboveAndBelowTheLinesAndDrags)
{
    Edit* edit = make("one\rtwo", false);
    edit->onMouseDown(0x10, column(edit, 1), lineY(edit, 0));
    EXPECT_EQ(1, edit->getCursorPos());
    // The last pixel row of the 120 px high edit. Below the lines the x does not count: column 1
    // still gives the end of the text.
    edit->onMouseDown(0x10, column(edit, 1), 119);
    EXPECT_EQ(7, edit->getCursorPos()) << "below the last line: the end";
    edit->onMouseDown(0x10, column(edit, 1), lineY(edit, 1));
    EXPECT_EQ(5, edit->getCursorPos()) << "on the second line";
    // Dragging back from 5 to column 2 of the first line gives an ordered range, 2 to 5, with the
    // cursor at the moving end.
    edit->onMouseMove(0x10, column(edit, 2), lineY(edit, 0));
    EXPECT_EQ(2, edit->getSelectionStart());
    EXPECT_EQ(5, edit->getSelectionEnd());
    EXPECT_EQ(2, edit->getCursorPos());
    // The selection was 2 to 5 with the cursor at 2, so 5 is the fixed end. The press lands on 4 +
    // 2 = 6 and the range becomes 5 to 6.
    edit->onMouseDown(0x12, column(edit, 2), lineY(edit, 1));
    EXPECT_EQ(5, edit->getSelectionStart()) << "Shift runs from the far end of the cursor";
    EXPECT_EQ(6, edit->getSelectionEnd());
    EXPECT_EQ(6, edit->getCursorPos());
}

TEST_F(editTest, KeysMoveTheCursorAndShiftSelects)
{
    Edit* edit = make("one\rtwo", false);
    edit->setCursorPos(5);
    // Home goes to the start of the cursor's own line, 4, not to the start of the text.
    pressKey(edit, kHome);
    EXPECT_EQ(4, edit->getCursorPos());
    pressKey(edit, kEnd);
    EXPECT_EQ(7, edit->getCursorPos());
    edit->setCursorPos(1);
    pressKey(edit, kEnd);
    EXPECT_EQ(3, edit->getCursorPos()) << "End stops before the line break";
    pressKey(edit, kHome, 2);
    EXPECT_EQ(0, edit->getSelectionStart());
    EXPECT_EQ(3, edit->getSelectionEnd());
    // Left without Shift gives up the selection.
    EXPECT_TRUE(pressKey(edit, kLeft)) << "Left is the edit's";
    EXPECT_EQ(-1, edit->getSelectionStart());
}

TEST_F(editTest, MeasuringAndLines)
{
    Edit* single = make("abc\ndef", true);
    EXPECT_EQ(1u, single->editImpl()->lines.size()) << "one line in a single-line edit";
    // 500 px is more than the text needs, so the width comes from the text: 3 x 12 = 36.
    const RectInt size = single->measureContentSize(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, 500 });
    EXPECT_EQ(3 * kMonoCell, size.width) << "up to the first break";
    EXPECT_EQ(single->editImpl()->fontSpacing(), size.height);

    // The width is five cells plus 14 px, 10 for the edit's sides and 4 to spare; a sixth cell
    // needs 12, so the line breaks after five characters.
    Edit* wrapped = make("abcdefghij", false, 5 * kMonoCell + 10 + 4, 200);
    ASSERT_EQ(2u, wrapped->editImpl()->lines.size()) << "broken at the width";
    EXPECT_EQ(5, wrapped->editImpl()->lines[0].length);
    EXPECT_EQ(wrapped->editImpl()->lines[0].y + wrapped->editImpl()->lines[0].height,
        wrapped->editImpl()->lines[1].y);
}

TEST_F(editTest, TheMenuActsOnTheSelection)
{
    Edit* edit = make("hello world", true);
    edit->setSelection(0, 5);
    EXPECT_TRUE(edit->isMenuItemEnabled(Edit::MENU_CUT));
    // Undo stays disabled even with a selection in an editable edit.
    EXPECT_FALSE(edit->isMenuItemEnabled(Edit::MENU_UNDO));
    EXPECT_TRUE(edit->onMenuItem(Edit::MENU_COPY));
    EXPECT_EQ("hello", narrow(port->getClipboardText()));
    EXPECT_TRUE(edit->onMenuItem(Edit::MENU_CUT));
    EXPECT_EQ(" world", narrow(edit->getText()));
    EXPECT_FALSE(edit->isMenuItemEnabled(Edit::MENU_DELETE)) << "nothing selected any more";
    // " world" has six units, so this is its end. The cut put "hello" on the clipboard, and
    // pasting it makes 6 + 5 = 11 units.
    edit->setCursorPos(6);
    EXPECT_TRUE(edit->onMenuItem(Edit::MENU_PASTE));
    EXPECT_EQ(" worldhello", narrow(edit->getText()));
    EXPECT_TRUE(edit->onMenuItem(Edit::MENU_SELECT_ALL));
    EXPECT_EQ(11, edit->getSelectionEnd());
    EXPECT_TRUE(edit->onMenuItem(Edit::MENU_DELETE));
    EXPECT_TRUE(edit->getText().isEmpty());
    EXPECT_FALSE(edit->onMenuItem(6)) << "the separator does nothing";
}

TEST_F(editTest, ListenersHearEveryChangeOnce)
{
    Edit* edit = make("ab", true);
    int heard = 0;
    // Added after make() has set the text, so the count starts with the first typed character. The
    // name is the handle for removing the listener later.
    edit->addTextChangedListener([&heard](View*) { ++heard; }, "count");
    typeChar(edit, 'c');
    EXPECT_EQ(1, heard);
    edit->setSelection(0, 3);
    typeChar(edit, 'x');
    // The count also shows that setSelection alone is not reported as a change of the text.
    EXPECT_EQ(2, heard) << "typing over a selection is one change";
    typeChar(edit, 27);
    EXPECT_EQ(2, heard);
    // The edit lives until the fixture is destroyed, longer than the local counter the listener
    // refers to.
    edit->removeTextChangedListener("count");
    typeChar(edit, 'y');
    EXPECT_EQ(2, heard);
}

// ---- In a window: the caret's pixels and clicks through the window ----------------

namespace {

// Reads the bytes in memory order blue, green, red, alpha and packs them as ARGB, so the result
// compares directly with caretColour. Rows are rowBytes() apart: with 1200 bytes a row, pixel (2,
// 1) starts at byte 1208. The caller must keep x and y inside the bitmap.
uint32_t screenPixel(const gk::Bitmap& bitmap, int x, int y)
{
    const uint8_t* p = bitmap.getPixels() + static_cast<size_t>(y) * bitmap.rowBytes() + static_cast<size_t>(x) * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// A scrollable single-line edit of 130 x 40 in a window on the null port. SetUp builds the tree
// but does not show it, so a test can still add views or choose the layer before calling show().
class editWindowTest : public windowtest::windowTest {
protected:
    void SetUp() override
    {
        windowtest::windowTest::SetUp();
        // builtinContext() registers the tags too, but the window is created before that call.
        registerTags();
        window = new Window();
        edit = new Edit(builtinContext());
        useMonoFont(edit);
        edit->impl()->singleline = true;
        edit->setSize(130, 40);
        edit->setText(wide("0123456789012345678901234567890123456789"));
        window->addChild(edit);
    }
    // The layer choice is made before the window is shown, and the focus is set after it. Pumping
    // then runs the queued work, so the tests find the caret and the layout up to date.
    void show(bool ownLayer)
    {
        edit->impl()->hasLayer = ownLayer;
        showWindow(300, 120, window);
        window->setFocusView(edit);
        port->pumpUntilIdle();
    }
    // An ASSERT that fails here returns from this helper only, not from the calling test; the text
    // in `how` tells which variant failed.
    void expectCaretPixels(const char* how)
    {
        ASSERT_TRUE(edit->editImpl()->caretShown) << how;
        // Column 25 is 300 px into the text, far beyond the visible width, so the edit has to
        // scroll.
        edit->setCursorPos(25);
        port->pumpUntilIdle();
        ASSERT_GT(edit->getScrollPosition().x, 0) << how;
        const RectInt caret = caretOnScreen();
        const RectInt box = edit->getRectInWindow();
        ASSERT_GE(caret.x, box.x) << how;
        ASSERT_LT(caret.x, box.x + box.width) << how;
        const gk::Bitmap& screen = platformWindow()->getScreenPixels();
        // The screen is as wide as the window, so window coordinates serve directly as pixel
        // coordinates.
        ASSERT_EQ(300, screen.width()) << how;
        ASSERT_GT(screen.height(), caret.y + caret.height) << how;
        EXPECT_EQ(edit->editImpl()->caretColour, screenPixel(screen, caret.x, caret.y + caret.height / 2)) << how;
        // Three pixels to the right is past the caret, so its colour there would mean that it was
        // drawn too wide.
        EXPECT_NE(edit->editImpl()->caretColour, screenPixel(screen, caret.x + 3, caret.y + caret.height / 2))
            << how << ": one pixel wide";
    }
    // The caret's rectangle on the window's screen.
    RectInt caretOnScreen()
    {
        // The rectangle is in the scrolled content's coordinates; mapping it to the window
        // accounts for the scroll and for the edit's place, and the size is kept.
        const RectInt caret = edit->editImpl()->caretRect;
        const PointInt at = View::mapPointToAncestor(edit, window, caret.x, caret.y);
        return RectInt { at.x, at.y, caret.width, caret.height };
    }

    Window* window { nullptr };
    Edit* edit { nullptr };
};

} // namespace

TEST_F(editWindowTest, TheCaretShowsWhereTheCursorIsInAScrolledEdit)
{
    show(false);
    expectCaretPixels("drawing into the window's layer");
}

TEST_F(editWindowTest, TheCaretShowsWhereTheCursorIsInAScrolledEditWithItsOwnLayer)
{
    // The caret must land on the same spot when the edit's content is drawn in its own layer.
    show(true);
    expectCaretPixels("with a layer of its own");
}

TEST_F(editWindowTest, AClickThroughTheWindowLandsOnTheCharacterUnderThePointer)
{
    show(false);
    edit->setCursorPos(40);
    port->pumpUntilIdle();
    const int scrollX = edit->getScrollPosition().x;
    ASSERT_GT(scrollX, 0);
    const RectInt box = edit->getRectInWindow();
    const RectInt client = edit->getTextClientRect();
    // The middle of the character drawn at the text area's 40th pixel.
    const int contentX = client.x + 40 + scrollX;
    const int index = (contentX - client.x) / kMonoCell;
    // Moves the point to the middle of its character. With a scroll of 361, 40 px in is content
    // pixel 401: character 33, 5 px into its cell, so x moves right by 1.
    const int x = box.x + client.x + 40 + (kMonoCell / 2 - (contentX - client.x) % kMonoCell);
    // Unlike the headless click, this point is in window coordinates, and the window has to add
    // the scroll itself. Press and release use the same point, so no drag comes of it.
    platformWindow()->injectMouse(516, x, box.y + box.height / 2, 0x10);
    platformWindow()->injectMouse(522, x, box.y + box.height / 2, 0);
    port->pumpUntilIdle();
    EXPECT_EQ(index, edit->getCursorPos());
}

TEST_F(editWindowTest, ARightClickOpensTheMenuWithWhatTheSelectionAllows)
{
    show(false);
    edit->setSelection(0, 4);
    const RectInt box = edit->getRectInWindow();
    platformWindow()->injectMouse(518, box.x + 20, box.y + box.height / 2, 0x40);
    platformWindow()->injectMouse(524, box.x + 20, box.y + box.height / 2, 0);
    port->pumpUntilIdle();
    PopupMenu* menu = nullptr;
    // The menu is looked for among the window's direct children, as the edit hands out no pointer
    // to it here.
    for (View* child = window->firstChild(); child; child = child->nextSibling())
        if (child->isKindOf(CLASSID_POPUPMENU))
            menu = static_cast<PopupMenu*>(child);
    ASSERT_NE(nullptr, menu) << "the menu joined the window";
    EXPECT_EQ(VISIBILITY_SHOWN, menu->getVisibility());
    // The count includes separators, which are items of the list too.
    EXPECT_EQ(8, menu->getListView()->getItemsCount());
    // Opening it a second time must show the same menu again instead of adding another child to
    // the window.
    edit->showPopupMenu(PointInt { 5, 5 });
    int menus = 0;
    for (View* child = window->firstChild(); child; child = child->nextSibling())
        menus += child->isKindOf(CLASSID_POPUPMENU) ? 1 : 0;
    EXPECT_EQ(1, menus) << "one menu, reused";
    menu->hide();
    port->pumpUntilIdle();
}

// The input method's pre-edit spot: the window's composition rect is the
// focused edit's caret in window coordinates, follows it as typing and keys
// move it, and goes back to the window's corner when no edit takes typing;
// every move is told to the platform window.
TEST_F(editWindowTest, TheCompositionRectFollowsTheFocusedCaret)
{
    auto* second = new Edit(builtinContext());
    useMonoFont(second);
    second->impl()->singleline = true;
    second->setSize(200, 40);
    second->setMargins(tBoxSides { 24, 10, 0, 0 });
    window->addChild(second);
    // Replaces the long text from SetUp, so the steps below start without scrolling and with the
    // cursor at 0.
    edit->setText(wide("ab"));
    show(false);
    const RectInt corner { 0, 0, 5, 30 };
    // Reads a running count, so the checks compare it before and after a step instead of expecting
    // a fixed number.
    auto told = [this]() { return platformWindow()->getCompositionChanges(); };

    // Focused, the caret at the start: the rect is the caret on the window.
    ASSERT_TRUE(edit->editImpl()->caretShown);
    EXPECT_EQ(caretOnScreen(), window->getImeCompositionRect());
    // Makes sure that the rectangle has left its resting place; otherwise the later return to the
    // corner would prove nothing.
    EXPECT_FALSE(window->getImeCompositionRect() == corner);

    struct tStep {
        const char* what;
        std::function<void()> act;
        int columns;   // where the caret is after it, in characters
    };
    // The steps build on each other, so their order matters: "xyzab" with the cursor at 3, End at
    // 5, Left at 4, Home at 0, then 20 pasted characters put the cursor at 20.
    const tStep steps[] = {
        { "typing three characters", [this]() { for (char c : { 'x', 'y', 'z' }) platformWindow()->injectChar(c); }, 3 },
        { "End", [this]() { platformWindow()->injectKeyDown(kEnd, 0); platformWindow()->injectKeyUp(kEnd, 0); }, 5 },
        { "Left", [this]() { platformWindow()->injectKeyDown(kLeft, 0); platformWindow()->injectKeyUp(kLeft, 0); }, 4 },
        { "Home", [this]() { platformWindow()->injectKeyDown(kHome, 0); platformWindow()->injectKeyUp(kHome, 0); }, 0 },
        { "a paste", [this]() { port->setClipboardText(wide("12345678901234567890")); edit->paste(); }, 20 },
    };
    // The x of column 0, taken while nothing is scrolled; the steps measure from it.
    const int left = window->getImeCompositionRect().x;
    for (const tStep& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = told();
        step.act();
        port->pumpUntilIdle();
        EXPECT_EQ(step.columns, edit->getCursorPos());
        const RectInt rect = window->getImeCompositionRect();
        EXPECT_EQ(caretOnScreen(), rect);
        // Works the place out a second way, from the column and the scroll. After the paste it is
        // left + 240 minus the scroll.
        EXPECT_EQ(left + step.columns * kMonoCell - edit->getScrollPosition().x, rect.x);
        EXPECT_GT(told(), before) << "the platform window heard of the move";
    }
    // Scrolled to keep the caret in view, the spot stays over the box.
    ASSERT_GT(edit->getScrollPosition().x, 0);
    const RectInt box = edit->getRectInWindow();
    EXPECT_LE(window->getImeCompositionRect().right(), box.right());

    // The second edit takes the focus: the rect goes below, to its caret.
    int before = told();
    window->setFocusView(second);
    port->pumpUntilIdle();
    const RectInt there = window->getImeCompositionRect();
    // The second edit has its own caret rectangle, mapped through its own place in the window.
    EXPECT_EQ(View::mapRectToAncestor(second, window, second->editImpl()->caretRect), there);
    EXPECT_GE(there.x, second->getRectInWindow().x);
    EXPECT_GE(there.y, second->getRectInWindow().y);
    EXPECT_GT(told(), before);

    // Read-only, or no edit focused: the window's corner.
    second->setReadOnly(true);
    // Read without pumping, so the change to read-only must take effect at once.
    EXPECT_EQ(corner, window->getImeCompositionRect());
    second->setReadOnly(false);
    // Taken after the edit is writable again, so the count that follows covers only the loss of
    // focus.
    before = told();
    window->setFocusView(nullptr);
    EXPECT_EQ(corner, window->getImeCompositionRect());
    EXPECT_GT(told(), before);
}

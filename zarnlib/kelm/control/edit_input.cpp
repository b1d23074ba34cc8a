// Edit: keys, mouse, word selection, the clipboard and the right-click menu.

#include <algorithm>

#include "kelm/control/edit.h"
#include "kelm/control/edit_impl.h"
#include "kelm/control/popupmenu.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformport.h"
#include "kelm/view/message.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Turns key, mouse, clipboard and menu events into changes of the text, the cursor and the
// selection. The handlers work out an index or a range and pass it to replaceRange, setSelection
// or setCursorPos; cursor, selection and drag anchor live in the shared teditImpl. A left press
// sets the anchor from which later moves stretch the selection. The menu's items end in the same
// clipboard methods as the control characters, and these check the read-only flag themselves.
const char* const kTag = "kl.edit";

// Key codes of the platform (virtual keys) and character records.
enum : int {
    KEY_END = 35,
    KEY_HOME = 36,
    KEY_LEFT = 37,
    KEY_RIGHT = 39,
    KEY_DELETE = 46,
    CHAR_SELECT_ALL = 1, // Ctrl+A
    CHAR_COPY = 3,       // Ctrl+C
    CHAR_BACKSPACE = 8,
    CHAR_RETURN = 13,
    CHAR_PASTE = 22,     // Ctrl+V
    CHAR_CUT = 24,       // Ctrl+X
    CHAR_DEL = 127,
};
// Tested against a key's modifiers, while kMouseShift is tested against mouse flags. The values
// are equal, but the two belong to different sets of flags.
const int kModifierShift = 2;
const uint32_t kMouseShift = 0x2;
const uint32_t kMouseLeft = 0x10;
const uint32_t kMouseButtons = 0x70;
const uint32_t kMouseRight = 0x40;

// Word selection: digits 0, separators 1, ASCII letters 2, the rest 3.
int characterClass(char16_t c)
{
    // Digits and letters are taken out first, so what remains below 127 counts as a separator: '_'
    // gives 1, 'é' gives 3. Both halves of a surrogate pair give 3, so a word run does not split a
    // pair.
    if (c >= u'0' && c <= u'9')
        return 0;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return 2;
    return c < 127 ? 1 : 3;
}

} // namespace

// ---- Keys ---------------------------------------------------------------------------

bool Edit::onKeyChar(const tKeyNotifyParams* key)
{
    if (!key)
        return false;
    // Here the code is a UTF-16 unit; in onKeyDown the same field holds a virtual key.
    const int c = key->keyCode;
    // Copying and selecting change nothing: a read-only edit allows them.
    if (c == CHAR_COPY) {
        copy();
        return true;
    }
    if (c == CHAR_SELECT_ALL) {
        selectAll();
        return true;
    }
    // What follows changes the text, so a read-only edit leaves these keys unhandled.
    if (e->readonly)
        return false;
    if (c == CHAR_PASTE) {
        paste();
        return true;
    }
    if (c == CHAR_CUT) {
        cut();
        return true;
    }
    const bool single = impl()->singleline;
    // Control characters (Esc, Tab, Delete's DEL, ...) never reach the text;
    // Enter gives a CR in a multi-line edit only.
    if (c != CHAR_BACKSPACE && (c < 32 || c == CHAR_DEL) && !(c == CHAR_RETURN && !single))
        return false;
    // The two halves of a character beyond the BMP come one after the other:
    // the first waits for the second, and a half alone is dropped.
    TWideString insertion;
    // U+1F600 arrives as 0xD83D, then 0xDE00. The first is stored and the selection stays
    // untouched; the second joins both into one insertion, so a single replaceRange puts in the
    // whole pair.
    if (c >= 0xD800 && c <= 0xDBFF) {
        e->pendingHighSurrogate = static_cast<char16_t>(c);
        return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (!e->pendingHighSurrogate)
            return true;
        const char16_t pair[2] = { e->pendingHighSurrogate, static_cast<char16_t>(c) };
        insertion.append(pair, 2);
    } else if (c != CHAR_BACKSPACE) {
        insertion += static_cast<char16_t>(c);
    }
    // Cleared by ordinary characters too: a stored first half followed by 'a' is dropped and
    // cannot pair with a later second half.
    e->pendingHighSurrogate = 0;
    // For Backspace the insertion is empty, so this same call deletes the selection; for a typed
    // character it replaces it.
    if (e->hasSelection()) {
        e->replaceRange(e->selectionStart, e->selectionEnd, insertion);
    } else if (c == CHAR_BACKSPACE) {
        // At index 0 there is nothing before the cursor. Elsewhere prevIndex steps over a whole
        // pair, so one Backspace may remove two units.
        if (e->cursor > 0)
            e->replaceRange(e->prevIndex(e->cursor), e->cursor, TWideString());
    } else {
        e->replaceRange(e->cursor, e->cursor, insertion);
    }
    invalidate();
    return true;
}

// Delete removes text here, since onKeyChar refuses its character; the arrows, Home and End move
// the cursor. Left and Right are consumed, while the other keys still go on to the view.
bool Edit::onKeyDown(const tKeyNotifyParams* key)
{
    if (!key)
        return View::onKeyDown(key);
    const int code = key->keyCode;
    if (code == KEY_DELETE) {
        if (!e->readonly) {
            if (e->hasSelection())
                e->replaceRange(e->selectionStart, e->selectionEnd, TWideString());
            else if (e->cursor < e->textLength())
                e->replaceRange(e->cursor, e->nextIndex(e->cursor), TWideString());
            invalidate();
        }
        return View::onKeyDown(key);
    }
    if (code != KEY_END && code != KEY_HOME && code != KEY_LEFT && code != KEY_RIGHT)
        return View::onKeyDown(key);
    // Stays at the cursor when lineOfIndex finds no line for Home or End.
    int target = e->cursor;
    if (code == KEY_LEFT) {
        target = e->prevIndex(e->cursor);
    } else if (code == KEY_RIGHT) {
        target = e->nextIndex(e->cursor);
    } else {
        const int index = e->lineOfIndex(e->cursor);
        if (index >= 0) {
            const tEditLine& line = e->lines[static_cast<size_t>(index)];
            // End stops before the line's break: after it is the next line.
            target = code == KEY_HOME ? line.start : e->lineTextEnd(line);
            // A wrapped line has no break to stop before: with start 0 and length 10 the target 10
            // is already the next line's start, so End steps back to 9. The last line is left out,
            // as its end belongs to no other line.
            if (code == KEY_END && target == line.start + line.length && index + 1 < static_cast<int>(e->lines.size()))
                target = e->prevIndex(target); // a wrapped line ends before the next one begins
        }
    }
    if (key->modifiers & kModifierShift) {
        // The end away from the cursor stays fixed. With 3 to 8 selected and the cursor at 8,
        // Shift+Left calls setSelection(3, 7). The target goes second because the cursor follows
        // the second argument.
        int fixed = e->cursor;
        if (e->hasSelection())
            fixed = e->selectionEnd == e->cursor ? e->selectionStart : e->selectionEnd;
        setSelection(fixed, target);
    } else {
        setCursorPos(target);
    }
    if (code == KEY_LEFT || code == KEY_RIGHT)
        return true;
    return View::onKeyDown(key);
}

bool Edit::onPaste()
{
    paste();
    return true;
}

// ---- Clipboard and changes --------------------------------------------------------------

void Edit::copy()
{
    if (PlatformPort* port = PlatformPort::instance())
        port->setClipboardText(getSelectedText());
}

void Edit::cut()
{
    // Checked before copy, so a refused cut leaves the clipboard as it was.
    if (e->readonly)
        return;
    // Must come before the deletion, which takes away the selected text.
    copy();
    deleteSelection();
}

void Edit::deleteSelection()
{
    if (e->readonly)
        return;
    if (e->hasSelection()) {
        e->replaceRange(e->selectionStart, e->selectionEnd, TWideString());
        return;
    }
    e->clearSelection();
}

bool Edit::paste()
{
    PlatformPort* port = PlatformPort::instance();
    if (e->readonly || !port)
        return false;
    // A single-line edit keeps the first line: no hidden lines reach names.
    const TWideString incoming = e->insertable(port->getClipboardText());
    // Returning before replaceRange keeps the selection when there is nothing to insert, as when a
    // single-line edit is given text that begins with a line break.
    if (incoming.isEmpty())
        return false;
    const bool changed = e->hasSelection() ? e->replaceRange(e->selectionStart, e->selectionEnd, incoming)
                                           : e->replaceRange(e->cursor, e->cursor, incoming);
    invalidate();
    return changed;
}

// ---- Mouse ---------------------------------------------------------------------------

bool Edit::onMessage(Message& message)
{
    // A disabled edit leaves the cursor to the view.
    if (message.id == MSG_SET_CURSOR && isEnabled()) {
        Application* application = Application::instance();
        PlatformApplication* platform = application ? application->getPlatformApplication() : nullptr;
        if (platform)
            platform->setCursor(kCursorIBeam);
        return true;
    }
    return View::onMessage(message);
}

bool Edit::onMouseDown(uint32_t keyFlags, int x, int y)
{
    const bool handled = View::onMouseDown(keyFlags, x, y);
    MLOG(19, kTag, "Edit::onMouseDown(),view:%s,(%d,%d)", toString().c_str(), x, y);
    if (!(keyFlags & kMouseLeft))
        return handled;
    tEditHit where = EDIT_HIT_LINE;
    const int index = e->hitTest(x, y, &where);
    if (!(keyFlags & kMouseShift)) {
        // A press above the lines, like one below them, puts the cursor at the end of the text.
        setCursorPos(where == EDIT_HIT_LINE ? index : e->textLength());
        // Read back from the cursor, because setCursorPos may have clamped the index.
        e->anchor = e->cursor;
    } else if (where == EDIT_HIT_LINE) {
        // With 4 to 9 selected and the cursor at 9, a Shift press at 2 keeps 4 and selects 2 to 4.
        // A Shift press outside the lines changes no selection.
        int fixed = e->cursor;
        if (e->hasSelection())
            fixed = e->selectionEnd == e->cursor ? e->selectionStart : e->selectionEnd;
        e->anchor = fixed;
        setSelection(fixed, index);
    }
    return handled;
}

bool Edit::onMouseMove(uint32_t keyFlags, int x, int y)
{
    View::onMouseMove(keyFlags, x, y);
    // Masking with kMouseButtons demands the left button alone: 0x50 is not a drag. The test for
    // empty lines guards front() and back() below.
    if (!impl()->penDown || (keyFlags & kMouseButtons) != kMouseLeft || e->lines.empty())
        return true;
    // Above and below the lines the pointer counts on the first or last line.
    y = std::max(y, e->lines.front().y);
    y = std::min(y, e->lines.back().y + e->lines.back().height - 1);
    tEditHit where = EDIT_HIT_LINE;
    const int index = e->hitTest(x, y, &where);
    if (e->anchor < 0)
        e->anchor = e->cursor;
    // Back at the starting point the range would be empty, so it collapses to a plain cursor.
    if (index == e->anchor) {
        e->clearSelection();
        setCursorPos(index);
    } else {
        setSelection(e->anchor, index);
    }
    return true;
}

bool Edit::onDoubleClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags)
{
    const TWideString& t = getText();
    if (!(keyFlags & kMouseShift) && !t.isEmpty()) {
        tEditHit where = EDIT_HIT_LINE;
        int index = e->hitTest(point.x, point.y, &where);
        // The hit may be the index after the last character, which t[index] must not read: in
        // "abc" 3 becomes 2.
        index = std::max(0, std::min(index, t.length() - 1));
        const int kind = characterClass(t[index]);
        if (kind == 1) {
            setCursorPos(index);
        } else {
            // Grows both ways while the class stays the same: in "foo bar42" a hit at 5 gives
            // first 4 and last 6, so "bar" is selected without the digits.
            int first = index;
            while (first > 0 && characterClass(t[first - 1]) == kind)
                --first;
            int last = index;
            while (last + 1 < t.length() && characterClass(t[last + 1]) == kind)
                ++last;
            setSelection(first, last + 1);
        }
    }
    View::onDoubleClick(point, auxValue, keyFlags);
    return true;
}

bool Edit::onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags)
{
    // An exact comparison: a right click with Shift or another flag goes to the view.
    if (keyFlags == kMouseRight) {
        MLOG(20, kTag, "mouse left button click,will pop menu...");
        showPopupMenu(point);
        return true;
    }
    return View::onClick(point, auxValue, keyFlags);
}

// ---- The right-click menu -------------------------------------------------------------

bool Edit::isMenuItemEnabled(int index) const
{
    const bool selected = !getSelectedText().isEmpty();
    switch (index) {
    case MENU_UNDO: return false;
    case MENU_COPY: return selected;
    case MENU_CUT:
    case MENU_DELETE: return selected && !e->readonly;
    case MENU_PASTE: return !e->readonly;
    case MENU_SELECT_ALL: return true;
    default: return false;
    }
}

bool Edit::onMenuItem(int index)
{
    // True means that the index is known, not that the text changed.
    switch (index) {
    case MENU_CUT: cut(); return true;
    case MENU_COPY: copy(); return true;
    case MENU_PASTE: paste(); return true;
    case MENU_DELETE: deleteSelection(); return true;
    case MENU_SELECT_ALL: selectAll(); return true;
    default: return false;
    }
}

void Edit::showPopupMenu(const PointInt& point)
{
    View* holder = getWindow();
    if (!holder || !holder->isKindOf(CLASSID_WINDOW))
        return;
    auto* window = static_cast<Window*>(holder);
    // The window owns the menu; both sides find each other again by id, so
    // neither outliving the other leaves a dangling pointer.
    View* found = e->popupMenuId > 0 ? window->findViewById(e->popupMenuId, true) : nullptr;
    auto* menu = found && found->isKindOf(CLASSID_POPUPMENU) ? static_cast<PopupMenu*>(found) : nullptr;
    // Built on the first opening and reused while the window still finds it by id.
    if (!menu) {
        Component* made =
            Component::createComponetFrom("@kelm:control/editPopupMenu.xml", window->getResContext(), nullptr);
        if (!made || !made->isKindOf(CLASSID_POPUPMENU)) {
            MLOG(MLOG_ERROR, kTag, "Edit::showPopupMenu:the menu did not load.");
            releaseObject(made);
            return;
        }
        menu = static_cast<PopupMenu*>(made);
        window->addChild(menu, -2);
        e->popupMenuId = menu->getId();
        const int editId = getId();
        menu->setOnItemClick([window, editId](PopupMenu*, View*, int index, int) {
            View* view = window->findViewById(editId, true);
            if (view && view->isKindOf(CLASSID_EDIT))
                static_cast<Edit*>(view)->onMenuItem(index);
            return true;
        });
    }
    menu->setItemVisible(MENU_UNDO, false);
    // Index 1 lies between Undo and Cut and is hidden together with Undo.
    menu->setItemVisible(MENU_UNDO + 1, false);
    // Set again at each opening, since selection and read-only state may have changed since the
    // last one.
    for (int item : { MENU_CUT, MENU_COPY, MENU_DELETE, MENU_PASTE })
        menu->setItemEnable(item, isMenuItemEnabled(item));
    // The point is in the edit's coordinates, but the menu is the window's child.
    const PointInt at = View::mapPointToAncestor(this, window, point.x, point.y);
    menu->setPosition(at.x, at.y);
    menu->show();
}

} // namespace kelm

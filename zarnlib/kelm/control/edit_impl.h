#pragma once
// The private part of the edit box: its lines, selection, cursor and caret.
// Positions are UTF-16 indexes into the view's text; lines and the caret are
// in the edit's content coordinates (the ones its mouse handlers receive).

#include <vector>

#include "kelm/control/edit.h"
#include "kelm/core/rectint.h"
#include "zarn_common/tnotifylist.h"

namespace kelm {

class Layer;
class View;
class ViewTimer;

// One laid-out line: its first index, its length (the line break included)
// and its place.
struct tEditLine {
    int start { 0 };
    int length { 0 };
    int y { 0 };
    int height { 0 };
};

// Where a point falls among the lines.
enum tEditHit : int {
    EDIT_HIT_LINE = 0,
    EDIT_HIT_ABOVE = 1,
    EDIT_HIT_BELOW = 2,
};

class teditImpl {
public:
    explicit teditImpl(Edit* edit);
    ~teditImpl();

    // ---- Text helpers (surrogate pairs count as one character).
    const TWideString& text() const;
    int textLength() const;
    // The index after (before) the character at (before) i.
    int nextIndex(int i) const;
    int prevIndex(int i) const;
    // An index inside a surrogate pair moves to the pair's start.
    int snapIndex(int i) const;
    int clampIndex(int i) const;

    // ---- Layout and geometry.
    void readThemeValues();
    int fontSpacing() const;
    float measure(int start, int count) const;
    // Lines from the text at the current width (every text, rect and scroll change).
    void layoutLines();
    void computeVisibleLines();
    // The end of the line's text, its trailing CR and LF left out.
    int lineTextEnd(const tEditLine& line) const;
    int lineOfIndex(int index) const;
    // The x of an index within its line, from the text client rect's left.
    int getCharLeft(const tEditLine& line, int index) const;
    // The index nearest a point, and where the point fell.
    int hitTest(int x, int y, tEditHit* where) const;

    // ---- Selection and caret.
    // Clamped and ordered; true when the stored pair changed.
    bool setSelection(int a, int b);
    void clearSelection();
    bool hasSelection() const { return selectionStart >= 0 && selectionEnd > selectionStart; }
    void calculateAccordInsPos();
    // Tells the window when the caret moved in it while the edit takes
    // typing, so that an input method's pre-edit spot follows.
    void tellCompositionRect();
    void ensureCaretVisible();
    // The largest horizontal scroll: the caret's line, and the caret, just fit.
    int scrollBoundX() const;
    void placeCaretLayer();
    void releaseCaretLayer();
    void showCursor();
    void hideCursor();
    bool focused() const;

    // ---- Changes.
    // Replaces [start, end) with the insertion and moves the cursor past it;
    // false (nothing changed) in a read-only edit or for an empty change.
    bool replaceRange(int start, int end, const TWideString& insertion);
    // After every change of the text: lines, listeners, caret, repaint.
    void textChanged(int oldCursor);
    // What a single-line edit keeps of an inserted text: up to the first CR or LF.
    TWideString insertable(const TWideString& incoming) const;

    // ---- Drawing.
    void doDraw(Canvas& canvas);

    Edit* owner { nullptr };
    std::vector<tEditLine> lines;
    int firstVisibleLine { -1 };
    int lastVisibleLine { -1 };
    int selectionStart { -1 };
    int selectionEnd { -1 };
    int cursor { 0 };
    int anchor { -1 };
    RectInt caretRect;
    // The caret in window coordinates as the window was last told of it.
    RectInt toldCompositionRect;
    int caretWidth { 0 };
    bool readonly { false };
    uint32_t selectionBackColour { 0xFF3399FF };
    uint32_t selectionForeColour { 0xFFFFFFFF };
    uint32_t caretColour { 0xFF000000 };
    bool hasFocus { false }; // between onSetFocus and onKillFocus
    bool caretShown { false };
    bool caretVisible { false }; // the blink phase
    Layer* caretLayer { nullptr }; // counted
    ViewTimer* blinkTimer { nullptr }; // counted
    int popupMenuId { 0 }; // the right-click menu, a child of the window
    // The first half of a surrogate pair typed, waiting for the second.
    char16_t pendingHighSurrogate { 0 };
    zarn::tNotifyList<View*> textChangedListeners;
};

} // namespace kelm

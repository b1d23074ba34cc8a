// Edit: construction, properties, line layout, hit testing, the caret on its
// own layer, drawing and measuring. Keys, mouse, clipboard and the menu are
// in edit_input.cpp.

#include "kelm/control/edit.h"

#include <algorithm>
#include <cmath>

#include "gk/canvas.h"
#include "gk/fontmetrics.h"
#include "gk/paint.h"
#include "kelm/control/edit_impl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/font.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/layer.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewtimer.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

// Shows and edits text by cutting it into lines, drawing the lines in view and keeping a blinking
// caret on a separate layer. Edit is the view and forwards its events to teditImpl, which holds
// the lines, selection, cursor and caret. A text or size change runs layoutLines first, then
// computeVisibleLines, then the caret placement, because each step reads what the one before it
// stored. Indexes count UTF-16 units, and line and caret positions are content coordinates, so the
// scroll position is added to the client rectangle before the two are compared. A selection of -1,
// -1 means none.
const char* const kTag = "kl.edit";
const int kBlinkMs = 500;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

RectInt moved(const RectInt& r, int dx, int dy) { return RectInt { r.x + dx, r.y + dy, r.width, r.height }; }

// Scales a size by the display density and drops the fraction: 5 at a density of 1.25 is 6.25 and
// becomes 6.
int densityTimes(int value)
{
    return static_cast<int>(static_cast<float>(value) * DisplayMetrics::instance().density);
}

// Looks a colour up in the theme; the fallback is used without a context or when the name resolves
// to nothing.
uint32_t themeColour(const char* name, ResContext* context, uint32_t fallback)
{
    tAttrValue value(name);
    if (!context || value.resolve(context, ACCEPT_COLOR).type == TYPE_NULL)
        return fallback;
    return value.readColor(context);
}

} // namespace

// ---- teditImpl: text helpers -------------------------------------------------------

teditImpl::teditImpl(Edit* edit) : owner(edit) {}

// The blink timer's callback holds this object's pointer, so the timer must be stopped before the
// object goes.
teditImpl::~teditImpl()
{
    releaseCaretLayer();
    if (blinkTimer)
        blinkTimer->stop(); // the timer goes with the view
    blinkTimer = nullptr;
    textChangedListeners.clear();
}

// Refers to the edit's own string, so code that changes the text must work on a copy, as
// replaceRange does.
const TWideString& teditImpl::text() const { return owner->getText(); }

int teditImpl::textLength() const { return owner->getText().length(); }

// Steps over a whole character, so a surrogate pair counts as one: with a pair at 3 and 4, index 3
// leads to 5. At or past the end it stays at the text length.
int teditImpl::nextIndex(int i) const
{
    const TWideString& t = text();
    if (i >= t.length())
        return t.length();
    if (i + 1 < t.length() && isHighSurrogate(t[i]) && isLowSurrogate(t[i + 1]))
        return i + 2;
    return i + 1;
}

// The mirror of nextIndex: with a pair at 3 and 4, index 5 leads to 3. An index past the end is
// first brought back to the text length.
int teditImpl::prevIndex(int i) const
{
    const TWideString& t = text();
    if (i <= 0)
        return 0;
    i = std::min(i, t.length());
    if (i >= 2 && isLowSurrogate(t[i - 1]) && isHighSurrogate(t[i - 2]))
        return i - 2;
    return i - 1;
}

// Moves an index that falls between the two halves of a surrogate pair to the front of the pair,
// so no cut or caret position splits a character.
int teditImpl::snapIndex(int i) const
{
    const TWideString& t = text();
    if (i > 0 && i < t.length() && isLowSurrogate(t[i]) && isHighSurrogate(t[i - 1]))
        return i - 1;
    return i;
}

// Brings an index into 0 to the text length and off the middle of a pair. It turns -1 into 0, so
// the "no selection" mark must be tested before clamping.
int teditImpl::clampIndex(int i) const { return snapIndex(std::max(0, std::min(i, textLength()))); }

// ---- teditImpl: layout -------------------------------------------------------------

void teditImpl::readThemeValues()
{
    ResContext* context = owner->getResContext();
    selectionBackColour = themeColour("?colorEditSelectionBack", context, 0xFF3399FF);
    selectionForeColour = themeColour("?colorEditSelectionFore", context, 0xFFFFFFFF);
    caretColour = themeColour("?colorEditCursor", context, 0xFF000000);
    // The width stays 0 when the theme has none or there is no context, and placeCaretLayer then
    // shows no caret.
    tAttrValue width("?editCursorWidth");
    caretWidth = context && width.resolve(context, ACCEPT_DIMENSION).type != TYPE_NULL
        ? static_cast<int>(width.readFloat(context, ACCEPT_DIMENSION))
        : 0;
}

int teditImpl::fontSpacing() const
{
    Font* font = owner->getFont();
    if (!font)
        return 0;
    return static_cast<int>(std::ceil(font->paint().getFontMetrics(nullptr)));
}

// Width of a run of the text in the current font. The paint takes lengths in bytes, hence the
// factor: 3 units are 6 bytes.
float teditImpl::measure(int start, int count) const
{
    Font* font = owner->getFont();
    if (!font || count <= 0)
        return 0;
    return font->paint().measureText(text().c_str() + start, static_cast<size_t>(count) * sizeof(char16_t));
}

// Rebuilds the line table from the text, the font and the client width. Lines follow each other
// without gaps, and a line's length includes its break characters, so the next line starts at
// start + length. Empty text, no width or no font leaves the table empty, a case the readers of
// the table have to handle.
void teditImpl::layoutLines()
{
    lines.clear();
    const TWideString& t = text();
    const RectInt client = owner->getTextClientRect();
    const bool single = owner->impl()->singleline;
    // A single-line edit gets a width so large that the text practically doesn't wrap; it scrolls
    // sideways instead.
    const float width = single ? 32767.0f : static_cast<float>(client.width);
    Font* font = owner->getFont();
    if (t.isEmpty() || width <= 0 || !font)
        return;
    const gk::Paint& paint = font->paint();
    const int height = fontSpacing();
    const int n = t.length();
    int y = client.y;
    int start = 0;
    while (start < n) {
        int end = start;
        while (end < n && !isBreak(t[end]))
            ++end;
        int lineEnd = end;
        // Takes the break into the line, with CR LF as one break: "ab\r\ncd" gives a line at 0 of
        // length 4 and the next starts at 4.
        if (end < n)
            lineEnd = t[end] == u'\r' && end + 1 < n && t[end + 1] == u'\n' ? end + 2 : end + 1;
        const size_t fitBytes =
            paint.breakText(t.c_str() + start, static_cast<size_t>(end - start) * sizeof(char16_t), width);
        const int fit = static_cast<int>(fitBytes / sizeof(char16_t));
        // Wraps at the last character that fits, not at a word. If not even one fits, fit is 0 and
        // nextIndex still takes one whole character; without that the loop would never end.
        if (fit < end - start) // wrapped: at least one character, so the layout moves on
            lineEnd = std::max(snapIndex(start + fit), nextIndex(start));
        lines.push_back(tEditLine { start, lineEnd - start, y, height });
        y += height;
        start = lineEnd;
        // Just the first line is laid out here; text after a break is not shown.
        if (single)
            return;
    }
    // A multi-line text ending in a break has an empty last line, where the
    // caret goes after Enter.
    if (isBreak(t[n - 1]))
        lines.push_back(tEditLine { n, 0, y, height });
}

void teditImpl::computeVisibleLines()
{
    firstVisibleLine = lastVisibleLine = -1;
    const RectInt client = owner->getTextClientRect();
    const int top = client.y + owner->getScrollPosition().y;
    const int bottom = top + client.height;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const tEditLine& line = lines[static_cast<size_t>(i)];
        if (line.y + line.height <= top || line.y >= bottom)
            continue;
        if (firstVisibleLine < 0)
            firstVisibleLine = i;
        lastVisibleLine = i;
    }
}

// Index just after the line's last visible character. For the line "ab\r\n" starting at 0 it gives
// 2, so neither drawing nor the caret goes past the break.
int teditImpl::lineTextEnd(const tEditLine& line) const
{
    const TWideString& t = text();
    int end = line.start + line.length;
    while (end > line.start && isBreak(t[end - 1]))
        --end;
    return end;
}

int teditImpl::lineOfIndex(int index) const
{
    if (lines.empty())
        return -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const tEditLine& line = lines[static_cast<size_t>(i)];
        if (index >= line.start && index < line.start + line.length)
            return i;
    }
    return static_cast<int>(lines.size()) - 1;
}

// Distance from the line's left edge, without the client's x, which callers add. An index past the
// visible text gives the text's right end, and one before the line gives 0.
int teditImpl::getCharLeft(const tEditLine& line, int index) const
{
    const int end = std::min(index, lineTextEnd(line));
    return static_cast<int>(std::lround(measure(line.start, end - line.start)));
}

// Finds the index nearest to a point in content coordinates and tells through where if the point
// was above, below or on a line. Above gives index 0, below gives the text length, and an empty
// table counts as below.
int teditImpl::hitTest(int x, int y, tEditHit* where) const
{
    if (lines.empty() || y < lines.front().y) {
        *where = lines.empty() ? EDIT_HIT_BELOW : EDIT_HIT_ABOVE;
        return lines.empty() ? textLength() : 0;
    }
    const tEditLine& last = lines.back();
    if (y >= last.y + last.height) {
        *where = EDIT_HIT_BELOW;
        return textLength();
    }
    *where = EDIT_HIT_LINE;
    // The first line that starts below the point; the one before it holds the point. There is such
    // a line, since points above the first line have already returned.
    auto after = std::upper_bound(lines.begin(), lines.end(), y,
        [](int point, const tEditLine& line) { return point < line.y; });
    const tEditLine& line = *(after - 1);
    // The characters that fit left of the point, then the nearer of the two
    // boundaries around it.
    const float target = static_cast<float>(x - owner->getTextClientRect().x);
    const int end = lineTextEnd(line);
    if (target <= 0)
        return line.start;
    Font* font = owner->getFont();
    const size_t fitBytes = font->paint().breakText(text().c_str() + line.start,
        static_cast<size_t>(end - line.start) * sizeof(char16_t), target);
    const int before = snapIndex(line.start + static_cast<int>(fitBytes / sizeof(char16_t)));
    // A point right of the text gives the place before the break, so the caret stays on this line.
    if (before >= end)
        return end;
    const int next = nextIndex(before);
    const float left = measure(line.start, before - line.start);
    const float right = measure(line.start, next - line.start);
    // With boundaries at 10 and 18, a point at 13 is 3 and 5 away and takes the left one; at 15 it
    // takes the right one. A tie goes left.
    return target - left <= right - target ? before : next;
}

// ---- teditImpl: selection and caret ---------------------------------------------------

bool teditImpl::setSelection(int a, int b)
{
    // Stores the two ends in order, whichever way round they come, and reports whether the range
    // changed. Redrawing and moving the cursor are left to the caller.
    a = clampIndex(a);
    b = clampIndex(b);
    const int start = std::min(a, b);
    const int end = std::max(a, b);
    if (start == selectionStart && end == selectionEnd)
        return false;
    MLOG(20, kTag, "Edit::setSelection(%d,%d)", start, end);
    selectionStart = start;
    selectionEnd = end;
    return true;
}

void teditImpl::clearSelection()
{
    if (selectionStart < 0 && selectionEnd < 0)
        return;
    selectionStart = selectionEnd = -1;
    owner->invalidate();
}

bool teditImpl::focused() const
{
    // The window calls onSetFocus before it sets the focused state.
    return hasFocus || isControlStateOn(owner->getControlStates(), STATE_FOCUSED);
}

// Works out the caret rectangle from the cursor, then places the layer and tells the window. The
// line table must match the text by now. Without lines the caret stands at the client's top left
// corner.
void teditImpl::calculateAccordInsPos()
{
    if (cursor < 0) {
        ZASSERT_AT("teditImpl::calculateAccordInsPos");
        cursor = 0;
    }
    const RectInt client = owner->getTextClientRect();
    int x = client.x;
    int y = client.y;
    const int index = lineOfIndex(cursor);
    if (index >= 0) {
        const tEditLine& line = lines[static_cast<size_t>(index)];
        x = client.x + getCharLeft(line, cursor);
        y = line.y;
    }
    // The caret's height is a density-scaled 20, not the line's height: 30 at a density of 1.5.
    caretRect = RectInt { x, y, caretWidth, densityTimes(20) };
    placeCaretLayer();
    tellCompositionRect();
}

// Tells the window when the caret's rectangle, mapped to window coordinates, has changed. An
// unfocused or read-only edit has no such rectangle and reports nothing.
void teditImpl::tellCompositionRect()
{
    auto* window = dynamic_cast<Window*>(owner->getWindow());
    RectInt rect;
    if (!window || !owner->getCompositionRect(rect))
        return;
    rect = View::mapRectToAncestor(owner, window, rect);
    if (rect == toldCompositionRect)
        return;
    // Kept before the call, so if the window's answer leads back here with the same rectangle, it
    // ends there.
    toldCompositionRect = rect;
    window->compositionRectChanged();
}

// Creates, moves, paints and shows or hides the caret layer to match caretRect and the two caret
// flags. The layer is not made before the caret is first shown.
void teditImpl::placeCaretLayer()
{
    Layer* parent = owner->impl()->layer;
    if (!caretShown && !caretLayer)
        return;
    if (!parent || caretRect.width <= 0 || caretRect.height <= 0) {
        if (caretLayer)
            caretLayer->setVisible(false);
        return;
    }
    if (!caretLayer) {
        // A layer of no view: only its own pixels, the caret's colour, show.
        caretLayer = new Layer(nullptr, "cursor.layer");
        // This reference is the edit's own, beside whatever the parent layer holds;
        // releaseCaretLayer gives it back.
        caretLayer->addRef();
        caretLayer->setTransparent(false);
    }
    if (caretLayer->getParent() != parent)
        parent->addChildInternal(caretLayer);
    // A layer without a view sits in its parent layer's view's content
    // coordinates.
    View* base = parent->getView();
    const RectInt place = base && base != owner ? View::mapRectToAncestor(owner, base, caretRect) : caretRect;
    // Must be taken before setRect, after which the sizes would be equal.
    const bool resized = caretLayer->getRect().width != place.width || caretLayer->getRect().height != place.height;
    if (!(caretLayer->getRect() == place))
        caretLayer->setRect(place);
    // A mere move keeps the painted pixels, so a new colour at the same size would not show. That
    // is why onThemeChanged drops the layer.
    if (resized && caretLayer->getCanvas())
        caretLayer->getCanvas()->fillRect(RectInt { 0, 0, place.width, place.height }, caretColour);
    // Outside the text area (the edit scrolled away from it) it hides.
    RectInt area = owner->getTextClientRect();
    area = moved(area, owner->getScrollPosition().x, owner->getScrollPosition().y);
    // Widened by one caret width on both sides, so a caret right at the edge still counts as
    // inside: with an area from 0 to 100 and a caret 2 wide at 100, the range becomes -2 to 102.
    area = RectInt { area.x - caretRect.width, area.y, area.width + 2 * caretRect.width, area.height };
    const bool inside = !area.intersected(caretRect).isEmpty();
    caretLayer->setVisible(caretShown && caretVisible && inside);
}

// Detaches the layer before giving back the reference, and clears the field first so nothing
// reached from here can use the old layer. A later placeCaretLayer makes a new one.
void teditImpl::releaseCaretLayer()
{
    if (!caretLayer)
        return;
    Layer* layer = caretLayer;
    caretLayer = nullptr;
    if (layer->getParent())
        layer->removeFromParent();
    layer->release();
}

// Scrolls just far enough to bring the caret into the client area. It refreshes caretRect first,
// since everything below measures against it.
void teditImpl::ensureCaretVisible()
{
    calculateAccordInsPos();
    const PointInt scroll = owner->getScrollPosition();
    const RectInt client = owner->getTextClientRect();
    // Not laid out yet: the first layout brings the caret into view.
    if (client.isEmpty())
        return;
    const RectInt area = moved(client, scroll.x, scroll.y);
    const int margin = densityTimes(20);
    const RectInt narrowed { area.x + margin, area.y, area.width - 2 * margin, area.height };
    // Also goes on when the scroll lies past its bound, as after text was deleted from a long
    // line, so the text is pulled back to the right.
    if (narrowed.contains(caretRect) && scroll.x <= scrollBoundX())
        return;
    // The place inside the visible area where the caret should end up. With an area from 0 to 100
    // and a caret 20 high at 120, the target is 80 and the scroll grows by 40.
    int targetTop = caretRect.y;
    if (caretRect.y < area.y)
        targetTop = area.y;
    else if (caretRect.y + caretRect.height > area.y + area.height)
        targetTop = area.y + area.height - caretRect.height;
    int targetLeft = caretRect.x;
    if (caretRect.x < area.x)
        targetLeft = area.x;
    else if (caretRect.x + caretRect.width > area.x + area.width)
        targetLeft = area.x + area.width - caretRect.width;
    // Positions are content coordinates: the scroll that puts the caret at
    // its target is the caret's distance from it.
    const int newY = scroll.y + (caretRect.y - targetTop);
    int newX = scroll.x + (caretRect.x - targetLeft);
    newX = std::max(0, std::min(newX, scrollBoundX()));
    owner->setOriginal(newX, std::max(0, newY));
}

// The largest sideways scroll, at which the end of the caret's line plus the caret itself just
// fits: 150 + 2 - 100 = 52. It looks at the caret's line, not the widest one, and is 0 for a line
// that fits.
int teditImpl::scrollBoundX() const
{
    const int index = lineOfIndex(cursor);
    int lineWidth = 0;
    if (index >= 0) {
        const tEditLine& line = lines[static_cast<size_t>(index)];
        lineWidth = getCharLeft(line, line.start + line.length);
    }
    return std::max(0, lineWidth + caretRect.width - owner->getTextClientRect().width);
}

// Shows the caret solid and starts its blinking; without focus, or when read-only, it does
// nothing. caretShown says that a caret is wanted, while caretVisible is the blink phase that the
// timer flips.
void teditImpl::showCursor()
{
    if (!focused() || readonly)
        return;
    MLOG(19, kTag, "teditImpl::showCursor()");
    caretShown = true;
    caretVisible = true;
    calculateAccordInsPos();
    if (!blinkTimer) {
        // Made once and then reused by later calls. The callback places the layer again rather
        // than just toggling it, so the check for a caret scrolled out of the area still holds.
        blinkTimer = new ViewTimer(owner, new zarn::tNotifyFunction<tTimerResult>([this]() {
            if (caretShown) {
                caretVisible = !caretVisible;
                if (caretLayer)
                    placeCaretLayer();
            }
            return TIMER_CONTINUE;
        }), kBlinkMs, 0, 0, "kelm.edit.blink");
    }
    blinkTimer->start(kBlinkMs, 0);
}

// Keeps the layer and the timer for the next showCursor.
void teditImpl::hideCursor()
{
    caretShown = false;
    caretVisible = false;
    if (caretLayer)
        caretLayer->setVisible(false);
    if (blinkTimer)
        blinkTimer->stop();
}

// ---- teditImpl: changes --------------------------------------------------------------

TWideString teditImpl::insertable(const TWideString& incoming) const
{
    // A single-line edit takes the incoming text up to its first break: "ab\ncd" becomes "ab", and
    // text that starts with a break becomes empty.
    if (!owner->impl()->singleline)
        return incoming;
    int end = 0;
    while (end < incoming.length() && !isBreak(incoming[end]))
        ++end;
    return incoming.substr(0, end);
}

// Replaces the range with the insertion and puts the cursor behind it: "hello" with 1 to 3
// replaced by "XYZ" becomes "hXYZlo" with the cursor at 4. It returns false when read-only or when
// there is nothing to remove or insert. An end before the start is raised to the start, which
// makes it a plain insertion.
bool teditImpl::replaceRange(int start, int end, const TWideString& insertion)
{
    if (readonly)
        return false;
    start = clampIndex(start);
    end = std::max(start, clampIndex(end));
    if (start == end && insertion.isEmpty())
        return false;
    TWideString changed = text();
    if (end > start)
        changed.erase(start, end - start); // a count of 0 would cut the rest
    if (!insertion.isEmpty())
        changed.Insert(insertion.c_str(), start, insertion.length());
    const int oldCursor = cursor;
    // Selection and cursor must be set before setText, because textChanged runs inside it and
    // checks them against the new text.
    selectionStart = selectionEnd = -1;
    cursor = start + insertion.length();
    // setText runs onDidTextChanged, which lays the lines out again.
    owner->setText(changed);
    // The scroll is decided here, since the textChanged call within setText saw the cursor already
    // moved.
    if (cursor != oldCursor)
        ensureCaretVisible();
    else
        calculateAccordInsPos();
    owner->invalidate();
    return true;
}

// Brings cursor, selection, lines and caret into step with a text that has just changed, whoever
// changed it.
void teditImpl::textChanged(int oldCursor)
{
    cursor = clampIndex(cursor);
    // The test keeps "none" as it is, since clamping would turn -1 into 0. A selection that
    // shrinks to nothing becomes none as well.
    if (selectionStart >= 0 || selectionEnd >= 0) {
        selectionStart = clampIndex(selectionStart);
        selectionEnd = clampIndex(selectionEnd);
        if (selectionStart >= selectionEnd)
            selectionStart = selectionEnd = -1;
    }
    layoutLines();
    computeVisibleLines();
    // Fired after the layout, so listeners find lines that match the new text.
    textChangedListeners.fire(owner);
    if (cursor != oldCursor)
        ensureCaretVisible();
    else
        calculateAccordInsPos();
}

// ---- teditImpl: drawing --------------------------------------------------------------

void teditImpl::doDraw(Canvas& canvas)
{
    if (lines.empty())
        return;
    Font* font = owner->getFont();
    if (!font)
        return;
    const PointInt scroll = owner->getScrollPosition();
    MLOG(20, kTag, " teditImpl::doDraw,ox:%d", scroll.x);
    const RectInt client = owner->getTextClientRect();
    gk::Canvas* kit = canvas.getCanvas();
    const int saved = kit->save();
    // The canvas draws in content coordinates, so the client rectangle is shifted by the scroll to
    // clip at the area in view.
    canvas.clipRect(moved(client, scroll.x, scroll.y));
    gk::Paint paint = font->paint();
    paint.setTextAlign(gk::Paint::Align::Left);
    paint.setStyle(gk::Paint::Style::Fill);
    gk::FontMetrics metrics;
    paint.getFontMetrics(&metrics);
    const uint32_t textColour =
        tviewimpl::colorForStates(owner->getTextColor(), owner->getControlStates(), owner->getResContext());
    const TWideString& t = text();
    const bool selected = hasSelection();
    computeVisibleLines();
    // With no visible line the last index is -1 and the loop doesn't run.
    for (int i = std::max(0, firstVisibleLine); i >= 0 && i <= lastVisibleLine; ++i) {
        const tEditLine& line = lines[static_cast<size_t>(i)];
        const int lineEnd = line.start + line.length;
        const int textEnd = lineTextEnd(line);
        const bool last = i + 1 == static_cast<int>(lines.size());
        if (selected && selectionStart < lineEnd + (last ? 1 : 0) && selectionEnd > line.start) {
            const int from = selectionStart > line.start ? getCharLeft(line, selectionStart) : 0;
            const int to = selectionEnd < lineEnd || last ? getCharLeft(line, selectionEnd) : client.width;
            canvas.fillRect(RectInt { client.x + from, line.y, std::max(0, to - from), line.height },
                selectionBackColour);
        }
        // Up to three runs: before, inside and after the selection.
        const float baseline = static_cast<float>(line.y) - metrics.ascent;
        int runStart = line.start;
        float x = static_cast<float>(client.x);
        // For "abcdef" with 2 to 4 selected the runs are 0 to 2, 2 to 4 and 4 to 6, each starting
        // where the measured width of the one before ends. Break characters lie past textEnd and
        // are not drawn.
        while (runStart < textEnd) {
            int runEnd = textEnd;
            bool inSelection = false;
            if (selected) {
                if (runStart < selectionStart)
                    runEnd = std::min(textEnd, selectionStart);
                else if (runStart < selectionEnd) {
                    runEnd = std::min(textEnd, selectionEnd);
                    inSelection = true;
                }
            }
            paint.setColor(inSelection ? selectionForeColour : textColour);
            const size_t bytes = static_cast<size_t>(runEnd - runStart) * sizeof(char16_t);
            kit->drawText(t.c_str() + runStart, bytes, x, baseline, paint);
            x += paint.measureText(t.c_str() + runStart, bytes);
            runStart = runEnd;
        }
    }
    kit->restoreToCount(saved);
}

// ---- Edit ------------------------------------------------------------------------------

Edit::Edit(ResContext* context) : View(nullptr)
{
    // Comes first, because overrides such as onInitPropertyList use e, and setting up from a
    // context may call them.
    e = new teditImpl(this);
    m_clickable = true;
    impl()->controlStates = setControlState(impl()->controlStates, STATE_FOCUSABLE, true);
    impl()->doubleClickable = true;
    impl()->updateMouseModel();
    // View gets no context, so the setup runs in this body, where virtual calls reach Edit's
    // overrides; from View's constructor they would not.
    if (context)
        initWithResContext(context);
    e->readThemeValues();
}

Edit::~Edit()
{
    delete e;
    e = nullptr;
}

std::vector<TAnsiString> Edit::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:editStyle") };
}

void Edit::onInitPropertyList(PropertyList* list)
{
    if (!m_editPropertiesDeclared) {
        // The property is bound straight to the readonly field, so setReadOnly doesn't run. The
        // callback below does the caret's part instead.
        Property* readonly = list->addProperty("readonly", PROPTYPE_BOOL, &e->readonly, tAttrValue(),
            nullptr, PROPFLAG_PLAIN | PROPFLAG_PROPERTY_CONSTRAINT);
        readonly->setAfterApply([this](ResContext*, Component*, Property*, const char*, tAttrValue&, void*) {
            if (e->readonly)
                e->hideCursor();
            else
                e->showCursor();
        });
    }
    View::onInitPropertyList(list);
}

void Edit::onPropertiesDeclared()
{
    m_editPropertiesDeclared = true;
    View::onPropertiesDeclared();
}

bool Edit::arePropertiesDeclared() { return m_editPropertiesDeclared && View::arePropertiesDeclared(); }

bool Edit::doCommand(const char* command, const char* arg1, const char* arg2, const char* arg3, const char* arg4)
{
    if (command && TAnsiString(command).compare("clear", true) == 0) {
        setText(TWideString());
        return true;
    }
    return View::doCommand(command, arg1, arg2, arg3, arg4);
}

void Edit::onThemeChanged()
{
    View::onThemeChanged();
    // The new colours must be in place before the caret layer is made and filled again.
    e->readThemeValues();
    // A new layer in the new colour.
    e->releaseCaretLayer();
    e->calculateAccordInsPos();
}

void Edit::onDrawText(Canvas& canvas) { e->doDraw(canvas); }

void Edit::onDidRectChanged(const RectInt& previous)
{
    View::onDidRectChanged(previous);
    e->layoutLines();
    e->computeVisibleLines();
    // A new size can wrap the text differently and push the caret out of view, so it scrolls. A
    // mere move just places the caret again.
    if (previous.width != getRect().width || previous.height != getRect().height)
        e->ensureCaretVisible();
    else
        e->calculateAccordInsPos();
}

void Edit::onDidScroll()
{
    View::onDidScroll();
    e->computeVisibleLines();
    // Doesn't call ensureCaretVisible, which would scroll straight back to the caret and keep the
    // user from looking elsewhere.
    e->calculateAccordInsPos();
}

void Edit::onDidTextChanged()
{
    View::onDidTextChanged();
    // Passes the current cursor, so textChanged scrolls just when a shorter text forced the cursor
    // back.
    e->textChanged(e->cursor);
}

void Edit::onDidCreateLayer()
{
    View::onDidCreateLayer();
    if (Layer* own = impl()->getOwnLayer())
        own->setScrollFixed(true);
    // The edit may now draw on another layer, and this moves the caret layer over to it.
    e->calculateAccordInsPos();
}

// The rectangle is in the edit's own content coordinates; tellCompositionRect maps it to the
// window.
bool Edit::getCompositionRect(RectInt& rect)
{
    if (!e->focused() || e->readonly)
        return false;
    rect = e->caretRect;
    return true;
}

RectInt Edit::measureContentSize(const tMeasureSpec& width)
{
    const int spacing = e->fontSpacing();
    int height = spacing;
    if (!e->lines.empty()) {
        const tEditLine& last = e->lines.back();
        // Line positions include the top padding, so it is taken off: a last line at 40, 18 high,
        // with a padding of 4 gives 54. An empty edit is still one line high.
        height = std::max(last.y + last.height - getPaddings().top, spacing);
    }
    // A multi-line edit takes the width it is offered; a single-line one asks for the width of its
    // text up to the first break.
    int measured = width.size;
    if (impl()->singleline) {
        const TWideString& t = getText();
        int end = 0;
        while (end < t.length() && !isBreak(t[end]))
            ++end;
        measured = static_cast<int>(std::ceil(e->measure(0, end)));
    }
    return RectInt { 0, 0, measured, height };
}

RectInt Edit::getTextBoundsRect()
{
    int bottom = e->fontSpacing();
    if (!e->lines.empty())
        bottom = std::max(bottom, e->lines.back().y + e->lines.back().height);
    // Unlike measureContentSize, the height here still includes the top padding.
    return RectInt { 0, 0, getTextClientRect().width, bottom };
}

RectInt Edit::getScrollContentBounds() { return RectInt { 0, 0, getRect().width, getRect().height }; }

// ---- Selection and cursor --------------------------------------------------------------

void Edit::setCursorPos(int index)
{
    // Setting the cursor drops the selection even when the cursor itself doesn't move.
    if (e->selectionStart >= 0 || e->selectionEnd >= 0)
        e->clearSelection();
    index = e->clampIndex(index);
    if (index == e->cursor)
        return;
    e->cursor = index;
    e->ensureCaretVisible();
    invalidate();
}

int Edit::getCursorPos() const { return e->cursor; }

void Edit::setSelection(int a, int b)
{
    if (!e->setSelection(a, b))
        return;
    // The cursor goes to b, which need not be the right end: setSelection(5, 2) selects 2 to 5 and
    // puts the cursor at 2.
    const int moved = e->clampIndex(b);
    if (moved != e->cursor) {
        e->cursor = moved;
        e->ensureCaretVisible();
    }
    invalidate();
}

int Edit::getSelectionStart() const { return e->selectionStart; }

int Edit::getSelectionEnd() const { return e->selectionEnd; }

// The end index is exclusive: in "hello", 1 to 3 gives "el". With no selection the result is
// empty.
TWideString Edit::getSelectedText() const
{
    const TWideString& t = getText();
    if (e->selectionStart < 0 || e->selectionEnd < 0 || t.isEmpty())
        return TWideString();
    const int start = std::max(e->selectionStart, 0);
    return t.substr(start, std::min(e->selectionEnd, t.length()) - start);
}

void Edit::selectAll() { setSelection(0, getText().length()); }

bool Edit::isReadOnly() const { return e->readonly; }

void Edit::setReadOnly(bool readOnly)
{
    if (e->readonly == readOnly)
        return;
    // The field must be set before showCursor, which refuses to work while the edit is read-only.
    e->readonly = readOnly;
    if (readOnly)
        e->hideCursor();
    else
        e->showCursor();
}

void Edit::addTextChangedListener(std::function<void(View* view)> listener, const char* id)
{
    e->textChangedListeners.add(new zarn::tNotifyFunction<void, View*>(std::move(listener)), id);
}

void Edit::removeTextChangedListener(const char* id) { e->textChangedListeners.removeById(id); }

void Edit::onSetFocus()
{
    View::onSetFocus();
    // Set before showCursor, which would otherwise find the edit unfocused and do nothing.
    e->hasFocus = true;
    e->showCursor();
}

void Edit::onKillFocus()
{
    View::onKillFocus();
    e->hasFocus = false;
    e->hideCursor();
}

} // namespace kelm

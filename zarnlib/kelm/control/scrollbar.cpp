// Scrollbar: range and position, the thumb's size and place, arrows, track
// paging with its repeat, and thumb dragging.

#include "kelm/control/scrollbar.h"

#include <algorithm>
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewtimer.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

// Runs a scroll bar whose thumb stays at its margin while the track panel is scrolled by a
// negative offset to show it in place. tscrollbarimpl holds the range, the position and the parts
// found by name, and the Scrollbar methods work on it. Input arrives in onMessage: track presses
// page and repeat on a timer, arrow clicks step, and a drag scrolls the track first and derives
// the position from it. These moves go through setPosition, which clamps, asks for the thumb to be
// placed and tells the owner. Measuring must come before placing, because the thumb's length
// decides how far it can travel.
const char* const kTag = "kl.sclbar..";
constexpr int kRepeatMs = 150;
// Caps both the repeat counter and the pages of one tick, so with a page of 10 a tick moves at
// most 100.
constexpr int kMaxRepeat = 10;

Window* windowOf(View* view)
{
    View* window = view ? view->getWindow() : nullptr;
    return window && window->isKindOf(CLASSID_WINDOW) ? static_cast<Window*>(window) : nullptr;
}

// The search starts at the parent, so the view itself is not tested. The listeners in findParts
// reach their bar this way when they are called, and the part may sit at any depth below it.
Scrollbar* barAbove(View* view)
{
    for (View* v = view ? view->getParent() : nullptr; v; v = v->getParent()) {
        if (v->isKindOf(CLASSID_SCROLLBAR))
            return static_cast<Scrollbar*>(v);
    }
    return nullptr;
}

tLayoutParam fixedParam(int value)
{
    return tLayoutParam { tLayoutParam::MODE_FIXED, value };
}

} // namespace

struct tscrollbarimpl {
    explicit tscrollbarimpl(Scrollbar* bar) : owner(bar) {}

    bool vertical() const { return owner->getOrientation() != StackLayout::ORIENTATION_HORIZONTAL; }
    int along(const RectInt& r) const { return vertical() ? r.y : r.x; }
    int length(const RectInt& r) const { return vertical() ? r.height : r.width; }
    int along(const PointInt& p) const { return vertical() ? p.y : p.x; }
    int trackScroll() const
    {
        if (!trackPanel)
            return 0;
        const PointInt scroll = trackPanel->getScrollPosition();
        return vertical() ? scroll.y : scroll.x;
    }
    // The thumb's rect in the bar's coordinates, as shown.
    RectInt thumbRect() const
    {
        if (!thumb)
            return RectInt {};
        const RectInt& r = thumb->getRect();
        return View::mapRectToAncestor(thumb, owner, RectInt { 0, 0, r.width, r.height });
    }
    // A missing or hidden part gives an empty rect, so onPress does not take a press at its old
    // place for an arrow press.
    RectInt partRect(View* part) const
    {
        if (!part || part->getVisibility() != VISIBILITY_SHOWN)
            return RectInt {};
        const RectInt& r = part->getRect();
        return View::mapRectToAncestor(part, owner, RectInt { 0, 0, r.width, r.height });
    }
    // How far the thumb can travel inside the track panel.
    float travel() const
    {
        if (!trackPanel || !thumb)
            return 0;
        const RectInt client = trackPanel->getClientRect();
        const tBoxSides& m = thumb->getMargins();
        const int margins = vertical() ? m.top + m.bottom : m.left + m.right;
        // A client length of 200 with a thumb of 40 and margins of 2 and 2 leaves 200 - 44 = 156.
        // The result is zero or negative when the thumb fills the track; placeThumb raises that to
        // 0 and onDrag goes to min.
        return static_cast<float>(length(client) - (length(thumb->getRect()) + margins));
    }
    // Changes the offset along the bar and keeps the one across it. The caller must have checked
    // trackPanel.
    void scrollTrackTo(int value)
    {
        const PointInt scroll = trackPanel->getScrollPosition();
        if (vertical())
            trackPanel->setOriginal(scroll.x, value);
        else
            trackPanel->setOriginal(value, scroll.y);
    }
    // Runs from the constructor and again from onAfterLoad, so the cached pointers follow the
    // views now in the layout.
    void findParts()
    {
        // A layout may leave parts out, so the searches are made quiet. The earlier setting is put
        // back rather than false, which keeps a caller's own quiet lookup in force.
        const bool quiet = View::quietLookup();
        View::setQuietLookup(true);
        up = owner->findViewByName("up", true);
        down = owner->findViewByName("down", true);
        thumb = owner->findViewByName("thumb", true);
        floatThumb = owner->findViewByName("floatThumb", true);
        trackPanel = owner->findViewByName("trackPanel", true);
        corner = owner->findViewByName("corner", true);
        View::setQuietLookup(quiet);
        if (up) {
            up->setOnClickListener(
                [](View* arrow, tClickNotifyParams*) {
                    // 1 and 2 are the values the MSG_SCROLL_PAGE case tests: 1 moves towards min,
                    // 2 towards max.
                    if (Scrollbar* bar = barAbove(arrow))
                        bar->postScrollPageMessage(1);
                },
                "kelm.scrollbar.up");
        }
        if (down) {
            down->setOnClickListener(
                [](View* arrow, tClickNotifyParams*) {
                    if (Scrollbar* bar = barAbove(arrow))
                        bar->postScrollPageMessage(2);
                },
                "kelm.scrollbar.down");
        }
        if (thumb) {
            thumb->addOnMouseDownListener(
                [](View* pressed, tMouseNotifyParams*) {
                    Scrollbar* bar = barAbove(pressed);
                    // The capture goes to the bar and not to the thumb, because the bar's
                    // onMessage does the dragging and must still get moves when the pointer leaves
                    // the track.
                    if (Window* window = windowOf(bar))
                        window->setCapture(bar);
                    // This state doubles as the drag flag: thumbPressed reads it on every move and
                    // releaseThumb clears it.
                    pressed->setControlStates(setControlState(pressed->getControlStates(), STATE_PRESSED, true));
                },
                "kelm.scrollbar.thb");
        }
    }
    bool thumbPressed() const { return thumb && isControlStateOn(thumb->getControlStates(), STATE_PRESSED); }
    // Call only when thumbPressed is true, as the thumb is not tested for null here.
    void releaseThumb()
    {
        thumb->setControlStates(setControlState(thumb->getControlStates(), STATE_PRESSED, false));
        if (Window* window = windowOf(owner))
            window->releaseCapture(owner);
    }
    // The thumb stops paging once it reaches the pointer.
    bool repeatShouldStop() const
    {
        if (!thumb)
            return true;
        const RectInt t = thumbRect();
        // Forward paging ends once the thumb's far edge has passed the pointer, backward paging
        // once its near edge is at or before it. With the thumb at 40 to 60, a pointer at 55 ends
        // a forward run and one at 75 lets it go on.
        const int point = vertical() ? lastMouseY : lastMouseX;
        if (forward)
            return point < along(t) + length(t);
        return point >= along(t);
    }
    void stopRepeat()
    {
        if (repeatTimer && repeatTimer->isRunning())
            repeatTimer->stop();
    }
    tTimerResult onRepeat()
    {
        // Ending from inside the callback: the answer stops the timer.
        if (!pressed || repeatShouldStop())
            return TIMER_END;
        // The counter rises before it is used, so the first tick already moves two pages. With a
        // page of 10 the press itself moves 10, the ticks then 20, 30 and so on up to 100 at the
        // ninth, where they stay.
        repeatCount = std::min(kMaxRepeat, repeatCount + 1);
        const int64_t pages = std::min<int64_t>(pageSize * kMaxRepeat, pageSize * (1 + repeatCount));
        owner->setPosition(position + (forward ? pages : -pages), true, true);
        // Tested after setPosition has clamped the value, so reaching an end stops the timer
        // without an idle tick.
        return position <= min || position >= max ? TIMER_END : TIMER_CONTINUE;
    }
    void startRepeat()
    {
        // Made on the first repeat and reused by later presses. Its callback captures this struct,
        // so it must not fire once the struct is deleted.
        if (!repeatTimer) {
            repeatTimer = new ViewTimer(owner,
                new zarn::tNotifyFunction<tTimerResult>([this]() { return onRepeat(); }), kRepeatMs, 0, 0,
                "kelm.scrollbar.repeat");
        }
        repeatTimer->start(kRepeatMs, 0);
        // With the capture the bar still learns of a button release outside its own area, which
        // ends the paging.
        if (Window* window = windowOf(owner))
            window->setCapture(owner);
    }
    // Records where the press fell, then pages once towards it if it hit the bare track. Arrow and
    // thumb presses are only recorded, since their own listeners act on them. The result is false
    // on every path and onMessage ignores it, passing the message on to the base class.
    bool onPress(const Message& message)
    {
        pressed = true;
        // Every press starts slow again.
        repeatCount = 0;
        const int x = static_cast<int>(message.params[0]);
        const int y = static_cast<int>(message.params[1]);
        lastMouseX = x;
        lastMouseY = y;
        // Taken before the early returns, because a thumb press leaves through one of them and
        // onDrag needs these values as its origin.
        if (trackPanel) {
            pressX = x;
            pressY = y;
            pressTrackScroll = trackScroll();
        }
        if (!thumb)
            return false;
        for (View* arrow : { down, up }) {
            if (partRect(arrow).contains(x, y))
                return false;
        }
        const RectInt t = thumbRect();
        const int point = vertical() ? y : x;
        if (t.contains(x, y))
            return false;
        const int64_t before = position;
        if (point < along(t)) {
            forward = false;
            owner->setPosition(position - pageSize, true, true);
        } else if (point >= along(t) + length(t)) {
            forward = true;
            owner->setPosition(position + pageSize, true, true);
        }
        // The repeat starts only if the first page moved the bar and left it short of both ends.
        // At position 0 with min 0, a press before the thumb changes nothing and starts no timer.
        if (position != before && position > min && position < max)
            startRepeat();
        return false;
    }
    // Turns the pointer into a track offset, then into a position. With room 100, range 0 to 200
    // and a press at 30 on an unscrolled track, a pointer at 55 gives offset 0 + 30 - 55 = -25 and
    // position 25 / 100 * 200 = 50. The offset is held within -room and 0, so dragging past an end
    // stays at that end.
    void onDrag(int mouse)
    {
        const float room = travel();
        // Without travel the ratio below would divide by zero, so the bar goes to its start.
        if (room <= 0) {
            owner->setPosition(min, false, true);
            return;
        }
        const int pressPoint = vertical() ? pressY : pressX;
        const int scroll = static_cast<int>(std::clamp(static_cast<float>(pressTrackScroll + pressPoint - mouse), -room, 0.0f));
        scrollTrackTo(scroll);
        const int64_t next = static_cast<int64_t>(-static_cast<float>(scroll) / room * static_cast<float>(max - min)) + min;
        if (vertical())
            MLOG(20, kTag, "scrollbar.mousemove:mouseY:%d,newpos:%d", mouse, static_cast<int>(next));
        // moveThumb is false because the track is already scrolled; placing it again from the
        // truncated position could shift the thumb away from the pointer.
        owner->setPosition(next, false, true);
    }
    // Places the thumb at once while the window is not on screen, and otherwise through a posted
    // runnable.
    void requestPlacement()
    {
        View* window = owner->getWindow();
        const bool shown = window && window->isKindOf(CLASSID_WINDOW)
            && static_cast<Window*>(window)->getPlatformWindow() && window->getVisibility() == VISIBILITY_SHOWN;
        if (!shown) {
            owner->placeThumb();
            return;
        }
        // One pending runnable serves every change made until it runs, since placeThumb reads the
        // position and sizes at that time.
        if (thumbPending)
            return;
        thumbPending = true;
        if (owner->postRunnable(
                [bar = owner]() {
                    // Cleared before placing, so a request made during the placing posts a new
                    // runnable instead of being dropped.
                    bar->sb->thumbPending = false;
                    bar->placeThumb();
                },
                "kelm.scrollbar.thumb")
            != 0) {
            // A nonzero result counts as a failed post. The flag must fall again, or later
            // requests would wait for a runnable that was not queued.
            thumbPending = false;
            owner->placeThumb();
        }
    }

    Scrollbar* owner { nullptr };
    int64_t max { 100 };
    int64_t min { 0 };
    int64_t position { 0 };
    int64_t pageSize { 10 };
    // Distance of one arrow click; track presses use pageSize.
    int64_t step { 1 };
    bool thumbPending { false };
    // Parts of the layout; children of the bar, not counted here.
    View* up { nullptr };
    View* down { nullptr };
    View* thumb { nullptr };
    View* floatThumb { nullptr };
    View* trackPanel { nullptr };
    View* corner { nullptr };
    int pressX { 0 };
    int pressY { 0 };
    // Track offset at the moment of the press. onDrag adds the pointer's movement to it, so the
    // thumb keeps its distance to the pointer.
    int pressTrackScroll { 0 };
    ViewTimer* repeatTimer { nullptr };   // goes with the bar
    std::function<void(View*)> positionChanged;
    // Set by each left press the bar receives, also on the thumb or an arrow; a drag is told apart
    // by the thumb's own state.
    bool pressed { false };
    bool forward { false };
    int lastMouseX { 0 };
    int lastMouseY { 0 };
    int repeatCount { 0 };
    bool floating { false };
};

Scrollbar::Scrollbar(ResContext* context, const char* layoutName) : StackLayout(context)
{
    // Created before the load below, since the overrides that loading can reach work on sb.
    sb = new tscrollbarimpl(this);
    m_clickable = true;
    impl()->controlStates = setControlState(impl()->controlStates, STATE_FOCUSABLE, false);
    TAnsiString layout(layoutName ? layoutName : "");
    if (layout.isEmpty())
        layout = getOrientation() == ORIENTATION_VERTICAL ? "@kelm:control/vscrollbar.xml"
                                                           : "@kelm:control/hscrollbar.xml";
    if (ResContext* own = getResContext())
        load(layout.c_str(), own);
    sb->findParts();
}

Scrollbar::~Scrollbar()
{
    // The timer's callback points into sb, so it is stopped before sb goes.
    sb->stopRepeat();
    delete sb;
    sb = nullptr;
}

void Scrollbar::onAfterLoad()
{
    StackLayout::onAfterLoad();
    if (sb)
        sb->findParts();
}

int64_t Scrollbar::getPosition() const { return sb->position; }
int64_t Scrollbar::getMin() const { return sb->min; }
int64_t Scrollbar::getMax() const { return sb->max; }
int64_t Scrollbar::getPageSize() const { return sb->pageSize; }
int64_t Scrollbar::getStep() const { return sb->step; }
bool Scrollbar::isFloating() const { return sb->floating; }
View* Scrollbar::getThumb() const { return sb->thumb; }
View* Scrollbar::getTrackPanel() const { return sb->trackPanel; }
int Scrollbar::getRepeatCount() const { return sb->repeatCount; }

View* Scrollbar::getPart(const char* name) const
{
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* found = const_cast<Scrollbar*>(this)->findViewByName(name, true);
    View::setQuietLookup(quiet);
    return found;
}

void Scrollbar::setOnPositionChanged(std::function<void(View* bar)> callback)
{
    sb->positionChanged = std::move(callback);
}

void Scrollbar::setStep(int64_t step)
{
    sb->step = step;
}

void Scrollbar::setFloating(bool floating)
{
    sb->floating = floating;
}

// Stores the range and pulls the position into it without calling the position callback, so an
// owner that needs the new value has to read it back. The layout request leads to onMeasure, which
// gives the thumb its new length.
void Scrollbar::setParams(int64_t pageSize, int64_t min, int64_t max)
{
    if (min == max)
        ZASSERT_AT("Scrollbar::setParams");
    if (pageSize <= 0)
        ZASSERT_AT("Scrollbar::setParams");
    if (pageSize == sb->pageSize && min == sb->min && max == sb->max)
        return;
    sb->pageSize = pageSize;
    sb->min = min;
    sb->max = max;
    // std::clamp needs its bounds in order; with max below min the upper bound becomes min and the
    // position lands there.
    const int64_t clamped = std::clamp(sb->position, min, std::max(min, max));
    if (clamped != sb->position) {
        sb->position = clamped;
        sb->requestPlacement();
    }
    m_measureDirty |= 0x11;
    markDescendantNeedsMeasure(true);
    requestLayout();
    MLOG(20, kTag, "Scrollbar::setParams,min:%d,max:%d,pageSize:%d", static_cast<int>(min), static_cast<int>(max),
        static_cast<int>(pageSize));
}

void Scrollbar::setPosition(int64_t value, bool moveThumb, bool notify)
{
    if (value < sb->min) {
        MLOG(17, kTag, "setPosition():over rang:min:%d,val:%d", static_cast<int>(sb->min), static_cast<int>(value));
        value = sb->min;
    } else if (value > sb->max) {
        MLOG(17, kTag, "setPosition():over rang:max:%d,val:%d", static_cast<int>(sb->max), static_cast<int>(value));
        value = sb->max;
    }
    // The test comes after clamping, so pushing against an end neither notifies nor places the
    // thumb. It also stops an owner that sets the same position from inside its callback from
    // looping.
    if (value == sb->position)
        return;
    MLOG(20, kTag, "scrollbar::setPosition(),new pos:%d", static_cast<int>(value));
    sb->position = value;
    if (moveThumb)
        sb->requestPlacement();
    if (notify && sb->positionChanged) {
        // The callback is owner code and may let go of the bar, so the bar is held while it runs.
        tViewHold hold(this);
        sb->positionChanged(this);
    }
}

void Scrollbar::placeThumb()
{
    if (!sb->trackPanel || !sb->thumb)
        return;
    const float room = std::max(0.0f, sb->travel());
    float offset = 0;
    // The inverse of onDrag: position 50 in a range of 0 to 200 with room 100 gives 25, and the
    // track is scrolled to -25. An empty range has no ratio and leaves the thumb at the start.
    if (sb->max != sb->min)
        offset = static_cast<float>(sb->position - sb->min) * room / static_cast<float>(sb->max - sb->min);
    offset = std::clamp(offset, 0.0f, room);
    sb->scrollTrackTo(-static_cast<int>(offset));
}

void Scrollbar::onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags)
{
    StackLayout::onMeasure(width, height, flags);
    View* track = sb->trackPanel;
    View* thumb = sb->thumb;
    if (!track || !thumb || (flags & 0x100))
        return;
    const bool vertical = sb->vertical();
    const tBoxSides& p = track->getPaddings();
    const int inner = vertical ? track->getMeasuredHeight() - p.top - p.bottom
                               : track->getMeasuredWidth() - p.left - p.right;
    // The thumb takes the page's share of the whole, which is the range plus one page because a
    // full page is still in view at max. An inner track of 200 with page 50 and range 0 to 150
    // gives 200 * 50 / 200 = 50.
    const int64_t whole = sb->pageSize + sb->max - sb->min;
    // A range the owner got wrong (page and range not positive) fills the track.
    const int length = whole > 0
        ? static_cast<int>(static_cast<float>(inner) * static_cast<float>(sb->pageSize) / static_cast<float>(whole))
        : inner;
    const int current = vertical ? thumb->getMeasuredHeight() : thumb->getMeasuredWidth();
    if (length == current)
        return;
    const int w = vertical ? thumb->getMeasuredWidth() : length;
    const int h = vertical ? length : thumb->getMeasuredHeight();
    MLOG(20, kTag, "thumb.setmeasuresize:%d,%d", w, h);
    thumb->setMeasureSize(w, h);
    // The length also goes into the thumb's layout parameter, so the stack's next measuring asks
    // for this size and not for the earlier one.
    tviewimpl* td = thumb->impl();
    if (vertical)
        td->height = fixedParam(thumb->getMeasuredHeight());
    else
        td->width = fixedParam(thumb->getMeasuredWidth());
}

void Scrollbar::onLayoutChildren(const RectInt& previous, uint32_t flags)
{
    StackLayout::onLayoutChildren(previous, flags);
    View* thumb = sb->thumb;
    if (!thumb || !sb->trackPanel)
        return;
    // The thumb stays at its leading margin; the track's scroll offset shows
    // it in its place.
    const RectInt r = thumb->getRect();
    const tBoxSides& m = thumb->getMargins();
    RectInt at = r;
    if (sb->vertical())
        at.y = m.top;
    else
        at.x = m.left;
    // onMeasure may have changed the thumb's size after the stack measured it, so the measured
    // size is applied here.
    at.width = thumb->getMeasuredWidth();
    at.height = thumb->getMeasuredHeight();
    if (at != r) {
        if (sb->vertical())
            MLOG(20, kTag, "thumb.setrect:%s", at.toString().c_str());
        thumb->layout(at, 0);
    }
    sb->requestPlacement();
}

void Scrollbar::onDidRectChanged(const RectInt& previous)
{
    StackLayout::onDidRectChanged(previous);
    // Travel depends on the bar's size, so the same position can need another offset.
    sb->requestPlacement();
}

bool Scrollbar::onMessage(Message& message)
{
    // Handling a message can run the owner's position callback, and the code after it still uses
    // sb.
    tViewHold hold(this);
    switch (message.id) {
    case MSG_MOUSE_DOWN_LEFT:
        sb->onPress(message);
        break;
    case MSG_MOUSE_MOVED: {
        sb->lastMouseX = static_cast<int>(message.params[0]);
        sb->lastMouseY = static_cast<int>(message.params[1]);
        // A move that brings the pointer back to the thumb ends the repeat without waiting for the
        // next tick. It does not resume within this press, since only onPress starts it.
        if (sb->pressed && sb->repeatTimer && sb->repeatTimer->isRunning() && sb->repeatShouldStop())
            sb->stopRepeat();
        if (sb->thumbPressed() && sb->trackPanel)
            sb->onDrag(sb->vertical() ? sb->lastMouseY : sb->lastMouseX);
        return true;
    }
    case MSG_MOUSE_UP_LEFT:
        sb->pressed = false;
        if (sb->thumbPressed()) {
            sb->releaseThumb();
            return true;
        }
        sb->stopRepeat();
        if (Window* window = windowOf(this))
            window->releaseCapture(this);
        break;
    case MSG_SCROLL_PAGE:
        // Arrow clicks move by step; other values are swallowed without a move.
        if (message.params[0] == 1)
            setPosition(sb->position - sb->step, true, true);
        else if (message.params[0] == 2)
            setPosition(sb->position + sb->step, true, true);
        return true;
    default:
        break;
    }
    return StackLayout::onMessage(message);
}

} // namespace kelm

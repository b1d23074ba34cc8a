// Splitter: finding the sibling to resize, dragging, the cursor and the indicator.

#include "kelm/control/splitter.h"

#include <strings.h>
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/tnotifylist.h"

namespace kelm {

namespace {

// Lets the user resize a sibling by dragging the bar between two views. A press probes outwards on
// both sides for a sibling, stores its id and starting size and captures the mouse. Each move
// works out a new size from the total distance since the press, sets it, lays the window out and
// fires the resize listeners; the release clears the id. That id, held in tsplitterimpl, is the
// drag state: zero means that no drag runs. The look comes from the inherited centre drawable,
// chosen by direction after loading.
const char* const kTag = "kl.splitter";
constexpr int kCursorHSplit = 14;
constexpr int kCursorVSplit = 15;
// The probes step this far, and give up this far from the splitter.
constexpr int kProbeStep = 3;
constexpr int kProbeReach = 100;

Window* windowOf(View* view)
{
    View* window = view->getWindow();
    return window && window->isKindOf(CLASSID_WINDOW) ? static_cast<Window*>(window) : nullptr;
}

bool stretchedMode(int mode)
{
    return mode == tLayoutParam::MODE_MATCH_PARENT || mode == tLayoutParam::MODE_NOT_SET;
}

} // namespace

struct tsplitterimpl {
    explicit tsplitterimpl(Splitter* splitter) : owner(splitter) {}
    ~tsplitterimpl()
    {
        releaseObject(indicatorHorizontal);
        releaseObject(indicatorVertical);
    }

    // The sibling being resized, found again by id: it may go during a drag.
    View* target() const
    {
        View* parent = owner->getParent();
        if (targetId <= 0 || !parent)
            return nullptr;
        View* found = parent->findViewById(targetId, false);
        // Only a direct child of the same parent counts, as the drag arithmetic uses that parent's
        // coordinates.
        return found && found->getParent() == parent ? found : nullptr;
    }

    Splitter* owner { nullptr };
    int targetId { 0 };
    int pressCoord { 0 };   // parent coordinates, along the axis
    // True when the target lies after the bar, so that moving towards it makes it smaller.
    bool reverse { false };
    int startSize { 0 };
    zarn::tNotifyList<View*> resizeListeners;
    Drawable* indicatorHorizontal { nullptr };   // counted
    Drawable* indicatorVertical { nullptr };   // counted
    bool showIndicator { true };
};

Splitter::Splitter(ResContext* context) : TextView(nullptr)
{
    // The base gets no context, so loading starts below, once s exists; onInitWithAttrObject uses
    // s without a test.
    s = new tsplitterimpl(this);
    m_clickable = true;
    impl()->controlStates = setControlState(impl()->controlStates, STATE_FOCUSABLE, false);
    if (context)
        initWithResContext(context);
}

Splitter::~Splitter()
{
    delete s;
    s = nullptr;
}

std::vector<TAnsiString> Splitter::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle"), TAnsiString("kelm:SplitterStyle") };
}

bool Splitter::isHorizontalBar() const
{
    return (getAlign() & 0x3) != 0;
}

View* Splitter::getTarget() const
{
    return s->target();
}

void Splitter::addOnResizeListener(std::function<void(View* splitter)> listener, const char* name)
{
    s->resizeListeners.add(new zarn::tNotifyFunction<void, View*>(std::move(listener)), name);
}

tparseResult Splitter::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "indicatorHorizontal") == 0 || strcasecmp(name, "indicatorVertical") == 0) {
        // Index 9 is the first letter after the common word indicator, in either case.
        Drawable*& slot = tolower(name[9]) == 'h' ? s->indicatorHorizontal : s->indicatorVertical;
        // The new drawable is fetched before the old one is released, so giving the same drawable
        // twice does not drop it in between. The slot keeps the returned reference until it is
        // replaced or the destructor runs.
        Drawable* drawable = value.asDrawableResolved(context);
        releaseObject(slot);
        slot = drawable;
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "showIndicator") == 0) {
        value.resolve(context, ACCEPT_BOOLEAN);
        // A value that does not resolve to an integer class turns the indicator off.
        s->showIndicator = value.isIntClass() && value.intValue() != 0;
        return PARSE_HANDLED;
    }
    return TextView::onInitWithAttrObject(name, value, context);
}

void Splitter::onDidXmlLoaded(tparseResult childrenResult)
{
    // Constraints given on a splitter are installed like any view's.
    TextView::onDidXmlLoaded(childrenResult);
    if (!s->showIndicator)
        return;
    // Chosen only after loading, because the direction depends on the alignment. setDrawableCenter
    // adds its own reference, so the one in s stays valid.
    Drawable* indicator = isHorizontalBar() ? s->indicatorHorizontal : s->indicatorVertical;
    const tLayoutParam fill { tLayoutParam::MODE_MATCH_PARENT, 0 };
    if (indicator)
        setDrawableCenter(indicator, fill, fill);
}

bool Splitter::onPress(const Message& message)
{
    // Cleared first, so a press that finds no sibling leaves no earlier drag active.
    s->targetId = 0;
    View* parent = getParent();
    if (!parent)
        return true;
    const bool horizontal = isHorizontalBar();
    const RectInt& r = getRect();
    const int x = static_cast<int>(message.params[0]);
    const int y = static_cast<int>(message.params[1]);
    // Kept in parent coordinates because the bar itself moves during the drag, which shifts its
    // local ones.
    s->pressCoord = horizontal ? r.y + y : r.x + x;
    View* found = nullptr;
    // The probes are small squares going out from the bar's top left and bottom right corners, at
    // distances 3, 6 and so on to 99. For a horizontal bar at y 50 with height 4, the first pair
    // starts at y 47 and y 54, touching the bar on both sides.
    for (int distance = kProbeStep; distance <= kProbeReach && !found; distance += kProbeStep) {
        RectInt before { r.x, r.y, kProbeStep, kProbeStep };
        RectInt after { r.x + r.width - kProbeStep, r.y + r.height - kProbeStep, kProbeStep, kProbeStep };
        if (horizontal) {
            before.y -= distance;
            after.y += distance;
        } else {
            before.x -= distance;
            after.x += distance;
        }
        View* above = parent->findChildInRect(before);
        View* below = parent->findChildInRect(after);
        if (above == this)
            above = nullptr;
        if (below == this)
            below = nullptr;
        // The view after the bar is preferred, unless it stretches and there is one before it: a
        // stretching view takes up whatever space is left, so the other one is sized. A lone
        // neighbour is taken whatever its mode.
        if (below) {
            const int mode = horizontal ? below->getHeightParam().mode : below->getWidthParam().mode;
            if (above && stretchedMode(mode)) {
                found = above;
                s->reverse = false;
            } else {
                found = below;
                s->reverse = true;
            }
        } else if (above) {
            found = above;
            s->reverse = false;
        }
    }
    if (!found) {
        MLOG(19, kTag, "Splitter:no sibling to resize:%s", toString().c_str());
        return true;
    }
    s->targetId = found->getId();
    s->startSize = horizontal ? found->getRect().height : found->getRect().width;
    if (Window* window = windowOf(this))
        window->setCapture(this);
    return true;
}

bool Splitter::onDrag(const Message& message)
{
    View* target = s->target();
    if (!target)
        return true;
    const bool horizontal = isHorizontalBar();
    const int point = static_cast<int>(horizontal ? message.params[1] : message.params[0]);
    // The bar's current origin turns the local point into parent coordinates. Pressed at 2 with
    // the bar at 100, pressCoord is 102; with the bar now at 120 and the pointer at 7, delta is
    // 127 - 102 = 25. A start size of 200 becomes 225, or 175 when reversed.
    const int delta = point + (horizontal ? getRect().y : getRect().x) - s->pressCoord;
    const int size = s->reverse ? s->startSize - delta : s->startSize + delta;
    // Moves that would give a negative size are ignored, and the target keeps its last one.
    if (size < 0)
        return true;
    tViewHold hold(this);
    if (horizontal)
        target->setHeight(size);
    else
        target->setWidth(size);
    // Laid out before the listeners run, so they see the new rects, and the next move reads the
    // bar's new origin.
    if (Window* window = windowOf(this))
        window->layoutIfNeeded(false);
    s->resizeListeners.fire(this);
    return true;
}

bool Splitter::onMessage(Message& message)
{
    switch (message.id) {
    case MSG_SET_CURSOR:
        // A horizontal bar moves up and down, hence the crossed names.
        impl()->cursor = isHorizontalBar() ? kCursorVSplit : kCursorHSplit;
        return TextView::onMessage(message);
    case MSG_MOUSE_DOWN_LEFT:
        return onPress(message);
    case MSG_MOUSE_MOVED:
        // Without a drag, moves and releases go on to TextView.
        if (s->targetId == 0)
            break;
        return onDrag(message);
    case MSG_MOUSE_UP_LEFT:
        if (s->targetId == 0)
            break;
        s->targetId = 0;
        if (Window* window = windowOf(this))
            window->releaseCapture(this);
        return true;
    default:
        break;
    }
    return TextView::onMessage(message);
}

} // namespace kelm

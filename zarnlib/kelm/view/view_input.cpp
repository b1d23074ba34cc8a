// View: messages and input. The dispatcher (path delivery, the messages a
// view handles itself, routing of mouse, wheel and drop messages down the
// tree), press, release and click, drag requests, hover, wheel scrolling,
// keys, drag over and drops.

#include <algorithm>
#include <cmath>
#include "kelm/window/application.h"
#include "kelm/view/scrollbarcontrol.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformdragparams.h"
#include "kelm/view/tmouse_model.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// A drag starts beyond this distance from the pen-down point, in pixels.
constexpr float kDragThreshold = 5.0f;

// These ids are told apart from the mouse range because routeMessage lets them past a mouse
// capture and offerToSubViews keeps them away from the scroll bars.
bool isDropId(uint32_t id)
{
    return id == MSG_DROP_FILES || id == MSG_DRAG_OVER || id == MSG_DRAG_DROP;
}

// Only ids accepted here are routed by position. onMessage answers false for an id that has
// neither a case of its own nor a place in these ranges.
bool isRoutedId(uint32_t id)
{
    return (id >= 515 && id <= 529) || isDropId(id) || (id >= MSG_GESTURE_FIRST && id <= MSG_GESTURE_LAST);
}

// Points left of or above the box wrap around and miss, as do its right and
// bottom edges.
bool insideBox(int64_t x, int64_t y, int width, int height)
{
    // With a width of 100, x = -1 casts to 4294967295 and fails, 99 passes and 100 fails, so one
    // comparison per axis covers both ends. A box of zero width or height contains nothing.
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(width) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(height);
}

// Gives null both for a null view and for a view that is not a window, so callers can pass on
// whatever they hold and test the result once.
Window* asWindow(View* view)
{
    // dynamic: test stand-ins answer the window class id without being windows.
    return view && view->isKindOf(CLASSID_WINDOW) ? dynamic_cast<Window*>(view) : nullptr;
}

PointInt pointOf(const Message& message)
{
    return PointInt { static_cast<int>(message.params[0]), static_cast<int>(message.params[1]) };
}

} // namespace

// The window input goes through: the view itself when it is a window.
static Window* inputWindowOf(View* view)
{
    if (Window* window = asWindow(view))
        return window;
    // Null for a view outside a window, so each caller tests the result before using it.
    return asWindow(view->getWindow());
}

// ---- The dispatcher.

bool View::onMessage(Message& message)
{
    // The hook runs before path delivery and before the cases below. When it answers true, nothing
    // else sees the message.
    if (d->messageHook && d->messageHook(this, &message, d->messageHookUserData))
        return true;
    bool handled = false;
    // The return value says whether the message was dealt with here, while handled carries the
    // answer. A message that was delivered but refused still ends at this point with false.
    if (dispatchToViewId(message, handled))
        return handled;
    switch (message.id) {
    case MSG_SET_PARENT:
        d->setParent(reinterpret_cast<View*>(message.params[0]));
        return true;
    case MSG_FOCUS_CHANGED: {
        const bool gained = message.params[0] != 0;
        // The new states are worked out here but applied only after the focus handler has run.
        tControlStatesMask states = setControlState(d->controlStates, STATE_FOCUSED, gained);
        if (gained)
            onSetFocus();
        else
            onKillFocus();
        setControlStates(states);
        return true;
    }
    case MSG_MOUSE_IN:
    case MSG_MOUSE_OUT: {
        const bool in = message.id == MSG_MOUSE_IN;
        // Set before the handlers run, so a mouse move they cause does not make onMouseMove send
        // another MSG_MOUSE_IN.
        d->pointerInside = in;
        const uint32_t keyFlags = static_cast<uint32_t>(message.params[1]);
        const int x = static_cast<int>(message.params[2]);
        const int y = static_cast<int>(message.params[3]);
        // The listeners behind these two calls may drop the last reference to the view, and its
        // states are still updated afterwards.
        tViewHold hold(this);
        if (in)
            onMouseMoveIn(keyFlags, x, y);
        else
            onMouseMoveOut(keyFlags, x, y);
        setControlStates(setControlState(d->controlStates, STATE_HOVERED, in));
        return true;
    }
    case MSG_SET_CURSOR: {
        // Zero means the view has no cursor of its own. Answering false leaves the choice to the
        // sender.
        if (d->cursor == 0)
            return false;
        Application* application = Application::instance();
        PlatformApplication* platform = application ? application->getPlatformApplication() : nullptr;
        return platform && platform->setCursor(d->cursor);
    }
    case MSG_KEY: {
        // params[0] carries the address of the key record, as notifyKey packs it. A null record or
        // a view without a callback counts as not handled.
        auto* key = reinterpret_cast<const tKeyNotifyParams*>(message.params[0]);
        if (!key || !d->keyCallback)
            return false;
        return d->keyCallback(this, key);
    }
    case MSG_CAPTURE_RELEASED:
    case MSG_CANCEL_PRESS:
        // Clearing penDown cancels the click as well: a later onMouseUp finds that no press was
        // pending and does not call onClickBefore.
        d->penDown = false;
        d->dragging = false;
        setControlStates(setControlState(d->controlStates, STATE_PRESSED, false));
        return true;
    case MSG_SCROLL_TO:
        d->scrollTo(static_cast<int>(message.params[0]), static_cast<int>(message.params[1]));
        return true;
    case MSG_CLICK:
        return handleClickMessage(message);
    default:
        break;
    }
    if (!isRoutedId(message.id))
        return false;
    return routeMessage(message);
}

// Children are offered the message first, and the view's own handlers run only when none of them
// takes it. Since each child repeats this through onMessage, the deepest willing view wins and a
// refusal climbs back up one parent at a time.
bool View::routeMessage(Message& message)
{
    Window* window = inputWindowOf(this);
    const bool drop = isDropId(message.id);
    // While this view holds the capture, moves and releases go straight to it even when the
    // pointer is over one of its children. Drop messages ignore the capture and still look for the
    // child under the point.
    const bool ownOnly =
        (message.flags & MSGFLAG_NO_CHILDREN) || (window && window->getCaptureView() == this && !drop);
    tViewHold hold(this);
    if (!ownOnly && offerToSubViews(message, drop)) {
        // A child took the press, but it may not be focusable. The nearest focusable ancestor then
        // takes the focus, and the ancestors further out leave it alone because it already lies
        // among their descendants.
        const bool buttonDown = message.id >= MSG_MOUSE_DOWN_LEFT && message.id <= MSG_MOUSE_DOWN_RIGHT;
        if (buttonDown && window && isControlStateOn(d->controlStates, STATE_FOCUSABLE)) {
            View* focus = window->getFocusView();
            if (!(focus && focus->isDescendantOf(this)))
                window->setFocusView(this);
        }
        return true;
    }
    return handleOwnInput(message);
}

// Both points in the message are in this view's content coordinates on entry, and they are so
// again on return, whether or not a child took the message.
bool View::offerToSubViews(Message& message, bool drop)
{
    const int64_t x = message.params[0];
    const int64_t y = message.params[1];
    // Moves the point into the child's content coordinates. With x = 150, a child at 100 and
    // scrolled by 40, the child sees 150 - 100 + 40 = 90. The old values are put back so that the
    // next candidate, or this view's own handler, does not get a shifted point.
    auto offer = [&](View* view) {
        message.params[0] = x - view->d->rect.x + view->d->scrollX;
        message.params[1] = y - view->d->rect.y + view->d->scrollY;
        const bool answer = view->onMessage(message);
        message.params[0] = x;
        message.params[1] = y;
        return answer;
    };
    // The hit test uses the child's rect without its scroll offset, because the rect is where the
    // child sits in this view's content. A disabled or unshown child is passed over, which lets
    // the view beneath it receive the message.
    auto qualifies = [&](View* view) {
        return view->m_visibility == VISIBILITY_SHOWN && view->isEnabled() &&
               insideBox(x - view->d->rect.x, y - view->d->rect.y, view->d->rect.width, view->d->rect.height);
    };
    // A scroll bar that refuses the message lets the search go on, unlike a child below, whose
    // answer is final.
    if (!drop) {
        for (View* bar : { d->vScrollbarView, d->hScrollbarView }) {
            if (bar && qualifies(bar) && offer(bar))
                return true;
        }
    }
    // Handlers may add or remove children, so the walk uses a copy of the list. It runs backwards:
    // where siblings overlap, the later one is asked.
    const std::vector<View*> children = childrenSnapshot();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // Only the first match is asked. If it refuses, the siblings it covers are not tried and
        // the message falls back to this view.
        if (qualifies(*it))
            return offer(*it);
    }
    return false;
}

bool View::handleOwnInput(Message& message)
{
    // The mouse model gets a copy of the message and sees it before any handler. Of its changes
    // only the id is taken back; the flags and parameters the handlers read below stay as they
    // arrived.
    if (d->mouseModel) {
        tMouseModelEvent event;
        event.id = message.id;
        event.flags = message.flags;
        for (int i = 0; i < 6; ++i)
            event.params[i] = message.params[i];
        if (d->mouseModel->HandleEvent(event))
            return true;
        // A replayed press or release comes back as the plain one.
        message.id = event.id;
    }
    const uint32_t id = message.id;
    const int x = static_cast<int>(message.params[0]);
    const int y = static_cast<int>(message.params[1]);
    const uint32_t keyFlags = static_cast<uint32_t>(message.params[2]);
    // Moves are answered before the log line below, so they do not flood the log.
    if (id == MSG_MOUSE_MOVED)
        return m_clickable && onMouseMove(keyFlags, x, y);
    MLOG(20, kTag, "mousein self:%s,x:%d,y:%d", getName().c_str(), x, y);
    // A view that is not clickable answers false, and its parent's routeMessage then tries the
    // parent's own handler with the same press.
    if (id >= MSG_MOUSE_DOWN_LEFT && id <= MSG_MOUSE_DOWN_RIGHT)
        return m_clickable && onMouseDown(keyFlags, x, y);
    if (id >= MSG_MOUSE_DBLCLICK_LEFT && id <= MSG_MOUSE_DBLCLICK_RIGHT)
        return m_clickable && d->doubleClickable && onDoubleClick(PointInt { x, y }, message.params[3], keyFlags);
    if (id >= MSG_MOUSE_UP_LEFT && id <= MSG_MOUSE_UP_RIGHT)
        return m_clickable && onMouseUp(keyFlags, x, y);
    // Wheel messages are packed differently: params[2] holds the delta and params[3] the key
    // flags, so keyFlags from above does not apply here.
    if (id == MSG_MOUSE_WHEEL)
        return m_clickable &&
               onMouseWheel(x, y, static_cast<int>(message.params[2]), static_cast<uint32_t>(message.params[3]));
    // Drop messages carry the modifiers in params[2], the data pointer in params[3] and the source
    // view in params[4]. They do not depend on m_clickable.
    const uint32_t modifiers = static_cast<uint32_t>(message.params[2]);
    if (id == MSG_DROP_FILES) {
        MLOG(19, kTag, "on dropfiles message");
        return onDropFiles(reinterpret_cast<View*>(message.params[4]), reinterpret_cast<void*>(message.params[3]), x,
            y, modifiers);
    }
    if (id == MSG_DRAG_OVER)
        return onDragOver(reinterpret_cast<void*>(message.params[3]), reinterpret_cast<View*>(message.params[4]),
            PointInt { x, y }, modifiers);
    if (id == MSG_DRAG_DROP) {
        MLOG(19, kTag, "on msg_kelm_dragDrop message");
        return onDragDrop(this, reinterpret_cast<View*>(message.params[4]), reinterpret_cast<void*>(message.params[3]),
            PointInt { x, y }, modifiers);
    }
    // Gesture ids are routed but have no branch here, so without a mouse model that takes them
    // they count as not handled.
    return false;
}

// ---- Clicks and the popup menu.

bool View::handleClickMessage(Message& message)
{
    MLOG(20, kTag, "msg_kelm_click,flags:0x%x", message.flags);
    if (static_cast<int>(message.viewId) != getId())
        ZASSERT_AT("View::onMessage");
    // onClick and the menu callbacks run outside code, and the view is used again after each of
    // them.
    tViewHold hold(this);
    const uint32_t keyFlags = static_cast<uint32_t>(message.params[2]);
    const PointInt point = pointOf(message);
    // The auxiliary value travels in 64 bits: list indexes past 2^31 stay whole.
    const bool answer = onClick(point, message.params[3], keyFlags);
    // The popup menu is only for a right click that no handler took. The message itself counts as
    // handled even when onClick answered false.
    if (answer || !(keyFlags & KEYFLAG_RIGHT) || d->popupMenu.isEmpty())
        return true;
    Window* window = asWindow(m_window);
    if (!window)
        return true;
    // The earlier setting is saved and put back after the search, so a caller that had already
    // turned quiet lookup on keeps it.
    const bool quiet = quietLookup();
    setQuietLookup(true);
    View* menu = window->findViewByName(d->popupMenu.c_str(), true);
    setQuietLookup(quiet);
    if (!menu)
        return true;
    // The menu is positioned relative to its parent, so the click point goes to window coordinates
    // first and then loses the parent's corner. A point at 300, 200 in the window with the parent
    // at 120, 50 becomes 180, 150.
    PointInt at = View::mapPointToAncestor(this, window, point.x, point.y);
    View* menuParent = menu->getParent();
    if (menuParent && menuParent != window) {
        const RectInt corner = menuParent->getRectInWindow();
        at.x -= corner.x;
        at.y -= corner.y;
    }
    // The override is asked before the callback, and either can keep the menu from being shown.
    // The result is false in both cases, as answer is known to be false by now.
    if (onPopupMenuBefore(menu, at.x, at.y)) {
        MLOG(20, kTag, "onPopupMenuBefore handled,so ignore popupmenu.");
        return answer;
    }
    if (d->m_onPopupMenuBeforeCallback && d->m_onPopupMenuBeforeCallback(*this, *menu, at)) {
        MLOG(20, kTag, "m_onPopupMenuBeforeCallback handled,so ignore popupmenu.");
        return false;
    }
    menu->setPosition(at.x, at.y);
    menu->show();
    return true;
}

// The record lives on this stack frame and travels as an integer, so a listener may use the
// address only during the call.
bool View::onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags)
{
    MLOG(20, kTag, "View::onClick:%s,,auxvalue:%lld", toString().c_str(), static_cast<long long>(auxValue));
    tClickNotifyParams params { point.x, point.y, auxValue, static_cast<int32_t>(keyFlags) };
    return fireNotify("vc", reinterpret_cast<int64_t>(&params));
}

// Called by onMouseUp once a press has become a click. The click is posted through the root and
// addressed by view id, not by pointer; it comes back through onMessage to handleClickMessage,
// which calls onClick with params[3] as the auxiliary value.
bool View::onClickBefore(uint32_t keyFlags, int x, int y)
{
    View* root = this;
    while (root->m_parent)
        root = root->m_parent;
    Message message(MSG_CLICK, x, y);
    message.flags = MSGFLAG_PATH;
    message.viewId = static_cast<uint32_t>(getId());
    message.params[2] = keyFlags;
    message.params[3] = getId();
    return root->postMessage(message) == 0;
}

// Answers true whatever the listeners say. The message is posted only inside a window, while the
// listeners are called in either case.
bool View::onDoubleClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags)
{
    if (m_window) {
        Message message(MSG_DOUBLE_CLICK, point.x, point.y);
        message.flags = MSGFLAG_PATH;
        message.params[2] = keyFlags;
        message.params[3] = auxValue;
        postMessage(message);
    }
    tClickNotifyParams params { point.x, point.y, auxValue, static_cast<int32_t>(keyFlags) };
    fireNotify("vdc", reinterpret_cast<int64_t>(&params));
    return true;
}

// The default lets the menu open. An override that returns true keeps it closed.
bool View::onPopupMenuBefore(View*, int, int)
{
    return false;
}

// ---- Press, move, release.

bool View::onMouseMove(uint32_t keyFlags, int x, int y)
{
    // The point is in content coordinates, which the scroll offset moves.
    const bool inside = insideBox(x - d->scrollX, y - d->scrollY, d->rect.width, d->rect.height);
    Window* window = inputWindowOf(this);
    // Both points are converted to double before subtracting, so distant coordinates cannot
    // overflow an int. Moving from 10, 10 to 13, 14 gives exactly 5, which is not yet a drag; 14,
    // 14 gives about 5.66 and is.
    if (d->penDown && !d->dragging) {
        const double dx = static_cast<double>(x) - d->pressPoint.x;
        const double dy = static_cast<double>(y) - d->pressPoint.y;
        const float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        if (distance > kDragThreshold) {
            MLOG(20, kTag,
                "View::onMouseMove,will beginDrag,d->m_penDownPos.distanceTo(%s,ispendow:%d,begindrag:%d, "
                "down:%d,%d->%d,%d):%f",
                toString().c_str(), d->penDown ? 1 : 0, d->dragging ? 1 : 0, d->pressPoint.x, d->pressPoint.y, x,
                y, static_cast<double>(distance));
            // Set before the request goes out, so there is one request per press even if handling
            // it brings further moves.
            d->dragging = true;
            if (window) {
                // The request carries the press point in params[0] and params[1], and the current
                // point in params[2] and params[3].
                Message request(MSG_PRE_BEGIN_DRAG, d->pressPoint.x, d->pressPoint.y);
                request.flags = MSGFLAG_PATH;
                request.viewId = static_cast<uint32_t>(getId());
                request.params[2] = x;
                request.params[3] = y;
                request.params[4] = keyFlags;
                window->onMessage(request);
            }
        }
    }
    // Only entering is detected here. Once the message reaches this view, its handler sets
    // pointerInside and later moves send nothing. A move outside the box does not report leaving.
    if (inside && !d->pointerInside && window) {
        Message in(MSG_MOUSE_IN, getId(), keyFlags);
        in.flags = MSGFLAG_PATH;
        in.viewId = static_cast<uint32_t>(getId());
        in.params[2] = x;
        in.params[3] = y;
        window->onMessage(in);
    }
    return true;
}

bool View::onMouseMoveIn(uint32_t keyFlags, int x, int y)
{
    MLOG(20, kTag, "View::onMouseMoveIn(%d,%d),%s", x, y, toString().c_str());
    tMouseNotifyParams params { x, y, static_cast<int32_t>(keyFlags) };
    tViewHold hold(this);
    d->mouseInListeners.fire(this, &params);
    return true;
}

bool View::onMouseMoveOut(uint32_t keyFlags, int x, int y)
{
    tMouseNotifyParams params { x, y, static_cast<int32_t>(keyFlags) };
    tViewHold hold(this);
    d->mouseOutListeners.fire(this, &params);
    return true;
}

// Starts a press that onMouseMove may turn into a drag and onMouseUp into a click. The press point
// is kept in content coordinates, the same ones later moves arrive in.
bool View::onMouseDown(uint32_t keyFlags, int x, int y)
{
    MLOG(19, kTag, "View::onMouseDown(),view:%s,(%d,%d)", toString().c_str(), x, y);
    tViewHold hold(this);
    d->penDown = true;
    d->dragging = false;
    d->pressPoint = PointInt { x, y };
    Window* window = inputWindowOf(this);
    // The capture makes routeMessage keep later moves and the release for this view instead of
    // offering them to its children.
    if (window)
        window->setCapture(this);
    // The state is stored here without applying it. applyControlStates does that below, after the
    // focus has moved.
    d->controlStates = setControlState(d->controlStates, STATE_PRESSED, true);
    if (window && isControlStateOn(d->controlStates, STATE_FOCUSABLE))
        window->setFocusView(this);
    d->applyControlStates();
    tMouseNotifyParams params { x, y, static_cast<int32_t>(keyFlags) };
    d->mouseDownListeners.fire(this, &params);
    return true;
}

bool View::onMouseUp(uint32_t keyFlags, int x, int y)
{
    MLOG(19, kTag, "View::onMouseUp(),view:%s", toString().c_str());
    tViewHold hold(this);
    // Read before anything else, because MSG_CAPTURE_RELEASED clears penDown too and the click
    // test below needs the old value.
    const bool wasDown = d->penDown;
    d->penDown = false;
    d->dragging = false;
    if (Window* window = inputWindowOf(this)) {
        // The parent hears of the release at once, in its own coordinates and with this view's id
        // in params[3], before the capture is let go.
        if (m_parent) {
            const PointInt inParent = View::mapPointToAncestor(this, m_parent, x, y);
            Message up(MSG_MOUSE_UP_TO_PARENT, inParent.x, inParent.y);
            up.flags = MSGFLAG_PATH;
            up.viewId = static_cast<uint32_t>(m_parent->getId());
            up.params[2] = keyFlags;
            up.params[3] = getId();
            window->onMessage(up);
        }
        window->releaseCapture(this);
    }
    // A click needs both a press that began on this view and a release inside its box. The scroll
    // offset comes off first: in a view 100 wide scrolled by 30, x = 120 is tested as 90 and
    // counts as inside.
    if (wasDown && insideBox(x - d->scrollX, y - d->scrollY, d->rect.width, d->rect.height)) {
        onClickBefore(keyFlags, x, y);
    } else {
        MLOG(20, kTag, "oldpendown:%d,m_rect:%s,offset.rect:(%d,%d)", wasDown ? 1 : 0, d->rect.toString().c_str(),
            x - d->scrollX, y - d->scrollY);
    }
    tMouseNotifyParams params { x, y, static_cast<int32_t>(keyFlags) };
    d->mouseUpListeners.fire(this, &params);
    return true;
}

bool View::onBeginDrag(const PointInt&, const PointInt&, uint32_t)
{
    return false;
}

// ---- Wheel.

bool View::onMouseWheel(int x, int y, int delta, uint32_t keyFlags)
{
    tWheelNotifyParams params { x, y, delta, static_cast<int32_t>(keyFlags) };
    // A view listening to the wheel never scrolls on it, listeners or not.
    if (fireNotify("vwl", reinterpret_cast<int64_t>(&params)))
        return true;
    // Answering false gives the parent a turn, so the wheel can scroll an outer view when this one
    // does not scroll.
    if (!d->scrollable)
        return false;
    // A positive delta scrolls toward the top, a pixel per wheel unit.
    if (d->vScrollbarShown && d->vScrollbarView) {
        // With a vertical bar shown, the wheel moves the bar and not the offset directly.
        if (ScrollbarControl* bar = ScrollbarControl::of(d->vScrollbarView))
            bar->setPosition(bar->getPosition() - delta, true, true);
        return true;
    }
    // The max keeps bottom from falling below top, which std::clamp requires. Content of 300 in a
    // view of 500 with no inset gives max(-200, 0) = 0, so it stays put. With content of 800, an
    // offset of 280 and a delta of -120, the target of 400 is cut to 300.
    const int top = -d->scrollInsetTop;
    const int bottom = std::max(getContentBounds().height - getScrollViewRect().height, top);
    setOriginal(d->scrollX, std::clamp(d->scrollY - delta, top, bottom));
    // Also true at either end of the range, so the parent does not start scrolling when this view
    // runs out.
    return true;
}

// ---- Keys.

bool View::onKeyChar(const tKeyNotifyParams*)
{
    return false;
}

bool View::onPaste()
{
    return false;
}

bool View::onKeyDown(const tKeyNotifyParams* key)
{
    return notifyKey(key, true);
}

bool View::onKeyUp(const tKeyNotifyParams* key)
{
    return notifyKey(key, false);
}

// The key callback runs first through onMessage, and the listeners follow whatever it answered.
// Their result is ignored; the caller gets the callback's answer. keyDown changes last, so both
// still see its earlier value.
bool View::notifyKey(const tKeyNotifyParams* key, bool down)
{
    tViewHold hold(this);
    Message message(MSG_KEY, reinterpret_cast<int64_t>(key));
    const bool answer = onMessage(message);
    fireNotify("vk", reinterpret_cast<int64_t>(key));
    d->keyDown = down;
    return answer;
}

// ---- Drag over and drops.

bool View::onDragOver(void* dragParams, View* source, const PointInt& point, uint32_t modifiers)
{
    // The view's own callback decides first, then the window, and last the mere presence of a drop
    // callback.
    if (d->dragOverCallback && d->dragOverCallback(this, dragParams)) {
        MLOG(20, kTag, "View::onDragOver:dragovercallback handle it.");
        return true;
    }
    Window* window = inputWindowOf(this);
    // inputWindowOf answers the view itself when it is a window, so this test keeps a window from
    // forwarding to itself.
    if (window && window != this && window->onViewDragOver(this, source, dragParams, point, modifiers))
        return true;
    if (d->dropFilesCallback) {
        // Accepting files needs no callback answer at this stage; onDropFiles asks when the drop
        // comes. A missing parameter record is tolerated and still accepted.
        if (auto* params = static_cast<PlatformDragParams*>(dragParams))
            params->setEffect(true, false, false);
        return true;
    }
    MLOG(20, kTag, "View::onDragOver:ignore,pos:%d,%d,this:%s", point.x, point.y, toString().c_str());
    return false;
}

bool View::onDropFiles(View* source, void* files, int x, int y, uint32_t modifiers)
{
    MLOG(20, kTag, "View::onDropFiles(),x:%d,y:%d,this:%s", x, y, toString().c_str());
    if (!d->dropFilesCallback)
        return false;
    // The record is on the stack and holds the caller's file pointer as it is, so the callback
    // must use it before returning.
    tDropFilesNotifyParams params { x, y, files };
    return d->dropFilesCallback(this, source, &params, static_cast<int>(modifiers));
}

// The unnamed first parameter is the view itself, as handleOwnInput passes it. The decision
// belongs to the window, so a drop on a view without one, or on the window itself, is refused.
bool View::onDragDrop(View*, View* source, void* data, const PointInt& point, uint32_t modifiers)
{
    Window* window = inputWindowOf(this);
    if (!window || window == this)
        return false;
    return window->onViewDragDrop(this, source, data, point, modifiers);
}

} // namespace kelm

// Window: the message dispatcher, capture, focus and hover, and the input
// callbacks of the platform window (mouse, wheel, cursor, keys with hot keys,
// characters, paste, drops) and posted messages that reach the window.

#include <chrono>
#include "kelm/window/application.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/window/window.h"
#include "kelm/window/window_impl.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "kl.window..";

enum : uint32_t {
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
};

// Packs a hot key into one map key: the modifier mask goes in the upper 32 bits and the key code
// in the lower. Mask 1 with key code 83 (0x53) gives 0x100000053. The cast has to come before the
// shift, because shifting a 32-bit value by 32 is undefined.
uint64_t hotKeyOf(uint32_t keyCode, uint32_t modifierMask)
{
    return (static_cast<uint64_t>(modifierMask) << 32) | keyCode;
}

// Reduces the platform's key data to the mask used for hot keys: 1 for Ctrl, 2 for Shift, 4 for
// Alt, added together, so Ctrl with Alt gives 5. registerHotKey() takes its modifierMask in the
// same numbering, or the lookup in dispatchKey() would not match.
uint32_t modifiersOfKeyData(uint32_t keyData)
{
    return ((keyData & kKeyDataCtrl) ? 1u : 0u) | ((keyData & kKeyDataShift) ? 2u : 0u) |
           ((keyData & kKeyDataAlt) ? 4u : 0u);
}

TAnsiString textOf(const View* view)
{
    return view ? view->toString() : TAnsiString("null");
}

// The view must not be null. Only the view's own state is tested here; dispatchKey() asks it
// separately for each ancestor of the focus view.
bool isShownAndEnabled(const View* view)
{
    return view->getVisibility() == VISIBILITY_SHOWN && view->isEnabled();
}

} // namespace

// ---- Dispatch.

bool Window::onMessage(Message& message)
{
    // The filter runs before any routing, and messages that the helpers below send through
    // onMessage() again pass it a second time. When it returns true, no view sees the message.
    if (m->messageFilter && m->messageFilter(&message, m->messageFilterContext))
        return true;
    const int viewId = static_cast<int>(message.viewId);
    // A message with a child's id goes straight to that child. MSGFLAG_PATH turns this shortcut
    // off, so the message reaches the switch below even though it names a child. An id that no
    // longer resolves falls through to the switch as well.
    if (viewId >= 1 && !(message.flags & MSGFLAG_PATH)) {
        if (View* view = viewOrSelf(viewId); view && view != this) {
            const bool handled = view->onMessage(message);
            if (!handled)
                MLOG(20, kTag, "unhandle message:%d", static_cast<int>(message.id));
            return handled;
        }
    }
    switch (message.id) {
    case MSG_MOUSE_IN:
        if (isKindOf(CLASSID_CONTROLWINDOW))
            return View::onMessage(message);
        handleMouseIn(message);
        return true;
    case MSG_VIEW_DETACHED:
        handleViewRemoved(message);
        return true;
    case MSG_PRE_BEGIN_DRAG:
        handleDragRequest(message);
        return true;
    case MSG_CLICK:
        if (!viewOrSelf(viewId))
            return View::onMessage(message);
        handleClick(message);
        return true;
    case MSG_VISIBLE_CHANGED:
        onViewVisibleChanged(reinterpret_cast<View*>(message.params[0]), message.params[1] == VISIBILITY_SHOWN);
        return View::onMessage(message);
    case MSG_BEGIN_DRAG:
        return handleBeginDrag(message);
    default:
        return View::onMessage(message);
    }
}

// Turns one MSG_MOUSE_IN into a change of hover: the base class sees the message first, then
// hoverViewId moves on, then the view that was left gets MSG_MOUSE_OUT, and onHoverViewChanged()
// comes last. params[0] is the id of the view entered and params[2] and params[3] hold the pointer
// position.
void Window::handleMouseIn(Message& message)
{
    const int newId = static_cast<int>(message.params[0]);
    // Moving about inside the view already hovered ends here, so enter and leave messages are not
    // repeated for it.
    if (newId == m->hoverViewId)
        return;
    View* newView = newId == getId() ? nullptr : viewOrSelf(newId);
    if (!newView)
        MLOG(20, kTag, "Window:hover changed to window:%s", toString().c_str());
    else
        MLOG(20, kTag, "Window:hover changed to:%s", newView->toString().c_str());
    View::onMessage(message);
    const int oldId = m->hoverViewId;
    // Stored before MSG_MOUSE_OUT goes out, so a handler of that message that asks for the hover
    // view already gets the new one.
    m->hoverViewId = newId;
    View* oldView = nullptr;
    if (oldId >= 1 && oldId != getId())
        oldView = viewOrSelf(oldId);
    if (oldView) {
        PointInt point { static_cast<int>(message.params[2]), static_cast<int>(message.params[3]) };
        // The position arrives in the new view's coordinates, so it goes up to the window first
        // and then down into the old view. With plain offsets, (3,4) in a view at (100,50) is
        // (103,54) in the window, and (13,4) in an old view at (90,50).
        if (newView)
            point = View::mapPointToAncestor(newView, this, point.x, point.y);
        point = View::mapPointToDescendant(this, oldView, point.x, point.y);
        Message out(MSG_MOUSE_OUT, oldId, message.params[1]);
        out.viewId = static_cast<uint32_t>(oldId);
        out.flags = MSGFLAG_PATH;
        out.params[2] = point.x;
        out.params[3] = point.y;
        onMessage(out);
    } else if (oldId == getId() && newView) {
        Message out(MSG_MOUSE_OUT, getId(), message.params[1]);
        out.viewId = static_cast<uint32_t>(getId());
        out.flags = MSGFLAG_PATH;
        out.params[2] = message.params[2];
        out.params[3] = message.params[3];
        onMessage(out);
    }
    onHoverViewChanged(newView, oldId == getId() ? this : oldView);
}

// Takes focus and hover away from a view that is leaving the tree. The search for a new focus view
// climbs from the removed view's parent, so the parent link must still be in place when this
// message arrives.
void Window::handleViewRemoved(Message& message)
{
    View* removed = reinterpret_cast<View*>(message.params[0]);
    if (!removed)
        return;
    // Focus inside the removed subtree counts too. It moves to the nearest ancestor above the
    // removed view that has STATE_FOCUSABLE, or to nothing when there is none.
    if (m->focusView && (m->focusView == removed || m->focusView->isDescendantOf(removed))) {
        View* target = nullptr;
        for (View* view = removed->getParent(); view; view = view->getParent()) {
            if (isControlStateOn(view->getControlStates(), STATE_FOCUSABLE)) {
                target = view;
                break;
            }
        }
        setFocusView(target == removed ? nullptr : target);
        if (m->focusView == removed)
            m->focusView = nullptr;
    }
    if (m->hoverViewId >= 1 && m->hoverViewId == removed->getId()) {
        MLOG(19, kTag, "msg_kelm_inner_ctrl_remove:removed when mousein:%s", removed->toString().c_str());
        // The id is cleared before the view is told, and the message goes to the view by pointer,
        // so delivery does not depend on finding the id in the window. The position (-1,-1) stands
        // in for a pointer position that is not known here.
        m->hoverViewId = -1;
        Message out(MSG_MOUSE_OUT, removed->getId(), 0);
        out.params[2] = -1;
        out.params[3] = -1;
        removed->onMessage(out);
    }
}

// Offers a drag to the view under the pen and then to its clickable ancestors, nearest first,
// until one accepts. params[0] and params[1] are the pen-down point, params[2] and params[3] the
// current point, both relative to the view named by viewId, and params[4] holds the key flags.
void Window::handleDragRequest(Message& message)
{
    View* view = viewOrSelf(static_cast<int>(message.viewId));
    if (!view) {
        MLOG(19, kTag, "can't find view:%d", static_cast<int>(message.viewId));
        return;
    }
    tViewHold hold(view);
    const uint32_t keyFlags = static_cast<uint32_t>(message.params[4]);
    // One offer has two chances: onPreBeginDrag() may take the drag itself, otherwise a
    // MSG_BEGIN_DRAG goes out. MSGFLAG_PATH is what makes onMessage() bring it to
    // handleBeginDrag() instead of to the target's own onMessage(). The message is a copy, so a
    // refused offer leaves the request as it was for the next ancestor.
    auto offer = [&](View* target, PointInt current, PointInt penDown) {
        if (onPreBeginDrag(target, current, penDown, keyFlags))
            return true;
        Message drag(message);
        drag.id = MSG_BEGIN_DRAG;
        drag.viewId = static_cast<uint32_t>(target->getId());
        drag.flags = MSGFLAG_PATH;
        drag.params[0] = penDown.x;
        drag.params[1] = penDown.y;
        drag.params[2] = current.x;
        drag.params[3] = current.y;
        return onMessage(drag);
    };
    const PointInt penDown { static_cast<int>(message.params[0]), static_cast<int>(message.params[1]) };
    const PointInt current { static_cast<int>(message.params[2]), static_cast<int>(message.params[3]) };
    // When the view is the window or a direct child of it, there is no ancestor left between them
    // to ask.
    if (offer(view, current, penDown) || view == this || view->getParent() == this)
        return;
    for (View* ancestor = view->getParent(); ancestor && ancestor != this; ancestor = ancestor->getParent()) {
        if (!ancestor->isClickable())
            continue;
        // Mapping the ancestor's origin into the view gives the negative offset of the view. A
        // view at (10,20) in the ancestor yields (-10,-20), so the shift is (10,20) and a pen-down
        // at (3,4) becomes (13,24) for the ancestor. The offset is always taken from the original
        // view, so shifts do not add up from step to step.
        const PointInt a = View::mapPointToDescendant(ancestor, view, 0, 0);
        const PointInt shift { -a.x, -a.y };
        if (offer(ancestor, PointInt { current.x + shift.x, current.y + shift.y },
                PointInt { penDown.x + shift.x, penDown.y + shift.y }))
            return;
    }
}

bool Window::handleBeginDrag(Message& message)
{
    View* view = viewOrSelf(static_cast<int>(message.viewId));
    if (!view) {
        MLOG(19, kTag, "window,msg_kelm_beginDrag:curpos(%d,%d),pendown(%d,%d),ctrl missing,id:%d",
            static_cast<int>(message.params[2]), static_cast<int>(message.params[3]),
            static_cast<int>(message.params[0]), static_cast<int>(message.params[1]),
            static_cast<int>(message.viewId));
        return View::onMessage(message);
    }
    MLOG(19, kTag, "window,msg_kelm_beginDrag:curpos(%d,%d),pendown(%d,%d),ctrl:%s",
        static_cast<int>(message.params[2]), static_cast<int>(message.params[3]),
        static_cast<int>(message.params[0]), static_cast<int>(message.params[1]), view->toString().c_str());
    return view->onBeginDrag(PointInt { static_cast<int>(message.params[0]), static_cast<int>(message.params[1]) },
        PointInt { static_cast<int>(message.params[2]), static_cast<int>(message.params[3]) },
        static_cast<uint32_t>(message.params[4]));
}

// The clicked view handles the message first and the window's onBtnClick() follows. params[0] and
// params[1] are the point, params[2] the flags and params[3] the auxiliary value.
void Window::handleClick(Message& message)
{
    const int viewId = static_cast<int>(message.viewId);
    // A click on the window itself goes to View::onMessage() by name. The virtual call would enter
    // Window::onMessage() and come back here without end.
    if (View* view = viewOrSelf(viewId); view && view != this)
        view->onMessage(message);
    else
        View::onMessage(message);
    // Looked up again by id, because the handler just run may have removed the view. In that case
    // the pointer from before is not used and onBtnClick() is not called.
    View* view = viewOrSelf(viewId);
    if (!view) {
        MLOG(19, kTag, "msg_kelm_click:view is released:%d", viewId);
        return;
    }
    tViewHold hold(view);
    MLOG_SCOPE_F(19, kTag, "onControlClick", ":%s,auxvalue:%d", view->toString().c_str(),
        static_cast<int>(message.params[3]));
    onBtnClick(view, view->getName().c_str(),
        PointInt { static_cast<int>(message.params[0]), static_cast<int>(message.params[1]) }, message.params[3],
        static_cast<uint32_t>(message.params[2]));
}

// ---- Capture and focus.

bool Window::setCapture(View* view)
{
    if (view == m->captureView)
        return true;
    MLOG(19, kTag, "Window::setCapture():%s", textOf(view).c_str());
    // The old holder is told of its loss before the new one is announced. captureView is therefore
    // null while MSG_CAPTURE_SET is handled, and the "dov" notification comes once the new value
    // is stored; it carries the view, or 0 when capture ends.
    if (m->captureView)
        releaseCapture(m->captureView);
    if (view) {
        Message message(MSG_CAPTURE_SET, reinterpret_cast<int64_t>(view));
        onMessage(message);
    }
    m->captureView = view;
    fireNotify("dov", reinterpret_cast<int64_t>(view));
    return true;
}

// The argument only decides who gets MSG_CAPTURE_RELEASED. captureView is cleared in every case,
// also for null, but not until the message has been delivered.
void Window::releaseCapture(View* view)
{
    MLOG(19, kTag, "Window::releaseCapture():%s", textOf(view).c_str());
    if (view) {
        Message message(MSG_CAPTURE_RELEASED);
        message.viewId = static_cast<uint32_t>(view->getId());
        message.flags = MSGFLAG_PATH;
        if (view == this)
            View::onMessage(message);
        else
            onMessage(message);
    }
    m->captureView = nullptr;
}

bool Window::setFocusView(View* view)
{
    if (view == m->focusView)
        return true;
    MLOG(19, kTag, "Window::setFocusView():%s", textOf(view).c_str());
    View* old = m->focusView;
    // The new focus is stored before either view hears of it, so the view losing focus already
    // sees its successor in focusView.
    m->focusView = view;
    if (old) {
        Message lost(MSG_FOCUS_CHANGED, 0);
        old->onMessage(lost);
    }
    // The handler of the loss may itself have called setFocusView(). Then focusView no longer
    // matches, the inner call has already told its own view, and this one must not announce a gain
    // that did not last.
    if (view && view == m->focusView) {
        Message gained(MSG_FOCUS_CHANGED, 1);
        view->onMessage(gained);
    }
    compositionRectChanged();
    return true;
}

View* Window::getHoverView()
{
    auto* owner = dynamic_cast<Window*>(m_window);
    // A control window keeps no hover of its own here: it asks the window that contains it and
    // accepts the answer only if that view is itself or lies inside it.
    if (isKindOf(CLASSID_CONTROLWINDOW) && owner) {
        View* hover = owner->getHoverView();
        return hover && (hover == this || hover->isDescendantOf(this)) ? hover : nullptr;
    }
    return m->hoverViewId == -1 ? nullptr : viewOrSelf(m->hoverViewId);
}

int Window::getHoverViewId()
{
    if (isKindOf(CLASSID_CONTROLWINDOW)) {
        View* hover = getHoverView();
        return hover ? hover->getId() : -1;
    }
    return m->hoverViewId;
}

// ---- Hot keys.

bool Window::registerHotKey(uint32_t keyCode, uint32_t modifierMask, tHotKeyHandler* handler)
{
    // The window takes ownership of the handler: it is deleted when another one replaces it under
    // the same key or when the key is unregistered. The result is true for a new key and for an
    // overwritten one alike.
    const uint64_t key = hotKeyOf(keyCode, modifierMask);
    auto found = m->hotKeys.find(key);
    if (found == m->hotKeys.end()) {
        MLOG(18, kTag, "Window::registerHotKey,keycode:%d,auxKeysMask:0x%x", static_cast<int>(keyCode), modifierMask);
        m->hotKeys[key] = handler;
        return true;
    }
    MLOG(18, kTag, "Window::registerHotKey,key alread been registered,will overwite old handler.");
    // Registering the same object again must leave it alone, otherwise the map would keep a
    // pointer to a handler just deleted.
    if (found->second != handler) {
        delete found->second;
        found->second = handler;
    }
    return true;
}

bool Window::registerHotKey(uint32_t keyCode, uint32_t modifierMask, tHotKeyFunction handler)
{
    // Each call wraps the function in a new object, so registering a function for a key in use
    // always replaces the old handler.
    return registerHotKey(keyCode, modifierMask,
        new zarn::tNotifyFunction<bool, View*, const tKeyNotifyParams*>(std::move(handler)));
}

void Window::unregisterHotKey(uint32_t keyCode, uint32_t modifierMask)
{
    auto found = m->hotKeys.find(hotKeyOf(keyCode, modifierMask));
    if (found == m->hotKeys.end())
        return;
    tHotKeyHandler* handler = found->second;
    // Taken out of the map before it is deleted, so the map never holds a dead pointer while the
    // handler's destructor runs.
    m->hotKeys.erase(found);
    delete handler;
}

// ---- Mouse, wheel and cursor.

void Window::aimAtCapture(Message& message)
{
    // Expects window coordinates in params[0] and params[1]. Without a capture only winId is
    // filled in. With one, the point is converted and viewId names the capture view, so
    // onMessage() delivers to it wherever the pointer is: with capture at (40,10), the point
    // (50,30) becomes (10,20).
    message.winId = static_cast<uint32_t>(getId());
    View* capture = m->captureView;
    if (!capture)
        return;
    const PointInt point = View::mapPointToDescendant(this, capture, static_cast<int>(message.params[0]),
        static_cast<int>(message.params[1]));
    message.viewId = static_cast<uint32_t>(capture->getId());
    message.params[0] = point.x;
    message.params[1] = point.y;
}

bool Window::onPlatformWinMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags)
{
    // The hook sees every mouse event before capture or hover are considered, the leave event
    // included, and true ends the handling.
    if (onPreMouseEvent(messageId, x, y, mouseFlags))
        return true;
    tViewHold hold(this);
    if (messageId != MSG_MOUSE_LEAVE_WINDOW) {
        Message message(messageId, x, y);
        message.params[2] = mouseFlags;
        aimAtCapture(message);
        return onMessage(message);
    }
    MLOG(20, kTag, "onPlatformWinMouse:msg_kelm_mouse_leave_window:%s", toString().c_str());
    auto sendOut = [&](int id) {
        Message out(MSG_MOUSE_OUT, id, mouseFlags);
        out.viewId = static_cast<uint32_t>(id);
        out.flags = MSGFLAG_PATH;
        out.params[2] = x;
        out.params[3] = y;
        onMessage(out);
    };
    // On leaving, the window itself gets MSG_MOUSE_OUT first and the hovered view second. The test
    // for getId() below keeps the window from getting it twice.
    if (d->pointerInside)
        sendOut(getId());
    if (m->hoverViewId != -1 && m->hoverViewId != getId())
        sendOut(m->hoverViewId);
    // Forgotten only after the messages have used it. Without this, coming back onto the same view
    // would look like no change to handleMouseIn() and be dropped.
    m->hoverViewId = -1;
    return true;
}

bool Window::onPlatformWinMouseWheel(int x, int y, int delta, uint32_t mouseFlags)
{
    tViewHold hold(this);
    Message message(MSG_MOUSE_WHEEL, x, y);
    // The wheel message carries the delta in params[2] and the flags in params[3], while other
    // mouse messages have the flags in params[2].
    message.params[2] = delta;
    message.params[3] = mouseFlags;
    aimAtCapture(message);
    return onMessage(message);
}

bool Window::onPlatformWinSetCursor(int x, int y)
{
    // The capture view decides the cursor even when the pointer is over another view. The target
    // is called directly, so the window's own dispatch is passed over unless the window is the
    // target.
    View* target = m->captureView;
    if (!target)
        target = findChildAtPoint(x, y, true);
    if (!target)
        return false;
    const PointInt point = View::mapPointToDescendant(this, target, x, y);
    Message message(MSG_SET_CURSOR, point.x, point.y);
    message.winId = static_cast<uint32_t>(getId());
    message.viewId = static_cast<uint32_t>(target->getId());
    return target->onMessage(message);
}

// ---- Keys.

bool Window::dispatchKey(uint32_t virtualKey, uint32_t keyData, bool down)
{
    // Offers a key in a fixed order: hot key, then the ancestors of the focus view from its parent
    // outwards, then the focus view itself. The first to return true ends it, so an ancestor can
    // keep a key from the focused view.
    tViewHold hold(this);
    const uint32_t mask = modifiersOfKeyData(keyData);
    if (down)
        m->modifierMask |= mask;
    else
        m->modifierMask &= ~mask;
    // The structure lives on this stack frame and MSG_KEY carries its address, so handlers can use
    // it only during the call. The second field is 1 for down and 0 for up.
    tKeyNotifyParams key { static_cast<int32_t>(virtualKey), down ? 1 : 0, static_cast<int32_t>(mask), 0 };
    auto found = m->hotKeys.find(hotKeyOf(virtualKey, mask));
    // Hot keys are looked up on both press and release, so a handler has to test that field to act
    // once. One that returns false lets the key go on to the views.
    if (found != m->hotKeys.end() && found->second->invoke(this, &key))
        return true;
    View* focus = m->focusView;
    if (!focus)
        return down ? View::onKeyDown(&key) : View::onKeyUp(&key);
    tViewHold holdFocus(focus);
    // The chain is collected before any handler runs, so a handler that moves views about does not
    // change who is asked next.
    std::vector<View*> ancestors;
    for (View* view = focus->getParent(); view; view = view->getParent()) {
        ancestors.push_back(view);
        if (view == this)
            break;
    }
    for (View* view : ancestors) {
        if (!isShownAndEnabled(view))
            continue;
        Message message(MSG_KEY, reinterpret_cast<int64_t>(&key));
        if (view->onMessage(message))
            return true;
    }
    if (!isShownAndEnabled(focus))
        return false;
    return down ? focus->onKeyDown(&key) : focus->onKeyUp(&key);
}

bool Window::onPlatformWinKeyDown(uint32_t virtualKey, uint32_t keyData)
{
    MLOG(20, kTag, "Window::onPlatformWinKeyDown(vcode:%d,flag:0x%x)", static_cast<int>(virtualKey), keyData);
    if (onPreKeyDown(virtualKey, keyData))
        return true;
    const bool handled = dispatchKey(virtualKey, keyData, true);
    // Arrow keys move the focus only when nobody handled the key and no modifier is down.
    if (handled || modifiersOfKeyData(keyData) != 0)
        return handled;
    View* next = nullptr;
    if (virtualKey == VK_LEFT || virtualKey == VK_UP) {
        // Left and Up go backwards, Right and Down forwards. When no further view is found the
        // search starts from the other end: with A, B and C in order, Right on C leads to A and
        // Left on A to C. The key still counts as unhandled after the focus has moved.
        next = d->findNextFocusable(m->focusView, -1, true);
        if (!next)
            next = d->findLastFocusable(true);
    } else if (virtualKey == VK_RIGHT || virtualKey == VK_DOWN) {
        next = d->findNextFocusable(m->focusView, 1, true);
        if (!next)
            next = d->findFirstFocusable(true);
    }
    if (next)
        setFocusView(next);
    return false;
}

bool Window::onPlatformWinKeyUp(uint32_t virtualKey, uint32_t keyData)
{
    MLOG(20, kTag, "Window::onPlatformWinKeyUp(vcode:%d,flag:0x%x)", static_cast<int>(virtualKey), keyData);
    if (onPreKeyMessage(virtualKey, keyData))
        return true;
    return dispatchKey(virtualKey, keyData, false);
}

bool Window::onPlatformWinKeyPress(uint32_t charCode, uint32_t flags, uint32_t)
{
    MLOG(20, kTag, "Window::onPlatformWinKeyPress(charCode:%d,flags:%d)", static_cast<int>(charCode),
        static_cast<int>(flags));
    if (onPreKeyMessage(charCode, flags))
        return true;
    if (!m->focusView)
        return false;
    // Characters go to the focus view alone, with no hot keys and no ancestors asked. The
    // modifiers come from the mask that dispatchKey() keeps up to date on each key event.
    tKeyNotifyParams key { static_cast<int32_t>(charCode), 1, static_cast<int32_t>(m->modifierMask), 0 };
    return m->focusView->onKeyChar(&key);
}

bool Window::onPlatformWinPaste()
{
    MLOG(20, kTag, "Window::onPlatformWinPaste()");
    return m->focusView ? m->focusView->onPaste() : true;
}

bool Window::onWinContextMenu(int x, int y, uint32_t mouseFlags)
{
    MLOG(20, kTag, "Window::onWinContextMenu(x:%d,y:%d,flags:%d)", x, y, static_cast<int>(mouseFlags));
    onContextMenu(x, y, mouseFlags);
    return false;
}

void Window::onWinKillFocus()
{
    MLOG(20, kTag, "Window::onWinKillFocus,%s", toString().c_str());
    onDidKillFocus();
}

void Window::onWinSetFocus()
{
    MLOG(20, kTag, "Window::onWinSetFocus,%s", toString().c_str());
    onDidSetFocus();
}

// ---- Drops.

namespace {

// Gives the three drop callbacks one layout: the position in params[0] and params[1], the
// modifiers in params[2], the payload in params[3] and the source data in params[4]. What the
// payload points to depends on the message id. Both pointers stay the caller's, and the message is
// dispatched before the callback returns.
Message dropMessage(uint32_t id, View* window, void* sourceData, void* payload, int x, int y, uint32_t modifiers)
{
    Message message(id, x, y);
    message.winId = static_cast<uint32_t>(window->getId());
    message.params[2] = modifiers;
    message.params[3] = reinterpret_cast<int64_t>(payload);
    message.params[4] = reinterpret_cast<int64_t>(sourceData);
    return message;
}

} // namespace

bool Window::onPlatformWinDropFiles(void* sourceData, PlatformDropFiles* files, int x, int y, uint32_t dragModifiers)
{
    Message message = dropMessage(MSG_DROP_FILES, this, sourceData, files, x, y, dragModifiers);
    return onMessage(message);
}

bool Window::onPlatformWinDragOver(void* sourceData, PlatformDragParams* params, int x, int y, uint32_t dragModifiers)
{
    Message message = dropMessage(MSG_DRAG_OVER, this, sourceData, params, x, y, dragModifiers);
    return onMessage(message);
}

bool Window::onPlatformWinDragDrop(void* sourceData, PlatformDropData* data, int x, int y, uint32_t dragModifiers)
{
    Message message = dropMessage(MSG_DRAG_DROP, this, sourceData, data, x, y, dragModifiers);
    return onMessage(message);
}

// ---- Posted messages.

bool Window::onHandlePlatformWinMessage(PlatformHandle, uint32_t code, uint64_t, int64_t lParam)
{
    Application* application = Application::instance();
    // False means the message was not taken. This covers other codes as well as everything that
    // arrives once the application is quitting.
    if (!application || application->isQuitting() || code != kPostedMessageCode)
        return false;
    Message* message = reinterpret_cast<Message*>(lParam);
    if (!message)
        return true;
    tViewHold hold(this);
    // lParam is a heap message that this method owns and deletes at the end. A runner is detached
    // from it first and deleted on its own, so the two are freed separately.
    if (tMessageRunner* runner = message->runner) {
        message->runner = nullptr;
        const int viewId = static_cast<int>(message->viewId);
        int cost = 0;
        // A runner tied to a view runs only while that view can still be found; otherwise it is
        // dropped without being run, but still deleted. An id of 0 means it is not tied to a view.
        if (viewId != 0 && !viewOrSelf(viewId))
            MLOG(19, kTag, "Window::onHandlePlatformWinMessage(),ignore msg.runner,view invalid:%d", viewId);
        else
            cost = runMessageRunner(runner);
        if (cost > kSlowMessageMs)
            MLOG(18, kTag, "WinMsg:TooLong:runner:0x%x,%s,cost time:%d",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(runner)), message->text ? message->text : "",
                cost);
        delete runner;
    } else {
        const auto start = std::chrono::steady_clock::now();
        onMessage(*message);
        const int cost = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start).count());
        if (cost > kSlowMessageMs)
            MLOG(18, kTag, "WinMsg:TooLong:%d,win:%d,viewid:%d,cost time:%d", static_cast<int>(message->id),
                static_cast<int>(message->winId), static_cast<int>(message->viewId), cost);
    }
    delete message;
    return true;
}

} // namespace kelm

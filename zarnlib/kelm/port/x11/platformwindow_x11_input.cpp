// The input side of the X11 platform window: buttons, wheel, motion and the
// caption and edge hit test with its move and resize, keys with the input
// method, focus and the close request.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "kelm/port/x11/windowhittest.h"
#include "kelm/port/x11/x11keymap.h"
#include "zarn_common/mlog.h"
#include "zarn_common/twidestring.h"

namespace kelm {

namespace {

const char* const kTag = "kl.plfwwin.";

// Framework message ids and flags of the X buttons 1 (left), 2 (middle), 3 (right).
struct tButton {
    uint32_t down;
    uint32_t up;
    uint32_t flag;
};
const tButton kButtons[] = { { 516, 522, 0x10 }, { 517, 523, 0x20 }, { 518, 524, 0x40 } };
const int kWheelNotch = 120;
// The smallest client size the port's own resize leaves.
const int kMinResizeSize = 2 * kResizeBand + 1;

} // namespace

void PlatformWindow_X11::onButton(XEvent& event, bool press)
{
    PlatformWindowClient* client = getClient();
    if (!client)
        return;
    const XButtonEvent& button = event.xbutton;
    m_port->setPointerWindow(m_window);
    uint32_t flags = mouseFlagsFromState(button.state);
    if (button.button == Button4 || button.button == Button5) {
        if (press)
            client->onPlatformWinMouseWheel(button.x, button.y, button.button == Button4 ? kWheelNotch : -kWheelNotch,
                                            flags & ~0x70u);
        return;
    }
    if (button.button < Button1 || button.button > Button3)
        return;
    if (button.button == Button1) {
        if (!press && m_dragCode) {
            endMoveResize();
            return;
        }
        if (press) {
            const int code = hitTest(button.x, button.y);
            if ((code == kHitCaption || isResizeHit(code)) &&
                beginMoveResize(code, button.x_root, button.y_root, button.button, button.time))
                return;
        }
    }
    const tButton& kind = kButtons[button.button - Button1];
    flags |= kind.flag;
    // Only the left button captures the mouse (the server's implicit grab of
    // its press); the others let their release go where the pointer is.
    if (press && button.button != Button1 && !(button.state & Button1Mask) && !m_port->hasOpenPopups())
        XUngrabPointer(m_port->display(), button.time);
    bool handled = client->onPlatformWinMouse(press ? kind.down : kind.up, button.x, button.y, flags);
    // A right-button release nobody handled asks for the context menu.
    if (!press && !handled && button.button == Button3)
        client->onWinContextMenu(button.x, button.y, flags);
}

void PlatformWindow_X11::onMotion(XEvent& event)
{
    PlatformWindowClient* client = getClient();
    if (!client)
        return;
    const XMotionEvent& motion = event.xmotion;
    m_port->setPointerWindow(m_window);
    if (m_dragCode) {
        trackMoveResize(motion.x_root, motion.y_root);
        return;
    }
    // Over the sizing band the port shows the resize cursor; the client sees
    // no move there, as over any frame.
    const int code = (motion.state & (Button1Mask | Button2Mask | Button3Mask)) ? kHitClient
                                                                              : hitTest(motion.x, motion.y);
    if (isResizeHit(code)) {
        m_port->showCursor(cursorKindOfHit(code));
        if (!m_inFrame) {
            m_inFrame = true;
            client->onPlatformWinMouse(527, motion.x, motion.y, mouseFlagsFromState(motion.state));
        }
        return;
    }
    m_inFrame = false;
    if (!client->onPlatformWinSetCursor(motion.x, motion.y))
        m_port->showCursor(0);
    client->onPlatformWinMouse(525, motion.x, motion.y, mouseFlagsFromState(motion.state));
}

// --- moving and resizing by the caption and the edges ---------------------------

bool PlatformWindow_X11::beginMoveResize(int code, int rootX, int rootY, unsigned int button, unsigned long time)
{
    Display* display = m_port->display();
    const int direction = moveResizeDirectionOfHit(code);
    if (direction < 0)
        return false;
    MLOG(20, kTag, "beginMoveResize:hit:%d,at:%d,%d", code, rootX, rootY);
    if (m_port->wmSupports("_NET_WM_MOVERESIZE")) {
        // The window manager takes over the pointer from here.
        XUngrabPointer(display, time);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_port->atom("_NET_WM_MOVERESIZE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = rootX;
        event.xclient.data.l[1] = rootY;
        event.xclient.data.l[2] = direction;
        event.xclient.data.l[3] = static_cast<long>(button);
        event.xclient.data.l[4] = 1; // an application's request
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
        return true;
    }
    m_dragCode = code;
    m_dragPointer = PointInt { rootX, rootY };
    m_dragRect = m_rect;
    const int cursor = code == kHitCaption ? 5 : cursorKindOfHit(code);
    XGrabPointer(display, m_window, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                 None, m_port->cursorOfKind(cursor), time);
    return true;
}

void PlatformWindow_X11::trackMoveResize(int rootX, int rootY)
{
    const int dx = rootX - m_dragPointer.x;
    const int dy = rootY - m_dragPointer.y;
    RectInt rect = m_dragRect;
    if (m_dragCode == kHitCaption) {
        rect.x += dx;
        rect.y += dy;
    } else {
        const int edges = resizeEdgesOfHit(m_dragCode);
        if (edges & 4)
            rect.width = std::max(kMinResizeSize, m_dragRect.width + dx);
        if (edges & 8)
            rect.height = std::max(kMinResizeSize, m_dragRect.height + dy);
        if (edges & 1) { // the right edge stays
            rect.width = std::max(kMinResizeSize, m_dragRect.width - dx);
            rect.x = m_dragRect.right() - rect.width;
        }
        if (edges & 2) {
            rect.height = std::max(kMinResizeSize, m_dragRect.height - dy);
            rect.y = m_dragRect.bottom() - rect.height;
        }
    }
    if (rect == m_rect)
        return;
    setRect(rect, rect.width != m_rect.width || rect.height != m_rect.height);
}

void PlatformWindow_X11::endMoveResize()
{
    MLOG(20, kTag, "endMoveResize:rect:%d,%d,%d,%d", m_rect.x, m_rect.y, m_rect.width, m_rect.height);
    m_dragCode = 0;
    XUngrabPointer(m_port->display(), CurrentTime);
    XFlush(m_port->display());
}

// --- keys ------------------------------------------------------------------------

void PlatformWindow_X11::onKey(XEvent& event, bool press)
{
    PlatformWindowClient* client = getClient();
    if (!client)
        return;
    XKeyEvent& key = event.xkey;
    const KeySym keysym = XLookupKeysym(&key, 0);
    const uint32_t virtualKey = virtualKeyFromKeysym(keysym);
    // The server repeats a held key as further presses (detectable
    // auto-repeat, asked for when the port opened the display).
    const bool repeat = press && m_keysDown.count(key.keycode) > 0;
    if (press)
        m_keysDown.insert(key.keycode);
    else
        m_keysDown.erase(key.keycode);
    // The event's state is the one before it: a modifier key counts itself.
    const uint32_t data = keyDataFromState(key.state, keysym, press) | ((key.keycode & 0xFFu) << 16) | 1u |
                          (repeat ? kKeyDataRepeat : 0u) | (press ? 0u : kKeyDataRepeat | kKeyDataUp);
    if (!press) {
        bool handled = virtualKey && client->onPlatformWinKeyUp(virtualKey, data);
        // The Menu key asks for the focus view's context menu, as a keyboard
        // request: at the client point of the screen point (-1, -1).
        if (!handled && keysym == XK_Menu) {
            PointInt origin;
            ::Window child = 0;
            XTranslateCoordinates(m_port->display(), DefaultRootWindow(m_port->display()), m_window, -1, -1,
                                  &origin.x, &origin.y, &child);
            client->onWinContextMenu(origin.x, origin.y, 0);
        }
        return;
    }
    if (m_inputContext)
        updateImeSpot();
    if (virtualKey)
        client->onPlatformWinKeyDown(virtualKey, data);
    // Characters follow their key, as the system's translation does; the key
    // callback may have destroyed the window.
    if (m_window)
        sendCharacters(event, repeat);
}

void PlatformWindow_X11::sendCharacters(XEvent& event, bool repeat)
{
    XKeyEvent& key = event.xkey;
    TWideString characters;
    if (m_inputContext) {
        std::string text(64, '\0');
        KeySym keysym = NoSymbol;
        Status status = 0;
        int length = Xutf8LookupString(static_cast<XIC>(m_inputContext), &key, &text[0],
                                       static_cast<int>(text.size()), &keysym, &status);
        if (status == XBufferOverflow) {
            text.assign(static_cast<size_t>(length) + 1, '\0');
            length = Xutf8LookupString(static_cast<XIC>(m_inputContext), &key, &text[0],
                                       static_cast<int>(text.size()), &keysym, &status);
        }
        if ((status == XLookupChars || status == XLookupBoth) && length > 0)
            characters.fromCharset(106, text.data(), length);
    } else {
        char text[64] = {};
        KeySym keysym = NoSymbol;
        int length = XLookupString(&key, text, sizeof(text) - 1, &keysym, nullptr);
        uint32_t character = length == 1 && static_cast<unsigned char>(text[0]) < 0x80
                                 ? static_cast<unsigned char>(text[0])
                                 : characterFromKeysym(keysym);
        if (character >= 0x10000) {
            character -= 0x10000;
            char16_t pair[2] = { static_cast<char16_t>(0xD800 + (character >> 10)),
                                 static_cast<char16_t>(0xDC00 + (character & 0x3FF)) };
            characters.append(pair, 2);
        } else if (character) {
            char16_t unit = static_cast<char16_t>(character);
            characters.append(&unit, 1);
        }
    }
    for (int i = 0; i < characters.length() && m_window; ++i)
        getClient()->onPlatformWinKeyPress(characters[i], 0, repeat ? 1u : 0u);
}

// The input method's pre-edit spot follows the client's composition point:
// its bottom left corner, where the composed text's baseline goes. The
// input method is asked only when the spot moved (each change is a round
// trip to its server).
void PlatformWindow_X11::updateImeSpot()
{
    PlatformWindowClient* client = getClient();
    if (!client || !m_window)
        return;
    const RectInt rect = client->getImeCompositionRect();
    const PointInt spot { rect.x, rect.y + rect.height };
    if (m_imeSpotChanges > 0 && spot == m_imeSpotGiven)
        return;
    m_imeSpotGiven = spot;
    ++m_imeSpotChanges;
    if (!m_imeSpot || !m_inputContext)
        return;
    auto coordinate = [](int value) { return static_cast<short>(std::clamp(value, -32768, 32767)); };
    XPoint point { coordinate(spot.x), coordinate(spot.y) };
    XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &point, nullptr);
    XSetICValues(static_cast<XIC>(m_inputContext), XNPreeditAttributes, list, nullptr);
    XFree(list);
}

void PlatformWindow_X11::compositionRectChanged()
{
    updateImeSpot();
}

// --- focus and closing -------------------------------------------------------------

void PlatformWindow_X11::onFocus(XEvent& event)
{
    PlatformWindowClient* client = getClient();
    // A grab (a menu's) moves no focus: the window keeps it meanwhile.
    if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior || !client ||
        event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab)
        return;
    if (event.type == FocusIn) {
        if (m_inputContext) {
            XSetICFocus(static_cast<XIC>(m_inputContext));
            updateImeSpot();
        }
        m_port->noteFocusChange();
        client->onPlatformWinActiveChanged(true);
        if (m_window)
            client->onWinSetFocus();
    } else {
        if (m_inputContext)
            XUnsetICFocus(static_cast<XIC>(m_inputContext));
        // Keys released while the focus was away never come back.
        m_keysDown.clear();
        client->onWinKillFocus();
        if (m_window)
            client->onPlatformWinActiveChanged(false);
        if (m_window)
            m_port->noteFocusChange();
    }
}

void PlatformWindow_X11::notifyAppActive(bool active)
{
    if (getClient())
        getClient()->onPlatformAppActiveChanged(active);
}

void PlatformWindow_X11::onClientMessage(XEvent& event)
{
    if (m_port->handleXdndMessage(this, event))
        return;
    if (event.xclient.message_type != m_port->atom("WM_PROTOCOLS") ||
        static_cast<unsigned long>(event.xclient.data.l[0]) != m_port->atom("WM_DELETE_WINDOW"))
        return;
    MLOG_SCOPE(19, kTag, "WM_CLOSE.msg");
    if (!getClient() || !getClient()->onPlatformWinWillClose())
        return;
    hide();
    destroy(); // this window may be deleted inside: nothing of it is used afterwards
}

} // namespace kelm

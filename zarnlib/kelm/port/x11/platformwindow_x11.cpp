#include "kelm/port/x11/platformwindow_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/x11keymap.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace kelm {

namespace {

const char* const kTag = "kl.plfwwin.";
const long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                        KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask |
                        LeaveWindowMask;

// Framework message ids and flags of the X buttons 1 (left), 2 (middle), 3 (right).
struct tButton {
    uint32_t down;
    uint32_t up;
    uint32_t flag;
};
const tButton kButtons[] = { { 516, 522, 0x10 }, { 517, 523, 0x20 }, { 518, 524, 0x40 } };
const int kWheelNotch = 120;

} // namespace

PlatformWindow_X11::PlatformWindow_X11(PlatformPort_X11* port, PlatformWindowClient* client)
    : PlatformWindow(client)
    , m_port(port)
{
}

PlatformWindow_X11::~PlatformWindow_X11() { releaseNative(); }

PlatformHandle PlatformWindow_X11::onCreateWindow(View* windowView, PlatformHandle owner)
{
    MLOG_SCOPE(19, kTag, "PlatformWindow_X11::onCreateWindow");
    Display* display = m_port->display();
    if (m_window || !display)
        return m_window;
    m_clientView = windowView;
    m_owner = owner;
    PointInt origin = ownerOrigin();
    XSetWindowAttributes attributes {};
    attributes.background_pixmap = None; // nothing is painted over our own pixels
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    Window window = XCreateWindow(display, DefaultRootWindow(display), m_rect.x + origin.x, m_rect.y + origin.y,
                                  static_cast<unsigned>(m_rect.width > 0 ? m_rect.width : 1),
                                  static_cast<unsigned>(m_rect.height > 0 ? m_rect.height : 1), 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask,
                                  &attributes);
    if (!window) {
        MLOG(MLOG_ERROR, kTag, "createwin:XCreateWindow failed.");
        return 0;
    }
    m_window = window;
    Atom deleteWindow = m_port->atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // Frameless: caption and borders are views of the layout.
    long motifHints[5] = { 2, 0, 0, 0, 0 };
    Atom motif = m_port->atom("_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motifHints),
                    5);
    XSizeHints hints {};
    hints.flags = USPosition | USSize;
    hints.x = m_rect.x + origin.x;
    hints.y = m_rect.y + origin.y;
    hints.width = m_rect.width;
    hints.height = m_rect.height;
    XSetWMNormalHints(display, window, &hints);
    if (owner)
        XSetTransientForHint(display, window, owner);
    m_gc = XCreateGC(display, window, 0, nullptr);
    if (XIM inputMethod = static_cast<XIM>(m_port->inputMethod()))
        m_inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   window, XNFocusWindow, window, nullptr);
    m_port->addWindow(window, this);
    if (!m_title.empty())
        setTitle(m_title.c_str());
    MLOG(20, kTag, "onCreateWindow:wnd:0x%lx", window);
    if (getClient())
        getClient()->addRef();
    return window;
}

bool PlatformWindow_X11::destroy()
{
    if (!m_window)
        return false;
    MLOG_SCOPE_F(19, kTag, "PlatformWindow_X11::destroy", "wnd:0x%lx", m_window);
    releaseNative();
    if (getClient())
        getClient()->onPlatformWinDestroy(); // the last call: this window may be gone after it
    return true;
}

void PlatformWindow_X11::releaseNative()
{
    if (!m_window)
        return;
    Display* display = m_port->display();
    m_port->removeWindow(m_window);
    if (m_inputContext)
        XDestroyIC(static_cast<XIC>(m_inputContext));
    if (m_gc)
        XFreeGC(display, static_cast<GC>(m_gc));
    XDestroyWindow(display, m_window);
    XFlush(display);
    m_inputContext = nullptr;
    m_gc = nullptr;
    m_window = 0;
}

bool PlatformWindow_X11::show()
{
    if (!m_window)
        return false;
    XMapRaised(m_port->display(), m_window);
    XFlush(m_port->display());
    return true;
}

bool PlatformWindow_X11::hide()
{
    if (m_window) {
        XUnmapWindow(m_port->display(), m_window);
        XFlush(m_port->display());
    }
    return true;
}

void PlatformWindow_X11::minimize()
{
    if (!m_window)
        return;
    XIconifyWindow(m_port->display(), m_window, DefaultScreen(m_port->display()));
    m_minimized = true;
}

void PlatformWindow_X11::maximize()
{
    setWmState(true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    m_maximized = true;
}

void PlatformWindow_X11::restore()
{
    if (m_minimized)
        show();
    if (m_maximized)
        setWmState(false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    m_minimized = m_maximized = false;
}

void PlatformWindow_X11::setWmState(bool add, const char* first, const char* second)
{
    if (!m_window)
        return;
    Display* display = m_port->display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = m_port->atom("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(m_port->atom(first));
    event.xclient.data.l[2] = static_cast<long>(m_port->atom(second));
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void PlatformWindow_X11::activate()
{
    if (!m_window)
        return;
    XRaiseWindow(m_port->display(), m_window);
    XSetInputFocus(m_port->display(), m_window, RevertToParent, CurrentTime);
    XFlush(m_port->display());
}

PointInt PlatformWindow_X11::ownerOrigin()
{
    PointInt origin;
    Display* display = m_port->display();
    Window child = 0;
    if (m_owner && display)
        XTranslateCoordinates(display, m_owner, DefaultRootWindow(display), 0, 0, &origin.x, &origin.y, &child);
    return origin;
}

void PlatformWindow_X11::setRect(const RectInt& rect, bool repaint)
{
    RectInt old = m_rect;
    m_rect = rect;
    if (!m_window)
        return;
    PointInt origin = ownerOrigin();
    XMoveResizeWindow(m_port->display(), m_window, rect.x + origin.x, rect.y + origin.y,
                      static_cast<unsigned>(rect.width > 0 ? rect.width : 1),
                      static_cast<unsigned>(rect.height > 0 ? rect.height : 1));
    XFlush(m_port->display());
    // Reported at once, as the framework lays out from these calls; the
    // server's ConfigureNotify then finds nothing new.
    reportRectChange(old, rect);
    if (repaint)
        invalidateRect(nullptr);
}

bool PlatformWindow_X11::clientToScreen(PointInt& point)
{
    Display* display = m_port->display();
    if (!m_window)
        return false;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, m_window, DefaultRootWindow(display), point.x, point.y, &x, &y, &child))
        return false;
    point = PointInt { x, y };
    return true;
}

void PlatformWindow_X11::setTitle(const char16_t* title)
{
    m_title = title ? title : u"";
    if (!m_window)
        return;
    TAnsiString utf8 = TWideString(m_title.c_str()).toUtf8();
    Display* display = m_port->display();
    XChangeProperty(display, m_window, m_port->atom("_NET_WM_NAME"), m_port->atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.c_str()), utf8.length());
    XStoreName(display, m_window, utf8.c_str());
}

bool PlatformWindow_X11::setClientView(View* view)
{
    m_clientView = view;
    invalidateRect(nullptr);
    return true;
}

int PlatformWindow_X11::onInitAttr(View*, const char*, tAttrValue&, ResContext*) { return 0; }

// --- drawing ---------------------------------------------------------------------

void PlatformWindow_X11::invalidateRect(const RectInt* rect)
{
    RectInt all { 0, 0, m_rect.width, m_rect.height };
    RectInt part = rect ? rect->intersected(all) : all;
    if (part.isEmpty())
        return;
    m_invalid = m_invalid.united(part);
    if (m_window)
        XClearArea(m_port->display(), m_window, part.x, part.y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height), True);
}

void PlatformWindow_X11::update() { paint(); }

void PlatformWindow_X11::paint()
{
    RectInt dirty = m_invalid.intersected(RectInt { 0, 0, m_rect.width, m_rect.height });
    m_invalid = RectInt();
    if (dirty.isEmpty() || !getClient())
        return;
    getClient()->onPlatformWinPaint(dirty);
    if (Canvas* canvas = getClient()->getPlatformCanvas())
        onPaint(canvas, dirty);
}

void PlatformWindow_X11::onPaint(Canvas* canvas, const RectInt& dirty)
{
    static bool s_firstDraw = true; // UI thread only
    if (s_firstDraw) {
        s_firstDraw = false;
        MLOG(20, kTag, "PlatformWindow_X11::onPaint(),first draw.");
    }
    BitmapPlatformDevice* device = canvas ? BitmapPlatformDevice::getPlatformDevice(canvas->getCanvas()) : nullptr;
    auto* x11Device = dynamic_cast<BitmapPlatformDevice_X11*>(device);
    if (!x11Device || !m_window)
        return;
    x11Device->present(m_window, m_gc, dirty);
}

// --- events ----------------------------------------------------------------------

void PlatformWindow_X11::handleEvent(XEvent& event)
{
    bool input = event.type == ButtonPress || event.type == ButtonRelease || event.type == MotionNotify ||
                 event.type == KeyPress || event.type == KeyRelease;
    if (input && !m_enabled)
        return;
    PlatformWindowClient* client = getClient();
    switch (event.type) {
    case Expose:
        m_invalid = m_invalid.united(
            RectInt { event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height });
        if (event.xexpose.count == 0)
            paint();
        break;
    case ButtonPress: onButton(event, true); break;
    case ButtonRelease: onButton(event, false); break;
    case MotionNotify: onMotion(event); break;
    case EnterNotify: m_port->setPointerWindow(m_window); break;
    case LeaveNotify:
        if (event.xcrossing.mode == NotifyNormal && client)
            client->onPlatformWinMouse(527, event.xcrossing.x, event.xcrossing.y,
                                       mouseFlagsFromState(event.xcrossing.state));
        break;
    case KeyPress: onKey(event, true); break;
    case KeyRelease: onKey(event, false); break;
    case FocusIn:
    case FocusOut:
        if (event.xfocus.detail == NotifyPointer || !client)
            break;
        if (event.type == FocusIn) {
            if (m_inputContext)
                XSetICFocus(static_cast<XIC>(m_inputContext));
            client->onPlatformWinActiveChanged(true);
            client->onWinSetFocus();
        } else {
            if (m_inputContext)
                XUnsetICFocus(static_cast<XIC>(m_inputContext));
            client->onWinKillFocus();
            client->onPlatformWinActiveChanged(false);
        }
        break;
    case ConfigureNotify: onConfigure(event); break;
    case ClientMessage: onClientMessage(event); break;
    case DestroyNotify:
        // Destroyed by someone else: the client hears of it as from destroy().
        if (event.xdestroywindow.window == m_window) {
            m_port->removeWindow(m_window);
            m_window = 0;
            if (client)
                client->onPlatformWinDestroy();
        }
        break;
    default: break;
    }
}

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
    const tButton& kind = kButtons[button.button - Button1];
    flags |= kind.flag;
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
    if (!client->onPlatformWinSetCursor(motion.x, motion.y))
        m_port->showCursor(0);
    client->onPlatformWinMouse(525, motion.x, motion.y, mouseFlagsFromState(motion.state));
}

void PlatformWindow_X11::onKey(XEvent& event, bool press)
{
    PlatformWindowClient* client = getClient();
    if (!client)
        return;
    XKeyEvent& key = event.xkey;
    Display* display = m_port->display();
    if (!press && XEventsQueued(display, QueuedAfterReading) > 0) {
        // X repeats a held key as release + press at the same time.
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
            m_nextPressRepeats = true;
            return;
        }
    }
    uint32_t virtualKey = virtualKeyFromKeysym(XLookupKeysym(&key, 0));
    uint32_t data = keyDataFromState(key.state) | ((key.keycode & 0xFFu) << 16) | 1u;
    if (!press)
        data |= kKeyDataRepeat | kKeyDataUp;
    else if (m_nextPressRepeats)
        data |= kKeyDataRepeat;
    bool repeat = press && m_nextPressRepeats;
    m_nextPressRepeats = false;
    if (!press) {
        if (virtualKey)
            client->onPlatformWinKeyUp(virtualKey, data);
        return;
    }
    if (virtualKey)
        client->onPlatformWinKeyDown(virtualKey, data);
    // Characters follow their key, as the system's translation does.
    char text[64] = {};
    KeySym keysym = NoSymbol;
    TWideString characters;
    if (m_inputContext) {
        Status status = 0;
        int length = Xutf8LookupString(static_cast<XIC>(m_inputContext), &key, text, sizeof(text) - 1, &keysym,
                                       &status);
        if ((status == XLookupChars || status == XLookupBoth) && length > 0)
            characters.fromCharset(106, text, length);
    } else {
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
    for (int i = 0; i < characters.length(); ++i)
        client->onPlatformWinKeyPress(characters[i], 0, repeat ? 1u : 0u);
}

void PlatformWindow_X11::onConfigure(XEvent& event)
{
    Display* display = m_port->display();
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, m_window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    PointInt origin = ownerOrigin();
    RectInt now { x - origin.x, y - origin.y, event.xconfigure.width, event.xconfigure.height };
    RectInt old = m_rect;
    m_rect = now;
    reportRectChange(old, now);
}

void PlatformWindow_X11::onClientMessage(XEvent& event)
{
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

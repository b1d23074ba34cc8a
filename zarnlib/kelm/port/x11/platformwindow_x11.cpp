/*
 * Runs one native X11 window on behalf of a client object: creates and destroys it, moves and
 * shapes it, negotiates its state with the window manager and turns X events into client calls.
 * Requests go out to the server, and handleEvent() brings back what really happened, so mapped,
 * minimised and managed maximised states follow events rather than requests. m_rect is the shared
 * geometry, relative to the owner's origin and used by placement, shaping, hit testing and
 * painting. Invalid areas gather in m_invalid until paint() has the client draw and then copies
 * the canvas to the window. Title, rectangle and modal owner may be set before the native window
 * exists; onCreateWindow() applies them.
 */
#include "kelm/port/x11/platformwindow_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <vector>

#include "kelm/graphics/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/twinshadow.h"
#include "kelm/port/x11/windowhittest.h"
#include "kelm/port/x11/x11keymap.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace kelm {

namespace {

const char* const kTag = "kl.plfwwin.";
// The handlers depend on these: StructureNotifyMask brings the configure, map, unmap and destroy
// events, and PropertyChangeMask the _NET_WM_STATE changes that readWmState() needs.
const long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                        KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask |
                        LeaveWindowMask | PropertyChangeMask;

// _NET_WM_STATE actions.
const long kStateRemove = 0;
const long kStateAdd = 1;

} // namespace

PlatformWindow_X11::PlatformWindow_X11(PlatformPort_X11* port, PlatformWindowClient* client)
    : PlatformWindow(client)
    , m_port(port)
    , m_shadow(new tWinShadow(port))
{
}

// Frees the native side without telling the client; only destroy() and a DestroyNotify event
// report the end.
PlatformWindow_X11::~PlatformWindow_X11() { releaseNative(); }

// Creates the native window once; a second call returns the existing handle and ignores its
// arguments. The order inside matters: attributes that depend on the visual come before
// XCreateWindow, and hints, input context and registration need the finished handle. Returns 0
// when there is no display or creation fails.
PlatformHandle PlatformWindow_X11::onCreateWindow(View* windowView, PlatformHandle owner)
{
    MLOG_SCOPE(19, kTag, "PlatformWindow_X11::onCreateWindow");
    Display* display = m_port->display();
    if (m_window || !display)
        return m_window;
    m_clientView = windowView;
    m_owner = owner;
    bool transparent = false;
    if (auto* window = dynamic_cast<kelm::Window*>(windowView)) {
        m_kind = window->getKind();
        m_resizable = window->isResizable();
        transparent = window->isTransparent();
    }
    // Only popup menus take the input grab, which show() asks the port for; other popups leave
    // input alone.
    m_grabsInput = m_kind == kelm::Window::KIND_POPUP && windowView && windowView->isKindOf(CLASSID_POPUPMENU);
    if (m_kind == kelm::Window::KIND_POPUP && !owner)
        MLOG(MLOG_ERROR, kTag, "onCreateWindow:a popup without an owner window.");
    const bool child = m_kind == kelm::Window::KIND_CHILD && owner;
    // A child's coordinates are already relative to its X parent, so nothing is added. Other
    // windows hang on the root and need the owner's origin: an owner at (100, 50) and a rectangle
    // at (20, 30) place the window at (120, 80).
    PointInt origin = child ? PointInt() : ownerOrigin();
    ::Window parent = child ? static_cast<::Window>(owner) : DefaultRootWindow(display);
    m_rect = placedRect(m_rect);

    XSetWindowAttributes attributes {};
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWBorderPixel;
    attributes.background_pixmap = None; // nothing is painted over our own pixels
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    // A window whose depth differs from its parent's must bring its own border pixel, and its own
    // colormap as set below; the default of copying the parent's border fails with BadMatch.
    attributes.border_pixel = 0;
    Visual* visual = nullptr; // null: the parent's
    int depth = CopyFromParent;
    m_argb = false;
    if (transparent && m_port->argbVisual()) {
        visual = static_cast<Visual*>(m_port->argbVisual());
        depth = 32;
        m_colormap = XCreateColormap(display, DefaultRootWindow(display), visual, AllocNone);
        attributes.colormap = m_colormap;
        mask |= CWColormap;
        m_argb = true;
    } else if (transparent) {
        MLOG(MLOG_ERROR, kTag, "onCreateWindow:the server has no 32-bit visual,the window is opaque.");
    }
    // Override-redirect keeps the window manager from placing, framing or managing popups, so they
    // appear exactly where they are put.
    if (m_kind == kelm::Window::KIND_POPUP) {
        attributes.override_redirect = True;
        mask |= CWOverrideRedirect;
    }
    ::Window window = XCreateWindow(display, parent, m_rect.x + origin.x, m_rect.y + origin.y,
                                  static_cast<unsigned>(m_rect.width > 0 ? m_rect.width : 1),
                                  static_cast<unsigned>(m_rect.height > 0 ? m_rect.height : 1), 0, depth,
                                  InputOutput, visual, mask,
                                  &attributes);
    if (!window) {
        MLOG(MLOG_ERROR, kTag, "createwin:XCreateWindow failed.");
        return 0;
    }
    m_window = window;
    // Taking part in this protocol makes the window manager send a ClientMessage when the user
    // closes the window, instead of cutting the connection.
    Atom deleteWindow = m_port->atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // Frameless: caption and borders are views of the layout.
    long motifHints[5] = { 2, 0, 0, 0, 0 };
    Atom motif = m_port->atom("_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motifHints),
                    5);
    XSizeHints hints {};
    // The user-position flags ask the window manager to respect these coordinates rather than
    // choose a place itself.
    hints.flags = USPosition | USSize;
    hints.x = m_rect.x + origin.x;
    hints.y = m_rect.y + origin.y;
    hints.width = m_rect.width;
    hints.height = m_rect.height;
    XSetWMNormalHints(display, window, &hints);
    if (owner && !child)
        XSetTransientForHint(display, window, owner);
    setWindowType();
    // setModalFor() may have run before there was a window; it only stored the owner then, so the
    // hints are written now, before the first mapping.
    if (m_modalOwner)
        applyModalHints();
    m_gc = XCreateGC(display, window, 0, nullptr);
    createInputContext();
    // Registered with the port only after the native handle exists, and taken out again in
    // releaseNative().
    m_port->addWindow(window, this);
    if (!child && m_kind != kelm::Window::KIND_POPUP)
        m_port->makeXdndAware(window);
    if (!m_title.empty())
        setTitle(m_title.c_str());
    m_port->setWindowIcon(window);
    applyShape();
    MLOG(20, kTag, "onCreateWindow:wnd:0x%lx", window);
    // The reference is taken only once creation has succeeded; the early returns above take none.
    if (getClient())
        getClient()->addRef();
    return window;
}

// The input method's context: over-the-spot pre-editing at the client's
// composition point when the method offers it, else none shown by us.
void PlatformWindow_X11::createInputContext()
{
    XIM inputMethod = static_cast<XIM>(m_port->inputMethod());
    if (!inputMethod)
        return;
    XIMStyles* styles = nullptr;
    bool spot = false;
    // XGetIMValues returns null on success and otherwise the name of the first argument it could
    // not get, hence the negation.
    if (!XGetIMValues(inputMethod, XNQueryInputStyle, &styles, nullptr) && styles) {
        for (unsigned short i = 0; i < styles->count_styles; ++i)
            spot |= styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing);
        XFree(styles);
    }
    // The position style needs a font set as well as the method's support; without either the
    // plain style below is used.
    XFontSet fontSet = spot ? static_cast<XFontSet>(m_port->inputFontSet()) : nullptr;
    if (fontSet) {
        XPoint origin { 0, 0 };
        // The nested list keeps pointers, not copies, so origin must stay alive until XCreateIC
        // has read it.
        XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &origin, XNFontSet, fontSet, nullptr);
        m_inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditPosition | XIMStatusNothing, XNClientWindow,
                                   m_window, XNFocusWindow, m_window, XNPreeditAttributes, preedit, nullptr);
        XFree(preedit);
        m_imeSpot = m_inputContext != nullptr;
    }
    // Reached when over-the-spot is not offered, has no font set or failed to create. m_imeSpot is
    // then not set here, which tells the two styles apart.
    if (!m_inputContext)
        m_inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   m_window, XNFocusWindow, m_window, nullptr);
}

// Tells the window manager what the window is for, by its kind. Kinds not named here count as
// utility windows, and a child returns early because the window manager doesn't deal with it.
void PlatformWindow_X11::setWindowType()
{
    const char* type = "_NET_WM_WINDOW_TYPE_NORMAL";
    switch (m_kind) {
    case kelm::Window::KIND_TOPLEVEL: break;
    case kelm::Window::KIND_CHILD: return; // not managed
    case kelm::Window::KIND_DIALOG: type = "_NET_WM_WINDOW_TYPE_DIALOG"; break;
    case kelm::Window::KIND_POPUP: type = "_NET_WM_WINDOW_TYPE_POPUP_MENU"; break;
    default: type = "_NET_WM_WINDOW_TYPE_UTILITY"; break;
    }
    Atom value = m_port->atom(type);
    XChangeProperty(m_port->display(), m_window, m_port->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

// Returns false when there is no native window, so a second call doesn't notify the client twice.
// The handle is already cleared when the client is told.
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

// Shared teardown for the destructor, destroy() and DestroyNotify. windowGone means the server has
// already destroyed the window, so destroying it again would raise BadWindow; the other resources
// still have to be freed.
void PlatformWindow_X11::releaseNative(bool windowGone)
{
    if (!m_window)
        return;
    Display* display = m_port->display();
    // The port lets go of the popup and the handle while m_window is still valid, since
    // removeWindow() needs it as the key.
    m_port->popupHidden(this);
    m_shadow->destroyWindow();
    m_port->removeWindow(m_window);
    // The input context refers to the window as its client window, so it goes first.
    if (m_inputContext)
        XDestroyIC(static_cast<XIC>(m_inputContext));
    if (m_gc)
        XFreeGC(display, static_cast<GC>(m_gc));
    if (!windowGone)
        XDestroyWindow(display, m_window);
    if (m_colormap)
        XFreeColormap(display, m_colormap);
    XFlush(display);
    // Cleared handles make a repeated call return at the top and allow onCreateWindow() to build a
    // new native window. Drag and key state is dropped because the matching release events can no
    // longer arrive here.
    m_inputContext = nullptr;
    m_gc = nullptr;
    m_colormap = 0;
    m_window = 0;
    m_mapped = false;
    m_dragCode = 0;
    m_keysDown.clear();
}

// Asks for the mapping only; m_mapped turns true when MapNotify reaches onMapChange(). The shadow
// window is prepared before the owner appears.
bool PlatformWindow_X11::show()
{
    if (!m_window)
        return false;
    m_shadow->createIfNeeded(this);
    XMapRaised(m_port->display(), m_window);
    XFlush(m_port->display());
    // The grab is requested after the map request has been flushed, so the server sees the mapping
    // first.
    if (m_grabsInput)
        m_port->popupShown(this);
    return true;
}

// Succeeds even without a native window, and tells the port in either case so that no popup stays
// recorded as shown.
bool PlatformWindow_X11::hide()
{
    if (m_window) {
        XUnmapWindow(m_port->display(), m_window);
        XFlush(m_port->display());
    }
    m_port->popupHidden(this);
    return true;
}

void PlatformWindow_X11::setShadowEnabled(bool enabled) { m_shadow->setSwitchedOn(enabled); }

bool PlatformWindow_X11::isShadowEnabled() { return m_shadow->isSwitchedOn(); }

// --- window state ----------------------------------------------------------------

void PlatformWindow_X11::minimize()
{
    if (!m_window)
        return;
    // XIconifyWindow merely sends a request to the root window, and without a window manager
    // nobody would act on it.
    if (!m_port->hasWindowManager()) {
        MLOG(18, kTag, "minimize:no window manager,the window stays.");
        return;
    }
    XIconifyWindow(m_port->display(), m_window, DefaultScreen(m_port->display()));
    XFlush(m_port->display());
}

// Works in two ways. With a window manager it only sends a request, and m_maximized and the client
// call follow from readWmState() once the property changes. Without one, the window resizes itself
// and reports at once.
void PlatformWindow_X11::maximize()
{
    if (!m_window || m_maximized)
        return;
    if (m_port->hasWindowManager()) {
        sendWmState(kStateAdd, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        return;
    }
    // Alone, the window takes the work area of its monitor itself.
    PlatformScreen* screen = m_port->screen();
    RectInt area = screen ? screen->getWindowWorkArea(m_window) : RectInt();
    if (area.isEmpty())
        return;
    // Saved before setRect() overwrites m_rect; restore() returns to this rectangle.
    m_restoreRect = m_rect;
    // Marks the maximised state as our own, so that readWmState() leaves it alone and restore()
    // takes the local path.
    m_maximizedAlone = true;
    m_maximized = true;
    PointInt origin = ownerOrigin();
    // The work area is in root coordinates while setRect() expects owner-relative ones. With the
    // area at x = 0 and the owner at x = 300 this passes -300, and setRect() adds the 300 back.
    setRect(RectInt { area.x - origin.x, area.y - origin.y, area.width, area.height }, true);
    if (getClient())
        getClient()->onPlatformWinMaximize();
}

void PlatformWindow_X11::restore()
{
    if (!m_window)
        return;
    // Undoes a maximise made without a window manager. The flags are cleared before setRect(), so
    // the layout calls it triggers already see a normal window.
    if (m_maximizedAlone) {
        m_maximizedAlone = false;
        m_maximized = false;
        setRect(m_restoreRect, true);
        if (getClient())
            getClient()->onPlatformWinRestore();
        return;
    }
    // Mapping an iconic window is the standard way to ask for it back. The flags stay as they are
    // until the resulting events arrive.
    if (m_minimized)
        XMapRaised(m_port->display(), m_window);
    if (m_maximized)
        sendWmState(kStateRemove, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    XFlush(m_port->display());
}

// Sends a request to the root window, where the substructure masks deliver it to the window
// manager. One message can change two properties, so both maximise directions go together; a null
// second name is sent as 0.
void PlatformWindow_X11::sendWmState(int action, const char* first, const char* second)
{
    Display* display = m_port->display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = m_port->atom("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(m_port->atom(first));
    event.xclient.data.l[2] = second ? static_cast<long>(m_port->atom(second)) : 0;
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Stores the owner first, so the call also works before creation. After that, a window that is
// mapped under a window manager must send requests, while otherwise the properties are written
// directly and read by the window manager at the next mapping.
void PlatformWindow_X11::setModalFor(PlatformHandle owner)
{
    if (owner == m_modalOwner)
        return;
    const bool wasModal = m_modalOwner != 0;
    m_modalOwner = owner;
    if (!m_window)
        return;
    if (m_mapped && m_port->hasWindowManager()) {
        // A mapped window's state belongs to the window manager: ask it.
        if (owner)
            XSetTransientForHint(m_port->display(), m_window, static_cast<::Window>(owner));
        // A message is needed only when modality itself switches; going from one owner to another
        // changes just the transient hint above.
        if ((owner != 0) != wasModal)
            sendWmState(owner ? kStateAdd : kStateRemove, "_NET_WM_STATE_MODAL", nullptr);
        return;
    }
    applyModalHints();
}

// Rewrites the whole _NET_WM_STATE property, so the present states are read first and kept. With a
// modal owner, a list of [above, modal] becomes [above, modal] again; without one it becomes
// [above].
void PlatformWindow_X11::applyModalHints()
{
    Display* display = m_port->display();
    if (!m_window || !display)
        return;
    const Atom modal = m_port->atom("_NET_WM_STATE_MODAL");
    const Atom stateAtom = m_port->atom("_NET_WM_STATE");
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, m_window, stateAtom, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // Dropping the modal atom here keeps it from being listed twice when it is appended
            // below.
            if (atoms[i] != modal)
                states.push_back(atoms[i]);
        }
    }
    if (data)
        XFree(data);
    if (m_modalOwner) {
        states.push_back(modal);
        XSetTransientForHint(display, m_window, static_cast<::Window>(m_modalOwner));
    }
    // Format 32 expects items the size of a long, which Atom is in Xlib, so the vector can be
    // passed as it stands.
    XChangeProperty(display, m_window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    XFlush(display);
}

// The state the window manager gave the window: maximised when both
// directions are, minimised when hidden or iconic.
void PlatformWindow_X11::readWmState()
{
    Display* display = m_port->display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool vertical = false;
    bool horizontal = false;
    bool hidden = false;
    if (XGetWindowProperty(display, m_window, m_port->atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            vertical |= atoms[i] == m_port->atom("_NET_WM_STATE_MAXIMIZED_VERT");
            horizontal |= atoms[i] == m_port->atom("_NET_WM_STATE_MAXIMIZED_HORZ");
            hidden |= atoms[i] == m_port->atom("_NET_WM_STATE_HIDDEN");
        }
    }
    if (data)
        XFree(data);
    // A window stretched in one direction only has one of the two atoms and doesn't count as
    // maximised.
    const bool maximized = vertical && horizontal;
    const bool minimized = hidden;
    PlatformWindowClient* client = getClient();
    // The client hears only of changes. A maximised window that comes back from hidden gives one
    // restore call here, and none below because its maximised state is the same as before.
    if (minimized != m_minimized) {
        m_minimized = minimized;
        if (client) {
            if (minimized)
                client->onPlatformWinMinimize();
            else
                client->onPlatformWinRestore();
        }
    }
    // A maximise done by maximize() itself has no atoms in the property, and without this test it
    // would be reported as restored.
    if (maximized != m_maximized && !m_maximizedAlone) {
        m_maximized = maximized;
        if (client) {
            if (maximized)
                client->onPlatformWinMaximize();
            else
                client->onPlatformWinRestore();
        }
    }
}

void PlatformWindow_X11::onProperty(XEvent& event)
{
    if (event.xproperty.atom == m_port->atom("_NET_WM_STATE"))
        readWmState();
}

// Brings m_mapped in line with the server, which show() and hide() don't do themselves. The shadow
// follows in both directions.
void PlatformWindow_X11::onMapChange(bool mapped)
{
    m_mapped = mapped;
    m_exposeAsked = false; // a mapping exposes the whole window anyway
    m_shadow->onOwnerMapped(this, mapped);
    if (mapped) {
        // The window may have been brought back by the user, so the minimised flag is checked
        // against the window manager's present state.
        if (m_minimized && m_port->hasWindowManager())
            readWmState();
        return;
    }
    // An unmap the window manager made (iconic state) is a minimise.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Atom wmState = m_port->atom("WM_STATE");
    bool iconic = false;
    if (XGetWindowProperty(m_port->display(), m_window, wmState, 0, 2, False, wmState, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count > 0)
        iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data)
        XFree(data);
    // An unmap from hide() normally leaves no iconic state and so isn't reported. The flag test
    // avoids a second call when _NET_WM_STATE has already announced the minimise.
    if (iconic && !m_minimized) {
        m_minimized = true;
        if (getClient())
            getClient()->onPlatformWinMinimize();
    }
}

void PlatformWindow_X11::activate()
{
    if (!m_window)
        return;
    Display* display = m_port->display();
    // Window managers may refuse focus taken directly, so the request goes through them first; the
    // raise and focus calls below also serve when there is none.
    if (m_port->hasWindowManager()) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_port->atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // an application's request
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XRaiseWindow(display, m_window);
    // A menu never takes the focus: its owner keeps it, the grab brings the keys.
    if (m_mapped && !m_grabsInput)
        XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
    XFlush(display);
}

// --- geometry --------------------------------------------------------------------

PointInt PlatformWindow_X11::ownerOrigin()
{
    PointInt origin;
    Display* display = m_port->display();
    ::Window child = 0;
    // The translated corner of the owner is its position on the root. Without an owner the point
    // keeps its initial value.
    if (m_owner && display)
        XTranslateCoordinates(display, m_owner, DefaultRootWindow(display), 0, 0, &origin.x, &origin.y, &child);
    return origin;
}

PointInt PlatformWindow_X11::rootOrigin()
{
    PointInt origin;
    ::Window child = 0;
    if (m_window)
        XTranslateCoordinates(m_port->display(), m_window, DefaultRootWindow(m_port->display()), 0, 0, &origin.x,
                              &origin.y, &child);
    return origin;
}

// Only popups of real size are moved onto a monitor; the rest pass through. An owner at (500, 400)
// and a popup at (10, 20) ask for (510, 420); if the port answers (510, 380), the result is (10,
// -20). The size is always the requested one.
RectInt PlatformWindow_X11::placedRect(const RectInt& rect)
{
    if (m_kind != kelm::Window::KIND_POPUP || rect.width <= 0 || rect.height <= 0)
        return rect;
    const PointInt origin = ownerOrigin();
    const RectInt root = m_port->placeOnMonitor(
        RectInt { rect.x + origin.x, rect.y + origin.y, rect.width, rect.height });
    return RectInt { root.x - origin.x, root.y - origin.y, rect.width, rect.height };
}

// Without a native window this only records the rectangle, which onCreateWindow() then uses. With
// one it moves, reshapes, tells the shadow and reports in that order, so the client sees a
// finished geometry.
void PlatformWindow_X11::setRect(const RectInt& requested, bool repaint)
{
    RectInt old = m_rect;
    m_rect = requested;
    if (!m_window)
        return;
    const RectInt rect = placedRect(requested);
    m_rect = rect;
    const bool child = m_kind == kelm::Window::KIND_CHILD && m_owner;
    PointInt origin = child ? PointInt() : ownerOrigin();
    // X refuses a width or height of 0 with BadValue, so the native window is at least 1 x 1 while
    // m_rect keeps the requested size.
    XMoveResizeWindow(m_port->display(), m_window, rect.x + origin.x, rect.y + origin.y,
                      static_cast<unsigned>(rect.width > 0 ? rect.width : 1),
                      static_cast<unsigned>(rect.height > 0 ? rect.height : 1));
    XFlush(m_port->display());
    // The shape is built from the size alone, so a plain move needs no new one.
    if (old.width != rect.width || old.height != rect.height)
        applyShape();
    m_shadow->onOwnerConfigured(this);
    // Reported at once, as the framework lays out from these calls; the
    // server's ConfigureNotify then finds nothing new.
    reportRectChange(old, rect);
    if (repaint)
        invalidateRect(nullptr);
}

void PlatformWindow_X11::onConfigure(XEvent& event)
{
    const bool child = m_kind == kelm::Window::KIND_CHILD && m_owner;
    // The event's position is relative to the X parent. That suits a child, but a managed window
    // may sit inside a frame, so its place on the root is asked for instead.
    PointInt at = child ? PointInt { event.xconfigure.x, event.xconfigure.y } : rootOrigin();
    PointInt origin = child ? PointInt() : ownerOrigin();
    RectInt now { at.x - origin.x, at.y - origin.y, event.xconfigure.width, event.xconfigure.height };
    RectInt old = m_rect;
    m_rect = now;
    if (old.width != now.width || old.height != now.height)
        applyShape();
    m_shadow->onOwnerConfigured(this);
    reportRectChange(old, now);
}

// Overwrites the point only on success; after a false return it still holds the client
// coordinates.
bool PlatformWindow_X11::clientToScreen(PointInt& point)
{
    Display* display = m_port->display();
    if (!m_window)
        return false;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, m_window, DefaultRootWindow(display), point.x, point.y, &x, &y, &child))
        return false;
    point = PointInt { x, y };
    return true;
}

void PlatformWindow_X11::setCorner(int width, int height)
{
    // Negative values become 0, and a 0 in either direction makes applyShape() remove the
    // rounding.
    m_cornerWidth = width > 0 ? width : 0;
    m_cornerHeight = height > 0 ? height : 0;
    applyShape();
}

// Rounded corners as the Shape extension's bounding region: the rows of a
// rectangle with elliptic corners of the corner width and height, as a round
// rectangle region over (0, 0, width + 1, height + 1) covers them.
void PlatformWindow_X11::applyShape()
{
    if (!m_window || !m_port->hasShape())
        return;
    Display* display = m_port->display();
    if (m_cornerWidth <= 0 || m_cornerHeight <= 0) {
        // Setting the mask to None removes the bounding region, so the window is a full rectangle
        // again.
        XShapeCombineMask(display, m_window, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> rows;
    // The rows are collected first because one request replaces the whole region. YXBanded
    // promises the server that they are sorted by y and then x, so roundRectRows() must call back
    // in that order.
    roundRectRows(m_rect.width, m_rect.height, m_cornerWidth, m_cornerHeight,
                  [&](int x, int y, int width, int height) {
                      rows.push_back(XRectangle { static_cast<short>(x), static_cast<short>(y),
                                                  static_cast<unsigned short>(width),
                                                  static_cast<unsigned short>(height) });
                  });
    XShapeCombineRectangles(display, m_window, ShapeBounding, 0, 0, rows.data(), static_cast<int>(rows.size()),
                            ShapeSet, YXBanded);
    XFlush(display);
}

void PlatformWindow_X11::setTitle(const char16_t* title)
{
    // The title is stored even without a window, for onCreateWindow() to apply; null counts as
    // empty.
    m_title = title ? title : u"";
    if (!m_window)
        return;
    TAnsiString utf8 = TWideString(m_title.c_str()).toUtf8();
    // _NET_WM_NAME carries the title explicitly as UTF-8, and XStoreName fills the older WM_NAME
    // for readers that know only that one.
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

int PlatformWindow_X11::hitTest(int x, int y)
{
    if (!m_window && !m_clientView)
        return kHitNowhere;
    tHitTestInput input;
    input.width = m_rect.width;
    input.height = m_rect.height;
    // Resize borders are offered only to windows the user can size: not popups or children, and
    // not while maximised.
    input.resizable = m_resizable && m_kind != kelm::Window::KIND_POPUP && m_kind != kelm::Window::KIND_CHILD && !m_maximized;
    input.titleRect = m_titleRect;
    input.clientView = m_clientView;
    return windowHitTest(input, x, y);
}

// --- drawing ---------------------------------------------------------------------

void PlatformWindow_X11::invalidateRect(const RectInt* rect)
{
    // Clipped to the window, so an area wholly outside asks for nothing and null stands for
    // everything.
    RectInt all { 0, 0, m_rect.width, m_rect.height };
    RectInt part = rect ? rect->intersected(all) : all;
    if (part.isEmpty())
        return;
    m_invalid = m_invalid.united(part);
    // One exposure asked for at a time: the paint takes everything invalid
    // by then. An unmapped window is exposed whole when it is mapped.
    if (m_window && m_mapped && !m_exposeAsked) {
        // XClearArea with exposures on makes the server send Expose, and as the background is None
        // it erases nothing. Two calls for (0, 0, 10, 10) and (50, 50, 10, 10) cause one request,
        // and the paint covers their union, (0, 0, 60, 60).
        m_exposeAsked = true;
        XClearArea(m_port->display(), m_window, part.x, part.y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height), True);
    }
}

// Paints what is invalid now instead of waiting for the Expose event.
void PlatformWindow_X11::update() { paint(); }

void PlatformWindow_X11::paint()
{
    // Exposures already queued for this window join this paint.
    XEvent more;
    while (m_window && XCheckTypedWindowEvent(m_port->display(), m_window, Expose, &more))
        m_invalid = m_invalid.united(RectInt { more.xexpose.x, more.xexpose.y, more.xexpose.width,
                                               more.xexpose.height });
    // The flag and m_invalid are reset before the client draws, so an area invalidated during
    // drawing asks for a new exposure instead of being lost.
    m_exposeAsked = false;
    RectInt dirty = m_invalid.intersected(RectInt { 0, 0, m_rect.width, m_rect.height });
    m_invalid = RectInt();
    if (dirty.isEmpty() || !getClient())
        return;
    // The client draws into its canvas first, onPaint() then copies the dirty part to the window,
    // and the shadow follows last.
    getClient()->onPlatformWinPaint(dirty);
    if (Canvas* canvas = getClient()->getPlatformCanvas())
        onPaint(canvas, dirty);
    m_shadow->onOwnerPainted(this);
}

void PlatformWindow_X11::onPaint(Canvas* canvas, const RectInt& dirty)
{
    static bool s_firstDraw = true; // UI thread only
    if (s_firstDraw) {
        s_firstDraw = false;
        MLOG(20, kTag, "PlatformWindow_X11::onPaint(),first draw.");
    }
    BitmapPlatformDevice* device = canvas ? BitmapPlatformDevice::getPlatformDevice(canvas->getCanvas()) : nullptr;
    // Only the X11 device can copy itself to a window; with another device or no canvas nothing is
    // shown.
    auto* x11Device = dynamic_cast<BitmapPlatformDevice_X11*>(device);
    if (!x11Device || !m_window)
        return;
    x11Device->present(m_window, m_gc, dirty, m_argb);
}

// --- events ----------------------------------------------------------------------

void PlatformWindow_X11::handleEvent(XEvent& event)
{
    bool input = event.type == ButtonPress || event.type == ButtonRelease || event.type == MotionNotify ||
                 event.type == KeyPress || event.type == KeyRelease;
    // A disabled window drops mouse and key events but still handles exposure, geometry, focus and
    // state changes.
    if (input && !m_enabled)
        return;
    PlatformWindowClient* client = getClient();
    switch (event.type) {
    case Expose:
        m_invalid = m_invalid.united(
            RectInt { event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height });
        // count is the number of Expose events still to follow in this series, so painting waits
        // for the last one and covers them together.
        if (event.xexpose.count == 0)
            paint();
        break;
    case ButtonPress: onButton(event, true); break;
    case ButtonRelease: onButton(event, false); break;
    case MotionNotify: onMotion(event); break;
    case EnterNotify: m_port->setPointerWindow(m_window); break;
    case LeaveNotify:
        // Crossings caused by a grab starting or ending have another mode and don't mean that the
        // pointer left. During a drag the leave isn't reported either.
        if (event.xcrossing.mode == NotifyNormal && client && !m_dragCode)
            client->onPlatformWinMouse(527, event.xcrossing.x, event.xcrossing.y,
                                       mouseFlagsFromState(event.xcrossing.state));
        break;
    case KeyPress: onKey(event, true); break;
    case KeyRelease: onKey(event, false); break;
    case FocusIn:
    case FocusOut: onFocus(event); break;
    case ConfigureNotify: onConfigure(event); break;
    case MapNotify: onMapChange(true); break;
    case UnmapNotify: onMapChange(false); break;
    case PropertyNotify: onProperty(event); break;
    case ClientMessage: onClientMessage(event); break;
    case SelectionNotify: m_port->handleXdndSelection(this, event); break;
    case DestroyNotify:
        // Destroyed by someone else: released as by destroy(), and the
        // client hears of it last.
        if (event.xdestroywindow.window == m_window) {
            releaseNative(true);
            if (client)
                client->onPlatformWinDestroy();
        }
        break;
    default: break;
    }
}

} // namespace kelm

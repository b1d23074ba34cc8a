/*
 * Runs the single X connection that the UI thread works through. The loop sleeps in waitForEvents
 * until the connection or the eventfd has data, then passes events to dispatchEvent, which tries
 * the port's own uses first (selection transfers, menus, the input method, the clipboard window)
 * and then the platform window or handler registered for the X window. The same connection serves
 * the clipboard, cursors, icons and queries about the desktop. The constructor alone sets the
 * display, so the null checks here cover a process that started without one.
 */
#include "kelm/port/x11/platformport_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/platformapplication_x11.h"
#include "kelm/port/x11/platformscreen_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "kelm/port/x11/zenitydialogs.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace kelm {

namespace {

const char* const kTag = "platform_win";

// X font cursors of the framework's cursor kinds 0..21.
const unsigned int kCursorShapes[kCursorKindCount] = {
    XC_left_ptr, XC_left_ptr, XC_left_ptr, XC_crosshair, XC_xterm, XC_fleur,
    XC_bottom_left_corner, XC_sb_v_double_arrow, XC_bottom_right_corner, XC_sb_h_double_arrow,
    XC_sb_up_arrow, XC_watch, XC_fleur, XC_X_cursor, XC_sb_h_double_arrow, XC_sb_v_double_arrow,
    XC_fleur, XC_X_cursor, XC_watch, XC_question_arrow, XC_hand2, XC_fleur,
};

// X errors are logged, never fatal: a request on a window that went away
// must not end the program.
int logXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    // Xlib's default handler ends the process after an error. Replacing it lets the program go on,
    // and Xlib ignores the value returned here.
    MLOG(MLOG_ERROR, kTag, "X error:%s,request:%d.%d,resource:0x%lx", text, error->request_code,
         error->minor_code, error->resourceid);
    return 0;
}

} // namespace

PlatformPort_X11* PlatformPort_X11::instance()
{
    static PlatformPort_X11* s_port = new PlatformPort_X11(); // lives to the end of the process
    return s_port;
}

PlatformPort_X11::PlatformPort_X11()
{
    // Made before the display is opened, so wakeUp and waitForEvents work even when the
    // constructor returns early below.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        MLOG(MLOG_ERROR, kTag, "PlatformPort_X11:cannot open the display \"%s\".", XDisplayName(nullptr));
        return;
    }
    // The handler is process-wide, not per display. hasWindowManager swaps it out for a moment and
    // puts it back.
    XSetErrorHandler(&logXError);
    // A held key then repeats as presses without releases, so that hot keys,
    // which fire on the release, fire once.
    Bool detectable = False;
    if (!XkbSetDetectableAutoRepeat(m_display, True, &detectable) || !detectable)
        MLOG_W(kTag, "PlatformPort_X11:the server has no detectable auto-repeat.");
    // The locale modifiers choose the input method, so they are set before XOpenIM. If either step
    // fails m_inputMethod stays null, and dispatchEvent then skips XFilterEvent.
    if (XSupportsLocale() && XSetLocaleModifiers(""))
        m_inputMethod = XOpenIM(m_display, nullptr, nullptr, nullptr);
    static ZenityFileDialogs s_dialogs(this); // lives to the end of the process
    setFileDialogProvider(&s_dialogs);
    m_clipboardWindow = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    // Selection events arrive without being selected, but property changes do not. An owner that
    // answers in increments announces each new piece through a PropertyNotify on this window.
    XSelectInput(m_display, m_clipboardWindow, PropertyChangeMask);
}

void* PlatformPort_X11::inputFontSet()
{
    if (!m_inputFontSetTried && m_display) {
        // Set before the attempt, so a failure is remembered as well and later calls return null
        // without searching the fonts again.
        m_inputFontSetTried = true;
        char** missing = nullptr;
        int missingCount = 0;
        char* fallback = nullptr;
        m_inputFontSet = XCreateFontSet(m_display, "-*-*-medium-r-normal--*-140-*-*-*-*-*-*,*", &missing,
                                        &missingCount, &fallback);
        // Xlib can report missing character sets even when it made a usable font set, so the list
        // is freed whatever the result.
        if (missing)
            XFreeStringList(missing);
    }
    return m_inputFontSet;
}

unsigned long PlatformPort_X11::atom(const char* name)
{
    auto it = m_atoms.find(name);
    if (it != m_atoms.end())
        return it->second;
    // False lets the server create an unknown atom instead of answering None. Without a display 0
    // is cached, which cannot go stale because the display never opens later.
    unsigned long value = m_display ? XInternAtom(m_display, name, False) : 0;
    m_atoms[name] = value;
    return value;
}

// --- clipboard -------------------------------------------------------------

TWideString PlatformPort_X11::getClipboardText()
{
    TWideString text;
    if (!m_display)
        return text;
    Atom clipboard = atom("CLIPBOARD");
    ::Window owner = XGetSelectionOwner(m_display, clipboard);
    if (owner == None)
        return text;
    // When this process owns the selection the text is already at hand. Asking through the server
    // would send the request back to this same thread, which is busy waiting for the answer.
    if (owner == m_clipboardWindow) {
        text.fromCharset(106, m_clipboardText.data(), static_cast<int>(m_clipboardText.size()));
        return text;
    }
    Atom property = atom("KELM_CLIPBOARD");
    // Clears what an earlier conversion may have left, so that old data cannot be read as the
    // answer to this request.
    XDeleteProperty(m_display, m_clipboardWindow, property);
    // The request only starts the transfer. The owner writes the property on the clipboard window
    // and then sends a SelectionNotify, which the wait below picks out of the queue.
    XConvertSelection(m_display, clipboard, atom("UTF8_STRING"), property, m_clipboardWindow, CurrentTime);
    XEvent event;
    if (!waitForSelectionNotify(event)) {
        MLOG(MLOG_ERROR, kTag, "getClipboardText:no answer from the clipboard owner within %d ms.",
             m_clipboardTimeoutMs);
        return text;
    }
    if (event.xselection.property == None)
        return text; // the owner holds no text (an image, say)
    std::string bytes;
    unsigned long type = None;
    if (!readSelectionProperty(m_clipboardWindow, property, bytes, type))
        return text;
    // An owner without text may answer with another type (an image).
    if (type == atom("UTF8_STRING") || type == atom("text/plain;charset=utf-8"))
        text.fromCharset(106, bytes.data(), static_cast<int>(bytes.size()));
    else if (type == XA_STRING)
        text.fromCharset(4, bytes.data(), static_cast<int>(bytes.size())); // ISO 8859-1
    return text;
}

bool PlatformPort_X11::waitForSelectionNotify(XEvent& event)
{
    const ::Window window = m_clipboardWindow;
    return waitForEvent(
        [window](const XEvent& candidate) {
            return candidate.type == SelectionNotify && candidate.xselection.requestor == window;
        },
        event, m_clipboardTimeoutMs);
}

bool PlatformPort_X11::setClipboardText(const TWideString& text)
{
    // Empty text counts as success and changes nothing: the present owner keeps the selection with
    // its text.
    if (text.isEmpty())
        return true;
    if (!m_display)
        return false;
    TAnsiString utf8 = text.toUtf8();
    m_clipboardText.assign(utf8.c_str(), static_cast<size_t>(utf8.length()));
    Atom clipboard = atom("CLIPBOARD");
    XSetSelectionOwner(m_display, clipboard, m_clipboardWindow, CurrentTime);
    // XSetSelectionOwner reports no result, so the server is asked who owns the selection now. If
    // it is not our window the stored text is dropped, since m_clipboardText is meant to hold text
    // only during ownership.
    bool owned = XGetSelectionOwner(m_display, clipboard) == m_clipboardWindow;
    if (!owned)
        m_clipboardText.clear();
    return owned;
}

XEvent PlatformPort_X11::selectionReplyTo(const XEvent& requestEvent)
{
    const XSelectionRequestEvent& request = requestEvent.xselectionrequest;
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    // The requestor matches the reply to its request by selection, target and time, so these are
    // copied unchanged.
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    return reply;
}

void PlatformPort_X11::answerSelectionRequest(XEvent& event)
{
    XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply = selectionReplyTo(event);
    // Older clients may send no property name. The convention is then to use the target atom as
    // the property.
    Atom property = request.property != None ? request.property : request.target;
    Atom utf8 = atom("UTF8_STRING");
    if (request.selection == atom("CLIPBOARD") && request.owner == m_clipboardWindow) {
        if (request.target == atom("TARGETS")) {
            // Xlib takes 32-bit format items as an array of longs, which is what Atom is, so the
            // array can be passed as it stands even where a long has 64 bits.
            Atom targets[] = { atom("TARGETS"), utf8, atom("TEXT"), XA_STRING };
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 4);
            reply.xselection.property = property;
        } else if (request.target == utf8 || request.target == atom("TEXT") || request.target == XA_STRING) {
            answerSelectionBytes(event, reply, utf8, m_clipboardText);
        }
    }
    // Sent for a refusal too, with the property still None, so that the requestor need not wait
    // for its timeout.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

// --- factories ---------------------------------------------------------------

PlatformWindow* PlatformPort_X11::createWindow(PlatformWindowClient* client)
{
    return new PlatformWindow_X11(this, client);
}

PlatformApplication* PlatformPort_X11::createApplication(PlatformApplicationClient* client)
{
    return new PlatformApplication_X11(this, client);
}

PlatformScreen* PlatformPort_X11::createScreen() { return new PlatformScreen_X11(this); }

BitmapPlatformDevice* PlatformPort_X11::createBitmapDevice(int width, int height, bool isOpaque)
{
    return BitmapPlatformDevice_X11::create(m_display, width, height, isOpaque);
}

// --- the loop's side -----------------------------------------------------------

void PlatformPort_X11::startTimer(int) { m_timerStarted = true; }

void PlatformPort_X11::stopTimer() { m_timerStarted = false; }

void PlatformPort_X11::wakeUp()
{
    // The write adds one to the eventfd counter and makes it readable. It uses no Xlib call and no
    // state but the descriptor, which is set once in the constructor, so other threads may call
    // this.
    uint64_t one = 1;
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof(one)) < 0) {
        // The counter is full: the loop wakes all the same.
    }
}

// With an empty queue, QueuedAfterFlush sends the buffered requests and reads what has already
// arrived, without blocking.
bool PlatformPort_X11::hasEvent() { return m_display && XEventsQueued(m_display, QueuedAfterFlush) > 0; }

void PlatformPort_X11::waitForEvents(int timeoutMs)
{
    // poll ignores negative descriptors, so a missing display or eventfd needs no separate case.
    pollfd fds[2] = { { m_wakeFd, POLLIN, 0 }, { m_display ? ConnectionNumber(m_display) : -1, POLLIN, 0 } };
    if (m_display) {
        XFlush(m_display);
        // Events that Xlib has already read no longer make the socket readable, so poll would
        // sleep while they wait. The flush before it matters as well: the server cannot answer
        // requests that are still in the buffer.
        if (XEventsQueued(m_display, QueuedAlready) > 0)
            return;
    }
    poll(fds, 2, timeoutMs);
    uint64_t count = 0;
    // One read resets the counter to zero, so three wake-ups before this point end in a single
    // turn of the loop. Left undrained, the descriptor would stay readable and poll would return
    // at once each time.
    if (fds[0].revents & POLLIN && read(m_wakeFd, &count, sizeof(count)) < 0) {
        // Nothing to read: another turn drained it.
    }
    // Moves the arrived bytes into Xlib's queue without blocking.
    if (m_display && (fds[1].revents & POLLIN))
        XEventsQueued(m_display, QueuedAfterReading);
}

void PlatformPort_X11::dispatchEvent(XEvent& event)
{
    if (event.type == MappingNotify) {
        // Key lookups follow a changed keyboard map.
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    // A PropertyNotify may come from another client's window that is receiving an incremental
    // answer, so it is tried here, before any lookup of our own windows.
    if (event.type == PropertyNotify && serveIncrement(event))
        return;
    // Does not return: the window's own handler below still gets the DestroyNotify.
    if (event.type == DestroyNotify && !m_increments.empty())
        forgetIncrements(event.xdestroywindow.window);
    // A press outside the menus closes them, so the list may be empty by the time its release
    // arrives. m_swallowRelease keeps the filter running for that release. The filter also comes
    // before the input method, so Escape reaches open menus first.
    if ((!m_popups.empty() || m_swallowRelease) && filterPopupEvent(event))
        return;
    // True means the input method took the event, as with a key that is part of a composition.
    // Passing it on would make the key count twice.
    if (m_inputMethod && XFilterEvent(&event, None))
        return;
    if (event.xany.window == m_clipboardWindow) {
        if (event.type == SelectionRequest)
            answerSelectionRequest(event);
        // A late notice of an earlier loss keeps the text taken since.
        else if (event.type == SelectionClear && XGetSelectionOwner(m_display, event.xselectionclear.selection) !=
                                                     m_clipboardWindow)
            m_clipboardText.clear();
        return;
    }
    if (PlatformWindow_X11* window = findWindow(event.xany.window)) {
        window->handleEvent(event);
        return;
    }
    auto handler = m_eventHandlers.find(event.xany.window);
    if (handler != m_eventHandlers.end() && handler->second) {
        auto call = handler->second; // the handler may remove itself
        call(event);
    }
}

void PlatformPort_X11::setEventHandler(unsigned long window, std::function<void(XEvent& event)> handler)
{
    if (handler)
        m_eventHandlers[window] = std::move(handler);
    else
        m_eventHandlers.erase(window);
}

PlatformWindow_X11* PlatformPort_X11::findWindow(unsigned long window) const
{
    auto it = m_windows.find(window);
    // Null also tells callers that an X window is not one of ours: dispatchEvent goes on to the
    // handlers, and noteFocusChange takes the focus to be outside the application.
    return it == m_windows.end() ? nullptr : it->second;
}

void PlatformPort_X11::addWindow(unsigned long window, PlatformWindow_X11* platformWindow)
{
    m_windows[window] = platformWindow;
}

void PlatformPort_X11::removeWindow(unsigned long window)
{
    m_windows.erase(window);
    forgetXdnd(window);
    // Otherwise showCursor would go on defining cursors on a window that is gone.
    if (m_pointerWindow == window)
        m_pointerWindow = 0;
}

unsigned long PlatformPort_X11::cursorOfKind(int kind)
{
    if (!m_display)
        return 0;
    // Kinds outside the table fall back to entry 0, the arrow; kind 22, just past the end, does
    // so.
    if (kind < 0 || kind >= kCursorKindCount)
        kind = 0;
    if (!m_cursors[kind])
        m_cursors[kind] = XCreateFontCursor(m_display, kCursorShapes[kind]);
    return m_cursors[kind];
}

bool PlatformPort_X11::showCursor(int kind)
{
    unsigned long cursor = cursorOfKind(kind);
    if (!cursor)
        return false;
    // Applies the same fallback as cursorOfKind, so the recorded kind is the one really shown:
    // asking for 30 records 0. With no pointer window the kind is still recorded and the call
    // succeeds.
    m_shownCursorKind = kind >= 0 && kind < kCursorKindCount ? kind : 0;
    if (m_pointerWindow)
        XDefineCursor(m_display, m_pointerWindow, cursor);
    return true;
}

// --- what the server and the desktop offer ------------------------------------------

void* PlatformPort_X11::argbVisual()
{
    if (!m_argbKnown && m_display) {
        // The flag is separate from the pointer so that a null answer is kept too and the server
        // is asked once.
        m_argbKnown = true;
        XVisualInfo info {};
        if (XMatchVisualInfo(m_display, DefaultScreen(m_display), 32, TrueColor, &info))
            m_argbVisual = info.visual;
    }
    return m_argbVisual;
}

bool PlatformPort_X11::hasShape()
{
    // Three states: -1 not asked yet, 0 absent, 1 present. Without a display it stays -1 and the
    // answer is false.
    if (m_shapeKnown < 0 && m_display) {
        int eventBase = 0;
        int errorBase = 0;
        m_shapeKnown = XShapeQueryExtension(m_display, &eventBase, &errorBase) ? 1 : 0;
        if (!m_shapeKnown)
            MLOG(MLOG_ERROR, kTag, "PlatformPort_X11:no Shape extension,windows keep square corners.");
    }
    return m_shapeKnown == 1;
}

namespace {

// The first window of a WINDOW property of the root, 0 without one.
::Window windowProperty(Display* display, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ::Window found = 0;
    // Asks for one item. A missing property or one of another type gives no items and fails the
    // count check. Format 32 data arrives as longs, so reading it as a Window is right where a
    // long has 64 bits.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        found = *reinterpret_cast<::Window*>(data);
    if (data)
        XFree(data);
    return found;
}

} // namespace

bool PlatformPort_X11::hasWindowManager()
{
    if (!m_display)
        return false;
    // The manager names a child window of its own, which names itself again.
    Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    ::Window root = DefaultRootWindow(m_display);
    ::Window wm = windowProperty(m_display, root, check);
    if (!wm)
        return false;
    // The root property can outlive a manager that died, and its window is then invalid. Finding
    // that out is expected here, so the error is silenced instead of logged.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ::Window self = windowProperty(m_display, wm, check);
    // Brings in outstanding errors while the silent handler is still installed; after the restore
    // they would be logged.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // A stale id may have been given to some other window, but that window would not name itself
    // in this property.
    return self == wm;
}

bool PlatformPort_X11::wmSupports(const char* atomName)
{
    // A manager that has gone may leave its list on the root, so the list counts only while a
    // manager is confirmed to be running.
    if (!hasWindowManager())
        return false;
    Atom wanted = atom(atomName);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 4096 atoms in one request; the search covers those returned.
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom("_NET_SUPPORTED"), 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == wanted;
    }
    if (data)
        XFree(data);
    return found;
}

bool PlatformPort_X11::hasCompositor()
{
    if (!m_display)
        return false;
    // The selection name ends in the screen number: screen 0 gives _NET_WM_CM_S0.
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, atom(name.c_str())) != None;
}

PlatformScreen* PlatformPort_X11::screen()
{
    // createScreen makes a new object on each call. This keeps the first one, so callers here
    // share it.
    if (!m_screen)
        m_screen = createScreen();
    return m_screen;
}

void PlatformPort_X11::setAppIcon(const std::vector<unsigned long>& icon)
{
    // Stored before the loop because setWindowIcon reads m_appIcon, not an argument.
    m_appIcon = icon;
    for (const auto& entry : m_windows)
        setWindowIcon(entry.first);
}

void PlatformPort_X11::setApplicationIcon(const uint32_t* argb, int width, int height)
{
    std::vector<unsigned long> icon;
    // The limits keep the size product small and the property bounded. Null pixels or a bad size
    // leave the list empty, and that empty list still replaces the stored icon.
    if (argb && width > 0 && height > 0 && width <= 1024 && height <= 1024) {
        icon.reserve(2 + static_cast<size_t>(width) * static_cast<size_t>(height));
        icon.push_back(static_cast<unsigned long>(width));
        icon.push_back(static_cast<unsigned long>(height));
        // Each 32-bit pixel is widened to a long, the form Xlib expects for format 32. A 16 by 16
        // icon gives 2 + 256 = 258 items.
        icon.insert(icon.end(), argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    setAppIcon(icon);
}

void PlatformPort_X11::setWindowIcon(unsigned long window)
{
    // Fewer than three items cannot hold a width, a height and a pixel. Nothing is sent then, and
    // a window that already has an icon keeps it.
    if (!m_display || m_appIcon.size() < 3)
        return;
    XChangeProperty(m_display, window, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(m_appIcon.data()), static_cast<int>(m_appIcon.size()));
}

void PlatformPort_X11::noteFocusChange()
{
    if (!m_display)
        return;
    ::Window focus = 0;
    int revert = 0;
    // Asks the server where the focus is now instead of relying on one event. A move between two
    // of our windows finds the focus still inside, so no window is notified.
    XGetInputFocus(m_display, &focus, &revert);
    bool active = findWindow(focus) != nullptr;
    if (active == m_appActive)
        return;
    // Updated before the callbacks, so a focus change noted from within one compares against the
    // new state and does not notify twice.
    m_appActive = active;
    // A callback may close windows: walk a copy.
    std::vector<unsigned long> windows;
    for (const auto& entry : m_windows)
        windows.push_back(entry.first);
    // Each id is looked up again, because an earlier callback may have removed that window and its
    // pointer would no longer be valid.
    for (unsigned long window : windows)
        if (PlatformWindow_X11* platformWindow = findWindow(window))
            platformWindow->notifyAppActive(active);
}

} // namespace kelm

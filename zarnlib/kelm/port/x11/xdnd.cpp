/*
 * Carries both ends of an XDND drag. As a target, handleXdndMessage keeps one record per window in
 * m_drops from XdndEnter on, answers positions and asks for the data at the drop;
 * handleXdndSelection receives that data, runs the client's callbacks and reports the end. As a
 * source, beginDragFiles runs a tXdndSource, whose loop holds the pointer grab, follows the
 * pointer and serves selection requests. Events that are not the drag's go back to the port, so
 * one process can be both ends at once.
 */
#include "kelm/port/x11/xdnd.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>

#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "kelm/port/x11/urilist.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/ttaskthread.h"
#include "zarn_common/twidestrings.h"

namespace kelm {

namespace {

const char* const kTag = "dragdrop";
// Announced on our own windows, and the upper limit of the version spoken to a target (see
// moveTo).
const long kXdndVersion = 5;
const char* const kUriList = "text/uri-list";
// A target type of our own: its data is the dragging process's id, by which the drop side learns
// whether the source pointer is valid in its own memory.
const char* const kProcessId = "kelm.ProcessID";
// Properties on the target window that the conversions of a drop land in.
const char* const kDataProperty = "_KELM_XDND_DATA";
// Kept apart from the data property so that the two conversions cannot overwrite each other and
// their answers can be told apart.
const char* const kPidProperty = "_KELM_XDND_PID";
// How long tXdndSource::run waits for a sign of a held button before it ends the drag.
int s_startTimeoutMs = 5000; // UI thread only
// How long a dropped drag waits for the target to finish.
const double kFinishSeconds = 5.0;

// Drag modifiers of an X state: 1 Ctrl, 2 Shift, 4 Alt.
uint32_t dragModifiersOf(unsigned int state)
{
    return ((state & ControlMask) ? 1u : 0u) | ((state & ShiftMask) ? 2u : 0u) | ((state & Mod1Mask) ? 4u : 0u);
}

} // namespace

// ---- Drop files and drag parameters ---------------------------------------------

const char16_t* PlatformDropFiles_X11::getFile(int index)
{
    // An index out of range gives null. The text belongs to m_paths, so the pointer must not
    // outlive this object.
    if (index < 0 || index >= getCount())
        return nullptr;
    return reinterpret_cast<const char16_t*>(m_paths[static_cast<size_t>(index)].c_str());
}

// Replaces the earlier effect rather than adding to it: copy and link give 1 | 4 = 5. With all
// three false the effect is 0, which handleXdndMessage treats as a refusal even when the client
// accepted.
uint32_t PlatformDragParams_X11::setEffect(bool copy, bool move, bool link)
{
    m_effect = (copy ? 1u : 0u) | (move ? 2u : 0u) | (link ? 4u : 0u);
    return m_effect;
}

// ---- The drop target --------------------------------------------------------------

void PlatformPort_X11::makeXdndAware(unsigned long window)
{
    if (!m_display)
        return;
    // Xlib takes format 32 data as an array of longs, also where long has 64 bits, so the value
    // must be an Atom and not a 32-bit integer.
    Atom version = kXdndVersion;
    XChangeProperty(m_display, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
}

// Erasing a window without a record does nothing. A selection answer that arrives afterwards finds
// no record and is left alone by handleXdndSelection.
void PlatformPort_X11::forgetXdnd(unsigned long window) { m_drops.erase(window); }

namespace {

// Used in both directions: tXdndSource::send passes the drop target as the receiver and its own
// window as the sender. The first data word names the sender, which is how the other side matches
// a message to its drag.
void sendToSource(PlatformPort_X11* port, unsigned long source, unsigned long target, const char* type, long l1,
                  long l2, long l3, long l4)
{
    Display* display = port->display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = source;
    event.xclient.message_type = port->atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(target);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(display, source, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

// Returns true for the XDND messages a target knows, also when it ignores one, and false for
// others. A drag arrives as XdndEnter, then positions, then XdndLeave or XdndDrop; the record made
// by the first is what the later ones work on.
bool PlatformPort_X11::handleXdndMessage(PlatformWindow_X11* window, XEvent& event)
{
    const Atom type = event.xclient.message_type;
    const ::Window target = window->getHandle();
    const auto source = static_cast<::Window>(event.xclient.data.l[0]);
    PlatformWindowClient* client = window->getClient();
    if (type == atom("XdndEnter")) {
        // The top byte holds the version and bit 0 says that more than three types are offered:
        // 0x05000001 is version 5 with the full list in a property of the source window.
        const long version = static_cast<unsigned long>(event.xclient.data.l[1]) >> 24;
        MLOG(19, kTag, "XdndEnter:source:0x%lx,version:%ld", source, version);
        tXdndDrop drop;
        drop.source = source;
        std::vector<Atom> types;
        if (event.xclient.data.l[1] & 1) {
            std::string list;
            Atom listType = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so at most 1024 types are read. Xlib returns them as
            // longs, which is why the data can be read as Atoms.
            if (XGetWindowProperty(m_display, source, atom("XdndTypeList"), 0, 1024, False, XA_ATOM, &listType,
                                   &format, &count, &after, &data) == Success &&
                data && format == 32)
                types.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            if (data)
                XFree(data);
        } else {
            // Up to three types travel in the message itself; a zero word is an empty slot.
            for (int i = 2; i < 5; ++i)
                if (event.xclient.data.l[i])
                    types.push_back(static_cast<Atom>(event.xclient.data.l[i]));
        }
        drop.offersUriList = std::find(types.begin(), types.end(), atom(kUriList)) != types.end();
        drop.offersProcessId = std::find(types.begin(), types.end(), atom(kProcessId)) != types.end();
        // Replaces a record left by an earlier drag over this window.
        m_drops[target] = drop;
        // Who drags: only this process's own drag hands its pointer over.
        if (drop.offersProcessId)
            XConvertSelection(m_display, atom("XdndSelection"), atom(kProcessId), atom(kPidProperty), target,
                              CurrentTime);
        return true;
    }
    auto found = m_drops.find(target);
    if (type == atom("XdndPosition")) {
        // A position from a source that has not entered this window is swallowed without a status.
        if (found == m_drops.end() || found->second.source != source)
            return true;
        tXdndDrop& drop = found->second;
        // Root coordinates, x in the high 16 bits and y in the low 16. 0x012C00C8 is (300, 200);
        // with the client area's origin at (100, 50) the drop point becomes (200, 150).
        const long packed = event.xclient.data.l[2];
        PointInt origin { 0, 0 };
        window->clientToScreen(origin);
        drop.point = PointInt { static_cast<int>((packed >> 16) & 0xFFFF) - origin.x,
                                static_cast<int>(packed & 0xFFFF) - origin.y };
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int state = 0;
        // The position message carries no modifier keys, so the server is asked for their present
        // state.
        XQueryPointer(m_display, target, &root, &child, &rootX, &rootY, &x, &y, &state);
        drop.modifiers = dragModifiersOf(state);
        // Each position is decided afresh, so a refusal stands unless the client accepts this very
        // point.
        drop.accepted = false;
        drop.effect = 0;
        // sourceData is filled in by handleXdndSelection once the process id has been answered, so
        // positions that come earlier do not have it yet.
        if (drop.offersUriList && client) {
            PlatformDragParams_X11 params;
            drop.accepted = client->onPlatformWinDragOver(drop.sourceData, &params, drop.point.x, drop.point.y,
                                                          drop.modifiers);
            drop.effect = drop.accepted ? params.getEffect() : 0;
            // An acceptance that allows no action counts as a refusal; this also guarantees that
            // the choice below finds at least one effect bit.
            drop.accepted = drop.accepted && drop.effect != 0;
        }
        // The requested action when the window allows it, else the first
        // the window allows.
        const auto requested = static_cast<Atom>(event.xclient.data.l[4]);
        const Atom copy = atom("XdndActionCopy");
        const Atom move = atom("XdndActionMove");
        const Atom link = atom("XdndActionLink");
        Atom action = None;
        if (drop.accepted) {
            // A requested move against effect 5 (copy and link) falls through to copy.
            if ((requested == copy && (drop.effect & 1)) || (requested == move && (drop.effect & 2)) ||
                (requested == link && (drop.effect & 4)))
                action = requested;
            else
                action = (drop.effect & 1) ? copy : (drop.effect & 2) ? move : link;
        }
        drop.action = action;
        MLOG(20, kTag, "XdndPosition:pos:%d,%d,keys:%x,accepted:%d,effect:%x", drop.point.x, drop.point.y,
             drop.modifiers, drop.accepted ? 1 : 0, drop.effect);
        // Bit 0 accepts the drop. Bit 1 asks for further positions even while the pointer stays in
        // the rectangle, which is left empty here, so the client can change its answer from point
        // to point.
        sendToSource(this, source, target, "XdndStatus", drop.accepted ? 3 : 2, 0, 0, static_cast<long>(action));
        return true;
    }
    if (type == atom("XdndLeave")) {
        // Once the drop has begun the record must stay, because the selection answer still needs
        // its point, modifiers and effect.
        if (found != m_drops.end() && found->second.source == source && !found->second.dropping)
            m_drops.erase(found);
        return true;
    }
    if (type == atom("XdndDrop")) {
        // A drop that was not accepted is answered at once with a failed finish, so the source
        // need not wait for its timeout.
        if (found == m_drops.end() || found->second.source != source || !found->second.accepted) {
            MLOG(19, kTag, "XdndDrop:not allowdrop.");
            sendToSource(this, source, target, "XdndFinished", 0, None, 0, 0);
            if (found != m_drops.end())
                m_drops.erase(found);
            return true;
        }
        // From here the record waits for the data; handleXdndSelection takes a URI list only while
        // this is set.
        found->second.dropping = true;
        // The request uses the drop's own timestamp. The data comes later as a selection event, so
        // XdndFinished cannot be sent yet.
        XConvertSelection(m_display, atom("XdndSelection"), atom(kUriList), atom(kDataProperty), target,
                          static_cast<Time>(event.xclient.data.l[2]));
        XFlush(m_display);
        return true;
    }
    return false;
}

// Takes the answers to the two conversions started in handleXdndMessage. False means that the
// selection event does not belong to a drag over this window.
bool PlatformPort_X11::handleXdndSelection(PlatformWindow_X11* window, XEvent& event)
{
    const ::Window target = window->getHandle();
    auto found = m_drops.find(target);
    if (found == m_drops.end())
        return false;
    tXdndDrop& drop = found->second;
    const XSelectionEvent& answer = event.xselection;
    // A refused conversion comes back with property None, so it is recognized by its target
    // instead.
    if (answer.property == atom(kPidProperty) || (answer.target == atom(kProcessId) && answer.property == None)) {
        std::string bytes;
        unsigned long type = None;
        uint32_t pid = 0;
        // Only an answer of exactly four bytes is taken; otherwise pid stays 0, which matches no
        // process of ours.
        if (answer.property != None && readWholeProperty(target, answer.property, bytes, type, true) &&
            bytes.size() == sizeof(pid))
            std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&pid));
        // The pointer is handed over only if the id is ours and a drag is still running here;
        // otherwise sourceData becomes null.
        const bool own = pid == static_cast<uint32_t>(getpid()) && m_dragSource;
        drop.sourceData = own ? m_dragSource->getSourceData() : nullptr;
        MLOG(20, kTag, "XdndEnter:process:%u,same process:%d", pid, own ? 1 : 0);
        return true;
    }
    if (answer.target != atom(kUriList) || !drop.dropping)
        return false;
    // Copied out because a callback that closes the window may erase the record through
    // forgetXdnd, while XdndFinished still needs the address.
    const ::Window source = drop.source;
    std::string bytes;
    unsigned long type = None;
    bool handled = false;
    // A long list comes in pieces: the callbacks run once it is whole.
    if (answer.property != None && readSelectionProperty(target, answer.property, bytes, type)) {
        if (PlatformWindowClient* client = window->getClient()) {
            tXdndDrop copy = drop; // the callbacks may close the window
            // Points into the local bytes, so the client must copy whatever it wants to keep after
            // the callback.
            PlatformDropData data;
            data.format = kUriList;
            data.data = bytes.data();
            data.dataSize = static_cast<uint32_t>(bytes.size());
            data.effect = copy.effect;
            handled = client->onPlatformWinDragDrop(copy.sourceData, &data, copy.point.x, copy.point.y,
                                                    copy.modifiers);
            // The client sees the raw list first; it is parsed into paths only if that callback
            // declines. A list without local files leaves the drop unhandled.
            if (!handled) {
                PlatformDropFiles_X11 files(parseUriList(bytes.data(), bytes.size()));
                MLOG(19, kTag, "XdndDrop:%d files.", files.getCount());
                if (files.getCount() > 0)
                    handled = client->onPlatformWinDropFiles(copy.sourceData, &files, copy.point.x, copy.point.y,
                                                             copy.modifiers);
            }
        }
    }
    // The dragging side never hears of a move: files it dragged stay where
    // they are whatever the window did with them.
    sendToSource(this, source, target, "XdndFinished", handled ? 1 : 0,
                 static_cast<long>(handled ? atom("XdndActionCopy") : None), 0, 0);
    // Erased by key, since the iterator and the reference may be stale after the callbacks; a
    // record already gone does no harm.
    m_drops.erase(target);
    return true;
}

// ---- The dragging side ------------------------------------------------------------

void tXdndSource::setStartTimeoutMs(int ms) { s_startTimeoutMs = ms; }

// Creates the window that owns the selection and to which targets address their replies. It is a
// one-pixel InputOnly window off the screen, and override_redirect keeps the window manager away
// from it. Without a display it is not created and run returns false.
tXdndSource::tXdndSource(PlatformPort_X11* port, std::vector<tDragItem> items, void* sourceData)
    : m_port(port)
    , m_items(std::move(items))
    , m_sourceData(sourceData)
{
    Display* display = port->display();
    if (!display)
        return;
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr,
                             CWOverrideRedirect | CWEventMask, &attributes);
}

// Asks the port for the display, so the port must outlive the source. Destroying the window also
// ends any selection ownership it still has.
tXdndSource::~tXdndSource()
{
    if (m_window) {
        XDestroyWindow(m_port->display(), m_window);
        XFlush(m_port->display());
    }
}

// Blocks until the drag is over and returns true only if the target reported that it took the
// drop. The types and the selection must be in place before the loop, since a target may ask for
// data as soon as it hears XdndEnter.
bool tXdndSource::run()
{
    Display* display = m_port->display();
    if (!display || !m_window)
        return false;
    MLOG_SCOPE(19, "platform_win", "PlatformPort_X11::beginDragFiles");
    std::vector<Atom> types;
    for (const tDragItem& item : m_items)
        types.push_back(m_port->atom(item.target.c_str()));
    // XdndEnter has room for three types only; a target offered more reads them from here.
    XChangeProperty(display, m_window, m_port->atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(types.data()), static_cast<int>(types.size()));
    XSetSelectionOwner(display, m_port->atom("XdndSelection"), m_window, CurrentTime);
    // Owner events are off, so pointer events are reported against the root window even over our
    // own windows. handle relies on that to tell the drag's events from others.
    if (XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask, GrabModeAsync, GrabModeAsync, None, m_port->cursorOfKind(5),
                     CurrentTime) != GrabSuccess) {
        MLOG(MLOG_ERROR, "platform_win", "beginDragFiles:the pointer is grabbed by another client.");
        return false;
    }
    // Escape gives the drag up: the keyboard is ours while it runs.
    const bool keyboard = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                        CurrentTime) == GrabSuccess;
    if (!keyboard)
        MLOG(MLOG_ERROR, "platform_win", "beginDragFiles:the keyboard is grabbed by another client,no Escape.");
    // Put back at the end, so a drag started from within another one's loop does not leave the
    // port without the outer source.
    tXdndSource* previous = m_port->activeDragSource();
    m_port->setActiveDragSource(this);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &state);
    // The button is usually down before the grab, so no press event will tell of it; the state is
    // read once here, and handle keeps watching motion and presses.
    m_buttonSeen = (state & (Button1Mask | Button3Mask)) != 0;
    const double started = mgetTimeSeconds();
    double droppedAt = 0;
    while (!m_done) {
        // If the button was released before the grab, no release event will come, and without this
        // limit the loop would have no end. 5000 ms compares as 5.0 seconds.
        if (!m_buttonSeen && mgetTimeSeconds() - started > s_startTimeoutMs / 1000.0) {
            MLOG(18, "platform_win", "beginDragFiles:no button held,the drag ends.");
            break;
        }
        // Counted from the drop, so a target that hangs or has gone cannot hold this loop forever.
        if (m_dropped && mgetTimeSeconds() - droppedAt > kFinishSeconds) {
            MLOG(MLOG_ERROR, kTag, "beginDragFiles:the target did not finish the drop.");
            break;
        }
        // While idle, due main-thread tasks still run and the wait is kept short, so that both
        // time limits above are checked even when no event comes.
        if (!m_port->hasEvent()) {
            if (m_port->isTimerStarted() && ttaskThread::msUntilMainTask() == 0)
                ttaskThread::onMainThreadTimer();
            m_port->waitForEvents(50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // Everything else goes through the normal dispatch. A drop onto a window of this process
        // depends on it: the target's side is served from inside this loop.
        if (!handle(event))
            m_port->dispatchEvent(event);
        if (m_dropped && droppedAt == 0)
            droppedAt = mgetTimeSeconds();
    }
    XUngrabPointer(display, CurrentTime);
    if (keyboard)
        XUngrabKeyboard(display, CurrentTime);
    // After Escape, a refused release or the start timeout, the target is still showing a drag and
    // must be told that it is gone. After a drop it must not get a leave.
    if (!m_dropped && m_target)
        sendLeave();
    // Another client may have taken the selection in the meantime; only our own ownership is given
    // up.
    if (XGetSelectionOwner(display, m_port->atom("XdndSelection")) == m_window)
        XSetSelectionOwner(display, m_port->atom("XdndSelection"), None, CurrentTime);
    XFlush(display);
    m_port->setActiveDragSource(previous);
    MLOG(18, "platform_win", "beginDragFiles:dropped:%d,finished:%d,accepted:%d,cancelled:%d", m_dropped ? 1 : 0,
         m_finished ? 1 : 0, m_finishedAccepted ? 1 : 0, m_cancelled ? 1 : 0);
    return m_finished && m_finishedAccepted;
}

// Events of the drag; false for those that belong to the port.
bool tXdndSource::handle(XEvent& event)
{
    Display* display = m_port->display();
    switch (event.type) {
    case MotionNotify:
        if (event.xmotion.root != DefaultRootWindow(display) || event.xmotion.window != event.xmotion.root)
            return false;
        m_buttonSeen |= (event.xmotion.state & (Button1Mask | Button3Mask)) != 0;
        // After the drop the target is fixed; further motion must not send it a leave or pick
        // another window.
        if (!m_dropped)
            moveTo(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
        return true;
    case ButtonPress:
        if (event.xbutton.window != DefaultRootWindow(display))
            return false;
        m_buttonSeen = true;
        moveTo(event.xbutton.x_root, event.xbutton.y_root, event.xbutton.time);
        return true;
    case ButtonRelease:
        if (event.xbutton.window != DefaultRootWindow(display))
            return false;
        // m_accepted comes from the last status, so a release before the target has answered
        // counts as refused. After sendDrop the loop goes on, because the target still has to
        // fetch the data and report the end.
        if (m_target && m_accepted) {
            sendDrop(event.xbutton.time);
        } else {
            MLOG(19, kTag, "beginDragFiles:released over no accepting window.");
            m_done = true;
        }
        return true;
    case KeyPress:
    case KeyRelease:
        // The grab sends every key to the root: none reaches a window.
        if (event.xkey.window != DefaultRootWindow(display))
            return false;
        // Escape no longer counts once the drop is sent, as the target may already be reading the
        // data.
        if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape && !m_dropped) {
            MLOG(19, kTag, "beginDragFiles:Escape,the drag is given up.");
            m_cancelled = true;
            m_done = true;
        }
        return true;
    case ClientMessage:
        if (event.xclient.window != m_window)
            return false;
        // Comparing the sender drops a late status from a window the pointer has already left.
        if (event.xclient.message_type == m_port->atom("XdndStatus") &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == m_target) {
            m_awaitingStatus = false;
            m_accepted = (event.xclient.data.l[1] & 1) != 0;
            // Moves made while waiting were folded into m_pointer, so a single message with the
            // newest point catches up.
            if (m_positionPending && !m_dropped)
                sendPosition();
        } else if (event.xclient.message_type == m_port->atom("XdndFinished")) {
            m_finished = true;
            // Version 5 says in bit 0 whether the target took the drop.
            m_finishedAccepted = m_targetVersion < 5 || (event.xclient.data.l[1] & 1) != 0;
            m_done = true;
        }
        return true;
    case SelectionRequest:
        if (event.xselectionrequest.owner != m_window)
            return false;
        answerRequest(event);
        return true;
    default: return false;
    }
}

// Serves a target's request for the list of types, the process id or one item's bytes. The data is
// written to the requestor's property before the reply is sent, so it is there when the requestor
// looks.
void tXdndSource::answerRequest(XEvent& event)
{
    Display* display = m_port->display();
    XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply = PlatformPort_X11::selectionReplyTo(event);
    // Old clients may leave the property out; by convention the target's name then serves as the
    // property.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == m_port->atom("TARGETS")) {
        std::vector<Atom> targets { m_port->atom("TARGETS") };
        for (const tDragItem& item : m_items)
            targets.push_back(m_port->atom(item.target.c_str()));
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        reply.xselection.property = property;
    } else if (request.target == m_port->atom(kProcessId)) {
        // A long because Xlib reads format 32 data that way. This branch comes before the item
        // loop, so the empty data registered for the process id is not what gets sent.
        long pid = static_cast<long>(getpid());
        XChangeProperty(display, request.requestor, property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        reply.xselection.property = property;
    } else {
        for (const tDragItem& item : m_items)
            if (request.target == m_port->atom(item.target.c_str())) {
                m_port->answerSelectionBytes(event, reply, request.target, item.data);
                break;
            }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// The deepest window under the point that takes XDND drops, with its version.
unsigned long tXdndSource::targetAt(int rootX, int rootY, int& version)
{
    Display* display = m_port->display();
    const ::Window root = DefaultRootWindow(display);
    ::Window current = root;
    // Walks down from the root and stops at the first window with XdndAware. Window manager frames
    // usually lack it, so the walk passes through them to the application's window; the depth
    // limit bounds the round trips.
    for (int depth = 0; depth < 16; ++depth) {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        // No child under the point means that the walk has reached the bottom without a taker. The
        // root itself is not considered.
        if (!XTranslateCoordinates(display, root, current, rootX, rootY, &x, &y, &child) || !child)
            return 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, child, m_port->atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1) {
            version = static_cast<int>(*reinterpret_cast<Atom*>(data));
            XFree(data);
            return child;
        }
        if (data)
            XFree(data);
        current = child;
    }
    return 0;
}

// Follows the pointer: leaves the old target, enters the new one, then reports the position. Point
// and time are stored first because sendPosition reads them, perhaps only later when a status
// arrives.
void tXdndSource::moveTo(int rootX, int rootY, unsigned long time)
{
    m_pointer = PointInt { rootX, rootY };
    m_time = time;
    int version = 0;
    const unsigned long target = targetAt(rootX, rootY, version);
    if (target != m_target) {
        // Must come before m_target changes, since sendLeave addresses the current target.
        if (m_target)
            sendLeave();
        m_target = target;
        // Both sides speak the lower version: a target announcing 4 is spoken to in 4, one
        // announcing 7 in 5.
        m_targetVersion = std::min<int>(static_cast<int>(kXdndVersion), version);
        // Answers belong to one target. A kept acceptance would allow a drop the new window never
        // agreed to, and a kept wait would block, because the old window's status is now ignored.
        m_accepted = false;
        m_awaitingStatus = false;
        if (m_target)
            sendEnter();
    }
    if (!m_target)
        return;
    if (m_awaitingStatus) {
        m_positionPending = true; // sent when the status of the last one comes
        return;
    }
    sendPosition();
}

void tXdndSource::send(unsigned long target, const char* type, long l1, long l2, long l3, long l4)
{
    sendToSource(m_port, target, m_window, type, l1, l2, l3, l4);
}

void tXdndSource::sendEnter()
{
    long types[3] = { 0, 0, 0 };
    for (size_t i = 0; i < m_items.size() && i < 3; ++i)
        types[i] = static_cast<long>(m_port->atom(m_items[i].target.c_str()));
    // Two items at version 5 give 0x05000000; a fourth item would set bit 0 and send the target to
    // XdndTypeList.
    const long flags = (static_cast<long>(m_targetVersion) << 24) | (m_items.size() > 3 ? 1 : 0);
    send(m_target, "XdndEnter", flags, types[0], types[1], types[2]);
}

void tXdndSource::sendPosition()
{
    m_positionPending = false;
    m_awaitingStatus = true;
    // The point (300, 200) is packed as 0x012C00C8. Masking y keeps a negative value from spilling
    // into x. Copy is the only action this side asks for.
    send(m_target, "XdndPosition", 0, (static_cast<long>(m_pointer.x) << 16) | (m_pointer.y & 0xFFFF),
         static_cast<long>(m_time), static_cast<long>(m_port->atom("XdndActionCopy")));
}

void tXdndSource::sendLeave()
{
    send(m_target, "XdndLeave", 0, 0, 0, 0);
}

void tXdndSource::sendDrop(unsigned long time)
{
    // Fixes the target, starts the finish timeout in run and keeps run from sending a leave.
    m_dropped = true;
    // The time goes in the word that the target passes on when it requests the selection.
    send(m_target, "XdndDrop", 0, static_cast<long>(time), 0, 0);
}

// ---- Starting a drag of files -------------------------------------------------------

bool PlatformPort_X11::beginDragFiles(TWideStrings& files, void* sourceData)
{
    if (!m_display)
        return false;
    std::vector<tDragItem> items;
    items.push_back(tDragItem { kUriList, makeUriList(files) });
    // The data stays empty because answerRequest writes the id itself when asked.
    items.push_back(tDragItem { kProcessId, std::string() });
    tXdndSource source(this, std::move(items), sourceData);
    // Returns when the drag is over, so the source can live on the stack and sourceData need only
    // stay valid during this call.
    source.run();
    // True tells that there was a display to try the drag on, not that a target took the files.
    return true;
}

} // namespace kelm

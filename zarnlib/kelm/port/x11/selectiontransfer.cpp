// Selection transfers of the X11 port: answering a conversion with bytes,
// incrementally (INCR) when they are too large for one request, and reading
// an answer whole, whether it came at once or piece by piece. The CLIPBOARD
// and the XDND drag and drop both go through here.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

#include "kelm/port/x11/platformport_x11.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "platform_win";
// An incremental answer whose requestor has not taken a piece for this long
// is given up (the requestor went away or lost interest).
const double kIncrementIdleSeconds = 10.0;

struct tMatch {
    const std::function<bool(const XEvent& event)>* match;
};

Bool matchEvent(Display*, XEvent* event, XPointer arg)
{
    const auto* match = reinterpret_cast<const tMatch*>(arg);
    // Xlib is locked here: the port's check calls no Xlib function.
    return (*match->match)(*event) ? True : False;
}

} // namespace

size_t PlatformPort_X11::selectionPieceBytes()
{
    if (!m_display)
        return 0;
    long units = XExtendedMaxRequestSize(m_display);
    if (units <= 0)
        units = XMaxRequestSize(m_display);
    // A quarter of the largest request (in 4-byte units), within sane bounds.
    return std::clamp<size_t>(static_cast<size_t>(units), 4096, 256 * 1024);
}

void PlatformPort_X11::answerSelectionBytes(const XEvent& requestEvent, XEvent& reply, unsigned long type,
                                            const std::string& bytes)
{
    const XSelectionRequestEvent& request = requestEvent.xselectionrequest;
    const Atom property = request.property != None ? request.property : request.target;
    reply.xselection.property = property;
    if (bytes.size() <= selectionPieceBytes()) {
        XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        return;
    }
    dropIdleIncrements();
    // A second request into the same property replaces the first.
    for (size_t i = 0; i < m_increments.size(); ++i)
        if (m_increments[i].requestor == request.requestor && m_increments[i].property == property) {
            endIncrement(i);
            break;
        }
    tIncrement increment;
    increment.requestor = request.requestor;
    increment.property = property;
    increment.type = type;
    increment.bytes = bytes;
    increment.lastActive = mgetTimeSeconds();
    // The requestor's deletions tell when the next piece may go; the window
    // may be one of ours, whose mask is kept as it is.
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(m_display, request.requestor, &attributes)) {
        MLOG(MLOG_ERROR, kTag, "answerSelectionBytes:the requestor 0x%lx is gone.", request.requestor);
        reply.xselection.property = None;
        return;
    }
    increment.oldMask = attributes.your_event_mask;
    for (const tIncrement& other : m_increments)
        if (other.requestor == request.requestor)
            increment.oldMask = other.oldMask;
    XSelectInput(m_display, request.requestor, increment.oldMask | PropertyChangeMask | StructureNotifyMask);
    long size = static_cast<long>(bytes.size());
    XChangeProperty(m_display, request.requestor, property, atom("INCR"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    MLOG(19, kTag, "answerSelectionBytes:%zu bytes to 0x%lx in pieces.", bytes.size(), request.requestor);
    m_increments.push_back(std::move(increment));
}

bool PlatformPort_X11::serveIncrement(const XEvent& event)
{
    if (event.type != PropertyNotify || event.xproperty.state != PropertyDelete)
        return false;
    for (size_t i = 0; i < m_increments.size(); ++i) {
        tIncrement& increment = m_increments[i];
        if (increment.requestor != event.xproperty.window || increment.property != event.xproperty.atom)
            continue;
        const size_t count = std::min(selectionPieceBytes(), increment.bytes.size() - increment.sent);
        XChangeProperty(m_display, increment.requestor, increment.property, increment.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(increment.bytes.data() + increment.sent),
                        static_cast<int>(count));
        increment.sent += count;
        increment.lastActive = mgetTimeSeconds();
        // The empty piece, written after the last one was taken, ends it.
        if (count == 0)
            endIncrement(i);
        XFlush(m_display);
        return true;
    }
    return false;
}

void PlatformPort_X11::endIncrement(size_t index)
{
    const tIncrement increment = m_increments[index];
    m_increments.erase(m_increments.begin() + static_cast<long>(index));
    for (const tIncrement& other : m_increments)
        if (other.requestor == increment.requestor)
            return; // still listened to for another
    XSelectInput(m_display, increment.requestor, increment.oldMask);
}

void PlatformPort_X11::forgetIncrements(unsigned long window)
{
    m_increments.erase(std::remove_if(m_increments.begin(), m_increments.end(),
                                      [window](const tIncrement& increment) { return increment.requestor == window; }),
                       m_increments.end());
}

void PlatformPort_X11::dropIdleIncrements()
{
    const double now = mgetTimeSeconds();
    for (size_t i = m_increments.size(); i-- > 0;)
        if (now - m_increments[i].lastActive > kIncrementIdleSeconds) {
            MLOG(MLOG_ERROR, kTag, "answerSelectionBytes:0x%lx took %zu of %zu bytes and stopped.",
                 m_increments[i].requestor, m_increments[i].sent, m_increments[i].bytes.size());
            endIncrement(i);
        }
}

bool PlatformPort_X11::waitForEvent(const std::function<bool(const XEvent& event)>& match, XEvent& event,
                                    int timeoutMs)
{
    // Deletions that belong to this process's own incremental answers are
    // taken too and served: a drop of our own drag reads what we send.
    std::vector<std::pair<unsigned long, unsigned long>> serving;
    std::function<bool(const XEvent&)> either = [&](const XEvent& candidate) {
        if (match(candidate))
            return true;
        if (candidate.type != PropertyNotify || candidate.xproperty.state != PropertyDelete)
            return false;
        for (const auto& entry : serving)
            if (entry.first == candidate.xproperty.window && entry.second == candidate.xproperty.atom)
                return true;
        return false;
    };
    tMatch arg { &either };
    const double deadline = mgetTimeSeconds() + timeoutMs / 1000.0;
    for (;;) {
        serving.clear();
        for (const tIncrement& increment : m_increments)
            serving.emplace_back(increment.requestor, increment.property);
        if (XCheckIfEvent(m_display, &event, &matchEvent, reinterpret_cast<XPointer>(&arg))) {
            if (match(event))
                return true;
            serveIncrement(event);
            continue;
        }
        const int left = static_cast<int>((deadline - mgetTimeSeconds()) * 1000);
        if (left <= 0)
            return false;
        XFlush(m_display);
        pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
        poll(&fd, 1, std::min(left, 50));
        XEventsQueued(m_display, QueuedAfterReading);
    }
}

bool PlatformPort_X11::readWholeProperty(unsigned long window, unsigned long property, std::string& bytes,
                                         unsigned long& type, bool remove)
{
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bytes.clear();
    type = None;
    Atom actualType = None;
    if (XGetWindowProperty(m_display, window, property, 0, 0x7FFFFFFF, remove ? True : False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data) != Success)
        return false;
    type = actualType;
    if (data && format == 8) {
        bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (data && format == 32) {
        for (unsigned long i = 0; i < count; ++i) {
            const auto value = static_cast<uint32_t>(reinterpret_cast<const long*>(data)[i]);
            bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
        }
    } else if (data && format == 16) {
        bytes.assign(reinterpret_cast<const char*>(data), count * sizeof(short));
    }
    if (data)
        XFree(data);
    return true;
}

bool PlatformPort_X11::readSelectionProperty(unsigned long window, unsigned long property, std::string& bytes,
                                             unsigned long& type)
{
    // Read before deleting: for an incremental answer the deletion asks for
    // the first piece, and what was queued before it must be cleared first.
    const bool read = readWholeProperty(window, property, bytes, type, false);
    if (!read || type != atom("INCR")) {
        XDeleteProperty(m_display, window, property);
        return read;
    }
    // The owner's writing of the INCR property itself was announced before
    // its answer: that announcement is no piece.
    const std::function<bool(const XEvent&)> newPiece = [window, property](const XEvent& candidate) {
        return candidate.type == PropertyNotify && candidate.xproperty.state == PropertyNewValue &&
               candidate.xproperty.window == window && candidate.xproperty.atom == property;
    };
    tMatch staleMatch { &newPiece };
    XEvent stale;
    while (XCheckIfEvent(m_display, &stale, &matchEvent, reinterpret_cast<XPointer>(&staleMatch))) {
    }
    // Each piece read and deleted asks for the next; an empty one ends.
    XDeleteProperty(m_display, window, property);
    XFlush(m_display);
    std::string whole;
    type = None;
    for (;;) {
        XEvent event;
        const bool arrived = waitForEvent(newPiece, event, m_clipboardTimeoutMs);
        if (!arrived) {
            MLOG(MLOG_ERROR, kTag, "readSelectionProperty:the owner stopped after %zu bytes.", whole.size());
            bytes.clear();
            return false;
        }
        std::string piece;
        unsigned long pieceType = None;
        if (!readWholeProperty(window, property, piece, pieceType, true)) {
            bytes.clear();
            return false;
        }
        if (piece.empty()) {
            bytes.swap(whole);
            return true;
        }
        if (type == None)
            type = pieceType;
        if (whole.size() + piece.size() > kSelectionLimitBytes) {
            MLOG(MLOG_ERROR, kTag, "readSelectionProperty:more than %zu bytes,the transfer is given up.",
                 kSelectionLimitBytes);
            bytes.clear();
            return false;
        }
        whole += piece;
    }
}

} // namespace kelm

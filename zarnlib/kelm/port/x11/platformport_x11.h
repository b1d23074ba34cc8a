#pragma once
// The X11 port over Xlib: one display connection for the UI thread, an
// eventfd through which other threads wake the loop, a hidden window that
// owns and reads the CLIPBOARD selection, the cursor table, and the map from
// X windows to platform windows. Nothing outside port/x11 includes an X11
// header. UI thread only, except wakeUp.

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kelm/core/rectint.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformport.h"
#include "kelm/port/x11/xdnd.h"
#include "zarn_common/tmainthreadpump.h"

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace kelm {

class PlatformScreen;
class PlatformWindow_X11;

class PlatformPort_X11 : public PlatformPort, public zarn::tMainThreadPump {
public:
    // The process-wide port, made on first call and never destroyed. It opens
    // the display named by $DISPLAY; without one it logs and every window
    // creation fails.
    static PlatformPort_X11* instance();

    TWideString getClipboardText() override;
    bool setClipboardText(const TWideString& text) override;
    PlatformWindow* createWindow(PlatformWindowClient* client) override;
    PlatformApplication* createApplication(PlatformApplicationClient* client) override;
    PlatformScreen* createScreen() override;
    bool beginDragFiles(TWideStrings& files, void* sourceData) override;
    BitmapPlatformDevice* createBitmapDevice(int width, int height, bool isOpaque) override;
    zarn::tMainThreadPump* mainThreadPump() override { return this; }

    void startTimer(int periodMs) override;
    void stopTimer() override;
    void wakeUp() override;

    Display* display() const { return m_display; }
    // The input method (an XIM), null when the locale has none: windows then
    // read characters without it.
    void* inputMethod() const { return m_inputMethod; }
    bool isTimerStarted() const { return m_timerStarted; }
    // The font set over-the-spot input contexts draw their pre-edit text
    // with (an XFontSet, made once), or null.
    void* inputFontSet();
    // Interned atom, cached.
    unsigned long atom(const char* name);

    // The loop's side: whether an event waits (after flushing requests),
    // waiting on the connection and the wake-up, handing an event out.
    bool hasEvent();
    void waitForEvents(int timeoutMs);
    void dispatchEvent(XEvent& event);
    PlatformWindow_X11* findWindow(unsigned long window) const;
    // Events of a window that is no platform window (a dialog of the port's
    // own) go to this handler; null removes it.
    void setEventHandler(unsigned long window, std::function<void(XEvent& event)> handler);
    void addWindow(unsigned long window, PlatformWindow_X11* platformWindow);
    void removeWindow(unsigned long window);
    // Shows the kind's cursor (0..21) on the window the pointer is in.
    bool showCursor(int kind);
    // The kind last shown, -1 before any.
    int shownCursorKind() const { return m_shownCursorKind; }
    void setPointerWindow(unsigned long window) { m_pointerWindow = window; }
    // Clipboard reads give up after this many milliseconds without an answer.
    void setClipboardTimeoutMs(int ms) { m_clipboardTimeoutMs = ms; }
    // The font cursor of a kind (0..21; another kind: the arrow), made once.
    unsigned long cursorOfKind(int kind);

    // What the server and the desktop offer; asked again on every call, as
    // window and compositing managers come and go.
    // A 32-bit TrueColor visual (a Visual*) for transparent windows, or null.
    void* argbVisual();
    bool hasShape();
    // A window manager that follows the extended hints is running.
    bool hasWindowManager();
    // It names the atom in _NET_SUPPORTED.
    bool wmSupports(const char* atomName);
    // Some client owns _NET_WM_CM_S<screen>: transparency is composited.
    bool hasCompositor();
    // The screen of the port (made once, kept).
    PlatformScreen* screen();
    // The application's icon as _NET_WM_ICON (ARGB rows with their size);
    // windows made later take it too.
    void setAppIcon(const std::vector<unsigned long>& icon);
    void setApplicationIcon(const uint32_t* argb, int width, int height) override;
    void setWindowIcon(unsigned long window);

    // The keyboard focus moved into, within or out of the application's
    // windows: every window hears when the application's activation changes.
    void noteFocusChange();
    bool isAppActive() const { return m_appActive; }

    // Menus (platformport_x11_popups.cpp): a shown menu window joins the
    // open menus and takes the pointer and keyboard grab; a hidden one
    // leaves them, the grab going with the last.
    void popupShown(PlatformWindow_X11* window);
    void popupHidden(PlatformWindow_X11* window);
    bool isPopupOpen(const PlatformWindow_X11* window) const;
    bool hasOpenPopups() const { return !m_popups.empty(); }
    // Tells the open menus, newest first, that they lost the focus.
    void dismissPopups(const char* reason);
    // A press outside the menus, Escape, or the owner's loss of the focus
    // while menus are open; true when the event is used up.
    bool filterPopupEvent(XEvent& event);
    // A rectangle on the root moved into the monitor that holds its corner.
    RectInt placeOnMonitor(const RectInt& rootRect);

    // XDND (xdnd.cpp): a new window takes drops; the client messages of a
    // window and the answers to its conversions (false for others); a window
    // that goes forgets its drag.
    void makeXdndAware(unsigned long window);
    // The SelectionNotify answering a selection request event, refused (no
    // property) until the caller converts the selection and names the property.
    static XEvent selectionReplyTo(const XEvent& requestEvent);
    bool handleXdndMessage(PlatformWindow_X11* window, XEvent& event);
    bool handleXdndSelection(PlatformWindow_X11* window, XEvent& event);
    void forgetXdnd(unsigned long window);
    // Selection transfers (selectiontransfer.cpp), shared by the clipboard
    // and the drag source. Answers a request with bytes of a type (fills the
    // reply's property): in one property, or incrementally (INCR) when they
    // are larger than one piece, the piece following each deletion of the
    // last by the requestor.
    void answerSelectionBytes(const XEvent& requestEvent, XEvent& reply, unsigned long type, const std::string& bytes);
    // A PropertyNotify that belongs to an incremental answer: sends its next
    // piece (true), else false.
    bool serveIncrement(const XEvent& event);
    // Reads the answer to a conversion from the window's property, whole and
    // deleted: in one piece, or piece by piece when the owner sends it
    // incrementally (each piece within the clipboard timeout; a transfer
    // larger than kSelectionLimitBytes is given up). 32-bit items come as 4
    // bytes each. False when nothing whole could be read.
    bool readSelectionProperty(unsigned long window, unsigned long property, std::string& bytes, unsigned long& type);
    // A property's items as bytes (32-bit items as 4 bytes each), deleted
    // when `remove` says so.
    bool readWholeProperty(unsigned long window, unsigned long property, std::string& bytes, unsigned long& type,
                           bool remove);
    // The largest property an answer writes at once.
    size_t selectionPieceBytes();
    static const size_t kSelectionLimitBytes = 256u << 20;
    // A requestor window went: its incremental answers end.
    void forgetIncrements(unsigned long window);
    // Incremental answers still running.
    size_t incrementCount() const { return m_increments.size(); }
    // The drag this process runs (beginDragFiles), or null.
    tXdndSource* activeDragSource() const { return m_dragSource; }
    void setActiveDragSource(tXdndSource* source) { m_dragSource = source; }

private:
    PlatformPort_X11();

    void answerSelectionRequest(XEvent& event);
    void grabForPopup(PlatformWindow_X11* window);
    bool popupContainsRootPoint(int x, int y);
    bool waitForSelectionNotify(XEvent& event);
    // Waits for an event that `match` takes out of the queue; meanwhile the
    // pieces of this process's own incremental answers keep going out.
    bool waitForEvent(const std::function<bool(const XEvent& event)>& match, XEvent& event, int timeoutMs);
    void dropIdleIncrements();
    void endIncrement(size_t index);

    // One incremental answer: the requestor's window and property, the
    // bytes still to send, and the event mask the window had for us.
    struct tIncrement {
        unsigned long requestor { 0 };
        unsigned long property { 0 };
        unsigned long type { 0 };
        std::string bytes;
        size_t sent { 0 };
        long oldMask { 0 };
        double lastActive { 0 };
    };

    Display* m_display { nullptr };
    void* m_inputMethod { nullptr };
    void* m_inputFontSet { nullptr };
    bool m_inputFontSetTried { false };
    int m_wakeFd { -1 };
    std::atomic<bool> m_timerStarted { false };
    unsigned long m_clipboardWindow { 0 };
    std::string m_clipboardText; // UTF-8, while we own the CLIPBOARD selection
    int m_clipboardTimeoutMs { 1000 };
    std::map<std::string, unsigned long> m_atoms;
    std::map<unsigned long, PlatformWindow_X11*> m_windows;
    std::map<unsigned long, std::function<void(XEvent& event)>> m_eventHandlers;
    std::vector<unsigned long> m_appIcon;
    std::map<unsigned long, tXdndDrop> m_drops; // by target window
    std::vector<tIncrement> m_increments;
    tXdndSource* m_dragSource { nullptr };
    PlatformScreen* m_screen { nullptr }; // owned, never freed
    bool m_appActive { false };
    int m_shapeKnown { -1 };
    void* m_argbVisual { nullptr };
    bool m_argbKnown { false };
    unsigned long m_cursors[kCursorKindCount] {};
    unsigned long m_pointerWindow { 0 };
    int m_shownCursorKind { -1 };
    std::vector<PlatformWindow_X11*> m_popups; // open menus, oldest first
    unsigned int m_swallowRelease { 0 }; // the button of a press that closed the menus
};

} // namespace kelm

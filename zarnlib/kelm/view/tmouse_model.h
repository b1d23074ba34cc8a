#pragma once
// Turns the raw left-button messages of one view into gestures: holds back a
// second press to recognise a double click, turns a press held or moved far
// enough into a drag, and (when enabled) a held press into a long press. A
// scrollable or double-clickable view offers it every mouse message its
// children did not take; true means consumed. The model reaches the view
// again only by posting messages to it (window id and view id below).
//
// UI thread only. Its timers run on the UI task queue; the clock and the
// pause after a replay can be replaced in tests.

#include <cstdint>
#include <functional>
#include "kelm/core/ttimerresult.h"

namespace kelm {

class Timer;

// What the model keeps and posts of a mouse message: the id, the routing
// flags and the six parameters (x and y first). The view core converts its
// messages to and from this record.
struct tMouseModelEvent {
    uint32_t id { 0 };
    uint32_t flags { 0 };
    int64_t params[6] {};
};

// Gesture messages, besides the mouse ids.
enum tMouseModelMessage : uint32_t {
    MSG_MOUSE_LEFT_DOWN = 516,
    MSG_MOUSE_LEFT_DOUBLE_CLICK = 519,
    MSG_MOUSE_LEFT_UP = 522,
    MSG_MOUSE_MOVE = 525,
    MSG_GESTURE_REPLAY_DOWN = 1026,
    MSG_GESTURE_REPLAY_UP = 1027,
    MSG_GESTURE_DOUBLE_CLICK = 1028,
    MSG_GESTURE_DRAG = 1029,
    MSG_GESTURE_LONG_PRESS = 1030,
};

class tmouse_model {
public:
    enum tPenMode { pm_none = 0, pm_firstDown = 1, pm_firstUp = 2, pm_2nddown = 3 };

    // Where the model's messages go: the application's post to the view of
    // that id in the window of that id; answers 0 when posted.
    // Process-wide; empty drops the messages.
    using tPoster = std::function<int(const tMouseModelEvent& event, int windowId, int viewId)>;
    static void setPoster(tPoster poster);
    // The pause after a second press was replayed; null restores the real one.
    static void setSleepForTesting(void (*sleep)(int ms));

    tmouse_model();
    virtual ~tmouse_model();
    tmouse_model(const tmouse_model&) = delete;
    tmouse_model& operator=(const tmouse_model&) = delete;

    // May rewrite the message's id (replayed press and release); true when
    // the message is consumed.
    virtual bool HandleEvent(tMouseModelEvent& message);

    void setIds(int windowId, int viewId);
    int windowId() const { return m_windowId; }
    int viewId() const { return m_viewId; }
    void setDoubleClickEnabled(bool on) { m_doubleClickEnabled = on; }
    void setDragEnabled(bool on) { m_dragEnabled = on; }
    void setLongPressEnabled(bool on) { m_longPressEnabled = on; }
    // Milliseconds; the long-press timer waits this minus 300.
    void setLongPressDelay(int ms) { m_longPressDelay = ms; }
    // Stops the timers and forgets the current press.
    void reset();

    int penMode() const { return m_penMode; }
    bool isDragPending() const { return m_dragPending; }
    bool isDragTimerStarted() const { return m_dragTimerStarted; }
    bool isPressConsumed() const { return m_pressConsumed; }
    uint32_t downTick() const { return m_downTick; }

    // Thresholds in pixels from the display density.
    static int moveThreshold();
    static int doubleClickThreshold();

private:
    struct tstoredEvent {
        tMouseModelEvent message;
        int refCount { 0 };
    };

    Timer* m_multiClickTimer { nullptr };
    Timer* m_contextPenTimer { nullptr };
    Timer* m_dragTimer { nullptr };
    int m_penMode { pm_none };
    tstoredEvent m_prePendownEvent;
    tMouseModelEvent m_firstUpEvent;
    tstoredEvent m_secondDownEvent;
    bool m_contextPending { false };
    bool m_dragTimerStarted { false };
    bool m_doubleClickEnabled { true };
    bool m_dragEnabled { true };
    bool m_longPressStarted { false };
    bool m_longPressEnabled { false };
    bool m_pressConsumed { false };
    int m_longPressDelay { 800 };
    uint32_t m_downTick { 0 };
    int m_downX { 0 };
    int m_downY { 0 };
    int m_windowId { 0 };
    int m_viewId { 0 };
    bool m_dragPending { false };
    bool m_restoredDown { false };

    bool handleMove(const tMouseModelEvent& message, bool& handled);
    bool handleRelease(const tMouseModelEvent& message, bool& handled);
    bool handlePress(const tMouseModelEvent& message, bool& handled, int& step);
    void trackDrag(const tMouseModelEvent& message, bool& handled, int step);
    void startMultiClickTimer();
    void startContextPenTimer();
    void startDragTimer();
    void restorePenEventNeeded();
    bool restore_penDownEvent(tstoredEvent& event);
    void emitDrag();
    void post(const tMouseModelEvent& source, uint32_t id);
    tTimerResult onMultiClickTimer();
    tTimerResult onContextPenTimer();
    tTimerResult onDragTimer();
    void startOneShot(Timer*& timer, int interval, tTimerResult (tmouse_model::*callback)());
};

} // namespace kelm

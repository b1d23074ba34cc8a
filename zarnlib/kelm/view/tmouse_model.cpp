/*
 * Turns left presses, moves and releases into double click, long press and drag events, by means
 * of a pen mode and three one-shot timers. HandleEvent gives a message to the handler of its kind
 * and, if that leaves the answer open, to the drag tracking; the result says whether the message
 * was taken here. Gestures leave through one poster shared by all models, tagged with the ids from
 * setIds. HandleEvent also accepts replayed presses and the posted double click gesture under
 * their own ids, and these bypass the pen mode.
 */
#include "kelm/view/tmouse_model.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include "kelm/core/displaymetrics.h"
#include "kelm/core/timer.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/ttaskthread.h"

namespace kelm {

namespace {

const char* const kTag = "kl.msmodel.";
const int kMultiClickMs = 300;
const int kDragMs = 500;
// The replayed press reaches the view through the queue; the pause gives it
// that turn before more input is taken.
const int kReplayPauseMs = 50;

tmouse_model::tPoster& poster()
{
    static tmouse_model::tPoster* instance = new tmouse_model::tPoster(); // used until process exit
    return *instance;
}

void realSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void (*s_sleep)(int) = &realSleep;

// Strictly greater: with a threshold of 30 a distance of 30 is still within, 31 is beyond.
int beyond(int a, int b, int threshold) { return std::abs(a - b) > threshold; }

int pointX(const tMouseModelEvent& message) { return static_cast<int>(message.params[0]); }
int pointY(const tMouseModelEvent& message) { return static_cast<int>(message.params[1]); }

void stopTimer(Timer* timer)
{
    if (timer)
        timer->stop();
}

} // namespace

void tmouse_model::setPoster(tPoster newPoster) { poster() = std::move(newPoster); }

void tmouse_model::setSleepForTesting(void (*sleep)(int ms)) { s_sleep = sleep ? sleep : &realSleep; }

// Scaled by the density and cut to an integer: a density of 1.5 gives 22.5 and so 22 here, and 75
// for the double click.
int tmouse_model::moveThreshold() { return static_cast<int>(DisplayMetrics::instance().density * 15); }

int tmouse_model::doubleClickThreshold() { return static_cast<int>(DisplayMetrics::instance().density * 50); }

tmouse_model::tmouse_model() = default;

// Pairs with the addRef in startOneShot; a timer that was never started is still null.
tmouse_model::~tmouse_model()
{
    for (Timer* timer : { m_multiClickTimer, m_contextPenTimer, m_dragTimer }) {
        if (timer)
            timer->release();
    }
}

void tmouse_model::setIds(int windowId, int viewId)
{
    m_windowId = windowId;
    m_viewId = viewId;
}

// Stops the timers but keeps the objects for the next start. A refCount of 0 marks both saved
// presses as spent, though their messages stay.
void tmouse_model::reset()
{
    stopTimer(m_multiClickTimer);
    stopTimer(m_contextPenTimer);
    stopTimer(m_dragTimer);
    m_penMode = pm_none;
    m_prePendownEvent.refCount = 0;
    m_secondDownEvent.refCount = 0;
    m_contextPending = false;
    m_dragTimerStarted = false;
    m_dragPending = false;
    m_longPressStarted = false;
    m_restoredDown = false;
}

bool tmouse_model::HandleEvent(tMouseModelEvent& message)
{
    switch (message.id) {
    case MSG_GESTURE_REPLAY_DOWN:
        // The id is rewritten in the caller's own message and the answer is false, so the caller
        // carries on with an ordinary press. Returning here keeps the replay from being recorded
        // as a new first press.
        message.id = MSG_MOUSE_LEFT_DOWN;
        m_restoredDown = true;
        // A press already used up, for example by a drag, starts no long press. Once set,
        // m_longPressStarted shuts out the drag until the next first press or a reset.
        if (m_longPressEnabled && !m_pressConsumed) {
            startContextPenTimer();
            m_longPressStarted = true;
        }
        return false;
    case MSG_GESTURE_REPLAY_UP:
        message.id = MSG_MOUSE_LEFT_UP;
        m_restoredDown = false;
        m_contextPending = false;
        stopTimer(m_contextPenTimer);
        m_pressConsumed = true;
        return false;
    case MSG_GESTURE_DOUBLE_CLICK:
        // Second stage of the double click: handleRelease posts the gesture id, and this turns it
        // into the mouse event.
        post(message, MSG_MOUSE_LEFT_DOUBLE_CLICK);
        return true;
    case MSG_MOUSE_LEFT_DOWN:
    case MSG_MOUSE_LEFT_UP:
    case MSG_MOUSE_MOVE:
        break;
    default:
        return false;
    }
    if (!m_doubleClickEnabled && !m_dragEnabled && !m_longPressEnabled) {
        MLOG(19, kTag, "comx_mouse_model will return!");
        return false;
    }
    bool handled = false;
    int step = 0;
    if (message.id == MSG_MOUSE_MOVE && handleMove(message, handled))
        return handled;
    if (message.id == MSG_MOUSE_LEFT_UP && handleRelease(message, handled))
        return handled;
    if (message.id == MSG_MOUSE_LEFT_DOWN && handlePress(message, handled, step))
        return handled;
    // Still needed after the release handler, as a release that ends a pending drag changes
    // handled to true.
    trackDrag(message, handled, step);
    return handled;
}

// True when the answer is settled (in handled).
bool tmouse_model::handleMove(const tMouseModelEvent& message, bool& handled)
{
    int x = pointX(message);
    int y = pointY(message);
    int t15 = moveThreshold();
    if (m_penMode == pm_firstDown || m_contextPending || m_dragTimerStarted) {
        if (beyond(x, m_downX, t15) || beyond(y, m_downY, t15)) {
            // emitDrag has to run before restorePenEventNeeded below: it sets pm_none, so that
            // call then finds nothing to replay.
            if (m_dragEnabled && m_dragPending) {
                MLOG(19, kTag, "comx_mouse_model drag.");
                handled = true;
                m_dragPending = false;
                m_dragTimerStarted = false;
                stopTimer(m_dragTimer);
                MLOG(19, kTag, "penmove , offset too large,treat as dragevent");
                emitDrag();
            }
            MLOG(19, kTag, "comx_mouse_model will stopMultiClickTimer! (%d,%d)", m_contextPending,
                 m_dragTimerStarted);
            stopTimer(m_multiClickTimer);
            m_contextPending = false;
            stopTimer(m_contextPenTimer);
            m_pressConsumed = true;
            restorePenEventNeeded();
            return true;
        }
        // This value lasts only in pm_none, where a small move is swallowed while a long press or
        // a drag is waiting; the other modes decide again below.
        handled = true;
    }
    if (m_penMode == pm_none)
        return false;
    handled = true;
    if (m_penMode == pm_firstUp)
        return true;
    // Only pm_firstDown and pm_2nddown get this far, and each measures from its own press.
    const tMouseModelEvent& reference = m_penMode == pm_firstDown ? m_prePendownEvent.message : m_secondDownEvent.message;
    if (std::abs(x - pointX(reference)) < t15 || std::abs(y - pointY(reference)) < t15) {
        handled = false;
        return true;
    }
    if (m_doubleClickEnabled) {
        MLOG(19, kTag, "penmove , ignore dbclick, re trans pre pendown");
        stopTimer(m_multiClickTimer);
        restorePenEventNeeded();
    }
    return false;
}

// The first release waits for a second press, and the release after that press completes the
// double click. Every path answers false, so the drag tracking sees the release too.
bool tmouse_model::handleRelease(const tMouseModelEvent& message, bool& handled)
{
    if (m_penMode == pm_firstDown) {
        m_penMode = pm_firstUp;
        m_firstUpEvent = message;
        MLOG(19, kTag, "penmode: pm_firstUp");
        // Without double clicks there is no second press to wait for, so the mode goes straight
        // back to pm_none.
        if (!m_doubleClickEnabled) {
            if (m_longPressEnabled)
                stopTimer(m_multiClickTimer);
            restorePenEventNeeded();
        }
    } else if (m_penMode == pm_none) {
        // A release before the long press is due cancels it; marking the press consumed makes a
        // further release skip this branch.
        if (!m_pressConsumed && m_longPressEnabled) {
            MLOG(19, kTag, "EVENT_PenUp: will stopContextPenTimer");
            m_contextPending = false;
            stopTimer(m_contextPenTimer);
            m_pressConsumed = true;
        }
    } else {
        handled = true;
        ZASSERT(m_doubleClickEnabled);
        m_penMode = pm_none;
        stopTimer(m_multiClickTimer);
        post(message, MSG_GESTURE_DOUBLE_CLICK);
        MLOG(19, kTag, "add 0x%x event !", 0x404);
    }
    return false;
}

// The first press is recorded but left unhandled, so it goes on to the caller, while a second one
// is held back. Step becomes 1 only for the first press, which is what lets trackDrag start its
// timer.
bool tmouse_model::handlePress(const tMouseModelEvent& message, bool& handled, int& step)
{
    if (m_penMode == pm_none) {
        m_penMode = pm_firstDown;
        if (m_doubleClickEnabled)
            startMultiClickTimer();
        m_prePendownEvent.message = message;
        m_prePendownEvent.refCount = 1;
        // Milliseconds that wrap at 2^32: through 64 bits, as a clock in
        // seconds since the epoch is out of the 32-bit range.
        m_downTick = static_cast<uint32_t>(static_cast<uint64_t>(ttaskThread::getMainThread()->now() * 1000));
        m_pressConsumed = false;
        m_longPressStarted = false;
        m_downX = pointX(message);
        m_downY = pointY(message);
        MLOG(19, kTag, "penmode: pm_firstDown");
        step = 1;
    } else if (m_penMode == pm_firstUp) {
        handled = true;
        ZASSERT(m_doubleClickEnabled);
        m_secondDownEvent.message = message;
        int t50 = doubleClickThreshold();
        const tMouseModelEvent& first = m_prePendownEvent.message;
        // At a density of 2 the limit is 100, so a second press 101 away on either axis makes no
        // double click.
        if (beyond(pointX(message), pointX(first), t50) || beyond(pointY(message), pointY(first), t50)) {
            MLOG(19, kTag, "penmode:2nd pendown , offset too large,ignore dbclick");
            stopTimer(m_multiClickTimer);
            restorePenEventNeeded();
            return true;
        }
        m_secondDownEvent.refCount = 1;
        m_penMode = pm_2nddown;
        MLOG(19, kTag, "penmode: pm_2nddown");
    }
    return false;
}

void tmouse_model::trackDrag(const tMouseModelEvent& message, bool& handled, int step)
{
    if (!m_dragEnabled || m_longPressStarted)
        return;
    if (message.id == MSG_MOUSE_LEFT_DOWN && step == 1) {
        m_dragPending = true;
        startDragTimer();
    } else if (message.id == MSG_MOUSE_LEFT_UP && m_dragPending) {
        // The drag was still waiting when the button came up. The distance is checked once more
        // here, so a release far from the press counts as a drag even if no move was seen in
        // between.
        handled = true;
        m_dragPending = false;
        m_dragTimerStarted = false;
        stopTimer(m_dragTimer);
        int t15 = moveThreshold();
        if (beyond(pointX(message), m_downX, t15) || beyond(pointY(message), m_downY, t15)) {
            MLOG(19, kTag, "penup , offset too large,treat as dragevent");
            emitDrag();
        }
        MLOG(19, kTag, "penup , ignore pendrag, re trans pre pendown");
    }
}

// Creates the timer on first use and reuses it afterwards. The interval argument therefore counts
// only at creation; later starts take it from the timer. The reference added here is held until
// the destructor.
void tmouse_model::startOneShot(Timer*& timer, int interval, tTimerResult (tmouse_model::*callback)())
{
    if (!timer) {
        auto* notify = zarn::makeNotify<tTimerResult>([this, callback] { return (this->*callback)(); });
        timer = new Timer(notify, interval, 0, 0, 1, nullptr);
        timer->addRef();
    }
    timer->start(timer->getInterval(), timer->getRepeat());
}

void tmouse_model::startMultiClickTimer()
{
    MLOG(20, kTag, "tmouse_model::startMultiClickTimer");
    startOneShot(m_multiClickTimer, kMultiClickMs, &tmouse_model::onMultiClickTimer);
}

void tmouse_model::startContextPenTimer()
{
    MLOG(19, kTag, "tmouse_model::startContextPenTimer()");
    m_contextPending = true;
    // A delay of 800 gives 500 here. A delay of 600 or less leaves at most 300 and raises the
    // assertion, yet the timer starts all the same.
    int interval = m_longPressDelay - kMultiClickMs;
    if (interval <= kMultiClickMs)
        ZASSERT_AT("tmouse_model::startContextPenTimer");
    startOneShot(m_contextPenTimer, interval, &tmouse_model::onContextPenTimer);
}

void tmouse_model::startDragTimer()
{
    MLOG(20, kTag, "tmouse_model::startDragTimer()");
    m_dragTimerStarted = true;
    startOneShot(m_dragTimer, kDragMs, &tmouse_model::onDragTimer);
}

// Abandons the double click in stages, judged by the mode saved before it is cleared. From
// pm_firstDown only the mode is reset, from pm_firstUp the timer is stopped as well, and from
// pm_2nddown the held second press is also replayed. The comparisons need the pm_ values to rise
// in that order.
void tmouse_model::restorePenEventNeeded()
{
    MLOG(19, kTag, "comx_mouse_model restorePenEventNeeded().(m_penMode,m_prePendownEvent.refCount),(%d,%d)",
         m_penMode, m_prePendownEvent.refCount);
    int previous = m_penMode;
    if (previous >= pm_firstDown)
        m_penMode = pm_none;
    if (previous >= pm_firstUp)
        stopTimer(m_multiClickTimer);
    if (previous >= pm_2nddown && restore_penDownEvent(m_secondDownEvent))
        s_sleep(kReplayPauseMs);
}

bool tmouse_model::restore_penDownEvent(tstoredEvent& event)
{
    if (event.refCount != 1)
        ZASSERT_AT("tmouse_model::restore_penDownEvent");
    // With a count of 1, before is 1, the count drops to 0 and the press is posted. A count of 2
    // drops to 1 and nothing is posted.
    int before = event.refCount--;
    if (before >= 2) {
        MLOG(19, kTag, "restore_event:share pendown,ignore.");
        return false;
    }
    post(event.message, MSG_GESTURE_REPLAY_DOWN);
    MLOG(19, kTag, "tmouse_model::restore_penDownEvent():(x:%d,y:%d)", pointX(event.message), pointY(event.message));
    return true;
}

// Reports the position of the press, not the current one. When a long press has been started, the
// mode and the pending flag are cleared but no event goes out.
void tmouse_model::emitDrag()
{
    m_penMode = pm_none;
    m_dragPending = false;
    if (m_longPressStarted)
        return;
    MLOG(19, kTag, "drag_TimerCallbackFun");
    tMouseModelEvent drag;
    drag.params[0] = m_downX;
    drag.params[1] = m_downY;
    post(drag, MSG_GESTURE_DRAG);
    m_pressConsumed = true;
    MLOG(19, kTag, "emit pendrag.");
}

// Works on a copy, so saved presses and the caller's message keep their ids. Without a poster the
// event is dropped.
void tmouse_model::post(const tMouseModelEvent& source, uint32_t id)
{
    tMouseModelEvent copy(source);
    copy.id = id;
    if (poster())
        poster()(copy, m_windowId, m_viewId);
}

// The time for a double click, counted from the first press, has run out; a second press still
// held is replayed.
tTimerResult tmouse_model::onMultiClickTimer()
{
    if (m_doubleClickEnabled) {
        restorePenEventNeeded();
        MLOG(19, kTag, "ignore double click.");
    }
    return TIMER_END;
}

// The conditions are tested again when the time is up, because a replayed release clears the first
// two and a larger move clears the first. The event carries the position of the saved first press.
tTimerResult tmouse_model::onContextPenTimer()
{
    if (m_contextPending && m_restoredDown && m_longPressEnabled) {
        m_penMode = pm_none;
        post(m_prePendownEvent.message, MSG_GESTURE_LONG_PRESS);
        MLOG(19, kTag, "penmode: tmouse_model_penContextHappen cause by contextpen_Timer");
    }
    return TIMER_END;
}

// Runs when the time passes without a release or a larger move, so a press held still also becomes
// a drag.
tTimerResult tmouse_model::onDragTimer()
{
    emitDrag();
    return TIMER_END;
}

} // namespace kelm

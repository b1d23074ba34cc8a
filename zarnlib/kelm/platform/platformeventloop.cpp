/*
 * Runs a thread's messages in turns: take one item, offer it to the client, dispatch it, and block
 * only when nothing waits and the client has no more idle work. Posted messages and the quit flag
 * belong to the thread and are shared by nested loops, while the running state, quit request and
 * quit code belong to each loop object. Run and pumpOneMessage both go through takeMessage and
 * translateAndDispatch, so they keep the same order; only Run merges mouse moves, calls onIdle and
 * consumes the quit message.
 */
#include "kelm/platform/platformeventloop.h"

#include <deque>

#include "kelm/platform/platformapplicationclient.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/platform/platformwindowclient.h"
#include "zarn_common/mlog.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/ttaskthread.h"

namespace kelm {

namespace {

const char* const kTag = "app_win";
const double kTooLongSeconds = 0.1;

// The posted messages of one thread, shared by its nested loops.
struct tthreadqueue {
    std::deque<PlatformQueueMsg> posted;
    bool quitPosted { false };
};

tthreadqueue& threadQueue()
{
    thread_local tthreadqueue queue;
    return queue;
}

PlatformEventLoop::tclock s_clock = &mgetTimeSeconds; // UI thread only

} // namespace

PlatformEventLoop::PlatformEventLoop(PlatformApplicationClient* client) : m_client(client) {}

PlatformEventLoop::~PlatformEventLoop() = default;

void PlatformEventLoop::setClock(tclock clock) { s_clock = clock ? clock : &mgetTimeSeconds; }

bool PlatformEventLoop::isQuitPosted() { return threadQueue().quitPosted; }

int PlatformEventLoop::discardPostedMessages(void (*release)(const PlatformQueueMsg& message))
{
    std::deque<PlatformQueueMsg> posted;
    // The queue is emptied before release runs, so a message posted from inside release lands in
    // the fresh queue and cannot disturb this loop; it is neither released nor counted here.
    posted.swap(threadQueue().posted);
    if (release)
        for (const PlatformQueueMsg& message : posted)
            release(message);
    return static_cast<int>(posted.size());
}

int PlatformEventLoop::Run()
{
    m_running = true;
    bool idleArmed = true;
    for (;;) {
        // onIdle is called again each turn until it answers false; only then does an empty queue
        // lead to the wait below.
        if (idleArmed && !hasWork()) {
            if (!m_client || !m_client->onIdle())
                idleArmed = false;
        } else {
            PlatformQueueMsg message;
            tTake taken = takeMessage(message, true);
            if (taken == tTake::Quit) {
                MLOG(2, kTag, "PlatformApplication_Win::Run - exiting,code = %d", 0);
                break;
            }
            if (taken == tTake::Message) {
                mergeMouseMoves(message);
                // Kept from before the dispatch, because handlers get the message by non-const
                // reference and the checks below need the code as it was taken.
                uint32_t code = message.message.code;
                double start = s_clock();
                translateAndDispatch(message);
                double cost = s_clock() - start;
                if (code != kPostedMessageCode && code != 161 && cost > kTooLongSeconds)
                    MLOG(18, kTag, "UIMsg:TooLong:%d,wp:%d,cost time:%d", static_cast<int>(code),
                         static_cast<int>(message.message.wParam), static_cast<int>(cost * 1000));
                if (code != kPaintCode && code != 160 && code != kMouseMoveCode)
                    idleArmed = true;
            } else {
                waitForEvents(waitTimeoutMs());
            }
        }
        if (m_quitRequested)
            break;
    }
    m_running = false;
    return m_quitCode;
}

bool PlatformEventLoop::pumpOneMessage(Application*)
{
    PlatformQueueMsg message;
    // The quit message is left in place, so that Run still finds it.
    if (takeMessage(message, false) != tTake::Message)
        return false;
    translateAndDispatch(message);
    return true;
}

void PlatformEventLoop::quit(bool postQuit, int code)
{
    // A loop that is not running ignores the call altogether, the thread's quit flag included.
    if (!m_running)
        return;
    m_quitRequested = true;
    m_quitCode = code;
    // Run ends after its current turn through m_quitRequested and leaves this flag set. The next
    // Run on the thread to find nothing else waiting takes it, so an inner loop ends too when the
    // outer one is told to quit.
    if (postQuit)
        threadQueue().quitPosted = true;
}

int PlatformEventLoop::postMessage(PlatformHandle target, const PlatformMessage& message)
{
    if (target && !findWindow(target))
        return 2;
    PlatformQueueMsg queued;
    queued.window = target;
    queued.message = message;
    threadQueue().posted.push_back(queued);
    return 0;
}

bool PlatformEventLoop::setCursor(int cursorKind)
{
    if (cursorKind < 0 || cursorKind >= kCursorKindCount) {
        MLOG_W(kTag, "setCursor:unknown cursor kind %d,the arrow instead.", cursorKind);
        cursorKind = kCursorArrow;
    }
    return showCursor(cursorKind);
}

PlatformEventLoop::tTake PlatformEventLoop::takeMessage(PlatformQueueMsg& message, bool removeQuit)
{
    tthreadqueue& queue = threadQueue();
    if (!queue.posted.empty()) {
        message = queue.posted.front();
        queue.posted.pop_front();
        return tTake::Message;
    }
    PlatformHandle window = 0;
    uint32_t code = 0;
    if (peekNativeEvent(window, code)) {
        takeNativeEvent(message);
        message.isNative = true;
        return tTake::Message;
    }
    if (isMainTimerStarted() && ttaskThread::msUntilMainTask() == 0) {
        // The tick is made up here: window and isNative keep their defaults, 0 and false, by which
        // translateAndDispatch recognises it.
        message.message.code = kTimerCode;
        return tTake::Message;
    }
    if (queue.quitPosted) {
        if (!removeQuit)
            return tTake::Nothing;
        queue.quitPosted = false;
        return tTake::Quit;
    }
    return tTake::Nothing;
}

void PlatformEventLoop::mergeMouseMoves(PlatformQueueMsg& message)
{
    if (!message.isNative || message.message.code != kMouseMoveCode)
        return;
    PlatformHandle window = 0;
    uint32_t code = 0;
    // Peeking first leaves an event that does not match in its place. With three moves waiting,
    // this turn drops the first and dispatches the second; the third is for the next turn.
    if (!peekNativeEvent(window, code) || code != kMouseMoveCode || window != message.window)
        return;
    takeNativeEvent(message);
    message.isNative = true;
    MLOG(20, kTag, "remove dup mousemove");
}

void PlatformEventLoop::translateAndDispatch(PlatformQueueMsg& message)
{
    if (m_client && m_client->preTranslateMessage(message.message.code, &message))
        return;
    if (message.isNative)
        dispatchNativeEvent(message);
    else if (message.message.code == kTimerCode && message.window == 0)
        ttaskThread::onMainThreadTimer();
    else
        dispatchPostedMessage(message);
}

void PlatformEventLoop::dispatchPostedMessage(PlatformQueueMsg& message)
{
    // Looked up again because the window may have gone since postMessage checked it. A message for
    // the thread itself that the client left is dropped here.
    PlatformWindow* window = message.window ? findWindow(message.window) : nullptr;
    if (window && window->getClient())
        window->getClient()->onHandlePlatformWinMessage(message.window, message.message.code,
                                                        message.message.wParam, message.message.lParam);
}

bool PlatformEventLoop::hasWork()
{
    // Must name the same sources as takeMessage: one missing here would wait while Run goes on
    // calling onIdle.
    PlatformHandle window = 0;
    uint32_t code = 0;
    tthreadqueue& queue = threadQueue();
    return !queue.posted.empty() || queue.quitPosted || peekNativeEvent(window, code) ||
           (isMainTimerStarted() && ttaskThread::msUntilMainTask() == 0);
}

int PlatformEventLoop::waitTimeoutMs()
{
    // With the main task due in 40 ms the wait lasts at most 40 ms, and the next turn can take the
    // tick.
    return isMainTimerStarted() ? ttaskThread::msUntilMainTask() : -1;
}

} // namespace kelm

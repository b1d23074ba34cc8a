#pragma once
// The message loop every port shares: one queue of posted messages per
// thread, merged with the port's native events and the UI task queue's
// ticks. A port derives from it and supplies the native side (peek, take and
// dispatch an event, wait for one) and the cursor.
//
// Order in which a turn takes work: posted messages, native events, a due
// tick of the "mainthread" task queue, and the thread's quit message only
// when nothing else waits. Each item is offered to the application client's
// preTranslateMessage first; what it leaves goes to the port's dispatch.
// Consecutive mouse moves of one window are merged one level per turn. A turn
// that takes longer than 0.1 s is logged ("UIMsg:TooLong"). UI thread only.

#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformmessage.h"

namespace kelm {

class PlatformApplicationClient;
class PlatformWindow;

class PlatformEventLoop : public PlatformApplication {
public:
    explicit PlatformEventLoop(PlatformApplicationClient* client);
    ~PlatformEventLoop() override;

    int Run() override;
    bool pumpOneMessage(Application* application) override;
    void quit(bool postQuit, int code) override;
    int postMessage(PlatformHandle target, const PlatformMessage& message) override;
    bool setCursor(int cursorKind) override;

    bool isRunning() const { return m_running; }
    PlatformApplicationClient* getClient() const { return m_client; }

    // Seconds on a monotonic clock for the slow-turn log; tests give a fake.
    using tclock = double (*)();
    static void setClock(tclock clock);
    // Whether the calling thread's queue holds a quit message.
    static bool isQuitPosted();
    // Empties the calling thread's queue of posted messages, handing each to
    // release (the application frees the message copies it posted when it
    // ends); answers how many there were.
    static int discardPostedMessages(void (*release)(const PlatformQueueMsg& message));

protected:
    // True when a native event waits (without blocking); fills the head's
    // window and code (kMouseMoveCode for a move, kPaintCode for a paint).
    virtual bool peekNativeEvent(PlatformHandle& window, uint32_t& code) = 0;
    // Moves the waiting native event into message (window, code, native).
    virtual void takeNativeEvent(PlatformQueueMsg& message) = 0;
    virtual void dispatchNativeEvent(PlatformQueueMsg& message) = 0;
    // The port's window of a native handle, or null.
    virtual PlatformWindow* findWindow(PlatformHandle window) = 0;
    // Blocks until a native event or a wake-up arrives, or timeoutMs (-1: no
    // limit) passes.
    virtual void waitForEvents(int timeoutMs) = 0;
    // Whether the port pumps the "mainthread" queue (its timer was started).
    virtual bool isMainTimerStarted() = 0;
    // Shows the cursor of a kind in 0..21; false when it cannot be loaded.
    virtual bool showCursor(int cursorKind) = 0;

private:
    enum class tTake { Message, Quit, Nothing };

    tTake takeMessage(PlatformQueueMsg& message, bool removeQuit);
    void mergeMouseMoves(PlatformQueueMsg& message);
    void translateAndDispatch(PlatformQueueMsg& message);
    // A posted message the client left goes to its window's client.
    void dispatchPostedMessage(PlatformQueueMsg& message);
    bool hasWork();
    int waitTimeoutMs();

    PlatformApplicationClient* m_client { nullptr };
    bool m_running { false };
    bool m_quitRequested { false };
    int m_quitCode { 0 };
};

} // namespace kelm

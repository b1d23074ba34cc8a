#pragma once
// What drives the UI thread's task queue ("mainthread"). The original used a
// hidden window with a 16 ms timer; on Linux the platform port (X11 or
// headless) implements this interface and gives it to
// ttaskThread::initMainUI on the UI thread. Tests implement it too and pump
// by hand.
//
// The port's contract:
// - startTimer(periodMs): from now on call ttaskThread::onMainThreadTimer()
//   on the UI thread about every periodMs (16) milliseconds, from its event
//   loop (a timerfd or the loop's poll timeout).
// - stopTimer(): no more ticks; called on the UI thread by uninitMainUI.
// - wakeUp(): called from any thread after a task was posted to or removed
//   from the UI queue. It must be quick, must not block and must not call the
//   queue (it runs under the queue's process-wide lock); the port makes its
//   loop run a tick soon (e.g. writes to an eventfd the loop polls), so an
//   idle loop need not tick every 16 ms.

namespace zarn {

class tMainThreadPump {
public:
    virtual ~tMainThreadPump() {}
    virtual void startTimer(int periodMs) = 0;
    virtual void stopTimer() = 0;
    virtual void wakeUp() = 0;
};

} // namespace zarn

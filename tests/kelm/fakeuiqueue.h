#pragma once
// The UI thread's task queue ("mainthread") bound to the test's thread, on a
// clock the test moves by hand. One per test; ending it deletes the queue and
// what is left in it.

#include "zarn_common/ttaskthread.h"

namespace kelmtest {

class fakeUiQueue {
public:
    fakeUiQueue()
    {
        nowMs() = 0;
        ttaskThread::initMainUI(nullptr)->setClock(&clock);
    }
    ~fakeUiQueue()
    {
        ttaskThread::getMainThread()->setClock(nullptr);
        ttaskThread::uninitMainUI();
    }
    fakeUiQueue(const fakeUiQueue&) = delete;
    fakeUiQueue& operator=(const fakeUiQueue&) = delete;

    // Moves the clock on in 1 ms steps, running what falls due at each.
    void advance(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            ++nowMs();
            ttaskThread::getMainThread()->processTasks();
        }
    }
    // Runs what is due now without moving the clock.
    void pump() { ttaskThread::getMainThread()->processTasks(); }
    long long elapsedMs() const { return nowMs(); }

private:
    static long long& nowMs()
    {
        static long long value = 0;
        return value;
    }
    static double clock() { return 1024.0 + static_cast<double>(nowMs()) / 1000.0; }
};

} // namespace kelmtest

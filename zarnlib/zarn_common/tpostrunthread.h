#pragma once
// A one-shot, self-deleting thread that runs one callable after a delay, and
// postRunThread, the way to start one.

#include <functional>
#include <memory>
#include "zarn_common/tnotifytmp.h"
#include "zarn_common/tthread.h"

namespace zarn {

class tpostrunthread : public TThread {
public:
    // Takes ownership of the callable (may be null); delayMs <= 0 runs at once.
    tpostrunthread(tNotifyTmp<void>* callable, int delayMs);
    ~tpostrunthread() override;

    void run() override;

private:
    std::unique_ptr<tNotifyTmp<void>> m_callable;
    int m_delayMs { 0 };
};

// Runs the callable once on a new thread named "postRunThread" after delayMs.
// The thread deletes itself and the callable after the call; the caller keeps
// nothing. Answers the thread's handle, null when no thread could be made
// (the callable is then deleted without running).
tthreadhandle postRunThread(tNotifyTmp<void>* callable, int delayMs);
tthreadhandle postRunThread(std::function<void()> closure, int delayMs);

} // namespace zarn

/*
 * Runs one callable once on a thread of its own, after an optional sleep. The closure overload
 * wraps its argument and forwards to the pointer overload, which makes the object, starts it and
 * hands back the handle.
 */
#include "zarn_common/tpostrunthread.h"

#include <chrono>
#include <thread>
#include "zarn_common/tnotifyimpl.h"

namespace zarn {

tpostrunthread::tpostrunthread(tNotifyTmp<void>* callable, int delayMs)
    : TThread("postRunThread", FLAG_DEL_AUTO)
    , m_callable(callable)
    , m_delayMs(delayMs)
{
}

tpostrunthread::~tpostrunthread()
{
    // Comes before the reset because run() invokes m_callable on the other thread.
    stopBeforeDestroy();
    m_callable.reset();
}

void tpostrunthread::run()
{
    if (m_delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
    if (m_callable)
        m_callable->invoke();
}

tthreadhandle postRunThread(tNotifyTmp<void>* callable, int delayMs)
{
    auto* thread = new tpostrunthread(callable, delayMs);
    tthreadhandle handle = thread->start();
    // A started object deletes itself; one that never ran must be deleted here.
    if (!handle)
        delete thread;
    return handle;
}

tthreadhandle postRunThread(std::function<void()> closure, int delayMs)
{
    return postRunThread(new tNotifyFunction<void>(std::move(closure)), delayMs);
}

} // namespace zarn

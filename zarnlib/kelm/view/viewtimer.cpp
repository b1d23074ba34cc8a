/*
 * Binds a timer to a view through the view's destroy notification. Construction registers a
 * listener, and normal destruction removes it while the view still lives. Once the view goes, an
 * unreferenced timer deletes itself; a held one stops and forgets the view.
 */
#include "kelm/view/viewtimer.h"

#include "kelm/view/view.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
const char* const kTag = "kl.timer...";
const char* const kViewDestroyed = "vwd";
} // namespace

ViewTimer::ViewTimer(View* view, tNotify* notify, int interval, int startmode, int releaseMode, const char* name)
    : Timer(notify, interval, releaseMode, startmode, 0, name)
    , m_view(view)
{
    // The timer's own address makes the key distinct among living timers, so the destructor
    // removes just this registration.
    m_listenerName.format("vt_%p", static_cast<void*>(this));
    if (m_view)
        m_view->registerNotify(kViewDestroyed, [this](View*, int64_t) { onViewDestroyed(); }, m_listenerName.c_str());
}

ViewTimer::~ViewTimer()
{
    if (m_view)
        m_view->unregisterNotifyById(kViewDestroyed, m_listenerName.c_str());
}

tTimerResult ViewTimer::onTimer()
{
    if (!m_view) {
        MLOG(19, kTag, "ViewTimer:view destroyed,no call back,this:%s", toString().c_str());
        return TIMER_END;
    }
    return Timer::onTimer();
}

void ViewTimer::onViewDestroyed()
{
    // Cleared before the delete below, so the destructor does not unregister from the dying view.
    m_view = nullptr;
    if (getRefCount() <= 0) {
        delete this;
        return;
    }
    // Others still hold the timer: it goes idle and dies with their last
    // release instead of under them.
    MLOG(19, kTag, "ViewTimer:view destroyed,kept by %d holders,this:%s", getRefCount(), toString().c_str());
    stop();
}

} // namespace kelm

/*
 * Passes library events to at most one notifier per slot, with the setters and the senders sharing
 * one lock. A log event sent to an empty slot is simply lost, while state data goes to the
 * caller's deleter.
 */
#include "vexolib/core/vexonotify.h"

#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/twidestring.h"

namespace {

// One lock for both slots: held while a notifier is replaced or called, so a
// notifier is never deleted under a running call.
tcriticalsection& slotLock()
{
    static tcriticalsection& lock = zarn::processLifetime<tcriticalsection>();
    return lock;
}

tvexostatenotifier* g_stateNotifier = nullptr;
tvexolognotifier* g_logNotifier = nullptr;

} // namespace

void vexo_setStateNotifier(tvexostatenotifier* notifier)
{
    tautolock guard(slotLock());
    // Setting the notifier that is already held must not delete it, or the slot would keep a
    // dangling pointer.
    if (g_stateNotifier != notifier)
        delete g_stateNotifier;
    g_stateNotifier = notifier;
}

void vexo_setLogNotifier(tvexolognotifier* notifier)
{
    tautolock guard(slotLock());
    if (g_logNotifier != notifier)
        delete g_logNotifier;
    g_logNotifier = notifier;
}

void vexo_notifyState(tvexostate state, int p1, int p2, void* data, void (*dropData)(void*))
{
    tautolock guard(slotLock());
    if (g_stateNotifier) {
        g_stateNotifier->invoke(state, p1, p2, data);
        // The data now belongs to the notifier, so dropData must not run as well.
        return;
    }
    if (data && dropData)
        dropData(data);
}

void vexo_notifyLog(tloglevel level, const TAnsiString& text, const TWideString& path)
{
    tautolock guard(slotLock());
    if (g_logNotifier)
        g_logNotifier->invoke(level, text, path);
}

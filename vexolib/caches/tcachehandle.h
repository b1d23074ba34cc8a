#pragma once
// The per-thread handle of a cache database, written once for both caches:
// `tvexodb` and `tmediainfodb` derive from tcachehandle<themselves> and give
// it their connections (a tcacheconnection) and their open. Each thread that
// touches a cache has its own handle in a thread-local slot, made by
// singletonInThread and deleted by releaseInstanceInThread; the handle holds
// the thread's connection, which the store releases with it.

#include "vexolib/caches/tcacheconnection.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tprocesslifetime.h"

class CppSQLite3DB;

template <class THandle>
class tcachehandle {
public:
    // This thread's handle, opened on first use; null when the database
    // cannot be opened (the next call tries again). The slot is set before
    // the open, so code reached from the open on this thread (an upgrade)
    // gets this same handle.
    static THandle* singletonInThread();
    static void releaseInstanceInThread();

    CppSQLite3DB* connection() const { return m_db; }

    tcachehandle(const tcachehandle&) = delete;
    tcachehandle& operator=(const tcachehandle&) = delete;

protected:
    tcachehandle() = default;
    ~tcachehandle();

    CppSQLite3DB* m_db { nullptr }; // the thread's connection, released with the handle

private:
    // Serialises the creation and deletion of the handles.
    static tcriticalsection& handleLock()
    {
        static tcriticalsection& lock = zarn::processLifetime<tcriticalsection>();
        return lock;
    }
    static THandle*& threadSlot()
    {
        thread_local THandle* handle = nullptr;
        return handle;
    }
};

template <class THandle>
THandle* tcachehandle<THandle>::singletonInThread()
{
    THandle*& slot = threadSlot();
    if (slot)
        return slot;
    const tcachedbdef& def = THandle::connections().def();
    THandle* handle = nullptr;
    {
        tautolock lock(handleLock());
        handle = new THandle;
        MLOG(MLOG_DEBUG, def.tag, "%s::%s(),%p", def.owner, def.owner, static_cast<void*>(handle));
        slot = handle;
    }
    if (THandle::openHandle(handle))
        return handle;
    MLOG(MLOG_ERROR, def.tag, "%s::singletonInThread(),initdb failed.", def.owner);
    tautolock lock(handleLock());
    delete handle;
    slot = nullptr;
    return nullptr;
}

template <class THandle>
void tcachehandle<THandle>::releaseInstanceInThread()
{
    const tcachedbdef& def = THandle::connections().def();
    MLOG_SCOPE(MLOG_DEBUG, def.tag, THandle::kReleaseScope);
    THandle*& slot = threadSlot();
    if (!slot) {
        MLOG(MLOG_VERBOSE, def.tag, "%s", "imgdb is null,so ignore release.");
        return;
    }
    tautolock lock(handleLock());
    delete slot;
    slot = nullptr;
}

template <class THandle>
tcachehandle<THandle>::~tcachehandle()
{
    const tcachedbdef& def = THandle::connections().def();
    MLOG(MLOG_DEBUG, def.tag, "%s::~%s(),%p", def.owner, def.owner, static_cast<void*>(this));
    if (m_db)
        THandle::connections().release();
    m_db = nullptr;
}

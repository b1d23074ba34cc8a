/*
 * Adds, drops and counts the owned tasks, each under the list's lock.
 */
#include "vexolib/mediafacts/tmediainfolist.h"

tmediainfolist::~tmediainfolist()
{
    clear();
}

void tmediainfolist::append(std::unique_ptr<tmediainfotask> task)
{
    tautolock guard(m_lock);
    m_tasks.push_back(std::move(task));
}

void tmediainfolist::clear()
{
    tautolock guard(m_lock);
    m_tasks.clear();
}

// May be outdated once the lock is released.
int tmediainfolist::count()
{
    tautolock guard(m_lock);
    return int(m_tasks.size());
}

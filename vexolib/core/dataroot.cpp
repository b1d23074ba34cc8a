/*
 * Holds one process-wide folder path that is set, read and cleared under a single lock.
 */
#include "vexolib/core/dataroot.h"

#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tprocesslifetime.h"

namespace {

tcriticalsection& rootLock()
{
    static tcriticalsection& lock = zarn::processLifetime<tcriticalsection>();
    return lock;
}

TWideString& dataRoot()
{
    static TWideString& root = zarn::processLifetime<TWideString>();
    return root;
}

} // namespace

void vexoSetDataRoot(const TWideString& root)
{
    tautolock guard(rootLock());
    dataRoot() = root;
}

TWideString getDatasRootDir()
{
    tautolock guard(rootLock());
    if (dataRoot().isEmpty())
        ZASSERT_AT("getDatasRootDir");
    // The copy is made before the guard releases the lock, so a concurrent set or clear cannot
    // disturb it.
    return dataRoot();
}

void vexoResetDataRoot()
{
    tautolock guard(rootLock());
    dataRoot().clear();
}

/*
 * Gives no thread a media-facts connection, so a release does nothing but log. The library end
 * empties the memory cache, and a file's identity is worked out from its size and write time.
 */
#include "vexolib/tmediainfodb.h"

#include "vexolib/mediainfocache.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

tmediainfodb* tmediainfodb::singletonInThread()
{
    return nullptr;
}

void tmediainfodb::releaseInstanceInThread()
{
    MLOG_SCOPE(MLOG_DEBUG, "mediainfo", "tmediainfodb::releaseInstanceInThread");
    MLOG(MLOG_VERBOSE, "mediainfo", "%s", "imgdb is null,so ignore release.");
}

void tmediainfodb::clearTaskResultList()
{
    MLOG_SCOPE(MLOG_DEBUG, "mediainfo", "clearTaskResultList");
    mediainfo_cache_destroy();
}

uint64_t getMediaFileHashId(const char16_t* path, int64_t* size)
{
    tfileinfo info;
    if (size)
        *size = 0;
    if (!path || tfileutils::getFileInfo(path, info) != 1)
        return 0;
    if (size)
        *size = info.size;
    uint64_t writeTime = uint64_t(info.lastWriteTime);
    // Size 1000 with write time 0x200000005 gives 1000 + 5 + 2 = 1007.
    return uint64_t(info.size) + (writeTime & 0xFFFFFFFFu) + (writeTime >> 32);
}

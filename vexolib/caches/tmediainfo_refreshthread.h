#pragma once
// The refresh of the media-facts cache: re-reads the facts of files whose
// identity (size and write time) changed, or of all when forced, rewrites
// their rows, deletes the rows of files that are gone and patches the memory
// cache. Large task lists are spread over tmediainfo_refreshthread workers,
// which share the refreshing thread's connection and transaction. Log tag
// "mediainfo_thread".

#include "zarn_common/tthread.h"

class CppSQLite3DB;
class tmediainfolist;

// Flag bits of a refresh.
enum {
    MEDIA_REFRESH_RELOAD = 0x20,     // reload the memory cache at the end instead of patching it
    MEDIA_REFRESH_FORCE = 0x40,      // read every file again, also when unchanged
    MEDIA_REFRESH_NO_VACUUM = 0x80,
};

class tmediainfo_refreshthread : public zarn::TThread {
public:
    tmediainfo_refreshthread(tmediainfolist* tasks, CppSQLite3DB* db, bool force);
    ~tmediainfo_refreshthread() override;

    // The worker loop; also run directly on the refreshing thread for short lists.
    static void refreshFiles(tmediainfolist* tasks, CppSQLite3DB* db, bool force);

protected:
    void run() override;

private:
    tmediainfolist* m_tasks { nullptr };
    CppSQLite3DB* m_db { nullptr };
    bool m_force { false };
};

// Sets the refresh's cancel flag (the load and the library end).
void cancelMediaRefresh();
// Cancels a running refresh, waits until it has returned, then clears the
// flag again (the load of the memory cache).
void stopMediaRefreshAndWait();

/*
 * Opens a cache database for the calling thread and puts the connection into the caller's slot.
 * The thread store calls back with only the owner pointer, so open() leaves the data folder and
 * the slot in a thread-local request for openOnThread to pick up. The file itself is then opened,
 * checked for damage and upgraded under one lock.
 */
#include "vexolib/caches/tcacheconnection.h"

#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/caches/vexocachecommon.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"

namespace {

// The open running on this thread: the store's opener runs inside open(),
// on the same thread.
struct topenrequest {
    const TWideString* dataRoot { nullptr };
    CppSQLite3DB** slot { nullptr };
};
// Points at a request on the stack of open(), so it is set only while that call runs.
thread_local topenrequest* t_open = nullptr;

int acceptCreated(tdbcreated*) { return 1; }
void ignoreUpdate(void*, int, const char*, const char*, sqlite3_int64) {}
int letCommitPass(void*) { return 0; }

} // namespace

tcacheconnection::tcacheconnection(const tcachedbdef& def)
    : m_def(def)
    , m_store(&tcacheconnection::openOnThread, this)
{
}

bool tcacheconnection::open(const TWideString& dataRoot, CppSQLite3DB*& slot)
{
    if (!slot)
        slot = m_store.current();
    if (slot)
        return true;
    topenrequest request { &dataRoot, &slot };
    topenrequest* outer = t_open;
    // The previous request is put back afterwards, so an open reached from inside another open
    // does not lose the outer one.
    t_open = &request;
    slot = m_store.connection();
    t_open = outer;
    return slot != nullptr;
}

CppSQLite3DB* tcacheconnection::current() const
{
    return m_store.current();
}

void tcacheconnection::release()
{
    m_store.releaseInThread();
}

int tcacheconnection::openOnThread(CppSQLite3DB* db, void* self)
{
    tcacheconnection& cache = *static_cast<tcacheconnection*>(self);
    // Filled before the file is opened, so that upgrade code already finds the connection; open()
    // then overwrites it with the final result, null on failure.
    if (t_open && t_open->slot)
        *t_open->slot = db;
    TWideString folder = t_open && t_open->dataRoot ? *t_open->dataRoot : TWideString();
    if (!folder.isEmpty())
        folder.appendPathSeparator();
    TAnsiString path = fileNameToBytes(folder + TWideString(cache.m_def.relativePath));
    return cache.openFile(db, path.c_str());
}

int tcacheconnection::openFile(CppSQLite3DB* db, const char* path)
{
    int rc = 0;
    {
        tautolock lock(m_openLock);
        // exchange returns the old value, so one thread alone does this check, and the lock makes
        // the others wait for it.
        if (!m_damageChecked.exchange(true))
            setAsideDamagedDatabase(path, m_def.tag);
        rc = check_and_create_dbEx(db, path, m_def.schemaKey, m_def.schema, acceptCreated, m_def.onUpgrade,
                                   ignoreUpdate, letCommitPass);
        // The retry happens only if a damaged file was really set aside; other failures keep their
        // code.
        if (rc < 0 && setAsideDamagedDatabase(path, m_def.tag)) {
            // Damaged after the process's first check: start over on a new file.
            db->close();
            rc = check_and_create_dbEx(db, path, m_def.schemaKey, m_def.schema, acceptCreated, m_def.onUpgrade,
                                       ignoreUpdate, letCommitPass);
        }
    }
    if (rc < 0) {
        MLOG(MLOG_ERROR, m_def.tag, "check_and_create_db_nopsw(),failed:%d", rc);
        return rc;
    }
    db->setCacheSize(32768);
    MLOG(MLOG_VERBOSE, m_def.tag, "%s::initdb(),create db.", m_def.owner);
    return rc;
}

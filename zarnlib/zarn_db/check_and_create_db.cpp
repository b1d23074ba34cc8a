/*
 * Picks the creation path or the opening path by whether the file exists, and does the schema work
 * of either in one transaction. Both paths configure the connection first. Creation then makes the
 * tables, stores the schema version and asks the on-create callback; opening runs the upgrade
 * callbacks if the stored version is lower, then adds missing tables. The helpers answer above 0
 * for success and below 0 for failure, and a failure marks the transaction guard as failed before
 * it ends.
 */
#include "zarn_db/check_and_create_db.h"

#include <cstring>
#include <unistd.h>

#include "CppSQLite/cppsqlite3db.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tfileutils.h"
#include "zarn_db/ttable.h"
#include "zarn_db/ttransactionguard.h"

namespace {

const char* const kTag = "dbfunc";
const int kCachePages = 8000;

// Counted per thread, so a callback that calls back into check_and_create_dbEx is ignored while
// other threads carry on with their own databases.
thread_local int t_reentry = 0;

class treentryguard {
public:
    // Tying the count to scope restores it on every return path; a missed decrement would make all
    // later calls on the thread do nothing and answer 1.
    treentryguard() { ++t_reentry; }
    ~treentryguard() { --t_reentry; }
};

// Permissions are never changed here (the Windows program widened them with
// an elevated ACL tool): an unwritable file is reported and the open goes on.
void reportRights(const char* path)
{
    if (!tfileutils::checkFileRights(path))
        MLOG_I(nullptr, "check file right is no ok:%s", path);
}

bool openConfigured(CppSQLite3DB* db, const char* fileName, tdbupdatehook updateHook, tdbcommithook commitHook)
{
    if (db->open(fileName) < 1)
        return false;
    db->setTempStore();
    db->setCacheSize(kCachePages);
    // The hooks need the open handle, and they go in before the transaction starts, so they also
    // see the row changes and the commit of creation or upgrade.
    if (updateHook)
        sqlite3_update_hook(db->handle(), updateHook, nullptr);
    if (commitHook)
        sqlite3_commit_hook(db->handle(), commitHook, nullptr);
    return true;
}

int createTables(CppSQLite3DB* db, const tdbschema* schema)
{
    // A null schema runs no iteration and still succeeds, which leaves the contents of a new file
    // to the on-create callback.
    for (int i = 0; schema && i < schema->m_tableCount; ++i) {
        const ttabledef* table = schema->m_tables[i];
        MLOG_SCOPE(MLOG_DEBUG, "zarn.table", "ttable::CreateTable");
        if (ttable::CreateTable(db, table) < 0 || ttable::createIndexes(db, table, true) < 0)
            return -1;
        if (table->m_onCreated && !table->m_onCreated(db, table))
            return -1;
    }
    return 1;
}

// A table of the schema that an existing file lacks (dropped, or lost with a
// damaged page) is created again; otherwise every later open would find the
// version right and the table still missing.
int createMissingTables(CppSQLite3DB* db, const tdbschema* schema, const char* fileName)
{
    for (int i = 0; i < schema->m_tableCount; ++i) {
        const ttabledef* table = schema->m_tables[i];
        // Only the name is checked: an existing table whose columns differ from the definition is
        // left as it is.
        if (db->tableExists(table->m_name))
            continue;
        MLOG_W(kTag, "table %s missing, created again:%s", table->m_name, fileName);
        if (ttable::CreateTable(db, table) < 0 || ttable::createIndexes(db, table, true) < 0)
            return -1;
        if (table->m_onCreated && !table->m_onCreated(db, table))
            return -1;
    }
    return 1;
}

int createDatabase(CppSQLite3DB* db, const char* fileName, const tdbschema* schema, tdbcreatecallback onCreate,
                   tdbupdatehook updateHook, tdbcommithook commitHook)
{
    MLOG_I(nullptr, "create db file:%s", fileName);
    const TAnsiString folder = tfileutils::getFileDir(fileName);
    if (folder.length() > 0)
        tfileutils::forceCreateDir(folder.c_str());
    if (!openConfigured(db, fileName, updateHook, commitHook))
        return -1;
    ttransactionGuard guard(db);
    if (!guard.active())
        return -1;
    int result = createTables(db, schema);
    if (result > 0 && schema && db->setUserVersion(schema->m_userVersion) < 0)
        result = -2;
    // The callback runs inside the transaction, even after a table or version failure, and a
    // refusal replaces the earlier code with -3.
    if (onCreate) {
        tdbcreated created { db, fileName };
        if (onCreate(&created) <= 0)
            result = -3;
    }
    if (result < 0)
        guard.setFailed();
    // end() stands first in the condition so that it runs on failure too; the second test keeps an
    // earlier -2 or -3 from being overwritten by -1.
    if (!guard.end() && result > 0)
        result = -1;
    return result;
}

int upgradeTables(CppSQLite3DB* db, const tdbschema* schema, int storedVersion, tdbupgradecallback onUpgrade)
{
    for (int i = 0; i < schema->m_tableCount; ++i) {
        const ttabledef* table = schema->m_tables[i];
        if (table->m_onUpgrade && !table->m_onUpgrade(db, storedVersion, table))
            return -1;
    }
    if (onUpgrade && onUpgrade(db, storedVersion) < 0)
        return -1;
    // Written last and in the same transaction as the callbacks' work, so a failed upgrade keeps
    // the old version and is tried again at the next open.
    if (db->setUserVersion(schema->m_userVersion) < 0)
        return -2;
    return 1;
}

int openDatabase(CppSQLite3DB* db, const char* fileName, const tdbschema* schema, tdbupgradecallback onUpgrade,
                 tdbupdatehook updateHook, tdbcommithook commitHook)
{
    reportRights((TAnsiString(fileName) + "-journal").c_str());
    reportRights(fileName);
    if (!openConfigured(db, fileName, updateHook, commitHook))
        return -1;
    if (!schema)
        return -1;
    ttransactionGuard guard(db);
    if (!guard.active())
        return -1;
    int result = 1;
    // A file SQLite cannot read (not a database, locked past the timeout)
    // gets no upgrade: its callbacks would run on a version it never had.
    int64_t storedVersion = 0;
    if (db->execScalar64("PRAGMA user_version", &storedVersion) < 1) {
        MLOG_E(kTag, "cannot read user_version:%s", fileName);
        result = -1;
    } else if (storedVersion < schema->m_userVersion) {
        // With version 2 stored and 3 in the schema, the callbacks get 2 and the file ends at 3.
        // An equal or higher stored version skips this step and is not lowered.
        result = upgradeTables(db, schema, static_cast<int>(storedVersion), onUpgrade);
    }
    // Runs after the upgrade so that a table made by an upgrade callback is found here and not
    // created twice.
    if (result > 0)
        result = createMissingTables(db, schema, fileName);
    if (result < 0)
        guard.setFailed();
    if (!guard.end() && result > 0)
        result = -1;
    return result;
}

} // namespace

int check_and_create_dbEx(CppSQLite3DB* db, const char* fileNameUtf8, const char* password,
                          const tdbschema* schema, tdbcreatecallback onCreate, tdbupgradecallback onUpgrade,
                          tdbupdatehook updateHook, tdbcommithook commitHook)
{
    const char* fileName = fileNameUtf8 ? fileNameUtf8 : "";
    MLOG_SCOPE_F(MLOG_DEBUG, kTag, "check_and_create_dbEx", " file:%s", fileName);
    // Tested before the arguments, so a nested call answers 1 whatever database or file it names,
    // without opening anything.
    if (t_reentry > 0) {
        MLOG_W(kTag, "enter more than once!so ignore and exit!");
        return 1;
    }
    treentryguard reentry;
    if (!db || !*fileName)
        return -1;
    if (db->isOpen()) {
        // The names are compared byte for byte: "a.db" and "./a.db" count as different files and
        // cause a close and reopen. On a match the schema, callbacks and hooks of this call are
        // not applied.
        if (strcmp(db->fileName().c_str(), fileName) == 0) {
            MLOG_I(nullptr, "db %p is alread opened!", static_cast<void*>(db));
            return 1;
        }
        MLOG_I(nullptr, "db change to new file!");
        db->close();
    }
    // Only existence counts. An existing empty file takes the opening path, where SQLite reports
    // version 0 for it.
    if (access(fileName, F_OK) != 0)
        return createDatabase(db, fileName, schema, onCreate, updateHook, commitHook);
    return openDatabase(db, fileName, schema, onUpgrade, updateHook, commitHook);
}

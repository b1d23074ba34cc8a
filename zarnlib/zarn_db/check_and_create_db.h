#pragma once
// Brings a connection onto a database file: reuses it when it already holds
// the file, creates a missing file with every table and index, or upgrades an
// older file through the callbacks, each inside one transaction.

#include <sqlite3.h>

#include "zarn_db/tdbschema.h"

class CppSQLite3DB;

// Handed to the on-create callback; valid during the call.
struct tdbcreated {
    CppSQLite3DB* m_db { nullptr };
    // The file name as given (on Linux the locale's charset is UTF-8, and
    // file names are bytes: these are the bytes that name the file).
    const char* m_path { nullptr };
};

// Above 0 accepts the new database.
typedef int (*tdbcreatecallback)(tdbcreated* created);
// Below 0 fails the upgrade.
typedef int (*tdbupgradecallback)(CppSQLite3DB* db, int storedVersion);
typedef void (*tdbupdatehook)(void* context, int operation, const char* database, const char* table,
                              sqlite3_int64 rowid);
// Non-zero turns the commit into a rollback.
typedef int (*tdbcommithook)(void* context);

// 1 success (also when the connection already held this file, and when the
// call re-enters on the same thread and is ignored); -1 failure (empty path,
// open failed, a table, index or callback failed, the transaction did not
// commit, no schema for an existing file); -2 writing the new user_version
// failed; -3 the on-create callback refused. The password is accepted and
// ignored: every database is opened without a key. The hooks, when given, are
// installed with a null context.
int check_and_create_dbEx(CppSQLite3DB* db, const char* fileNameUtf8, const char* password,
                          const tdbschema* schema, tdbcreatecallback onCreate, tdbupgradecallback onUpgrade,
                          tdbupdatehook updateHook, tdbcommithook commitHook);

/*
 * Runs a string of SQL statements on one connection, binding parameters to the first and passing
 * rows to a callback. sqlite3_execEx takes the connection's mutex and calls runStatements, which
 * prepares, binds, steps and finalizes one statement at a time and stops at the first failure.
 * Statements finished before a failure keep their effect unless the caller opened a transaction.
 */
#include "CppSQLite/sqlite3_execex.h"

#include <cctype>

namespace {

int bindParams(sqlite3_stmt* statement, const sqlite3_param* params, int paramCount)
{
    for (int i = 0; i < paramCount; ++i) {
        const sqlite3_param& p = params[i];
        int rc = SQLITE_OK;
        if (p.kind == SQLITE_TEXT)
            rc = sqlite3_bind_text(statement, i + 1, static_cast<const char*>(p.data), p.length, SQLITE_STATIC);
        else if (p.kind == SQLITE_BLOB)
            rc = sqlite3_bind_blob(statement, i + 1, p.data, p.length < 0 ? 0 : p.length, SQLITE_STATIC);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Steps one prepared statement to its end, handing rows to the callback.
int stepStatement(sqlite3_stmt* statement, sqlite3_row_callback callback, void* context)
{
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            if (callback && callback(context, sqlite3_column_count(statement), statement) != 0)
                return SQLITE_ABORT;
            continue;
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
}

const char* skipSpace(const char* text)
{
    while (*text && isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

int runStatements(sqlite3* db, const char* sql, const sqlite3_param* params, int paramCount,
                  sqlite3_row_callback callback, void* context)
{
    bool first = true;
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK && *sql) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &statement, &tail);
        if (rc != SQLITE_OK)
            break;
        sql = tail ? skipSpace(tail) : "";
        // first stays true here, so a leading comment does not use up the parameters.
        if (!statement)
            continue; // white space or a comment
        if (first && params && paramCount > 0)
            rc = bindParams(statement, params, paramCount);
        first = false;
        if (rc == SQLITE_OK)
            rc = stepStatement(statement, callback, context);
        // Runs after a failed bind or a stop by the callback as well, or the statement would leak.
        // Finalize does not report such a stop, so SQLITE_ABORT is returned before finalRc can
        // replace it.
        const int finalRc = sqlite3_finalize(statement);
        if (rc == SQLITE_ABORT)
            return rc;
        // The step's error is repeated by finalize, with the extended code when enabled.
        if (rc == SQLITE_OK || finalRc != SQLITE_OK)
            rc = finalRc;
    }
    return rc;
}

} // namespace

int sqlite3_execEx(sqlite3* db, const char* sql, const sqlite3_param* params, int paramCount,
                   sqlite3_row_callback callback, void* context, char** errorText)
{
    if (errorText)
        *errorText = nullptr;
    // Debian's SQLite has no API armour: a null handle would crash inside it.
    if (!db) {
        sqlite3_log(SQLITE_MISUSE, "misuse at line %d of [%.10s]", __LINE__, sqlite3_sourceid());
        return SQLITE_MISUSE;
    }
    // Held until the message is copied, so another thread using this connection cannot change it
    // in between. The callback runs under it too; the mutex is recursive, so SQLite's own locking
    // inside still works.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    int rc = runStatements(db, sql ? sql : "", params, paramCount, callback, context);
    if (rc == SQLITE_IOERR_NOMEM)
        rc = SQLITE_NOMEM;
    // A stop by the callback is not an error of the connection, so no message is copied.
    if (rc != SQLITE_OK && rc != SQLITE_ABORT && errorText) {
        const char* message = sqlite3_errmsg(db);
        *errorText = sqlite3_mprintf("%s", message ? message : "");
    }
    sqlite3_mutex_leave(mutex);
    return rc;
}

#pragma once
// sqlite3_exec with bound parameters and a row callback that reads the
// statement itself instead of text columns.

#include <sqlite3.h>

// One bound parameter; element i of an array binds SQL parameter i + 1.
// The data is bound without a copy and must stay valid until the call returns.
struct sqlite3_param {
    const void* data { nullptr };
    int length { 0 };       // bytes; a negative length reads a text up to its NUL
    int kind { 0 };         // SQLITE_TEXT (UTF-8) or SQLITE_BLOB; any other kind stays unbound
};

// Row callback: reads the current row with sqlite3_column_*; a non-zero
// answer stops the statement and the call answers SQLITE_ABORT.
typedef int (*sqlite3_row_callback)(void* context, int columnCount, sqlite3_stmt* statement);

// Runs every statement of `sql` in turn; the parameters bind to the first
// statement only. Answers the SQLite result code. When the code is an error,
// *errorText (if given) receives a copy of the connection's message from
// sqlite3_malloc (free it with sqlite3_free), else null.
int sqlite3_execEx(sqlite3* db, const char* sql, const sqlite3_param* params, int paramCount,
                   sqlite3_row_callback callback, void* context, char** errorText);

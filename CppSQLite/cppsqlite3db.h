#pragma once
// One SQLite connection: opens a file, runs statements with bound parameters,
// hands rows to a callback, and nests transactions by a counter. Nothing
// throws; every failure is logged under "sqlcpp" and reported by the result.
//
// A connection and its queries belong to one thread at a time.

#include <cstdint>
#include <sqlite3.h>

#include "CppSQLite/cppsqlite3query.h"
#include "CppSQLite/sqlite3_execex.h"
#include "zarn_common/tansistring.h"

class CppSQLite3DB {
public:
    CppSQLite3DB();
    virtual ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Drops one reference; the last one deletes the object. Answers the new count.
    int Release();

    // 1 opened, 0 already open (nothing done), -1 SQLite refused.
    int open(const char* fileNameUtf8);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Changed-row count after success, -1 on failure.
    int execDML(const char* sql, const sqlite3_param* params = nullptr, int paramCount = 0);
    // Changed-row count after success; -4 when the callback stopped the
    // statement; minus the SQLite result code on any other failure.
    int execQueryEx(const char* sql, const sqlite3_param* params, int paramCount,
                    sqlite3_row_callback callback, void* context);
    // Positioned on the first row (or at its end); an empty query on failure.
    CppSQLite3Query execQuery(const char* sql);
    // 1 and column 0 of the first row (NULL gives 0); -1 without a row or on failure.
    int execScalar64(const char* sql, int64_t* value);
    // The value of execScalar64, 0 when it fails.
    int execScalar(const char* sql);
    bool tableExists(const char* tableName);

    // Nested transactions: only the outermost begin and end reach SQLite.
    // beginTransaction answers the new depth (0 without a connection, -1 when
    // the outermost BEGIN failed, busy: then no transaction is open and the
    // depth stays 0, so no commit or rollback follows).
    int beginTransaction();
    // Answers the new depth, or -1 when the outermost end did not commit: an
    // inner part had failed (rolled back), END failed (then rolled back here,
    // so SQLite is never left inside the transaction), or there was no
    // transaction to end.
    int commitTransaction();
    // The failure path of a transaction: depth - 1, ROLLBACK at depth 0, and
    // the rollback flag set in any case so an enclosing level rolls back too.
    // Answers the new depth, -1 at depth 0.
    int rollbackTransaction();
    int transactionDepth() const { return m_transactionDepth; }
    bool rollbackPending() const { return m_rollback; }

    int setUserVersion(int version);
    int setTempStore();
    int setCacheSize(int pages);
    void setBusyTimeout(int milliseconds);

    sqlite3* handle() const { return m_db; }
    int64_t id() const { return m_id; }
    const TAnsiString& fileName() const { return m_fileName; }

private:
    bool checkDB(const char* function) const;
    bool endTransaction(const char* statement);
    int runStatement(const char* sql, const sqlite3_param* params, int paramCount,
                     sqlite3_row_callback callback, void* context, char** errorText, const char* kind);

    sqlite3* m_db { nullptr };
    int m_busyTimeoutMs { 60000 };
    int64_t m_id { 0 };
    int m_transactionDepth { 0 };
    bool m_rollback { false };
    TAnsiString m_fileName;
    int m_refCount { 1 };
};

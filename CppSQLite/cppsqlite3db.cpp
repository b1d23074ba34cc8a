/*
 * Wraps one SQLite handle behind calls that log a failure and return it. SQL takes one of two
 * routes: execDML and execQueryEx pass through runStatement to sqlite3_execEx, while execQuery
 * prepares and first steps the statement itself and hands it to a CppSQLite3Query. The transaction
 * calls share m_transactionDepth and m_rollback, so SQLite sees just the outermost pair, and an
 * inner rollback turns the outer commit into a rollback. open comes before any SQL, and close
 * resets the transaction state.
 */
#include "CppSQLite/cppsqlite3db.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "CppSQLite/setlasterror.h"
#include "zarn_common/mlog.h"

namespace {

const char* const kTag = "sqlcpp";

std::atomic<int64_t> g_nextConnectionId { 1 };
std::once_flag g_logHookOnce;

int64_t nowMs()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// The context is no address: it carries the id of the connection whose open installed the hook, so
// it stays the same whichever connection the message concerns.
void sqlite3LogCallback(void* context, int code, const char* message)
{
    const unsigned long id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(context));
    // Extended codes keep the primary code in the low byte: 267 & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    const int level = (primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN) ? MLOG_ERROR : MLOG_VERBOSE;
    MLOG(level, kTag, "SQL(%lu,%d)-%s", id, code, message ? message : "");
}

// SQLite takes configuration only before it initialises; a process that
// touched SQLite some other way first keeps SQLite's own (silent) logging.
void installLogHook(int64_t connectionId)
{
    std::call_once(g_logHookOnce, [connectionId] {
        void* context = reinterpret_cast<void*>(static_cast<uintptr_t>(connectionId));
        if (sqlite3_config(SQLITE_CONFIG_LOG, sqlite3LogCallback, context) != SQLITE_OK)
            MLOG_W(kTag, "sqlite3 log hook not installed: SQLite was already initialised");
    });
}

} // namespace

CppSQLite3DB::CppSQLite3DB()
    : m_id(g_nextConnectionId.fetch_add(1))
{
    MLOG_D(kTag, "CppSQLite3DB::CppSQLite3DB(),id=%lld,this:%p", static_cast<long long>(m_id),
           static_cast<void*>(this));
}

CppSQLite3DB::~CppSQLite3DB()
{
    MLOG_D(kTag, "CppSQLite3DB::~CppSQLite3DB(),id=%lld,this:%p", static_cast<long long>(m_id),
           static_cast<void*>(this));
    close();
}

int CppSQLite3DB::Release()
{
    if (m_refCount <= 0)
        ZASSERT_AT(__func__);
    // A local copy, because m_refCount is gone once delete this has run. The count starts at 1, so
    // the creator's own Release is enough to delete.
    const int count = --m_refCount;
    MLOG_V(kTag, "CppSQLite3DB::Release(), this:%p ref:%d", static_cast<void*>(this), count);
    if (count == 0) {
        MLOG_D(kTag, "interface_classbase::Release(),delete this:%p", static_cast<void*>(this));
        delete this;
    }
    return count;
}

int CppSQLite3DB::open(const char* fileNameUtf8)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "CppSQLite3DB::open");
    MLOG_D(kTag, "CppSQLite3DB::open(this:%p),id=%lld,filename:%s", static_cast<void*>(this),
           static_cast<long long>(m_id), fileNameUtf8 ? fileNameUtf8 : "");
    if (m_db) {
        ZASSERT_AT(__func__);
        MLOG_I(nullptr, "CppSQLite3DB::open(),db is already open,ignore.");
        return 0;
    }
    // Must come before sqlite3_open_v2, which initialises SQLite and so ends the time for
    // sqlite3_config.
    installLogHook(m_id);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(fileNameUtf8 ? fileNameUtf8 : "", &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle that carries only the error message.
        MLOG_E(kTag, "%s", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        ZASSERT_AT(__func__);
        if (db)
            sqlite3_close(db);
        return -1;
    }
    m_db = db;
    MLOG_D(kTag, "setBusyTimeout:%d ms", m_busyTimeoutMs);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    m_fileName = TAnsiString(fileNameUtf8);
    return 1;
}

// Can be repeated, since a null handle is skipped. A transaction still open is not committed:
// SQLite rolls it back when the handle goes. The timeout stays for the next open.
void CppSQLite3DB::close()
{
    MLOG_D(kTag, "CppSQLite3DB::close(this:%p),id=%llu", static_cast<void*>(this),
           static_cast<unsigned long long>(m_id));
    // close_v2: a query still alive keeps the handle until it is finalized.
    if (m_db && sqlite3_close_v2(m_db) != SQLITE_OK)
        MLOG_E(kTag, "CppSQLite3DB::close():close failed.");
    m_db = nullptr;
    m_transactionDepth = 0;
    m_rollback = false;
}

bool CppSQLite3DB::checkDB(const char* function) const
{
    if (m_db)
        return true;
    MLOG_E(kTag, "Database not open");
    ZASSERT_AT(function);
    return false;
}

// Works before open too: the value is stored and open applies it. Zero or less makes SQLite report
// a lock at once instead of waiting.
void CppSQLite3DB::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    MLOG_D(kTag, "setBusyTimeout:%d ms", m_busyTimeoutMs);
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

int CppSQLite3DB::runStatement(const char* sql, const sqlite3_param* params, int paramCount,
                               sqlite3_row_callback callback, void* context, char** errorText,
                               const char* kind)
{
    // Decided once, so both clock readings agree even if the log level changes while the statement
    // runs.
    const bool timed = g_mlogLevel > MLOG_INFO;
    const int64_t start = timed ? nowMs() : 0;
    const int rc = sqlite3_execEx(m_db, sql, params, paramCount, callback, context, errorText);
    if (timed) {
        const long long elapsed = static_cast<long long>(nowMs() - start);
        if (callback)
            MLOG_V(kTag, "SQL(t:%lld,r:%d):%s:%s", elapsed, rc, kind, sql ? sql : "");
        else
            MLOG_V(kTag, "SQL(t:%lld,r:%d,c:%d):%s:%s", elapsed, rc, sqlite3_changes(m_db), kind,
                   sql ? sql : "");
    }
    return rc;
}

// Success is any result from 0 up. sqlite3_changes reports the latest INSERT, UPDATE or DELETE, so
// a statement of another kind repeats an older count: after an insert of 3 rows, a CREATE TABLE
// also answers 3.
int CppSQLite3DB::execDML(const char* sql, const sqlite3_param* params, int paramCount)
{
    if (!checkDB(__func__))
        return -1;
    char* errorText = nullptr;
    const int rc = runStatement(sql, params, paramCount, nullptr, nullptr, &errorText, "D");
    if (rc == SQLITE_OK)
        return sqlite3_changes(m_db);
    setLastError(errorText);
    MLOG_E(kTag, "%s", errorText ? errorText : "");
    ZASSERT_AT(__func__);
    sqlite3_free(errorText);
    return -1;
}

// Negated codes keep failures apart from row counts: SQLITE_BUSY, 5, comes back as -5, and a
// closed connection as -21.
int CppSQLite3DB::execQueryEx(const char* sql, const sqlite3_param* params, int paramCount,
                              sqlite3_row_callback callback, void* context)
{
    if (!checkDB(__func__))
        return -SQLITE_MISUSE;
    char* errorText = nullptr;
    const int rc = runStatement(sql, params, paramCount, callback, context, &errorText, "Q2");
    if (rc == SQLITE_OK)
        return sqlite3_changes(m_db);
    // SQLITE_ABORT is 4, hence -4. A stop asked for by the callback is no error, so nothing is
    // logged, and errorText is null here.
    if (rc == SQLITE_ABORT) {
        sqlite3_free(errorText);
        return -4;
    }
    setLastError(errorText);
    MLOG_E(kTag, "%s", errorText ? errorText : "");
    ZASSERT_AT(__func__);
    sqlite3_free(errorText);
    return -rc;
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql)
{
    if (!checkDB(__func__))
        return CppSQLite3Query();
    if (!sql)
        sql = "";
    const bool timed = g_mlogLevel > MLOG_INFO;
    const int64_t start = timed ? nowMs() : 0;
    sqlite3_stmt* statement = nullptr;
    // Text with nothing but a comment prepares with SQLITE_OK and no statement, so the null
    // pointer is tested as well.
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        MLOG_E(kTag, "%s", sqlite3_errmsg(m_db));
        ZASSERT_AT(__func__);
        return CppSQLite3Query();
    }
    // One step finds the first row, and fully runs a statement without rows, such as BEGIN or END;
    // the transaction calls rely on this.
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        if (timed)
            MLOG_V(kTag, "SQL(t:%lld,r:%d):Q1:%s", static_cast<long long>(nowMs() - start), rc, sql);
        return CppSQLite3Query(m_db, statement, rc == SQLITE_DONE, true);
    }
    MLOG_W(kTag, "SQL(error:%d):Q1:%s", rc, sql);
    sqlite3_finalize(statement);
    MLOG_E(kTag, "%s", sqlite3_errmsg(m_db));
    ZASSERT_AT(__func__);
    return CppSQLite3Query();
}

int CppSQLite3DB::execScalar64(const char* sql, int64_t* value)
{
    CppSQLite3Query query = execQuery(sql);
    if (!query.hasStatement()) {
        MLOG_E(kTag, "Null Virtual Machine pointer");
        ZASSERT_AT(__func__);
        return -1;
    }
    if (query.eof() || query.numFields() < 1)
        return -1;
    const int64_t result = query.getInt64Field(0, 0);
    MLOG_V(kTag, "execScalar64(),result:%lld", static_cast<long long>(result));
    if (value)
        *value = result;
    return 1;
}

// A stored 0 and a failure look alike; callers who must tell them apart, or expect more than an
// int holds, need execScalar64.
int CppSQLite3DB::execScalar(const char* sql)
{
    int64_t value = 0;
    if (execScalar64(sql, &value) < 1) {
        MLOG_E(kTag, "Invalid scalar query");
        return 0;
    }
    return static_cast<int>(value);
}

namespace {

int readCount(void* context, int columnCount, sqlite3_stmt* statement)
{
    if (columnCount > 0)
        *static_cast<int64_t*>(context) = sqlite3_column_int64(statement, 0);
    return 0;
}

} // namespace

// Compares names case-sensitively and sees neither views nor temporary tables. A failed query also
// answers false.
bool CppSQLite3DB::tableExists(const char* tableName)
{
    // The name is bound, so any length and any quote in it are harmless.
    const sqlite3_param name { tableName ? tableName : "", -1, SQLITE_TEXT };
    int64_t count = 0;
    const int rc = execQueryEx("select count(*) from sqlite_master where type='table' and name=?", &name, 1,
                               readCount, &count);
    return rc >= 0 && count > 0;
}

int CppSQLite3DB::beginTransaction()
{
    if (!checkDB(__func__))
        return 0;
    if (m_transactionDepth == 0) {
        // commitTransaction and rollbackTransaction leave the flag set, so one from an earlier
        // transaction would doom this one.
        m_rollback = false;
        // "BEGIN TRANSACTION IMMEDIATE" would be a deferred transaction named
        // IMMEDIATE; the write lock must be taken here, waiting up to the busy
        // timeout. A failed BEGIN opens nothing: statements run now would
        // commit one by one, so the caller must not go on as if inside one.
        if (!execQuery("BEGIN IMMEDIATE TRANSACTION").hasStatement()) {
            MLOG_E(kTag, "beginTransaction() failed: no transaction is open");
            return -1;
        }
    }
    return ++m_transactionDepth;
}

// Example: begin, begin, rollbackTransaction leaves depth 1 with m_rollback set; the commit that
// follows brings the depth to 0, sends ROLLBACK and answers -1.
int CppSQLite3DB::commitTransaction()
{
    if (m_transactionDepth <= 0) {
        MLOG_E(kTag, "commitTransaction() without a transaction");
        ZASSERT_AT(__func__);
        m_transactionDepth = 0;
        return -1;
    }
    if (--m_transactionDepth > 0)
        return m_transactionDepth;
    if (m_rollback) {
        endTransaction("ROLLBACK TRANSACTION");
        return -1;
    }
    return endTransaction("END TRANSACTION") ? 0 : -1;
}

int CppSQLite3DB::rollbackTransaction()
{
    if (m_transactionDepth <= 0) {
        MLOG_E(kTag, "rollbackTransaction() without a transaction");
        ZASSERT_AT(__func__);
        m_transactionDepth = 0;
        return -1;
    }
    // An inner rollback undoes nothing yet: statements the outer level still runs join the same
    // SQLite transaction and are dropped with it.
    m_rollback = true;
    if (--m_transactionDepth == 0)
        endTransaction("ROLLBACK TRANSACTION");
    return m_transactionDepth;
}

// Ends SQLite's transaction with the statement; answers whether it ended that
// way. A failed END (SQLITE_BUSY while a reader holds the file, a refusing
// commit hook) would leave SQLite inside the transaction, so it is rolled back.
bool CppSQLite3DB::endTransaction(const char* statement)
{
    if (!m_db)
        return false;
    if (sqlite3_get_autocommit(m_db)) {
        // BEGIN failed, or SQLite already rolled back after an error.
        MLOG_E(kTag, "%s: no transaction is active", statement);
        ZASSERT_AT(__func__);
        return false;
    }
    if (execQuery(statement).hasStatement())
        return true;
    // Asked again because a failing statement may have ended the transaction itself, and a second
    // ROLLBACK would then fail too.
    if (!sqlite3_get_autocommit(m_db)) {
        MLOG_E(kTag, "%s failed, rolling back", statement);
        execQuery("ROLLBACK TRANSACTION");
    }
    return false;
}

int CppSQLite3DB::setUserVersion(int version)
{
    TAnsiString sql;
    sql.format("PRAGMA user_version=%d", version);
    return execDML(sql.c_str());
}

// 2 keeps temporary tables and indices in memory. Changing the setting drops those that exist, so
// call it before making any.
int CppSQLite3DB::setTempStore()
{
    TAnsiString sql;
    sql.format("PRAGMA temp_store=%d", 2);
    return execDML(sql.c_str());
}

// A negative number means KiB instead of pages: -2000 asks for about 2000 KiB. The setting lasts
// until close, so repeat it after reopening.
int CppSQLite3DB::setCacheSize(int pages)
{
    TAnsiString sql;
    sql.format("PRAGMA cache_size=%d", pages);
    return execDML(sql.c_str());
}

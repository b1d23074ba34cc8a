/*
 * Pins down the answers of CppSQLite3DB, its query object and sqlite3_execEx, for success as well
 * as failure. Most tests use a fixture that opens a fresh file, run SQL through one method and
 * check both the return value and what a second method then sees. The codes differ between
 * methods: execDML answers a row count or -1, execQueryEx a negated SQLite code, and execScalar 0
 * on failure. Further tests cover closed connections, raw handles and the reference count.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "CppSQLite/cppsqlite3db.h"
#include "dbtesthelpers.h"

namespace {

// Initialised before main runs, so the verbose level is in place before the first test. GoogleTest
// takes ownership of the object and deletes it.
const ::testing::Environment* const g_verbose = ::testing::AddGlobalTestEnvironment(new dbtest::tverboselog);

class CppSQLite3DBTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_db.open(m_folder.file("t.db").c_str()), 1); }

    // Declared before m_db so that it is destroyed after it: the connection goes first, then the
    // folder with the file.
    dbtest::ttempfolder m_folder;
    CppSQLite3DB m_db;
};

int64_t scalar(CppSQLite3DB& db, const char* sql)
{
    // An unlikely start value, so that a call which fails without writing a result is visible in
    // the caller's comparison too.
    int64_t value = -12345;
    EXPECT_EQ(db.execScalar64(sql, &value), 1) << sql;
    return value;
}

TEST_F(CppSQLite3DBTest, OpenTwiceAnswersZeroAndKeepsTheHandle)
{
    sqlite3* handle = m_db.handle();
    EXPECT_EQ(m_db.open(m_folder.file("other.db").c_str()), 0);
    EXPECT_EQ(m_db.handle(), handle);
    EXPECT_STREQ(m_db.fileName().c_str(), m_folder.file("t.db").c_str());
}

TEST(CppSQLite3DBOpen, RefusedOpenAnswersMinusOne)
{
    dbtest::ttempfolder folder;
    CppSQLite3DB db;
    // SQLite creates a missing file but not missing folders, so this open has to fail.
    EXPECT_EQ(db.open(folder.file("missing/sub/t.db").c_str()), -1);
    EXPECT_FALSE(db.isOpen());
}

TEST_F(CppSQLite3DBTest, ScalarQueries)
{
    EXPECT_EQ(scalar(m_db, "PRAGMA user_version"), 0);
    ASSERT_GE(m_db.execDML("CREATE TABLE t(a INTEGER, b TEXT)"), 0);
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(NULL,'x')"), 1);
    EXPECT_EQ(scalar(m_db, "SELECT a FROM t"), 0); // NULL reads as 0
    // Larger than 32 bits can hold, so a cut-down result would differ.
    EXPECT_EQ(scalar(m_db, "SELECT 5000000000"), 5000000000LL);

    int64_t value = 7;
    EXPECT_EQ(m_db.execScalar64("SELECT a FROM t WHERE b='none'", &value), -1); // no row
    EXPECT_EQ(m_db.execScalar64("CREATE TABLE u(a)", &value), -1);              // no column
    EXPECT_EQ(m_db.execScalar64("SELECT nothing FROM nowhere", &value), -1);    // fails
    // The three failures above left the caller's value alone.
    EXPECT_EQ(value, 7);
    // execScalar has no separate error answer: a failure looks the same as a stored 0. Use
    // execScalar64 where the difference matters.
    EXPECT_EQ(m_db.execScalar("SELECT nothing FROM nowhere"), 0);
    EXPECT_EQ(m_db.execScalar("SELECT 42"), 42);
}

TEST_F(CppSQLite3DBTest, ExecDMLAnswersChangedRowsOrMinusOne)
{
    ASSERT_GE(m_db.execDML("CREATE TABLE t(a INTEGER UNIQUE)"), 0);
    // Three rows go in but the answer is 1, the count of the last statement and not the sum.
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(1);INSERT INTO t VALUES(2);INSERT INTO t VALUES(3)"), 1);
    EXPECT_EQ(m_db.execDML("UPDATE t SET a=a+10"), 3);
    // The update turned 1, 2 and 3 into 11, 12 and 13, so 11 now breaks the UNIQUE rule.
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(11)"), -1);
    EXPECT_EQ(m_db.execDML("NOT SQL"), -1);
    EXPECT_EQ(m_db.execDML("  -- only a comment\n "), 0);
}

struct trow {
    std::string kind[3];
    std::string text[3];
};

// Copies up to three columns into a trow and answers 0 to ask for the next row. The context has to
// point to a vector of trow.
int readRow(void* context, int columnCount, sqlite3_stmt* statement)
{
    auto* rows = static_cast<std::vector<trow>*>(context);
    trow row;
    for (int i = 0; i < columnCount && i < 3; ++i) {
        // Asked before the value is fetched, because SQLite leaves the type undefined once a fetch
        // has converted the column.
        const int type = sqlite3_column_type(statement, i);
        row.kind[i] = type == SQLITE_NULL ? "null" : type == SQLITE_BLOB ? "blob" : type == SQLITE_TEXT ? "text" : "int";
        // SQLite answers a null pointer for NULL and for an empty blob, hence the fallback below.
        // The byte count is taken after this call so that it fits the form just fetched.
        const void* data = sqlite3_column_blob(statement, i);
        row.text[i].assign(static_cast<const char*>(data ? data : ""), sqlite3_column_bytes(statement, i));
    }
    rows->push_back(row);
    return 0;
}

TEST_F(CppSQLite3DBTest, ParametersBindWithoutCopyToTheFirstStatementOnly)
{
    ASSERT_GE(m_db.execDML("CREATE TABLE t(a, b, c)"), 0);
    const char blob[] = { 'a', 0, 'b' };
    // A length of -1 takes the text up to its terminator. The blob needs its explicit 3, since it
    // has a zero byte in the middle.
    const sqlite3_param params[] = {
        { "it's", -1, SQLITE_TEXT },
        { blob, 3, SQLITE_BLOB },
        { "ignored", 7, 99 }, // unknown kind: left unbound, still counts
    };
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(?,?,?);INSERT INTO t VALUES(?,?,?)", params, 3), 1);
    // A null data pointer is stored as NULL for both text and blob.
    const sqlite3_param nulls[] = { { nullptr, 0, SQLITE_TEXT }, { nullptr, 0, SQLITE_BLOB } };
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(?,?,'z')", nulls, 2), 1);

    std::vector<trow> rows;
    ASSERT_EQ(m_db.execQueryEx("SELECT a,b,c FROM t ORDER BY rowid", nullptr, 0, readRow, &rows), 1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text[0], "it's");
    EXPECT_EQ(rows[0].kind[1], "blob");
    EXPECT_EQ(rows[0].text[1], std::string(blob, 3));
    EXPECT_EQ(rows[0].kind[2], "null");
    for (const std::string& kind : rows[1].kind) // the second statement had nothing bound
        EXPECT_EQ(kind, "null");
    EXPECT_EQ(rows[2].kind[0], "null");
    EXPECT_EQ(rows[2].kind[1], "null");
}

int stopAtFirstRow(void* context, int, sqlite3_stmt*)
{
    ++*static_cast<int*>(context);
    return 1;
}

TEST_F(CppSQLite3DBTest, StoppingCallbackAnswersMinusFourAndKeepsTheTransaction)
{
    ASSERT_GE(m_db.execDML("CREATE TABLE t(a);INSERT INTO t VALUES(1);INSERT INTO t VALUES(2)"), 0);
    ASSERT_EQ(m_db.beginTransaction(), 1);
    int calls = 0;
    EXPECT_EQ(m_db.execQueryEx("SELECT a FROM t", nullptr, 0, stopAtFirstRow, &calls), -4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_db.transactionDepth(), 1);
    EXPECT_FALSE(m_db.rollbackPending());
    // SQLite itself is still inside the transaction, so the depth counter and the real state
    // agree.
    EXPECT_FALSE(sqlite3_get_autocommit(m_db.handle()));
    EXPECT_EQ(m_db.commitTransaction(), 0);
}

TEST_F(CppSQLite3DBTest, FailedQueryAnswersMinusTheResultCode)
{
    ASSERT_GE(m_db.execDML("CREATE TABLE t(a UNIQUE);INSERT INTO t VALUES(1)"), 0);
    // SQLITE_CONSTRAINT is 19, so the answer is -19.
    EXPECT_EQ(m_db.execQueryEx("INSERT INTO t VALUES(1)", nullptr, 0, nullptr, nullptr), -SQLITE_CONSTRAINT);
    // The null context does no harm here: the statement cannot be prepared, so readRow, which
    // would dereference it, is not reached.
    EXPECT_EQ(m_db.execQueryEx("SELECT x FROM nowhere", nullptr, 0, readRow, nullptr), -SQLITE_ERROR);
}

TEST_F(CppSQLite3DBTest, TableExistsTakesAnyName)
{
    const std::string longName(200, 'n');
    const std::string names[] = { "plain", "it's", longName, "a\"b" };
    for (const std::string& name : names) {
        EXPECT_FALSE(m_db.tableExists(name.c_str())) << name;
        // The %w form doubles double quotes, so a"b is written as "a""b" and the table gets
        // exactly the name in the list.
        char* quoted = sqlite3_mprintf("CREATE TABLE \"%w\"(a)", name.c_str());
        ASSERT_GE(m_db.execDML(quoted), 0);
        sqlite3_free(quoted);
        EXPECT_TRUE(m_db.tableExists(name.c_str())) << name;
    }
    // The quotes must count as part of the name. Pasted into the query as SQL, this text would
    // make the condition true for existing tables.
    EXPECT_FALSE(m_db.tableExists("x' OR '1'='1"));
    EXPECT_FALSE(m_db.tableExists(nullptr));
}

TEST_F(CppSQLite3DBTest, QueryReadsRowsAndRefusesBadColumns)
{
    ASSERT_GE(m_db.execDML("CREATE TABLE t(a, b);INSERT INTO t VALUES(1,'one');INSERT INTO t VALUES(2,NULL)"), 0);
    // The query already stands on its first row when it is returned; nextRow moves to the second.
    CppSQLite3Query query = m_db.execQuery("SELECT a,b FROM t ORDER BY a");
    ASSERT_TRUE(query.hasStatement());
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.numFields(), 2);
    EXPECT_EQ(query.getIntField(0), 1);
    EXPECT_STREQ(query.getStringField(1), "one");
    // Valid columns are 0 and 1. Outside them the caller's default comes back.
    EXPECT_EQ(query.getInt64Field(2, -1), -1); // outside the columns
    EXPECT_EQ(query.getInt64Field(-1, -1), -1);
    ASSERT_TRUE(query.nextRow());
    EXPECT_TRUE(query.fieldIsNull(1));
    EXPECT_STREQ(query.getStringField(1, "null"), "null");
    EXPECT_FALSE(query.nextRow());
    EXPECT_TRUE(query.eof());

    CppSQLite3Query failed = m_db.execQuery("SELECT FROM");
    EXPECT_FALSE(failed.hasStatement());
    EXPECT_TRUE(failed.eof());
    EXPECT_EQ(failed.numFields(), 0);
}

TEST(CppSQLite3DBClosed, EveryOperationFailsWithoutCallingSQLite)
{
    // Debian's SQLite has no API armour: reaching it with a null handle
    // would crash this test.
    CppSQLite3DB db;
    int64_t value = 3;
    EXPECT_EQ(db.execDML("SELECT 1"), -1);
    EXPECT_LT(db.execQueryEx("SELECT 1", nullptr, 0, readRow, nullptr), 0);
    EXPECT_FALSE(db.execQuery("SELECT 1").hasStatement());
    EXPECT_EQ(db.execScalar64("SELECT 1", &value), -1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(db.execScalar("SELECT 1"), 0);
    EXPECT_FALSE(db.tableExists("t"));
    EXPECT_EQ(db.beginTransaction(), 0);
    EXPECT_EQ(db.commitTransaction(), -1);
    EXPECT_EQ(db.rollbackTransaction(), -1);
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(db.setUserVersion(3), -1);
    EXPECT_EQ(db.setCacheSize(10), -1);
    db.close();

    // Starts as some non-null address, so the check below proves that the call reset it. The
    // address is not read or freed as text.
    char* error = reinterpret_cast<char*>(&value);
    EXPECT_EQ(sqlite3_execEx(nullptr, "SELECT 1", nullptr, 0, nullptr, nullptr, &error), SQLITE_MISUSE);
    EXPECT_EQ(error, nullptr);
}

TEST(SQLite3ExecEx, ErrorTextIsTheConnectionsMessage)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_execEx(db, "SELECT * FROM missing", nullptr, 0, nullptr, nullptr, &error), SQLITE_ERROR);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(strstr(error, "no such table: missing"), nullptr) << error;
    // The caller owns the message and has to return it to SQLite's allocator.
    sqlite3_free(error);
    // The pointer still holds the freed address here. A call without SQL succeeds and has to clear
    // it.
    EXPECT_EQ(sqlite3_execEx(db, nullptr, nullptr, 0, nullptr, nullptr, &error), SQLITE_OK);
    EXPECT_EQ(error, nullptr);
    sqlite3_close(db);
}

TEST(CppSQLite3DBRelease, LastReleaseDeletes)
{
    dbtest::ttempfolder folder;
    auto* db = new CppSQLite3DB();
    // Copied now, because db must not be touched after the last Release.
    const int64_t firstId = db->id();
    ASSERT_EQ(db->open(folder.file("r.db").c_str()), 1);
    EXPECT_EQ(db->Release(), 0); // the leak checker sees a missing delete or close
    CppSQLite3DB next;
    // Identifiers grow and are not reused, although the new object may well sit at the old
    // address.
    EXPECT_GT(next.id(), firstId);
}

TEST_F(CppSQLite3DBTest, PragmaSetters)
{
    EXPECT_GE(m_db.setUserVersion(7), 0);
    EXPECT_EQ(scalar(m_db, "PRAGMA user_version"), 7);
    EXPECT_GE(m_db.setCacheSize(8000), 0);
    EXPECT_EQ(scalar(m_db, "PRAGMA cache_size"), 8000);
    EXPECT_GE(m_db.setTempStore(), 0);
    EXPECT_EQ(scalar(m_db, "PRAGMA temp_store"), 2);
}

} // namespace

/*
 * Checks that nested transactions on one connection collapse into a single SQLite transaction,
 * driven both by the raw begin, commit and rollback calls and by the scope guard. Each test starts
 * with a new database holding an empty table t. A statement trace then shows which BEGIN, END and
 * ROLLBACK statements reached SQLite, while the row count shows whether the inserted work stood.
 */
#include <gtest/gtest.h>

#include "CppSQLite/cppsqlite3db.h"
#include "dbtesthelpers.h"
#include "zarn_db/ttransactionguard.h"

namespace {

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_db.open(m_folder.file("t.db").c_str()), 1);
        ASSERT_GE(m_db.execDML("CREATE TABLE t(a)"), 0);
        // Attached after CREATE TABLE, so the trace holds just what the test body runs; one test
        // relies on it being empty.
        m_trace = std::make_unique<dbtest::tstatementtrace>(m_db.handle());
    }

    int rows() { return m_db.execScalar("SELECT count(*) FROM t"); }
    int count(const char* prefix) const { return m_trace->countStartingWith(prefix); }

    // Members are destroyed in reverse order: the trace goes first, while its handle is still
    // open, then the connection, then the folder with the file.
    dbtest::ttempfolder m_folder;
    CppSQLite3DB m_db;
    std::unique_ptr<dbtest::tstatementtrace> m_trace;
};

TEST_F(TransactionTest, FailureInsideNestedTransactionsRollsBackOnce)
{
    {
        ttransactionGuard outer(&m_db);
        ASSERT_EQ(m_db.execDML("INSERT INTO t VALUES(1)"), 1);
        {
            ttransactionGuard inner(&m_db);
            EXPECT_EQ(inner.depth(), 2);
            ASSERT_EQ(m_db.execDML("INSERT INTO t VALUES(2)"), 1);
            inner.setFailed();
            EXPECT_FALSE(inner.end());
        }
        EXPECT_TRUE(m_db.rollbackPending());
        // Nobody called setFailed on the outer guard; the pending flag left by the inner level
        // decides for the whole nest.
        EXPECT_FALSE(outer.end()); // asked to commit, but the work was rolled back
    }
    EXPECT_EQ(count("BEGIN"), 1);
    EXPECT_EQ(count("ROLLBACK"), 1);
    EXPECT_EQ(count("END"), 0);
    EXPECT_EQ(m_db.transactionDepth(), 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(TransactionTest, NestedCountersReachSQLiteOnlyAtTheOutermostLevel)
{
    EXPECT_EQ(m_db.beginTransaction(), 1);
    EXPECT_EQ(m_db.beginTransaction(), 2);
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(1)"), 1);
    // The result is the depth that remains: 2 goes to 1 without any SQL, and the step from 1 to 0
    // sends END.
    EXPECT_EQ(m_db.commitTransaction(), 1);
    EXPECT_EQ(count("END"), 0);
    EXPECT_EQ(m_db.commitTransaction(), 0);
    EXPECT_EQ(count("BEGIN IMMEDIATE TRANSACTION"), 1);
    EXPECT_EQ(count("END TRANSACTION"), 1);
    EXPECT_EQ(rows(), 1);

    // A new outermost transaction starts with a clear rollback flag.
    EXPECT_EQ(m_db.beginTransaction(), 1);
    EXPECT_EQ(m_db.rollbackTransaction(), 0);
    EXPECT_TRUE(m_db.rollbackPending());
    EXPECT_EQ(m_db.beginTransaction(), 1);
    EXPECT_FALSE(m_db.rollbackPending());
    EXPECT_EQ(m_db.commitTransaction(), 0);
}

TEST_F(TransactionTest, CommitWithoutTransactionKeepsDepthZero)
{
    EXPECT_EQ(m_db.commitTransaction(), -1);
    EXPECT_EQ(m_db.transactionDepth(), 0);
    EXPECT_EQ(m_db.rollbackTransaction(), -1);
    EXPECT_EQ(m_db.transactionDepth(), 0);
    EXPECT_TRUE(m_trace->statements().empty());
    // The counter still works afterwards.
    EXPECT_EQ(m_db.beginTransaction(), 1);
    EXPECT_EQ(m_db.commitTransaction(), 0);
}

// SQLite turns a commit into a rollback when its commit hook returns non-zero.
int refuseCommit(void*)
{
    return 1;
}

TEST_F(TransactionTest, RefusedCommitIsReportedAndLeavesNoOpenTransaction)
{
    sqlite3_commit_hook(m_db.handle(), refuseCommit, nullptr);
    {
        ttransactionGuard guard(&m_db);
        ASSERT_EQ(m_db.execDML("INSERT INTO t VALUES(1)"), 1);
        EXPECT_FALSE(guard.end());
        EXPECT_FALSE(guard.end()); // repeats its answer
    }
    // Removed before the second half, otherwise the next guard's commit would be refused too.
    sqlite3_commit_hook(m_db.handle(), nullptr, nullptr);
    // Autocommit is SQLite's own view that no transaction is open; the depth checked next is the
    // wrapper's counter.
    EXPECT_TRUE(sqlite3_get_autocommit(m_db.handle()));
    EXPECT_EQ(m_db.transactionDepth(), 0);
    EXPECT_EQ(rows(), 0);
    // The connection is usable: the next transaction commits.
    ttransactionGuard next(&m_db);
    EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(2)"), 1);
    EXPECT_TRUE(next.end());
    EXPECT_EQ(rows(), 1);
}

TEST_F(TransactionTest, GuardCommitsAtItsEnd)
{
    {
        ttransactionGuard guard(&m_db);
        EXPECT_EQ(guard.depth(), 1);
        EXPECT_EQ(m_db.execDML("INSERT INTO t VALUES(1)"), 1);
    }
    // Nobody called end(), so the commit came from the guard's destructor.
    EXPECT_EQ(count("END TRANSACTION"), 1);
    EXPECT_EQ(rows(), 1);

    ttransactionGuard none(nullptr);
    EXPECT_EQ(none.depth(), 0);
    EXPECT_FALSE(none.end());
}

} // namespace

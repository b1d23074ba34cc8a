/*
 * Checks that CppSQLite3ThreadStore gives a thread its own connection, and that transactions fail
 * properly when another thread's connection holds the file. The store calls openDatabase with a
 * tdatabase as context, which creates the one-table schema on first use. The lock tests run a
 * second thread on the same store, and promises fix the order: the lock is taken, this thread
 * tries and fails, then the lock is let go. Afterwards they check that no transaction is left open
 * and that the same connection can write again.
 */
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "../dbtesthelpers.h"
#include "CppSQLite/cppsqlite3db.h"
#include "CppSQLite/cppsqlite3threadstore.h"
#include "zarn_db/check_and_create_db.h"
#include "zarn_db/ttable.h"
#include "zarn_db/ttransactionguard.h"

namespace {

const ::testing::Environment* const g_verbose = ::testing::AddGlobalTestEnvironment(new dbtest::tverboselog);

const tcolumndef kColumns[] = { { {}, 0, "IID", "INTEGER PRIMARY KEY" }, { {}, 1, "owner", "TEXT" } };
// Without callbacks, creating the file needs nothing beyond the schema itself.
const ttabledef kTable { "t", 2, kColumns, nullptr, nullptr };
const ttabledef* const kTables[] = { &kTable };
const tdbschema kSchema { 1, 1, kTables };

struct tdatabase {
    std::string m_path;
    // Serialises the opening, as the caches do: two threads must not both
    // find the file missing and create it.
    std::mutex m_openLock;
};

// Has the signature the store asks for; the context is the tdatabase given to the store's
// constructor, which therefore has to outlive the store's use of it.
int openDatabase(CppSQLite3DB* db, void* context)
{
    auto* database = static_cast<tdatabase*>(context);
    std::lock_guard<std::mutex> lock(database->m_openLock);
    return check_and_create_dbEx(db, database->m_path.c_str(), nullptr, &kSchema, nullptr, nullptr, nullptr,
                                 nullptr);
}

class ThreadStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: m_database takes its path from m_folder, and m_store
    // keeps the address of m_database. Destruction runs the other way round, so the store goes
    // before the folder is deleted.
    dbtest::ttempfolder m_folder;
    tdatabase m_database { m_folder.file("threads.db"), {} };
    CppSQLite3ThreadStore m_store { openDatabase, &m_database };
};

TEST_F(ThreadStoreTest, EachThreadGetsItsOwnConnection)
{
    std::promise<void> bothHaveOne[2];
    std::shared_future<void> firstReady = bothHaveOne[0].get_future().share();
    std::shared_future<void> secondReady = bothHaveOne[1].get_future().share();
    CppSQLite3DB* seen[2] = {};
    bool sameOnSecondAsk[2] = {};
    int inserted[2] = {};

    // The threads write to separate array elements, and the main thread reads them after join, so
    // the arrays need no lock.
    auto work = [&](int index) {
        CppSQLite3DB* db = m_store.connection();
        seen[index] = db;
        sameOnSecondAsk[index] = db && m_store.connection() == db && m_store.current() == db;
        // Set before db is checked, because the other thread waits for both promises and would
        // hang if a failed open skipped this.
        bothHaveOne[index].set_value();
        // Both connections are alive at once, so their addresses differ.
        firstReady.wait();
        secondReady.wait();
        if (!db)
            return;
        ttransactionGuard guard(db);
        // Has to stay alive until execDML returns, since the parameter holds a pointer into it.
        const std::string owner = "thread" + std::to_string(index);
        const sqlite3_param p { owner.c_str(), -1, SQLITE_TEXT };
        inserted[index] = db->execDML("INSERT INTO t(owner) VALUES(?)", &p, 1);
        if (!guard.end())
            inserted[index] = -1;
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();

    ASSERT_NE(seen[0], nullptr);
    ASSERT_NE(seen[1], nullptr);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_TRUE(sameOnSecondAsk[0]);
    EXPECT_TRUE(sameOnSecondAsk[1]);
    EXPECT_EQ(inserted[0], 1);
    EXPECT_EQ(inserted[1], 1);
    EXPECT_EQ(m_store.current(), nullptr); // this thread never asked
    EXPECT_EQ(dbtest::runSqlite3(m_database.m_path, { "SELECT owner FROM t ORDER BY owner;" }),
              "thread0\nthread1\n");
}

TEST_F(ThreadStoreTest, ReleaseInThreadDropsOnlyThisThreadsConnection)
{
    CppSQLite3DB* mine = m_store.connection();
    ASSERT_NE(mine, nullptr);
    m_store.releaseInThread();
    EXPECT_EQ(m_store.current(), nullptr);
    m_store.releaseInThread(); // nothing left: no effect
    // Not compared with mine: that pointer is no longer valid, and a new connection may get the
    // same address.
    ASSERT_NE(m_store.connection(), nullptr);
}

TEST(ThreadStore, FailedOpenAnswersNullAndTriesAgain)
{
    dbtest::ttempfolder folder;
    tdatabase database { "", {} };
    CppSQLite3ThreadStore store(openDatabase, &database);
    EXPECT_EQ(store.connection(), nullptr);
    EXPECT_EQ(store.current(), nullptr);
    // The failure is not remembered. Once the path is usable, the same store opens a connection on
    // the next request.
    database.m_path = folder.file("later.db");
    EXPECT_NE(store.connection(), nullptr);
}

// How the other connection holds the file while this thread commits.
struct tbusycase {
    const char* m_name;
    const char* m_lockStatements;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// tbusycase.
void PrintTo(const tbusycase& busy, std::ostream* out)
{
    *out << busy.m_name;
}

class BusyCommitTest : public ThreadStoreTest, public ::testing::WithParamInterface<tbusycase> {};

TEST_P(BusyCommitTest, CommitReportsFailureAndLeavesNoTransactionOpen)
{
    CppSQLite3DB* db = m_store.connection();
    ASSERT_NE(db, nullptr);
    // Milliseconds; short, because the lock is held until this thread has failed.
    db->setBusyTimeout(20);

    std::promise<void> locked, finished;
    std::shared_future<void> done = finished.get_future().share();
    std::thread holder([&] {
        CppSQLite3DB* other = m_store.connection();
        const bool ok = other && other->execDML(GetParam().m_lockStatements) >= 0;
        // Signalled even when the lock statements failed, or the main thread would wait forever.
        locked.set_value();
        done.wait();
        if (ok)
            other->execDML("ROLLBACK");
    });
    locked.get_future().wait();

    // Starts as true so that the expectation below depends on what end answers.
    bool committed = true;
    {
        ttransactionGuard guard(db);
        db->execDML("INSERT INTO t(owner) VALUES('lost')");
        committed = guard.end();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(db->transactionDepth(), 0);
    // When COMMIT fails because the file is busy, SQLite keeps the transaction open. A non-zero
    // answer here shows that it was rolled back as well as counted down.
    EXPECT_TRUE(sqlite3_get_autocommit(db->handle())); // not left inside the transaction
    // Has to come before join, as the holder waits for it before its ROLLBACK.
    finished.set_value();
    holder.join();

    EXPECT_EQ(db->execScalar("SELECT count(*) FROM t"), 0);
    // Once the file is free the same connection commits again.
    ttransactionGuard retry(db);
    EXPECT_EQ(db->execDML("INSERT INTO t(owner) VALUES('kept')"), 1);
    EXPECT_TRUE(retry.end());
    EXPECT_EQ(dbtest::runSqlite3(m_database.m_path, { "SELECT owner FROM t;" }), "kept\n");
}

// The writer holds the write lock, so this thread cannot become a second writer. The reader keeps
// its shared lock after the SELECT because its transaction is still open, which blocks the commit
// and not the insert.
INSTANTIATE_TEST_SUITE_P(Locks, BusyCommitTest,
                         ::testing::Values(tbusycase { "writer", "BEGIN IMMEDIATE; INSERT INTO t(owner) VALUES('other')" },
                                           tbusycase { "reader", "BEGIN; SELECT count(*) FROM t" }),
                         [](const ::testing::TestParamInfo<tbusycase>& info) { return info.param.m_name; });

// The other connection holds the write lock until this connection's busy
// handler gives up on BEGIN; then the file is free again, so statements run
// after a failed BEGIN would succeed, each committing on its own.
class FailedBeginTest : public ThreadStoreTest {
protected:
    void SetUp() override
    {
        m_db = m_store.connection();
        ASSERT_NE(m_db, nullptr);
        // Written before the other thread takes the lock; the tests expect this row to survive.
        ASSERT_EQ(m_db->execDML("INSERT INTO t(owner) VALUES('first')"), 1);
        m_holder = std::thread([this] {
            CppSQLite3DB* other = m_store.connection();
            const bool ok = other && other->execDML("BEGIN IMMEDIATE") >= 0;
            m_locked.set_value();
            m_release.get_future().wait();
            if (ok)
                other->execDML("ROLLBACK");
            m_released.set_value();
        });
        m_locked.get_future().wait();
        // Installed once the lock is surely held. SQLite keeps one busy handler per connection, so
        // this replaces the busy timeout.
        sqlite3_busy_handler(m_db->handle(), giveUpAndRelease, this);
    }
    void TearDown() override
    {
        if (m_holder.joinable()) {
            // A promise can be set once; a second set_value throws. So the release is sent here
            // only if the handler has not done it, and without it join would hang.
            if (!m_handlerCalled)
                m_release.set_value();
            m_holder.join();
        }
        // Replaces the handler, whose context is this test object, before the object is destroyed.
        if (m_db)
            m_db->setBusyTimeout(5000);
    }

    // SQLite calls this on the waiting thread when the file is locked. The first call lets the
    // holder go and waits until its ROLLBACK is done.
    static int giveUpAndRelease(void* context, int)
    {
        auto* test = static_cast<FailedBeginTest*>(context);
        if (!test->m_handlerCalled) {
            test->m_handlerCalled = true;
            test->m_release.set_value();
            test->m_released.get_future().wait();
        }
        // Zero tells SQLite to stop retrying, so BEGIN fails although the lock is gone by now.
        return 0;
    }

    CppSQLite3DB* m_db { nullptr };
    std::thread m_holder;
    std::promise<void> m_locked, m_release, m_released;
    bool m_handlerCalled { false };
};

TEST_F(FailedBeginTest, GuardReportsNoTransaction)
{
    {
        // The constructor runs BEGIN, so the handler has already been called when the next line
        // checks it.
        ttransactionGuard guard(m_db);
        EXPECT_TRUE(m_handlerCalled);
        EXPECT_FALSE(guard.active());
        EXPECT_TRUE(guard.failed());
        EXPECT_EQ(m_db->transactionDepth(), 0);
        EXPECT_FALSE(guard.end());
    }
    EXPECT_EQ(m_db->transactionDepth(), 0);
    // Nothing is left half open: the next transaction works.
    ttransactionGuard next(m_db);
    EXPECT_TRUE(next.active());
    EXPECT_EQ(m_db->execDML("INSERT INTO t(owner) VALUES('next')"), 1);
    EXPECT_TRUE(next.end());
    EXPECT_EQ(dbtest::runSqlite3(m_database.m_path, { "SELECT owner FROM t ORDER BY IID;" }), "first\nnext\n");
}

TEST_F(FailedBeginTest, RebuildDoesNothingWithoutItsTransaction)
{
    // Adds the column note to the layout in the file. With the lock released, a rebuild that
    // ignored the failed BEGIN could go through, and note would then appear in the schema below.
    const tcolumndef wider[] = { { {}, 0, "IID", "INTEGER PRIMARY KEY" }, { {}, 1, "owner", "TEXT" },
                                 { {}, 0, "note", "TEXT" } };
    const ttabledef table { "t", 3, wider, nullptr, nullptr };
    EXPECT_FALSE(ttable::rebuildTable(m_db, &table));
    EXPECT_TRUE(m_handlerCalled);
    EXPECT_EQ(dbtest::runSqlite3(m_database.m_path, { ".schema t", "SELECT owner FROM t;" }),
              "CREATE TABLE t(IID INTEGER PRIMARY KEY,owner TEXT);\n"
              "CREATE INDEX t_owner_idx on t(owner) ;\nfirst\n");
}

} // namespace

/*
 * Runs check_and_create_dbEx on real files in a temporary folder and checks its result, its
 * callbacks and what is left on disk. The schema has two tables whose callbacks go through record,
 * which logs the call in g_calls and answers false when the text equals g_failAt. A test picks the
 * starting file (missing, older, damaged or not a database), calls openWith, then compares the log
 * with the expected order. The file itself is read back through the sqlite3 command, so the code
 * under test does not vouch for its own work. The callbacks share globals, which SetUp resets
 * before a test.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "CppSQLite/cppsqlite3db.h"
#include "dbtesthelpers.h"
#include "zarn_db/check_and_create_db.h"
#include "zarn_db/ttable.h"

namespace {

// What the callbacks saw, in order; the callbacks have no context argument.
std::vector<std::string> g_calls;
// The exact log text at which record answers false. While it is empty no callback fails, because
// the recorded texts are not empty.
std::string g_failAt;

bool record(const std::string& call)
{
    g_calls.push_back(call);
    return call != g_failAt;
}

bool onTableCreated(CppSQLite3DB* db, const ttabledef* table)
{
    return record(std::string("created ") + table->m_name);
}

// Brings an older table to today's layout: rows keep the columns both share.
bool onTableUpgrade(CppSQLite3DB* db, int storedVersion, const ttabledef* table)
{
    if (!record(std::string("upgrade ") + table->m_name + " " + std::to_string(storedVersion)))
        return false;
    // Also called for a table the old file lacks: the version-2 file has no pairs, and the tests
    // expect it to exist after this call.
    return ttable::rebuildTable(db, table);
}

// Answers 1 to go on and -1 to fail the upgrade. It runs after the table callbacks, which matters
// because the old pictures table has no width column until it is rebuilt.
int onDatabaseUpgrade(CppSQLite3DB* db, int storedVersion)
{
    if (!record("upgrade db " + std::to_string(storedVersion)))
        return -1;
    // Zero changed rows is a success too, as when the table is empty; only a negative answer
    // becomes -1.
    return db->execDML("UPDATE pictures SET width=64 WHERE width IS NULL") >= 0 ? 1 : -1;
}

std::string g_createdPath;

int acceptCreated(tdbcreated* created)
{
    g_createdPath = created->m_path;
    record("accept");
    return created->m_db && created->m_db->isOpen() ? 1 : 0;
}

int refuseCreated(tdbcreated*)
{
    record("refuse");
    // Answering 0 refuses the new database, and openWith then answers -3.
    return 0;
}

const tcolumndef kPictureColumns[] = {
    { {}, 1, "IID", "INTEGER PRIMARY KEY" }, // single index flag, but no index for the row id
    { {}, 1, "filename", "VARCHAR(1024)" },
    { {}, 0, "hashid", "INTEGER" },
    { {}, 0, "width", "INTEGER" },
    { {}, 0, "minfo", "BLOB" },
};
// The braces hold flags for indexes over several columns, one position per index. Position 0 is
// set for first and second, giving pairs_firstsecond_idx; position 1 is set for second and score,
// giving pairs_secondscore_idx. The number after the braces asks for an index on that column
// alone, giving pairs_score_idx.
const tcolumndef kPairColumns[] = {
    { { 1, 0, 0, 0, 0 }, 0, "first", "INTEGER" },
    { { 1, 1, 0, 0, 0 }, 0, "second", "INTEGER" },
    { { 0, 1, 0, 0, 0 }, 1, "score", "INTEGER" },
};
// The number is the length of the column array and has to change together with it.
const ttabledef kPictures { "pictures", 5, kPictureColumns, onTableCreated, onTableUpgrade };
const ttabledef kPairs { "pairs", 3, kPairColumns, onTableCreated, onTableUpgrade };
const ttabledef* const kTables[] = { &kPictures, &kPairs };
// Version 4 and two tables. The version ends up in the file's user_version, so raising it also
// changes the first line of kCreatedState.
const tdbschema kSchema { 4, 2, kTables };

// Compared as exact text with the output of fileState, so spaces and statement order count: a
// table comes first, then its single-column indexes, then those over several columns.
const char* const kCreatedState =
    "4\n"
    "CREATE TABLE pictures(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),hashid INTEGER,width INTEGER,minfo BLOB);\n"
    "CREATE INDEX pictures_filename_idx on pictures(filename) ;\n"
    "CREATE TABLE pairs(first INTEGER,second INTEGER,score INTEGER);\n"
    "CREATE INDEX pairs_score_idx on pairs(score) ;\n"
    "CREATE INDEX pairs_firstsecond_idx on pairs(first,second) ;\n"
    "CREATE INDEX pairs_secondscore_idx on pairs(second,score) ;\n";

class CheckAndCreateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive the fixture, so a log or failure point from an earlier test would
        // otherwise leak into this one.
        g_calls.clear();
        g_failAt.clear();
        g_createdPath.clear();
    }

    int openWith(CppSQLite3DB& db, const std::string& path, tdbcreatecallback onCreate = acceptCreated,
                 const tdbschema* schema = &kSchema)
    {
        return check_and_create_dbEx(&db, path.c_str(), "0123456789abcdefg", schema, onCreate,
                                     onDatabaseUpgrade, nullptr, nullptr);
    }

    // A version-2 file as an older program left it, made by the sqlite3 command.
    std::string makeOldFile()
    {
        const std::string path = m_folder.file("old.db");
        int status = -1;
        // Against kPictures this table lacks width and minfo and has the extra column stale, and
        // there is no pairs table. One upgrade therefore has to add columns, drop one and create a
        // table.
        dbtest::runSqlite3(path,
                           { "CREATE TABLE pictures(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),hashid INTEGER,"
                             "stale TEXT);"
                             "CREATE INDEX pictures_filename_idx on pictures(filename);"
                             "INSERT INTO pictures VALUES(NULL,'a.jpg|64.64',11,'x');"
                             "INSERT INTO pictures VALUES(NULL,'b''s.png|64.64',22,'y');"
                             "PRAGMA user_version=2;" },
                           &status);
        EXPECT_EQ(status, 0);
        return path;
    }

    dbtest::ttempfolder m_folder;
};

TEST_F(CheckAndCreateTest, NewFileGetsEveryTableIndexAndTheVersion)
{
    // The folders sub and dir do not exist yet, so the call has to create them as well.
    const std::string path = m_folder.file("sub/dir/new.db");
    CppSQLite3DB db;
    ASSERT_EQ(openWith(db, path), 1);
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string> { "created pictures", "created pairs", "accept" }));
    EXPECT_EQ(g_createdPath, path);
    EXPECT_EQ(dbtest::fileState(path), kCreatedState);
    // These two settings belong to the connection and not to the file, so they are read through db
    // and not through the sqlite3 command.
    EXPECT_EQ(db.execScalar("PRAGMA cache_size"), 8000);
    EXPECT_EQ(db.execScalar("PRAGMA temp_store"), 2);
}

TEST_F(CheckAndCreateTest, TableMissingFromAnExistingFileIsCreatedAgain)
{
    const std::string path = m_folder.file("dropped.db");
    {
        CppSQLite3DB db;
        ASSERT_EQ(openWith(db, path), 1);
    }
    int status = -1;
    dbtest::runSqlite3(path, { "DROP TABLE pairs;" }, &status);
    ASSERT_EQ(status, 0);
    g_calls.clear();
    CppSQLite3DB db;
    ASSERT_EQ(openWith(db, path), 1);
    // Neither accept nor an upgrade is logged: the file already existed and its version is still
    // 4.
    EXPECT_EQ(g_calls, (std::vector<std::string> { "created pairs" }));
    EXPECT_EQ(dbtest::fileState(path), kCreatedState);
}

TEST_F(CheckAndCreateTest, SameFileReusesTheConnectionAnotherFileSwitches)
{
    CppSQLite3DB db;
    ASSERT_EQ(openWith(db, m_folder.file("a.db")), 1);
    sqlite3* handle = db.handle();
    g_calls.clear();
    EXPECT_EQ(openWith(db, m_folder.file("a.db")), 1);
    EXPECT_EQ(db.handle(), handle);
    EXPECT_TRUE(g_calls.empty());

    ASSERT_EQ(openWith(db, m_folder.file("b.db")), 1);
    EXPECT_STREQ(db.fileName().c_str(), m_folder.file("b.db").c_str());
    EXPECT_EQ(dbtest::fileState(m_folder.file("b.db")), kCreatedState);
}

CppSQLite3DB* g_inner = nullptr;
std::string g_innerPath;
int g_innerResult = 0;

int reenter(tdbcreated*)
{
    // Runs while the outer call is still busy on this thread. The inner call answers 1 without
    // opening anything, so a result of 1 alone does not prove an open connection.
    g_innerResult = check_and_create_dbEx(g_inner, g_innerPath.c_str(), nullptr, &kSchema, nullptr, nullptr,
                                          nullptr, nullptr);
    return 1;
}

TEST_F(CheckAndCreateTest, ReentryOnTheSameThreadIsIgnored)
{
    CppSQLite3DB db, inner;
    g_inner = &inner;
    g_innerPath = m_folder.file("inner.db");
    ASSERT_EQ(openWith(db, m_folder.file("outer.db"), reenter), 1);
    EXPECT_EQ(g_innerResult, 1);
    EXPECT_FALSE(inner.isOpen());
    EXPECT_NE(access(g_innerPath.c_str(), F_OK), 0);
    // The counter is back at zero afterwards.
    EXPECT_EQ(openWith(inner, g_innerPath), 1);
    EXPECT_TRUE(inner.isOpen());
}

TEST_F(CheckAndCreateTest, RefusedCreationLeavesAnEmptyFileThatIsUpgradedNextTime)
{
    const std::string path = m_folder.file("refused.db");
    {
        CppSQLite3DB db;
        EXPECT_EQ(openWith(db, path, refuseCreated), -3);
        EXPECT_EQ(db.transactionDepth(), 0);
    }
    // The refusal undoes the tables but the file stays, with version 0 and no schema. The next
    // open finds an existing file older than version 4 and so takes the upgrade path, passing 0 as
    // the stored version.
    EXPECT_EQ(dbtest::fileState(path), "0\n");
    g_calls.clear();
    CppSQLite3DB db;
    ASSERT_EQ(openWith(db, path), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string> { "upgrade pictures 0", "upgrade pairs 0", "upgrade db 0" }));
    EXPECT_EQ(dbtest::fileState(path), kCreatedState);
}

TEST_F(CheckAndCreateTest, OlderFileWalksThroughTheCallbacks)
{
    const std::string path = makeOldFile();
    CppSQLite3DB db;
    ASSERT_EQ(openWith(db, path), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string> { "upgrade pictures 2", "upgrade pairs 2", "upgrade db 2" }));
    EXPECT_EQ(db.transactionDepth(), 0);
    // The file names contain the separator themselves. The first row reads as IID 1, filename
    // a.jpg|64.64, hashid 11, width 64 and an empty minfo. The width was NULL after the rebuild
    // and was filled in by onDatabaseUpgrade.
    EXPECT_EQ(dbtest::runSqlite3(path, { "PRAGMA user_version;", "SELECT * FROM pictures ORDER BY IID;",
                                         "SELECT name FROM sqlite_master ORDER BY name;" }),
              "4\n"
              "1|a.jpg|64.64|11|64|\n"
              "2|b's.png|64.64|22|64|\n"
              "pairs\npairs_firstsecond_idx\npairs_score_idx\npairs_secondscore_idx\n"
              "pictures\npictures_filename_idx\n");

    // At the schema's version nothing runs.
    CppSQLite3DB again;
    g_calls.clear();
    ASSERT_EQ(openWith(again, path), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CheckAndCreateTest, FailingCallbackRollsTheWholeUpgradeBack)
{
    // One entry per stage. At the last one both tables are already rebuilt, so the rollback has
    // the most to undo.
    const char* const failures[] = { "upgrade pictures 2", "upgrade pairs 2", "upgrade db 2" };
    for (const char* failure : failures) {
        SCOPED_TRACE(failure);
        const std::string path = makeOldFile();
        const std::string before = dbtest::runSqlite3(path, { "PRAGMA user_version;", ".schema", "SELECT * FROM pictures;" });
        g_failAt = failure;
        {
            CppSQLite3DB db;
            EXPECT_EQ(openWith(db, path), -1);
            EXPECT_EQ(db.transactionDepth(), 0);
            // The failing call is the last one logged, so no later callback ran.
            EXPECT_EQ(g_calls.back(), failure);
        }
        EXPECT_EQ(dbtest::runSqlite3(path, { "PRAGMA user_version;", ".schema", "SELECT * FROM pictures;" }), before);
        g_calls.clear();
        // makeOldFile uses the same name in the next round, and its CREATE TABLE would fail on a
        // file that still has the table.
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

TEST_F(CheckAndCreateTest, BadArguments)
{
    CppSQLite3DB db;
    EXPECT_EQ(openWith(db, ""), -1);
    EXPECT_EQ(check_and_create_dbEx(nullptr, m_folder.file("x.db").c_str(), nullptr, &kSchema, nullptr, nullptr,
                                    nullptr, nullptr),
              -1);
    const std::string path = makeOldFile();
    EXPECT_EQ(openWith(db, path, acceptCreated, nullptr), -1);
}

TEST_F(CheckAndCreateTest, FileThatIsNoDatabaseIsRefusedAndLeftAlone)
{
    const std::string path = m_folder.file("garbage.db");
    const std::string garbage(4096, 'g');
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(garbage.data(), 1, garbage.size(), file);
    fclose(file);

    CppSQLite3DB db;
    EXPECT_EQ(openWith(db, path), -1);
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_TRUE(g_calls.empty());
    // Twice the size of the garbage, so that bytes appended to the file would show up in the
    // comparison.
    std::string content(8192, '\0');
    file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    content.resize(fread(&content[0], 1, content.size(), file));
    fclose(file);
    EXPECT_EQ(content, garbage);
}

} // namespace

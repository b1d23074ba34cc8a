/*
 * Pins down the result codes and side effects of creating tables and indexes, deleting rows by id
 * in batches, and rebuilding a table to a new definition. The tests share one five-column
 * definition and a new database file each. Results are checked through return values, the schema
 * text and rows read back from the file, and a statement trace where the batching matters. The
 * rebuild tests start from an older table layout that shares just some of the columns.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CppSQLite/cppsqlite3db.h"
#include "dbtesthelpers.h"
#include "zarn_db/ttable.h"

namespace {

// The number after the braces asks for an index on that column alone, as for filename; IID has it
// too, but the expected schema shows no index for it. The braces hold composite index groups:
// width and height are both set in the third slot and so share one index.
const tcolumndef kColumns[] = {
    { {}, 1, "IID", "INTEGER PRIMARY KEY" },
    { {}, 1, "filename", "VARCHAR(1024)" },
    { { 0, 0, 1, 0, 0 }, 0, "width", "INTEGER" },
    { { 0, 0, 1, 0, 0 }, 0, "height", "INTEGER" },
    { {}, 0, "minfo", "BLOB" },
};
const ttabledef kTable { "imghash", 5, kColumns, nullptr, nullptr };

class TTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_db.open(m_path.c_str()), 1); }

    std::string state() { return dbtest::fileState(m_path); }
    int rows(const char* table = "imghash")
    {
        return m_db.execScalar((std::string("SELECT count(*) FROM ") + table).c_str());
    }

    dbtest::ttempfolder m_folder;
    // Initialised from m_folder, which must therefore stay declared above it.
    std::string m_path { m_folder.file("t.db") };
    CppSQLite3DB m_db;
};

TEST_F(TTableTest, CreateTableResults)
{
    EXPECT_EQ(ttable::CreateTable(&m_db, &kTable), 1);
    // The second call finds the table already there, which has its own code, -3, apart from
    // unusable arguments (-1) and SQL that SQLite rejects (-2).
    EXPECT_EQ(ttable::CreateTable(&m_db, &kTable), -3);
    const ttabledef noName { "", 5, kColumns, nullptr, nullptr };
    const ttabledef noColumns { "empty", 0, kColumns, nullptr, nullptr };
    // The doubled PRIMARY KEY passes the argument checks and fails in SQLite, which is what leads
    // to -2.
    const tcolumndef badColumn[] = { { {}, 0, "a", "INTEGER PRIMARY KEY PRIMARY KEY" } };
    const ttabledef badTable { "bad", 1, badColumn, nullptr, nullptr };
    EXPECT_EQ(ttable::CreateTable(&m_db, &noName), -1);
    EXPECT_EQ(ttable::CreateTable(&m_db, &noColumns), -1);
    EXPECT_EQ(ttable::CreateTable(&m_db, &badTable), -2);
    EXPECT_EQ(ttable::CreateTable(nullptr, &kTable), -1);
}

TEST_F(TTableTest, IndexesSingleAndComposite)
{
    ASSERT_EQ(ttable::CreateTable(&m_db, &kTable), 1);
    EXPECT_EQ(ttable::createIndexes(&m_db, &kTable, false), 1);
    // A composite index takes its name from its columns joined together: width and height give
    // imghash_widthheight_idx.
    EXPECT_EQ(state(),
              "0\n"
              "CREATE TABLE imghash(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),width INTEGER,height INTEGER,"
              "minfo BLOB);\n"
              "CREATE INDEX imghash_filename_idx on imghash(filename) ;\n"
              "CREATE INDEX imghash_widthheight_idx on imghash(width,height) ;\n");
    // Without IF NOT EXISTS the existing single index fails first.
    EXPECT_EQ(ttable::createIndexes(&m_db, &kTable, false), -1);
    EXPECT_EQ(ttable::createIndexes(&m_db, &kTable, true), 1);
    EXPECT_EQ(m_db.transactionDepth(), 0);

    // A composite group naming a column the table lacks.
    const tcolumndef ghost[] = { { {}, 0, "a", "INTEGER" }, { { 1, 0, 0, 0, 0 }, 0, "nothere", "INTEGER" } };
    const ttabledef ghostTable { "imghash", 2, ghost, nullptr, nullptr };
    const std::string before = state();
    // A failing composite index gives -4, where a failing single index gave -1 above; the
    // unchanged state shows that nothing of the attempt stayed behind.
    EXPECT_EQ(ttable::createIndexes(&m_db, &ghostTable, true), -4);
    EXPECT_EQ(state(), before);
}

TEST_F(TTableTest, DeleteByIIDsRunsBatchesOfTenThousand)
{
    ASSERT_EQ(ttable::CreateTable(&m_db, &kTable), 1);
    // One recursive statement fills the table with rows 1 to 30000.
    ASSERT_GE(m_db.execDML("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30000) "
                           "INSERT INTO imghash(IID,filename) SELECT i,'f'||i FROM n"),
              0);
    std::vector<int64_t> ids;
    // Counts down from 30000 to 5001, which makes 25000 ids and leaves rows 1 to 5000, hence the
    // final count and maximum.
    for (int64_t id = 30000; id > 5000; --id)
        ids.push_back(id);
    // Started after the fill, so the BEGIN and END counted below belong to the delete.
    dbtest::tstatementtrace trace(m_db.handle());
    EXPECT_EQ(ttable::deleteByIIDs(&m_db, "imghash", ids.data(), static_cast<int>(ids.size())), 25000);

    std::vector<size_t> idsPerStatement;
    for (const std::string& statement : trace.statements()) {
        // The ids in a list are its commas plus one, which works because the rest of the statement
        // has no comma.
        if (statement.rfind("DELETE from imghash WHERE iid IN (", 0) == 0)
            idsPerStatement.push_back(std::count(statement.begin(), statement.end(), ',') + 1);
    }
    EXPECT_EQ(idsPerStatement, (std::vector<size_t> { 10000, 10000, 5000 }));
    // The three batches share one transaction, so they stand or fall together.
    EXPECT_EQ(trace.countStartingWith("BEGIN"), 1);
    EXPECT_EQ(trace.countStartingWith("END"), 1);
    EXPECT_EQ(rows(), 5000);
    EXPECT_EQ(m_db.execScalar("SELECT max(IID) FROM imghash"), 5000);
}

TEST_F(TTableTest, DeleteByIIDsEdgeCases)
{
    ASSERT_EQ(ttable::CreateTable(&m_db, &kTable), 1);
    ASSERT_GE(m_db.execDML("INSERT INTO imghash(IID) VALUES(1),(2),(3)"), 0);
    const int64_t missing[] = { 100, 200 };
    // A non-empty list that matches no row gives -1, the same code as a failing statement on an
    // absent table below.
    EXPECT_EQ(ttable::deleteByIIDs(&m_db, "imghash", missing, 2), -1);
    EXPECT_EQ(ttable::deleteByIIDs(&m_db, "imghash", missing, 0), 0);
    // A count of zero or less returns 0, and the null pointer shows that the ids are not read in
    // that case.
    EXPECT_EQ(ttable::deleteByIIDs(&m_db, "imghash", nullptr, -5), 0);
    const int64_t some[] = { 1, 3, 99 };
    // The result counts rows deleted, not ids passed: 1 and 3 exist and 99 does not, so 2, and row
    // 2 remains.
    EXPECT_EQ(ttable::deleteByIIDs(&m_db, "imghash", some, 3), 2);
    EXPECT_EQ(ttable::deleteByIIDs(&m_db, "nosuchtable", some, 3), -1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(m_db.transactionDepth(), 0);
}

class TTableRebuildTest : public TTableTest {
protected:
    void SetUp() override
    {
        TTableTest::SetUp();
        // Shares IID, filename and width with kTable, lacks height and minfo, and has a column old
        // that kTable does not know.
        ASSERT_GE(m_db.execDML("CREATE TABLE imghash(IID INTEGER PRIMARY KEY,filename TEXT,width INTEGER,old BLOB);"
                               "CREATE INDEX imghash_filename_idx on imghash(filename);"
                               "INSERT INTO imghash VALUES(5,'a',640,x'01');"
                               "INSERT INTO imghash VALUES(9,'b',480,x'02');"),
                  0);
    }

    // Reads by file path and not through m_db, so it sees what has been committed.
    std::string table() { return dbtest::runSqlite3(m_path, { "SELECT * FROM imghash ORDER BY IID;" }); }
    std::string objects()
    {
        return dbtest::runSqlite3(m_path, { "SELECT type,name FROM sqlite_master ORDER BY name;" });
    }
};

TEST_F(TTableRebuildTest, SharedColumnsAreCopiedAndNoTempTableRemains)
{
    ASSERT_GE(m_db.execDML("CREATE TABLE Temp_imghash(x)"), 0); // a leftover of an interrupted rebuild
    ASSERT_TRUE(ttable::rebuildTable(&m_db, &kTable));
    // Width 640 is carried over, the new height and minfo are NULL and print as nothing, and the
    // column old is gone.
    EXPECT_EQ(table(), "5|a|640||\n9|b|480||\n");
    EXPECT_EQ(objects(), "table|imghash\nindex|imghash_filename_idx\nindex|imghash_widthheight_idx\n");
    EXPECT_EQ(m_db.transactionDepth(), 0);
}

TEST_F(TTableRebuildTest, CallerNamesTheColumnsToCopy)
{
    ASSERT_TRUE(ttable::rebuildTable(&m_db, &kTable, "IID, filename"));
    // Width exists on both sides but is not in the caller's list, so its value is not carried
    // over.
    EXPECT_EQ(table(), "5|a|||\n9|b|||\n");
}

TEST_F(TTableRebuildTest, FailedCopyLeavesTheTableAsItWas)
{
    // Schema and rows are both captured, since a half-done rebuild could keep one and lose the
    // other.
    const std::string before = dbtest::fileState(m_path) + table();
    EXPECT_FALSE(ttable::rebuildTable(&m_db, &kTable, "IID,nosuchcolumn"));
    EXPECT_EQ(dbtest::fileState(m_path) + table(), before);
    EXPECT_EQ(m_db.transactionDepth(), 0);
}

TEST_F(TTableTest, RebuildOfAMissingTableCreatesItWithItsIndexes)
{
    ASSERT_TRUE(ttable::rebuildTable(&m_db, &kTable));
    EXPECT_EQ(dbtest::runSqlite3(m_path, { "SELECT type,name FROM sqlite_master ORDER BY name;" }),
              "table|imghash\nindex|imghash_filename_idx\nindex|imghash_widthheight_idx\n");
}

} // namespace

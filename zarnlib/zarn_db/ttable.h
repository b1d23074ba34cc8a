#pragma once
// Table operations of the schema layer ("zarn.table").

#include <cstdint>

#include "zarn_db/tdbschema.h"

class CppSQLite3DB;

class ttable {
public:
    // 1 created; -3 the table exists; -2 the statement failed; -1 a definition
    // without a name or columns, or no connection.
    static int CreateTable(CppSQLite3DB* db, const ttabledef* table);
    // 1 done; -1 a single-column index failed; -4 a composite index failed.
    static int createIndexes(CppSQLite3DB* db, const ttabledef* table, bool ifNotExists);
    // Deletes rows by iid in batches of at most kDeleteBatch ids. Answers the
    // number of rows deleted; 0 for no ids; -1 as soon as a batch deletes
    // nothing or fails (batches already done stay deleted).
    static int deleteByIIDs(CppSQLite3DB* db, const char* tableName, const int64_t* ids, int count);
    // Re-makes the table with the definition's columns and copies its rows.
    // columnsToCopy is a comma-separated column list used on both sides of
    // the copy; null copies the columns the old table and the definition
    // share. A missing table is created with its indexes.
    static bool rebuildTable(CppSQLite3DB* db, const ttabledef* table, const char* columnsToCopy = nullptr);

    static constexpr int kDeleteBatch = 10000;
};

/*
 * Turns table definitions into SQL that creates, indexes and rebuilds tables, and deletes rows by
 * id in batches. Most names and the column types are pasted into the statements unquoted, so they
 * must be valid there as plain SQL. Index creation, batch deletion and rebuilding each hold a
 * transaction guard; a rebuild also calls createIndexes, whose guard then starts inside the outer
 * one. Creating a table takes no guard, being a single statement.
 */
#include "zarn_db/ttable.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "CppSQLite/cppsqlite3db.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_db/ttransactionguard.h"

namespace {

// Matched by exact text, so a type written in another case or spacing is not recognised as the
// primary key.
const char* const kIntegerPrimaryKey = "INTEGER PRIMARY KEY";

// Columns a of type INTEGER and b of type TEXT give "a INTEGER,b TEXT".
TAnsiString columnList(const ttabledef* table)
{
    TAnsiString list;
    for (int i = 0; i < table->m_columnCount; ++i) {
        if (i > 0)
            list += ",";
        list += table->m_columns[i].m_name;
        list += " ";
        list += table->m_columns[i].m_type;
    }
    return list;
}

int createIndex(CppSQLite3DB* db, const char* prefix, const char* table, const char* namePart,
                const char* columns)
{
    TAnsiString sql;
    // Table T with name part "ab" and columns "a,b" gives index T_ab_idx on T(a,b). The table name
    // is included because SQLite index names are unique per database, not per table. A column's
    // own index and a group holding only that column would get the same name.
    sql.format("%s %s_%s_idx on %s(%s) ", prefix, table, namePart, table, columns);
    return db->execDML(sql.c_str());
}

// The composite groups' name parts (names run together) and column lists.
struct tcompositegroups {
    TAnsiString m_nameParts[kCompositeIndexGroups];
    TAnsiString m_columns[kCompositeIndexGroups];

    void add(const tcolumndef& column)
    {
        for (int g = 0; g < kCompositeIndexGroups; ++g) {
            // Any non-zero value joins the group; the value sets no position. Columns follow the
            // definition's order, so a and then b in one group give the list "a,b" and the name
            // part "ab".
            if (!column.m_compositeGroups[g])
                continue;
            if (m_columns[g].length() > 0)
                m_columns[g] += ",";
            m_columns[g] += column.m_name;
            m_nameParts[g] += column.m_name;
        }
    }
};

bool singleIndexes(CppSQLite3DB* db, const ttabledef* table, const char* prefix, tcompositegroups& groups)
{
    for (int i = 0; i < table->m_columnCount; ++i) {
        const tcolumndef& column = table->m_columns[i];
        // Collected before the checks below, so a column without an index of its own still joins
        // its composite groups.
        groups.add(column);
        if (column.m_singleIndex != 1)
            continue;
        // SQLite makes such a column an alias of the rowid, so lookups by it need no separate
        // index.
        if (column.m_type && strcmp(column.m_type, kIntegerPrimaryKey) == 0) {
            MLOG_W(nullptr, "Ignore create index for:%s,it is INT_PRVKEY", column.m_name);
            continue;
        }
        if (createIndex(db, prefix, table->m_name, column.m_name, column.m_name) < 0) {
            MLOG_W(nullptr, "failed to create index :%s", column.m_name);
            return false;
        }
    }
    return true;
}

int deleteBatch(CppSQLite3DB* db, const char* tableName, const int64_t* ids, int count)
{
    TAnsiString sql;
    sql.format("DELETE from %s WHERE iid IN (", tableName);
    // The longest piece is a comma, the 20 characters of the lowest 64-bit number and the NUL: 22
    // bytes.
    char number[24];
    for (int i = 0; i < count; ++i) {
        snprintf(number, sizeof number, i > 0 ? ",%lld" : "%lld", static_cast<long long>(ids[i]));
        sql += number;
    }
    sql += ")";
    return db->execDML(sql.c_str());
}

int appendName(void* context, int columnCount, sqlite3_stmt* statement)
{
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (name)
        static_cast<std::vector<TAnsiString>*>(context)->emplace_back(name);
    return 0;
}

bool hasName(const std::vector<TAnsiString>& names, const char* name)
{
    // SQLite compares column names without regard to ASCII case.
    for (const TAnsiString& existing : names)
        if (existing.compare(name, true) == 0)
            return true;
    return false;
}

// The columns the old table and the definition share, in the definition's
// order, each quoted as an identifier.
bool sharedColumns(CppSQLite3DB* db, const ttabledef* table, TAnsiString& list)
{
    std::vector<TAnsiString> existing;
    const sqlite3_param name { table->m_name, -1, SQLITE_TEXT };
    if (db->execQueryEx("SELECT name FROM pragma_table_info(?)", &name, 1, appendName, &existing) < 0)
        return false;
    // With old columns a, b, c and a definition of c, a, d the list becomes "c","a" with the
    // quotes included. No shared column gives an empty list, which is still a success.
    for (int i = 0; i < table->m_columnCount; ++i) {
        const char* column = table->m_columns[i].m_name;
        if (!hasName(existing, column))
            continue;
        TAnsiString quoted;
        // SQLite's %w doubles any quote inside the name, which keeps it one identifier.
        quoted.formatSql("\"%w\"", column);
        if (list.length() > 0)
            list += ",";
        list += quoted;
    }
    return true;
}

bool dropTable(CppSQLite3DB* db, const char* name)
{
    TAnsiString sql;
    sql.format("DROP TABLE %s", name);
    return db->execDML(sql.c_str()) >= 0;
}

bool copyRows(CppSQLite3DB* db, const char* to, const char* columns, const char* from)
{
    TAnsiString sql;
    // The same list names the target and the source columns, so values move by name and not by
    // position; each listed column must exist in both tables.
    sql.format("INSERT INTO %s (%s) SELECT %s FROM %s", to, columns, columns, from);
    return db->execDML(sql.c_str()) >= 0;
}

bool renameTable(CppSQLite3DB* db, const char* from, const char* to)
{
    TAnsiString sql;
    sql.format("ALTER TABLE %s RENAME TO %s", from, to);
    return db->execDML(sql.c_str()) >= 0;
}

bool copyIntoNewLayout(CppSQLite3DB* db, const ttabledef* table, const char* columnsToCopy)
{
    TAnsiString tempName("Temp_");
    tempName += table->m_name;
    // A shallow copy that shares the column array; tempName must outlive it, since m_name points
    // into that string.
    ttabledef temp = *table;
    temp.m_name = tempName.c_str();
    temp.m_onCreated = nullptr;
    // A leftover table of this name has to go first, because CreateTable refuses an existing one
    // with -3.
    if (db->tableExists(temp.m_name) && !dropTable(db, temp.m_name))
        return false;
    if (ttable::CreateTable(db, &temp) < 0)
        return false;
    TAnsiString columns(columnsToCopy);
    // Null asks for the columns both layouts share, while an empty string copies nothing and
    // leaves the rebuilt table without rows.
    if (!columnsToCopy && !sharedColumns(db, table, columns))
        return false;
    if (columns.length() > 0 && !copyRows(db, temp.m_name, columns.c_str(), table->m_name))
        return false;
    // The old table is dropped only after the copy has succeeded, and the drop must come before
    // the rename to free the name.
    if (!dropTable(db, table->m_name) || !renameTable(db, temp.m_name, table->m_name))
        return false;
    // Indexes come last because the old ones hold the same names until DROP TABLE removes them
    // with their table.
    return ttable::createIndexes(db, table, false) >= 0;
}

} // namespace

// Answers 1 when created, -1 for an unusable definition, -2 when the statement fails and -3 when
// the table already exists, so callers testing for below 0 treat an existing table as a failure.
int ttable::CreateTable(CppSQLite3DB* db, const ttabledef* table)
{
    if (!db || !table || !table->m_name || !*table->m_name || table->m_columnCount < 1 || !table->m_columns) {
        ZASSERT_AT(__func__);
        return -1;
    }
    if (db->tableExists(table->m_name))
        return -3;
    TAnsiString sql;
    sql.format("CREATE TABLE %s(%s)", table->m_name, columnList(table).c_str());
    return db->execDML(sql.c_str()) < 0 ? -2 : 1;
}

int ttable::createIndexes(CppSQLite3DB* db, const ttabledef* table, bool ifNotExists)
{
    if (!db || !table || !table->m_name) {
        ZASSERT_AT(__func__);
        return -1;
    }
    ttransactionGuard guard(db);
    if (!guard.active())
        return -1;
    const char* prefix = ifNotExists ? "CREATE INDEX IF NOT EXISTS" : "CREATE INDEX";
    tcompositegroups groups;
    // This pass also fills the groups, so the composite loop below has to follow it.
    if (!singleIndexes(db, table, prefix, groups)) {
        guard.setFailed();
        return -1;
    }
    for (int g = 0; g < kCompositeIndexGroups; ++g) {
        if (groups.m_columns[g].length() == 0)
            continue;
        if (createIndex(db, prefix, table->m_name, groups.m_nameParts[g].c_str(), groups.m_columns[g].c_str()) < 0) {
            guard.setFailed();
            return -4;
        }
    }
    return guard.end() ? 1 : -1;
}

int ttable::deleteByIIDs(CppSQLite3DB* db, const char* tableName, const int64_t* ids, int count)
{
    if (count <= 0)
        return 0;
    if (!db || !tableName || !ids)
        return -1;
    // Committed even after a failed batch: the batches before it stay deleted.
    ttransactionGuard guard(db);
    if (!guard.active())
        return -1;
    int total = 0;
    for (int start = 0; start < count; start += kDeleteBatch) {
        // The last batch takes the remainder: one id more than two full batches makes three
        // statements, the third with a single id.
        const int n = count - start < kDeleteBatch ? count - start : kDeleteBatch;
        const int deleted = deleteBatch(db, tableName, ids + start, n);
        // A result of 0 stops the loop just as an error does, and the answer becomes -1 although
        // earlier batches may have removed rows.
        if (deleted < 1) {
            total = -1;
            break;
        }
        total += deleted;
    }
    if (!guard.end())
        return -1;
    return total;
}

bool ttable::rebuildTable(CppSQLite3DB* db, const ttabledef* table, const char* columnsToCopy)
{
    if (!db || !table || !table->m_name) {
        ZASSERT_AT(__func__);
        return false;
    }
    // Without a transaction the DROP and the RENAME would commit apart, and a
    // failure between them would lose the table.
    ttransactionGuard guard(db);
    if (!guard.active())
        return false;
    bool ok;
    // With no old table there are no rows to carry over, so columnsToCopy plays no part on this
    // path.
    if (!db->tableExists(table->m_name))
        ok = CreateTable(db, table) >= 0 && createIndexes(db, table, true) >= 0;
    else
        ok = copyIntoNewLayout(db, table, columnsToCopy);
    if (!ok)
        guard.setFailed();
    // end() is evaluated first so that the transaction is finished on failure as well; success
    // needs both the work and the commit.
    return guard.end() && ok;
}

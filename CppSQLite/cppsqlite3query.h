#pragma once
// The result of a stepped statement of CppSQLite3DB::execQuery.

#include <cstdint>
#include <sqlite3.h>

class CppSQLite3Query {
public:
    // An empty query: no statement, at its end, no columns.
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof, bool ownsStatement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    bool hasStatement() const { return m_statement != nullptr; }
    bool eof() const { return m_eof; }
    int numFields() const { return m_columnCount; }

    // Column readers; an index outside the columns logs an error and answers
    // SQLITE_NULL / the null value.
    int fieldDataType(int field) const;
    bool fieldIsNull(int field) const { return fieldDataType(field) == SQLITE_NULL; }
    int64_t getInt64Field(int field, int64_t nullValue = 0) const;
    int getIntField(int field, int nullValue = 0) const;
    const char* getStringField(int field, const char* nullValue = "") const;

    // Steps to the next row; false at the end or on an error (then also at the end).
    bool nextRow();
    void finalize();

private:
    bool checkField(int field) const;

    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_statement { nullptr };
    bool m_eof { true };
    int m_columnCount { 0 };
    bool m_ownsStatement { false };
};

/*
 * Holds one prepared statement that has already been stepped, reads the columns of its current row
 * and moves to the next. Field readers ask fieldDataType first, which checks the index and m_eof,
 * so a missing row or column gives the null value. finalize returns the object to the empty state
 * a default-constructed one has.
 */
#include "CppSQLite/cppsqlite3query.h"

#include <utility>

#include "zarn_common/mlog.h"

static const char* const kTag = "sqlcpp";

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof, bool ownsStatement)
    : m_db(db)
    , m_statement(statement)
    , m_eof(eof)
    , m_columnCount(statement ? sqlite3_column_count(statement) : 0)
    , m_ownsStatement(ownsStatement)
{
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
{
    *this = std::move(other);
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    // Without this test finalize would destroy the very statement to be kept.
    if (this == &other)
        return *this;
    finalize();
    // The source becomes an empty query, so its destructor does not finalize the moved statement a
    // second time.
    m_db = std::exchange(other.m_db, nullptr);
    m_statement = std::exchange(other.m_statement, nullptr);
    m_eof = std::exchange(other.m_eof, true);
    m_columnCount = std::exchange(other.m_columnCount, 0);
    m_ownsStatement = std::exchange(other.m_ownsStatement, false);
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    finalize();
}

void CppSQLite3Query::finalize()
{
    if (m_statement && m_ownsStatement && sqlite3_finalize(m_statement) != SQLITE_OK) {
        MLOG_E(kTag, "%s", m_db ? sqlite3_errmsg(m_db) : "finalize failed");
        ZASSERT_AT(__func__);
    }
    m_statement = nullptr;
    m_ownsStatement = false;
    m_eof = true;
    m_columnCount = 0;
}

bool CppSQLite3Query::checkField(int field) const
{
    if (!m_statement) {
        MLOG_E(kTag, "Null Virtual Machine pointer");
        return false;
    }
    if (field < 0 || field >= m_columnCount) {
        MLOG_E(kTag, "Invalid field index requested");
        return false;
    }
    return true;
}

int CppSQLite3Query::fieldDataType(int field) const
{
    if (!checkField(field) || m_eof)
        return SQLITE_NULL;
    return sqlite3_column_type(m_statement, field);
}

int64_t CppSQLite3Query::getInt64Field(int field, int64_t nullValue) const
{
    if (fieldDataType(field) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int64(m_statement, field);
}

int CppSQLite3Query::getIntField(int field, int nullValue) const
{
    if (fieldDataType(field) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int(m_statement, field);
}

const char* CppSQLite3Query::getStringField(int field, const char* nullValue) const
{
    if (fieldDataType(field) == SQLITE_NULL)
        return nullValue;
    // The text belongs to the statement and lasts until the next step, finalize or conversion of
    // that column, so copy it to keep it.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, field));
}

// The first row is already in place, so read it before calling this. SQLite may restart a
// statement stepped after its end, hence the m_eof test.
bool CppSQLite3Query::nextRow()
{
    if (!m_statement || m_eof)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_eof = true;
    if (rc != SQLITE_DONE) {
        MLOG_E(kTag, "%s", sqlite3_errmsg(m_db));
        ZASSERT_AT(__func__);
    }
    return false;
}

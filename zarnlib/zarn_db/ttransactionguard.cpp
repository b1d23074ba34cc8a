/*
 * Begins a transaction at construction and settles it at most once, by an explicit end() or else
 * the destructor.
 */
#include "zarn_db/ttransactionguard.h"

#include "CppSQLite/cppsqlite3db.h"

ttransactionGuard::ttransactionGuard(CppSQLite3DB* db)
    : m_db(db)
    , m_depth(db ? db->beginTransaction() : 0)
{
    m_failed = m_depth <= 0;
}

ttransactionGuard::~ttransactionGuard()
{
    end();
}

bool ttransactionGuard::end()
{
    if (m_ended)
        return m_result;
    m_ended = true;
    // A null m_db has depth 0 and returns here, before the calls below dereference it.
    if (m_depth <= 0)
        return m_result = false;
    if (m_failed) {
        m_db->rollbackTransaction();
        return m_result = false;
    }
    return m_result = m_db->commitTransaction() >= 0;
}

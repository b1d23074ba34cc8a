#pragma once
// A scoped transaction on a CppSQLite3DB: commits at its end, or, once marked
// failed, rolls back at the outermost level (an enclosing transaction then
// ends in ROLLBACK too).

class CppSQLite3DB;

class ttransactionGuard {
public:
    explicit ttransactionGuard(CppSQLite3DB* db);
    ~ttransactionGuard();
    ttransactionGuard(const ttransactionGuard&) = delete;
    ttransactionGuard& operator=(const ttransactionGuard&) = delete;

    void setFailed() { m_failed = true; }
    // Also true from the start when no transaction could be begun.
    bool failed() const { return m_failed; }
    // Whether a transaction is open: callers do no work without one.
    bool active() const { return m_depth > 0; }
    // The depth beginTransaction answered; 0 without a connection, -1 when
    // BEGIN failed.
    int depth() const { return m_depth; }

    // Ends the transaction now. Answers true when its work stands: committed
    // at the outermost level, or handed on to the enclosing level. A failed
    // commit (SQLITE_BUSY, refused by a hook, an inner part rolled back)
    // answers false. Later calls repeat the first answer.
    bool end();

private:
    CppSQLite3DB* m_db { nullptr };
    bool m_failed { false };
    int m_depth { 0 };
    bool m_ended { false };
    bool m_result { false };
};

#pragma once
// One connection per thread to one database. Each thread that asks gets a
// CppSQLite3DB of its own, opened on its first request by the store's opener
// and released when the thread ends (or earlier by releaseInThread).

#include <cstdint>

class CppSQLite3DB;

class CppSQLite3ThreadStore {
public:
    // Opens the new connection (typically through check_and_create_dbEx);
    // a negative answer is a failure.
    typedef int (*topener)(CppSQLite3DB* db, void* context);

    CppSQLite3ThreadStore(topener opener, void* context);
    CppSQLite3ThreadStore(const CppSQLite3ThreadStore&) = delete;
    CppSQLite3ThreadStore& operator=(const CppSQLite3ThreadStore&) = delete;

    // This thread's connection, opened on first use; null when opening
    // failed (the next call tries again). While the opener runs, the thread's
    // slot already holds the connection being opened, so code reached from
    // the opener on this thread gets that same object.
    CppSQLite3DB* connection();
    // This thread's connection without opening one.
    CppSQLite3DB* current() const;
    // Releases this thread's connection now.
    void releaseInThread();

private:
    topener m_opener { nullptr };
    void* m_context { nullptr };
    // Keys the threads' slots; never reused, unlike the store's address.
    uint64_t m_key { 0 };
};

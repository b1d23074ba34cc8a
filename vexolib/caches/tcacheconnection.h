#pragma once
// One cache database (the hash cache, the media-facts cache): each thread's
// connection to it, opened on the thread's first need through
// CppSQLite3ThreadStore and released when the thread lets its handle go (or
// ends). A file SQLite reports as damaged is set aside once per process
// before the first open, and again whenever an open fails on it, so that the
// cache starts empty instead of failing.

#include <atomic>
#include "CppSQLite/cppsqlite3threadstore.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/twidestring.h"
#include "zarn_db/check_and_create_db.h"

// What tells one cache database from the other.
struct tcachedbdef {
    const char* tag { "" };          // log tag
    const char* owner { "" };        // the handle class, in log lines
    const char16_t* relativePath { u"" }; // under the data folder
    const char* schemaKey { "" };    // handed to the schema layer, which opens every database without a key
    const tdbschema* schema { nullptr };
    tdbupgradecallback onUpgrade { nullptr };
};

class tcacheconnection {
public:
    explicit tcacheconnection(const tcachedbdef& def);
    tcacheconnection(const tcacheconnection&) = delete;
    tcacheconnection& operator=(const tcacheconnection&) = delete;

    // Puts this thread's connection to the database under `dataRoot` into
    // `slot`, opened on first use; false with the slot null when it cannot be
    // opened (the next call tries again). The slot holds the connection while
    // it is being opened, so code reached from the open (an upgrade, and the
    // tidy threads it runs) works on it.
    bool open(const TWideString& dataRoot, CppSQLite3DB*& slot);
    CppSQLite3DB* current() const;
    void release();

    const tcachedbdef& def() const { return m_def; }

private:
    static int openOnThread(CppSQLite3DB* db, void* self);
    int openFile(CppSQLite3DB* db, const char* path);

    tcachedbdef m_def;
    CppSQLite3ThreadStore m_store;
    // Serialises opening (and upgrading) the database.
    tcriticalsection m_openLock;
    std::atomic<bool> m_damageChecked { false };
};

#pragma once
// Shared pieces of the database tests: a temporary folder, the sqlite3
// command as an independent oracle, and a statement trace.

#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/testprocess.h"
#include "zarn_common/mlog.h"

namespace dbtest {

// Runs a test binary at the verbose level, so every statement's log lines are
// formatted (and checked by the sanitizers); the console stays off.
class tverboselog : public ::testing::Environment {
public:
    void SetUp() override { m_saved = g_mlogLevel; g_mlogLevel = MLOG_VERBOSE; }
    void TearDown() override { g_mlogLevel = m_saved; }

private:
    int m_saved { MLOG_INFO };
};

class ttempfolder {
public:
    ttempfolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn_db_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ttempfolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Runs `sqlite3 -batch <db> <arguments...>` without a shell; answers its
// standard output and error. The exit status goes to *status when given.
inline std::string runSqlite3(const std::string& db, const std::vector<std::string>& arguments,
                              int* status = nullptr)
{
    std::vector<std::string> args { "sqlite3", "-batch", db };
    args.insert(args.end(), arguments.begin(), arguments.end());
    // Replaced by the output once sqlite3 has started.
    std::string output = "sqlite3 could not be started";
    testsupport::tchildio io;
    io.output = &output;
    io.errorsToOutput = true;
    const int rc = testsupport::runChild(args, io);
    if (status)
        *status = rc;
    return output;
}

// user_version and the schema as the sqlite3 command shows them.
inline std::string fileState(const std::string& db)
{
    return runSqlite3(db, { "PRAGMA user_version;", ".schema" });
}

// Records the text of every statement SQLite starts on a connection.
class tstatementtrace {
public:
    explicit tstatementtrace(sqlite3* db) : m_db(db)
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &tstatementtrace::onStatement, this);
    }
    ~tstatementtrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }

    const std::vector<std::string>& statements() const { return m_statements; }
    int countStartingWith(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& s : m_statements)
            n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    void clear() { m_statements.clear(); }

private:
    static int onStatement(unsigned, void* context, void*, void* text)
    {
        static_cast<tstatementtrace*>(context)->m_statements.emplace_back(static_cast<const char*>(text));
        return 0;
    }

    sqlite3* m_db { nullptr };
    std::vector<std::string> m_statements;
};

} // namespace dbtest

#pragma once
// The levelled, process-wide logger.
//
// Levels: 0 off, 1 assert, 2 error, 3 warning, 4 info (default), 5 debug,
// 6 verbose; 15..20 print as 1..6 but pass only at a global level that the
// marker files never set. Every log statement goes through the MLOG* macros,
// which test the global level before anything is formatted.

#include <atomic>
#include <cstdarg>
#include "zarn_common/zarn_defs.h"

class TAnsiString;

enum {
    MLOG_ASSERT = 1,
    MLOG_ERROR = 2,
    MLOG_WARNING = 3,
    MLOG_INFO = 4,
    MLOG_DEBUG = 5,
    MLOG_VERBOSE = 6,
};

// The global level; read without the lock by the gate. Atomic so that a level
// change racing with other threads' gates is well defined.
extern std::atomic<int> g_mlogLevel;

void mlogPrint(int level, const char* tag, const char* format, ...) ZARN_PRINTF_FORMAT(3, 4);
void mlogPrintF(int level, const char* pathOrTag, const char* format, ...) ZARN_PRINTF_FORMAT(3, 4);
void mlogPrintV(int level, const char* tag, const char* format, va_list args) ZARN_PRINTF_FORMAT(3, 0);
void mlogPrintAt(int level, const char* sourcePath, const char* function, int line, const char* format, ...)
    ZARN_PRINTF_FORMAT(5, 6);
void mlogError(const char* format, ...) ZARN_PRINTF_FORMAT(1, 2);
void mlogWarning(const char* format, ...) ZARN_PRINTF_FORMAT(1, 2);
void mlogInfo(const char* format, ...) ZARN_PRINTF_FORMAT(1, 2);
void mlogAssert(bool condition, const char* sourcePath, int line);
void mlogCheck(bool condition, const char* sourcePath, int line);

// The logger's own entry: a set force flag sends the line to the console and
// to every file whatever their levels. Safe while the log lock is held.
void mlogWriteF(bool force, int level, const char* tag, const char* format, ...) ZARN_PRINTF_FORMAT(4, 5);

int mlogInit(const char* applicationWord);
int mlogInitWithFile(const char* logFilePath);
void mlogLoadLevelFlags(const char* folderUtf8);
void mlogSetFileLevel(int level);
// The level new log files and mlogSetFileLevel last set; 0 writes no files.
int mlogFileLevel();
// Opens one more log file (at most 32) at the given level; nothing while the
// file level is 0. The path is UTF-8.
void mlogOpenFile(const char* path, int level);
// Closes the log file opened with exactly this path, then drops one user and
// deletes the string.
void mlogCloseFile(TAnsiString* path);
// The same for a plain path; the caller keeps the text.
void mlogCloseFilePath(const char* path);
void mlogRelease();
void mlogCloseAll();

// Scope trace: logs entry and exit with the time spent.
class tlogscope {
public:
    tlogscope(int level, const char* tag, const char* name);
    tlogscope(int level, const char* tag, const char* name, const char* format, ...) ZARN_PRINTF_FORMAT(5, 6);
    // A threshold trace prints its exit line only when the scope took longer
    // than thresholdMs; it does not indent. -1 traces like the plain form.
    tlogscope(int level, const char* tag, const char* name, int thresholdMs);
    tlogscope(int level, const char* tag, const char* name, int thresholdMs, const char* format, ...)
        ZARN_PRINTF_FORMAT(6, 7);
    ~tlogscope();
    tlogscope(const tlogscope&) = delete;
    tlogscope& operator=(const tlogscope&) = delete;

    static void endScope(tlogscope* scope);

private:
    struct timpl;
    timpl* m_impl { nullptr };
};

// Ends a heap trace at every exit of the block that holds it.
class tlogscopeholder {
public:
    explicit tlogscopeholder(tlogscope* scope) : m_scope(scope) {}
    ~tlogscopeholder() { tlogscope::endScope(m_scope); }
    tlogscopeholder(const tlogscopeholder&) = delete;
    tlogscopeholder& operator=(const tlogscopeholder&) = delete;

private:
    tlogscope* m_scope { nullptr };
};

#define MLOG_SCOPE_JOIN2(a, b) a##b
#define MLOG_SCOPE_JOIN(a, b) MLOG_SCOPE_JOIN2(a, b)
#define MLOG_SCOPE_VAR MLOG_SCOPE_JOIN(mlogScope_, __LINE__)

// Scope traces: the trace exists (on the heap) only when the global level lets
// its level through, so a disabled trace costs one comparison.
//   MLOG_SCOPE(level, tag, name)                       entry, "{", indent, "}" exit
//   MLOG_SCOPE_F(level, tag, name, fmt, ...)           the same with a detail
//   MLOG_SCOPE_T(level, tag, name, thresholdMs)        exit line only when slower
//   MLOG_SCOPE_TF(level, tag, name, thresholdMs, fmt, ...)
#define MLOG_SCOPE(level, tag, name)                                                 \
    tlogscopeholder MLOG_SCOPE_VAR(                                                  \
        g_mlogLevel >= (level) ? new tlogscope((level), (tag), (name)) : nullptr)
#define MLOG_SCOPE_F(level, tag, name, ...)                                          \
    tlogscopeholder MLOG_SCOPE_VAR(                                                  \
        g_mlogLevel >= (level) ? new tlogscope((level), (tag), (name), __VA_ARGS__) : nullptr)
#define MLOG_SCOPE_T(level, tag, name, thresholdMs)                                  \
    tlogscopeholder MLOG_SCOPE_VAR(g_mlogLevel >= (level)                            \
            ? new tlogscope((level), (tag), (name), static_cast<int>(thresholdMs))  \
            : nullptr)
#define MLOG_SCOPE_TF(level, tag, name, thresholdMs, ...)                            \
    tlogscopeholder MLOG_SCOPE_VAR(g_mlogLevel >= (level)                            \
            ? new tlogscope((level), (tag), (name), static_cast<int>(thresholdMs), __VA_ARGS__) \
            : nullptr)

#define MLOG(level, tag, ...)                                                        \
    do {                                                                             \
        if (g_mlogLevel >= (level)) mlogPrint((level), (tag), __VA_ARGS__);          \
    } while (0)
#define MLOG_E(tag, ...) MLOG(MLOG_ERROR, tag, __VA_ARGS__)
#define MLOG_W(tag, ...) MLOG(MLOG_WARNING, tag, __VA_ARGS__)
#define MLOG_I(tag, ...) MLOG(MLOG_INFO, tag, __VA_ARGS__)
#define MLOG_D(tag, ...) MLOG(MLOG_DEBUG, tag, __VA_ARGS__)
#define MLOG_V(tag, ...) MLOG(MLOG_VERBOSE, tag, __VA_ARGS__)

// Assertion report: logs source file, function and line, and goes on.
#define ZASSERT(cond)                                                                \
    do {                                                                             \
        if (!(cond) && g_mlogLevel >= MLOG_ASSERT)                                   \
            mlogPrintAt(MLOG_ASSERT, __FILE__, __func__, __LINE__, "%s", "");        \
    } while (0)

// A function that expects its caller to hold a critical section (its name
// ends in NoLock, see vexolib/README.md) checks it with this: logs the lock's
// expression (after the usual ":function:line") when the calling thread does
// not hold it, and goes on.
#define ZASSERT_HELD(cs)                                                             \
    do {                                                                             \
        if (g_mlogLevel >= MLOG_ASSERT && !(cs).heldByCurrentThread())               \
            mlogPrintAt(MLOG_ASSERT, __FILE__, "", -1, ":%s:%d lock not held: %s",   \
                        __func__, __LINE__, #cs);                                    \
    } while (0)

// Unconditional assertion line naming a function, for failure paths.
#define ZASSERT_AT(functionName)                                                     \
    do {                                                                             \
        if (g_mlogLevel >= MLOG_ASSERT)                                              \
            mlogPrintAt(MLOG_ASSERT, __FILE__, (functionName), __LINE__, "%s", "");  \
    } while (0)

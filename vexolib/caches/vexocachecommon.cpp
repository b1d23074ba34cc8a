/*
 * Checks a database file for damage and renames a damaged one out of the way, passes cache state
 * notices on to vexo_notifyState, and converts values between memory and the form the database
 * stores. The set-aside step runs the damage check first and touches the file only when that
 * reports damage. Notices that carry data hand over a heap object together with the function that
 * deletes it. Loads and their waiters meet at one signal shared by the whole process.
 */
#include "vexolib/caches/vexocachecommon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include "zarn_common/mlog.h"
#include "zarn_common/tprocesslifetime.h"

namespace {

bool exists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link still counts as a taken name.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Moves without ever replacing an existing entry.
bool moveNoReplace(const std::string& from, const std::string& to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

void deletePaths(void* data) { delete static_cast<std::vector<TWideString>*>(data); }
void deleteResult(void* data) { delete static_cast<ttidyresult*>(data); }

} // namespace

bool isDatabaseFileDamaged(const std::string& path, std::string* reason)
{
    struct stat st;
    // A missing path or anything but a regular file is reported as undamaged, with the reason left
    // untouched.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool damaged = false;
    std::string text;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                const unsigned char* answer = sqlite3_column_text(statement, 0);
                text = answer ? reinterpret_cast<const char*>(answer) : "";
                damaged = text != "ok";
            }
            sqlite3_finalize(statement);
        }
        // SQLite may open a file without reading it, so a file that is no database often fails
        // only here, with no answer row. Other errors, such as a lock outlasting the ten seconds,
        // do not count as damage.
        if (!damaged && text.empty()) {
            // The low byte is the primary code: the extended code 267 gives 11, SQLITE_CORRUPT.
            int primary = rc & 0xff;
            damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
            text = sqlite3_errmsg(db);
        }
    } else {
        int primary = rc & 0xff;
        damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
        text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    // A failed open can still leave a handle to close; its message was copied into text
    // beforehand.
    if (db)
        sqlite3_close_v2(db);
    if (reason)
        *reason = text;
    return damaged;
}

bool setAsideDamagedDatabase(const std::string& path, const char* tag)
{
    std::string reason;
    if (!isDatabaseFileDamaged(path, &reason))
        return false;
    for (int n = 0; n < 1000; ++n) {
        std::string aside = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
        // Tries ".damaged", then ".damaged.1" up to ".damaged.999"; both names must be free so
        // that a database and its journal keep matching names.
        if (exists(aside) || exists(aside + "-journal"))
            continue;
        if (!moveNoReplace(path, aside)) {
            // Another process may take the name after the check above; the next number is tried
            // then.
            if (errno == EEXIST)
                continue;
            MLOG(MLOG_ERROR, tag, "damaged database %s (%s) cannot be moved aside: %s", path.c_str(),
                 reason.c_str(), strerror(errno));
            return false;
        }
        // A journal left beside the damaged file would be played into the new one.
        if (exists(path + "-journal"))
            moveNoReplace(path + "-journal", aside + "-journal");
        MLOG(MLOG_ERROR, tag, "damaged database %s (%s) moved aside as %s; the cache starts empty", path.c_str(),
             reason.c_str(), aside.c_str());
        return true;
    }
    MLOG(MLOG_ERROR, tag, "damaged database %s: no free name to move it aside", path.c_str());
    return false;
}

void notifyCacheState(tvexostate state, int p1, int p2)
{
    vexo_notifyState(state, p1, p2, nullptr, nullptr);
}

void notifyCacheStatePaths(tvexostate state, int p1, int p2, std::vector<TWideString>* paths)
{
    // The paths must come from new, because deletePaths uses delete; null goes without a deleter.
    vexo_notifyState(state, p1, p2, paths, paths ? deletePaths : nullptr);
}

void notifyCacheStateResult(tvexostate state, int p1, int p2, int written, int dropped, int filesQueued)
{
    ttidyresult* result = new ttidyresult;
    result->written = written;
    result->dropped = dropped;
    result->filesQueued = filesQueued;
    vexo_notifyState(state, p1, p2, result, deleteResult);
}

void storeLe64(uint8_t* out, uint64_t value)
{
    // Lowest byte first on any machine: 0x0102 is stored as 02 01 and six zeros.
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t loadLe64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void storeHash(uint8_t* out, const timagehash& hash)
{
    storeLe64(out, hash.words[0]);
    storeLe64(out + 8, hash.words[1]);
}

std::string likeContainsPattern(const char* filter)
{
    // The filter "5%_a" becomes "%5\%\_a%", which needs ESCAPE '\' in the query; null or empty
    // gives "%%", matching any text.
    std::string pattern("%");
    for (const char* p = filter ? filter : ""; *p; ++p) {
        if (*p == '%' || *p == '_' || *p == '\\')
            pattern += '\\';
        pattern += *p;
    }
    pattern += '%';
    return pattern;
}

zarn::tchangesignal& cacheLoadSignal()
{
    static zarn::tchangesignal& signal = zarn::processLifetime<zarn::tchangesignal>();
    return signal;
}

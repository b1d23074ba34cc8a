/*
 * Provides the path, stat and whole-file helpers of tfileutils, plus a few process-wide queries.
 * Wide forms that touch the disk turn the path into bytes with pathBytes and go on with the byte
 * form or a system call; an empty result means there is no usable path. File records are filled by
 * statEntry, through statx or, where that is not available, fstatat. Reading a whole file goes
 * through openRegularFile, which checks the type on the open descriptor, and then readFully. Apart
 * from the cached processor count, no state is kept between calls.
 */
#include "zarn_common/tfileutils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <atomic>

#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tatomicfile.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/ttextunits_impl.h"
#include "zarn_common/twidestring.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFiletimeEpochOffset = 11644473600LL;

// The fallback for statEntry. Plain stat has no birth time, so the status change time takes its
// place. Kind 2 is a folder and 1 anything else, links and devices included; callers that must
// tell those apart need `mode`.
bool fillFromStat(const struct stat& st, tfileinfo& info, uint32_t* mode)
{
    info.kind = S_ISDIR(st.st_mode) ? 2 : 1;
    info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    info.lastAccessTime = tfileutils::fileTimeFromTimespec(st.st_atim);
    info.lastWriteTime = tfileutils::fileTimeFromTimespec(st.st_mtim);
    info.creationTime = tfileutils::fileTimeFromTimespec(st.st_ctim);
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    if (mode) *mode = st.st_mode;
    return true;
}

struct timespec toTimespec(const struct statx_timestamp& t)
{
    struct timespec ts {};
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

// A relative path has its first name as root, an absolute one "/"; two paths
// with different roots have no relative form.
template <typename C>
std::vector<std::basic_string<C>> splitNames(const C* path)
{
    // Empty names are dropped, so "/a//b/" gives "a" and "b", the same as "a/b"; whether the path
    // was absolute has to be checked separately.
    std::vector<std::basic_string<C>> names;
    const C* p = path;
    while (*p) {
        while (*p == C('/')) ++p;
        const C* start = p;
        while (*p && *p != C('/')) ++p;
        if (p > start) names.emplace_back(start, p - start);
    }
    return names;
}

// Treats the last name of `base` as a file, so the result is relative to the folder holding it.
// For base "/a/b/c.txt" and target "/a/d/e.txt" one name is common; "b" is left with one "../" and
// the result is "../d/e.txt". Without a common root the target comes back unchanged.
template <typename C>
std::basic_string<C> relativePath(const C* base, const C* target)
{
    const bool baseAbsolute = base[0] == C('/');
    const bool targetAbsolute = target[0] == C('/');
    const auto baseNames = splitNames(base);
    const auto targetNames = splitNames(target);
    const bool sameRoot = baseAbsolute == targetAbsolute
        && (baseAbsolute || (!baseNames.empty() && !targetNames.empty() && baseNames[0] == targetNames[0]));
    if (!sameRoot || baseNames.empty()) return std::basic_string<C>(target);
    size_t common = 0;
    // The + 1 keeps the base's file name out of the comparison: with base and target both "/a/f",
    // `common` stops at 1 and the result is "f", not an empty string.
    while (common + 1 < baseNames.size() && common < targetNames.size()
           && baseNames[common] == targetNames[common])
        ++common;
    std::basic_string<C> out;
    for (size_t i = common + 1; i < baseNames.size(); ++i) {
        out += C('.');
        out += C('.');
        out += C('/');
    }
    for (size_t i = common; i < targetNames.size(); ++i) {
        if (i > common) out += C('/');
        out += targetNames[i];
    }
    return out;
}

// A HOME that is missing or not absolute is passed over for the user database, and "/" is the last
// resort.
std::string homeFolder()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

} // namespace

namespace tfileutils {

// Answers an empty string for null as well as for an empty path, so callers need a single check.
std::string pathBytes(const char16_t* path)
{
    if (!path || !path[0]) return std::string();
    TAnsiString bytes = fileNameToBytes(path, -1);
    return std::string(bytes.c_str(), static_cast<size_t>(bytes.length()));
}

TWideString pathWide(const std::string& bytes)
{
    return fileNameToWide(bytes.c_str(), static_cast<int>(bytes.size()));
}

// Keeps a trailing '/', reduced to one: "/a//b///" becomes "/a/b/". walkStart relies on it to
// recognise a folder.
std::string collapseSeparators(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// Puts the current folder in front as text; "..", "." and links are not resolved. When the current
// folder cannot be determined, the path comes back still relative.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    std::string cwd;
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the buffer is too small, so it is doubled and getcwd is tried again; other
        // errors would not go away by repeating.
        if (errno != ERANGE) return path;
        buffer.resize(buffer.size() * 2);
    }
    cwd = buffer.data();
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string dataHomeFolder()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    // The XDG base directory rules tell programs to ignore a relative value, hence the check for
    // '/'. The result may or may not end with '/'.
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = homeFolder();
    if (home.empty() || home.back() != '/') home += '/';
    return home + ".local/share";
}

std::string configHomeFolder()
{
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = homeFolder();
    if (home.empty() || home.back() != '/') home += '/';
    return home + ".config";
}

// Counts 100-nanosecond steps since 1601. The Unix epoch gives 11644473600 * 10000000 =
// 116444736000000000; nanoseconds below a full step are cut off.
zarn_filetime fileTimeFromTimespec(const struct timespec& time)
{
    return (static_cast<int64_t>(time.tv_sec) + kFiletimeEpochOffset) * 10000000LL + time.tv_nsec / 100;
}

// `name` is looked up relative to dirFd unless it is absolute. `info` and `mode` are written only
// on success, so after false they hold what the caller had in them.
bool statEntry(int dirFd, const char* name, bool followLinks, tfileinfo& info, uint32_t* mode)
{
    if (!name || !name[0]) return false;
    const int linkFlag = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    struct statx sx {};
    if (statx(dirFd, name, linkFlag | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        const bool isDir = S_ISDIR(sx.stx_mode);
        info.kind = isDir ? 2 : 1;
        info.size = isDir ? 0 : static_cast<int64_t>(sx.stx_size);
        info.lastAccessTime = fileTimeFromTimespec(toTimespec(sx.stx_atime));
        info.lastWriteTime = fileTimeFromTimespec(toTimespec(sx.stx_mtime));
        // Not every file system records a birth time; stx_mask tells whether it was filled in, and
        // the change time stands in otherwise.
        const bool hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
        info.creationTime = fileTimeFromTimespec(toTimespec(hasBirth ? sx.stx_btime : sx.stx_ctime));
        // makedev builds the number in the form of st_dev, so records from statx and from fstatat
        // can be compared.
        info.device = static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
        info.inode = static_cast<uint64_t>(sx.stx_ino);
        if (mode) *mode = sx.stx_mode;
        return true;
    }
    // Only these two errors say that statx itself is unavailable. Others, such as ENOENT, are
    // about the file and are final.
    if (errno != ENOSYS && errno != EPERM) return false;
    // Kernels or sandboxes without statx.
    struct stat st {};
    if (fstatat(dirFd, name, &st, linkFlag) != 0) return false;
    return fillFromStat(st, info, mode);
}

// The search begins at the second character, so "/a" comes back whole, where extractFileName gives
// "a". For "/a/b" both give "b". The result points into `path`.
const char* getFileName(const char* path)
{
    if (!path || !path[0]) return path;
    const char* name = path;
    for (const char* p = path + 1; *p; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

const char* extractFileName(const char* path)
{
    if (!path) return nullptr;
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char16_t* getFileName(const char16_t* path)
{
    if (!path) return nullptr;
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'/') name = p + 1;
    return name;
}

// Keeps the final '/', so folder and file name can simply be joined again. A path without '/'
// gives an empty string.
TAnsiString getFileDir(const char* path)
{
    if (!path) return TAnsiString();
    const char* slash = strrchr(path, '/');
    return slash ? TAnsiString(path, static_cast<int>(slash - path + 1)) : TAnsiString();
}

TWideString getFileDir(const char16_t* path)
{
    if (!path) return TWideString();
    const char16_t* name = getFileName(path);
    return name > path ? TWideString(path, static_cast<int>(name - path)) : TWideString();
}

// Searches backwards and stops at '/', so a dot in a folder name is not taken: "/a.b/c" has no
// extension. The result points into `path`, so "a.txt." gives "txt." with its last dot.
const char* getFileExt(const char* path)
{
    if (!path || !path[0]) return nullptr;
    const char* p = path + strlen(path) - 1;
    // A name that ends with '.' has its final dot stepped over.
    if (*p == '.') --p;
    for (; p >= path; --p) {
        if (*p == '/') return nullptr;
        if (*p == '.') return p + 1;
    }
    return nullptr;
}

// Here a path ending in '.' has no extension, unlike in the byte form: "a.txt." gives null. For
// ".name" the result is "name".
const char16_t* getFileExt(const char16_t* path)
{
    if (!path || !path[0]) return nullptr;
    const size_t n = ttextunits::unitLength(path);
    if (path[n - 1] == u'.') return nullptr;
    for (const char16_t* p = path + n - 1; p >= path; --p) {
        if (*p == u'/') return nullptr;
        if (*p == u'.') return p + 1;
    }
    return nullptr;
}

TWideString upperExtension(const char16_t* path)
{
    const char16_t* ext = getFileExt(path);
    return ext ? TWideString(ext).toUpperAscii() : TWideString();
}

TAnsiString getFileDrive(const char*) { return TAnsiString(); }
TWideString getFileDrive(const char16_t*) { return TWideString(); }

TAnsiString getRelativePath(const char* baseFile, const char* target)
{
    if (!baseFile || !target) return TAnsiString();
    const std::string out = relativePath(baseFile, target);
    return TAnsiString(out.c_str(), static_cast<int>(out.size()));
}

TWideString getRelativePath(const char16_t* baseFile, const char16_t* target)
{
    if (!baseFile || !target) return TWideString();
    const std::u16string out = relativePath(baseFile, target);
    return TWideString(out.c_str(), static_cast<int>(out.size()));
}

TAnsiString makeRelativePath(const TAnsiString& baseFile, const TAnsiString& target)
{
    return getRelativePath(baseFile.c_str(), target.c_str());
}

// Creates the missing folders from the top down: "/a//b" tries "/a", then "/a/b". Folders made
// before a failure stay. A path without names, such as "/", answers false.
bool forceCreateDir(const char* path)
{
    if (!path || !path[0]) return false;
    std::string prefix;
    int levels = 0;
    const char* p = path;
    while (*p) {
        const char* runStart = p;
        while (*p == '/') ++p;
        if (!*p) break;
        const char* nameStart = p;
        while (*p && *p != '/') ++p;
        // The '/' is added only where the path had one, so a relative "a/b" starts with "a" and
        // not "/a".
        if (nameStart > runStart) prefix += '/';
        prefix.append(nameStart, p - nameStart);
        ++levels;
        if (access(prefix.c_str(), F_OK) == 0) continue;
        struct stat st {};
        // Another process may create the folder between access and mkdir; EEXIST is therefore
        // accepted when a folder is there now.
        if (mkdir(prefix.c_str(), 0777) != 0
            && !(errno == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
            MLOG(MLOG_ERROR, "zarn.file", "force create:%s", prefix.c_str());
            return false;
        }
        MLOG(MLOG_DEBUG, "zarn.file", "force create:%s", prefix.c_str());
    }
    return levels > 0;
}

bool forceCreateDir(const char16_t* path)
{
    const std::string bytes = pathBytes(path);
    return forceCreateDir(bytes.c_str());
}

bool checkFileRights(const char* path)
{
    if (!path || !path[0]) return true;
    struct stat st {};
    // A file that does not exist yet counts as having the rights; other stat errors do not.
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISREG(st.st_mode)) return false;
    const int probe = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
    if (st.st_size == 0) return true;
    // "rb+" asks for reading and writing without creating or truncating the file, so the test
    // leaves its contents alone. The "e" sets close-on-exec.
    FILE* file = fopen(path, "rb+e");
    if (!file) {
        MLOG(MLOG_INFO, nullptr, "nofilerights:%s", path);
        return false;
    }
    unsigned char first = 0;
    const bool readable = fread(&first, 1, 1, file) == 1;
    fclose(file);
    if (!readable) MLOG(MLOG_INFO, nullptr, "nofilerights:%s", path);
    return readable;
}

bool checkFileRights(const char16_t* path)
{
    if (!path || !path[0]) return true;
    return checkFileRights(pathBytes(path).c_str());
}

// Both an empty file and a failure answer 0; `ok` tells them apart. Links are followed, and
// anything but a regular file fails.
int64_t getFileSize(const char16_t* path, bool* ok)
{
    if (ok) *ok = false;
    const std::string bytes = pathBytes(path);
    struct stat st {};
    if (bytes.empty() || stat(bytes.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (ok) *ok = true;
    return static_cast<int64_t>(st.st_size);
}

// Answers 1 or 0. A link is described itself, not its target. A path under four characters is
// logged but still looked up.
int getFileInfo(const char* path, tfileinfo& info)
{
    if (!path) {
        MLOG(MLOG_WARNING, "tfileutils", "tfileutils::getFileInfo,invalid filename:%s", "");
        return 0;
    }
    if (strlen(path) < 4) MLOG(MLOG_WARNING, "tfileutils", "tfileutils::getFileInfo,invalid filename:%s", path);
    return statEntry(AT_FDCWD, path, false, info) ? 1 : 0;
}

int getFileInfo(const char16_t* path, tfileinfo& info)
{
    if (!path) return getFileInfo(static_cast<const char*>(nullptr), info);
    return getFileInfo(pathBytes(path).c_str(), info);
}

TWideString getModuleFileName()
{
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return TWideString();
        // readlink cuts a long result without an error and adds no NUL. A completely filled buffer
        // may thus hold a shortened path, so it is doubled and read again.
        if (static_cast<size_t>(n) < buffer.size()) return pathWide(std::string(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

// Answers an open descriptor, which the caller must close, or -1 for a failed open or anything but
// a regular file.
int openRegularFile(const char* path, int64_t* size)
{
    if (size) *size = 0;
    if (!path || !path[0]) return -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. It is cleared again once
    // the file is known to be regular.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // The check uses the descriptor, not the path, so it holds for the file actually opened even
    // if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = static_cast<int64_t>(st.st_size);
    return fd;
}

// Reads at most `limit` bytes and does not report that more were there. False means the file could
// not be opened; a short or failed read shows only in the size of `bytes`.
bool readRegularFile(const char* path, size_t limit, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    int64_t size = 0;
    const int fd = openRegularFile(path, &size);
    if (fd < 0) return false;
    // The size may change while the file is read: it only sizes the buffer.
    bytes.resize(std::min(limit, static_cast<size_t>(size)));
    const int64_t done = readFully(fd, bytes.data(), bytes.size());
    close(fd);
    bytes.resize(done > 0 ? static_cast<size_t>(done) : 0);
    return true;
}

// Repeats read until n bytes are there or the file ends. It answers -1 only when nothing was read
// before the error; a later error gives the count so far, so callers compare the result with n.
int64_t readFully(int fd, void* buffer, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = read(fd, static_cast<uint8_t*>(buffer) + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

// As readFully, but pread leaves the descriptor's file position alone, so threads can share one
// descriptor. The offset advances by `done` after a partial read.
int64_t readFullyAt(int fd, void* buffer, size_t n, int64_t offset)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, n - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

} // namespace tfileutils

// Answers the bytes written, -1 without a usable path, -2 when the file cannot be opened and -3
// when writing or committing fails. Null data or a negative size writes an empty file and answers
// 0.
int64_t mwriteFile(const char16_t* path, const void* data, int64_t size)
{
    const std::string bytes = tfileutils::pathBytes(path);
    MLOG_SCOPE_F(MLOG_DEBUG, "zarn.file", "mwriteFile", "size:%u,name:%s",
                 static_cast<unsigned>(size), bytes.c_str());
    if (bytes.empty()) return -1;
    if (!data || size < 0) size = 0;
    tatomicfile file;
    if (!file.open(bytes)) return -2;
    if (size > 0 && !file.write(data, size)) return -3;
    if (!file.commit(false)) return -3;
    return size;
}

// Answers the length, and the caller must free() the buffer. 0 means no path or no `out`, -1 not
// opened or not a regular file, -2 empty, -4 out of memory or not fully read. `out` is null in
// each failing case.
int64_t mreadFile(const char* path, char** out)
{
    if (out) *out = nullptr;
    if (!path || !path[0] || !out) return 0;
    int64_t length = 0;
    const int fd = tfileutils::openRegularFile(path, &length);
    if (fd < 0) return -1;
    if (length < 1) {
        close(fd);
        return -2;
    }
    // Two bytes more than the file, both set to zero, so the contents end in a NUL whether they
    // are used as bytes or as UTF-16.
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(length) + 2));
    if (!buffer) {
        close(fd);
        return -4;
    }
    const int64_t done = tfileutils::readFully(fd, buffer, static_cast<size_t>(length));
    close(fd);
    // A file that shrank since its size was taken fails as a whole; no partial contents are handed
    // out.
    if (done != length) {
        free(buffer);
        return -4;
    }
    buffer[length] = 0;
    buffer[length + 1] = 0;
    *out = buffer;
    return length;
}

int64_t mreadFile(const char16_t* path, char** out)
{
    if (out) *out = nullptr;
    if (!path || !path[0]) return 0;
    return mreadFile(tfileutils::pathBytes(path).c_str(), out);
}

TWideString getCommonDataFolder()
{
    // Ends with '/', ready for a file name to be appended. The folder is not created here.
    return tfileutils::pathWide(tfileutils::dataHomeFolder() + "/dulkavon/");
}

unsigned getProcessorCount()
{
    // Every thread computes the same value; the cache only saves the call.
    static std::atomic<unsigned> cached { 0 };
    unsigned count = cached.load(std::memory_order_relaxed);
    if (count) return count;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors the calling thread may run on, so a process limited to 2 of 8 gets 2.
    // The online count is used when this call fails, and 1 as the last resort.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
    if (!count) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    cached.store(count, std::memory_order_relaxed);
    return count;
}

TAnsiString getLastErrorText()
{
    // errno is saved first, since later calls may change it. Call this directly after the failing
    // call for the same reason.
    const int code = errno;
    char buffer[256];
    // This form of strerror_r may return a fixed text and leave `buffer` untouched, so the
    // returned pointer is what gets used.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    TAnsiString out;
    out.format("error %d: %s", code, text);
    return out;
}

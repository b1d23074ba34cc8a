#include "vexolib/results/vexomovefile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int renameNoReplace(const char* source, const char* target)
{
    return renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE);
}

std::atomic<trenamenoreplace> g_rename { nullptr };

tmoveresult fail(std::string* error, const std::string& what, int code)
{
    if (error)
        *error = what + ": " + strerror(code);
    return mrFailed;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the new name durable before the source's name is removed.
void syncFolder(const std::string& path)
{
    int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool copyData(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(to, buffer, got))
            return false;
    }
}

// The copy is made under the target name with O_EXCL, so an existing file is
// never touched; on any failure the partial copy (ours) is removed and the
// source stays.
tmoveresult copyThenUnlink(const std::string& source, const std::string& target, std::string* error)
{
    int from = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return fail(error, "cannot open " + source, errno);
    struct stat facts {};
    if (fstat(from, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        int code = errno ? errno : EINVAL;
        close(from);
        return fail(error, "not a regular file: " + source, code);
    }
    int to = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, facts.st_mode & 07777);
    if (to < 0) {
        int code = errno;
        close(from);
        if (code == EEXIST)
            return mrTargetExists;
        return fail(error, "cannot create " + target, code);
    }
    const struct timespec times[2] = { facts.st_atim, facts.st_mtim };
    bool ok = copyData(from, to) && futimens(to, times) == 0 && fsync(to) == 0;
    int code = errno;
    close(from);
    if (close(to) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        unlink(target.c_str());
        return fail(error, "copy to " + target + " failed", code);
    }
    syncFolder(target);
    if (unlink(source.c_str()) != 0) {
        // Both names hold the data; keep the source and drop our copy so the
        // move reads as not done.
        code = errno;
        unlink(target.c_str());
        return fail(error, "cannot remove " + source, code);
    }
    return mrMoved;
}

} // namespace

tmoveresult vexo_moveFile(const std::string& source, const std::string& target, std::string* error)
{
    if (source.empty() || target.empty())
        return fail(error, "empty path", EINVAL);
    trenamenoreplace rename = g_rename.load();
    if ((rename ? rename : renameNoReplace)(source.c_str(), target.c_str()) == 0)
        return mrMoved;
    int code = errno;
    if (code == EEXIST)
        return mrTargetExists;
    // EXDEV: another file system. EINVAL or ENOSYS: a file system without
    // RENAME_NOREPLACE; the exclusive copy keeps the no-replace promise.
    if (code == EXDEV || code == EINVAL || code == ENOSYS)
        return copyThenUnlink(source, target, error);
    return fail(error, "rename " + source + " to " + target, code);
}

void vexo_setRenameForTesting(trenamenoreplace rename)
{
    g_rename.store(rename);
}

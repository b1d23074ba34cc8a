/*
 * Moves one file, link or folder into a trash folder by renaming it. trashFile() makes the path
 * absolute, resolves its folder part and compares device numbers to choose between the home trash
 * and a .Trash-UID folder at the top of the file's mount. The chosen folder is prepared before
 * moveIntoTrash() claims a name with a .trashinfo record and renames the original to that name
 * under files/. The record has to come first and is removed again when the rename fails. The
 * helpers share no state; trashFile() reports failure as false, with text in the optional error
 * string.
 */
#include "zarn_common/ttrash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarn_common/tfileutils.h"

namespace {

// Room for ".trashinfo" and a collision number within NAME_MAX.
constexpr size_t kMaxStemBytes = 200;
// At this limit the longest record name is 200 + 7 (".100000") + 10 (".trashinfo") = 217 bytes,
// within the 255 of NAME_MAX on Linux.
constexpr int kMaxCollisions = 100000;

bool fail(std::string* error, const std::string& what, int code)
{
    if (error) *error = what + ": " + strerror(code);
    return false;
}

std::string parentOf(const std::string& path)
{
    // A path directly under the root and one without a slash both give "/", where the loops that
    // climb with this function stop.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Cuts at a UTF-8 character boundary.
std::string shortenName(const std::string& name)
{
    if (name.size() <= kMaxStemBytes) return name;
    // A three-byte character at bytes 199 to 201 makes name[200] a continuation byte; n steps back
    // to 199 and the whole character is left out.
    size_t n = kMaxStemBytes;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// "photo.jpg", "photo.2.jpg", "photo.3.jpg", ...
std::string candidateName(const std::string& name, int attempt)
{
    if (attempt == 1) return name;
    const size_t dot = name.rfind('.');
    const std::string number = "." + std::to_string(attempt);
    // A leading dot does not count as an extension: ".profile" becomes ".profile.2", while
    // "a.tar.gz" becomes "a.tar.2.gz".
    if (dot == std::string::npos || dot == 0) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

bool makeFolder(const std::string& path, mode_t mode, std::string* error)
{
    if (mkdir(path.c_str(), mode) == 0) return true;
    struct stat st {};
    // stat() follows links, so a link to a folder is accepted; a plain file under this name is
    // reported as ENOTDIR.
    if (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return fail(error, "cannot create trash folder " + path, errno == EEXIST ? ENOTDIR : errno);
}

// The nearest existing folder at or above `path`.
bool deviceOfNearest(std::string path, dev_t& device)
{
    for (;;) {
        struct stat st {};
        // The trash may not exist yet; it would be created on the file system of the nearest
        // ancestor, so that one's device decides.
        if (stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (path == "/" || path.empty()) return false;
        path = parentOf(path);
    }
}

// The highest folder above the file that is still on its file system.
std::string mountTop(const std::string& folder, dev_t device)
{
    std::string top = folder;
    while (top != "/") {
        const std::string parent = parentOf(top);
        struct stat st {};
        // With a volume mounted at /mnt/disk, /mnt/disk/a climbs to /mnt/disk and stops there,
        // because /mnt is on another device.
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
        top = parent;
    }
    return top;
}

bool prepareHomeTrash(const std::string& trash, std::string* error)
{
    const std::string dataHome = parentOf(trash);
    struct stat st {};
    if (stat(dataHome.c_str(), &st) != 0 && !tfileutils::forceCreateDir(dataHome.c_str()))
        return fail(error, "cannot create " + dataHome, errno);
    return makeFolder(trash, 0700, error) && makeFolder(trash + "/files", 0700, error)
        && makeFolder(trash + "/info", 0700, error);
}

// $topdir/.Trash-$uid must be our own real folder, not a link someone left.
bool prepareVolumeTrash(const std::string& trash, std::string* error)
{
    if (mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return fail(error, "cannot create " + trash, errno);
    struct stat st {};
    // lstat() describes a link itself, so S_ISDIR fails for a link to a folder; the owner test
    // turns down a folder made by another user.
    if (lstat(trash.c_str(), &st) != 0) return fail(error, "cannot examine " + trash, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return fail(error, "unusable trash " + trash, EPERM);
    return makeFolder(trash + "/files", 0700, error) && makeFolder(trash + "/info", 0700, error);
}

std::string deletionDate()
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    const char* p = text.c_str();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could go on without progress.
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Never over an existing entry; file systems without RENAME_NOREPLACE get a
// check just before a plain rename.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    // rename() would replace an existing target; lstat() also sees a link whose target is missing.
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool moveIntoTrash(const std::string& original, const std::string& trash, std::string* error)
{
    const std::string stem = shortenName(original.substr(original.rfind('/') + 1));
    // Records the full original path, not the shortened stem.
    const std::string info = "[Trash Info]\nPath=" + tfileutils::percentEncodePath(original)
        + "\nDeletionDate=" + deletionDate() + "\n";
    for (int attempt = 1; attempt <= kMaxCollisions; ++attempt) {
        const std::string name = candidateName(stem, attempt);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // The .trashinfo claims the name first, so two processes never pick the same one.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(error, "cannot write " + infoPath, errno);
        }
        const bool written = writeAll(fd, info);
        // Saved before close(), which may change errno.
        const int writeError = errno;
        if (close(fd) != 0 || !written) {
            unlink(infoPath.c_str());
            return fail(error, "cannot write " + infoPath, written ? EIO : writeError);
        }
        const int rc = renameNoReplace(original, trash + "/files/" + name);
        if (rc == 0) return true;
        // Without the file the record would describe nothing. EEXIST means files/ holds an entry
        // that has no record, so the next number is tried.
        unlink(infoPath.c_str());
        if (rc != EEXIST) return fail(error, "cannot move " + original + " to " + trash, rc);
    }
    return fail(error, "no free name in " + trash, EEXIST);
}

} // namespace

std::string ttrash::homeTrashFolder() { return tfileutils::dataHomeFolder() + "/Trash"; }

bool ttrash::trashFile(const std::string& path, std::string* error)
{
    std::string absolute = tfileutils::absolutePath(tfileutils::collapseSeparators(path));
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    const std::string name = absolute.substr(absolute.rfind('/') + 1);
    if (absolute.empty() || name.empty() || name == "." || name == "..")
        return fail(error, "cannot trash " + path, EINVAL);
    // Only the folder is resolved: the last component stays as given, so a link is moved itself
    // and not its target.
    char* real = realpath(parentOf(absolute).c_str(), nullptr);
    if (!real) return fail(error, "cannot find " + path, errno);
    const std::string folder = real;
    free(real);
    const std::string original = joinPath(folder, name);
    struct stat st {};
    if (lstat(original.c_str(), &st) != 0) return fail(error, "cannot find " + original, errno);

    const std::string homeTrash = homeTrashFolder();
    dev_t homeDevice = 0;
    std::string trash;
    if (deviceOfNearest(homeTrash, homeDevice) && homeDevice == st.st_dev) {
        trash = homeTrash;
        if (!prepareHomeTrash(trash, error)) return false;
    } else {
        trash = joinPath(mountTop(folder, st.st_dev), ".Trash-" + std::to_string(getuid()));
        if (!prepareVolumeTrash(trash, error)) return false;
    }
    // The added "/" keeps a sibling such as Trash2 from matching Trash.
    if (original == trash || original.compare(0, trash.size() + 1, trash + "/") == 0)
        return fail(error, "already in the trash: " + original, EINVAL);
    return moveIntoTrash(original, trash, error);
}

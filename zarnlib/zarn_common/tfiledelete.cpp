/*
 * Deletes lists of paths, through ttrash or by removing the entries directly.
 * TWideStrings::deleteFileList filters its paths and passes them in batches to deleteFilesLine,
 * which splits a batch again, deletes path after path and collects the failures. For deletion for
 * good, removeEntry and removeFolderContents call each other down the tree, working relative to
 * open folder descriptors. A failure does not stop the remaining paths or entries; it turns the
 * final answer to false.
 */
#include "zarn_common/tfiledelete.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/ttextunits_impl.h"
#include "zarn_common/ttrash.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/twidestrings.h"

namespace {

constexpr int kBatchSize = 500;

bool removeEntry(int parentFd, const char* name);

// Takes over folderFd: closedir closes it through `dir`, and when fdopendir fails it is closed by
// hand.
bool removeFolderContents(int folderFd)
{
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return false;
    }
    // The names are collected before the first removal, because readdir makes no promise about
    // entries that change while the folder is being read.
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    bool ok = true;
    // removeEntry stands to the left of &&, so the remaining names are still tried after a
    // failure.
    for (const std::string& name : names) ok = removeEntry(dirfd(dir), name.c_str()) && ok;
    closedir(dir);
    return ok;
}

bool removeEntry(int parentFd, const char* name)
{
    struct stat st {};
    // Without following links, a link to a folder counts as a plain entry here: the link is
    // unlinked and its target stays.
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlinkat(parentFd, name, 0) == 0;
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool emptied = removeFolderContents(fd);
    return unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && emptied;
}

} // namespace

bool removeForGood(const char* path)
{
    if (!path || !path[0]) return false;
    return removeEntry(AT_FDCWD, path);
}

bool deleteFilesLine(const char16_t* list, int units, bool toRecycleBin, TWideStrings* failed)
{
    if (!list || !list[0]) return false;
    MLOG_SCOPE(19, "zarn.fileop", "deleteFilesLine");
    // For "a", NUL, "b", NUL the caller passes 4 units: `start` goes 0, 2, 4 and the loop ends at
    // `count`. An empty path, that is two NULs in a row, ends it earlier.
    const size_t count = units > 0 ? static_cast<size_t>(units) : ttextunits::unitLength(list);
    std::u16string paths(list, count);
    paths.append(2, u'\0');
    bool ok = true;
    for (size_t start = 0; start < count && paths[start];) {
        const size_t length = ttextunits::unitLength(paths.c_str() + start);
        const char16_t* path = paths.c_str() + start;
        const std::string bytes = tfileutils::pathBytes(path);
        if (start == 0) MLOG(20, "zarn.fileop", "delete files pattern:%s", bytes.c_str());
        std::string error;
        bool done = false;
        if (toRecycleBin) {
            done = ttrash::trashFile(bytes, &error);
        } else {
            done = removeForGood(bytes.c_str());
            if (!done) error = strerror(errno);
        }
        if (!done) {
            ok = false;
            MLOG(MLOG_ERROR, "zarn.fileop", "%s failed:%s,%s", toRecycleBin ? "trash" : "delete", bytes.c_str(),
                 error.c_str());
            MLOG(18, "zarn.fileop", "deleteFilesLine, failed:0x%x,%s", static_cast<unsigned>(errno), bytes.c_str());
            if (failed) failed->add(path);
        }
        start += length + 1;
    }
    return ok;
}

bool TWideStrings::deleteFileList(bool toRecycleBin, TWideStrings* failed) const
{
    std::u16string batch;
    int inBatch = 0;
    bool ok = true;
    // Each path once: a second entry would fail after the first went away.
    std::unordered_set<std::u16string> handled;
    auto flush = [&]() {
        if (inBatch == 0) return;
        // The batch size includes the NUL after the last path, as deleteFilesLine expects of
        // `units`.
        if (!deleteFilesLine(batch.c_str(), static_cast<int>(batch.size()), toRecycleBin, failed)) ok = false;
        // Handled names are never sent again, whatever the batch's result.
        batch.clear();
        inBatch = 0;
    };
    for (int i = 0; i < count(); ++i) {
        const TWideString& path = (*this)[i];
        const std::string bytes = tfileutils::pathBytes(path.c_str());
        MLOG(MLOG_INFO, "zarn.fileop", "will del:%s", bytes.c_str());
        struct stat st {};
        // A path that lstat cannot find is skipped without counting as a failure. lstat, unlike
        // stat, still finds a link whose target is gone.
        if (bytes.empty() || lstat(bytes.c_str(), &st) != 0) continue;
        std::u16string key(path.c_str(), static_cast<size_t>(path.length()));
        if (!handled.insert(key).second) continue;
        batch += key;
        batch += u'\0';
        if (++inBatch == kBatchSize) flush();
    }
    flush();
    return ok;
}

// The master's folder scan: which files of the folder list take part.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/core/vexonotify.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestrings.h"

namespace {

const char* const TAG = "vaxi.findthr";

// User texts of the log notifier, in the ANSI code page.
const char* const kEntryMissing = "搜索的文件夹不存在";
const char* const kEntryUnreadable = "无法读取搜索的文件夹";
const char* const kEntryTooLong = "搜索的文件夹路径太长";
const char* const kCompareIndexOutside = "对比文件夹的序号超出文件夹列表";

struct tfolderid {
    dev_t device { 0 };
    ino_t inode { 0 };
    bool known { false };
};

tscanidentity identityOf(const struct stat& st)
{
    return tscanidentity { uint64_t(st.st_dev), uint64_t(st.st_ino) };
}

tscanidentity identityOf(const tfileinfo& info)
{
    return tscanidentity { info.device, info.inode };
}

// What one walk needs besides the folder: where taken files go, the worker
// whose stop request ends it, the extension list and the user's own trash.
struct twalk {
    std::vector<tvexoitem*>* target { nullptr };
    findimages_thread* worker { nullptr };
    std::u16string extensions;
    tfolderid homeTrash;
    // Files and folders met so far, by device and inode: a folder listed
    // twice, through a link or a bind mount, or a hard link, is one file.
    tscanseen* seen { nullptr };

    bool stopped() const { return worker && worker->endRequested(); }
};

std::string toBytes(const TWideString& path)
{
    TAnsiString bytes = fileNameToBytes(path);
    return std::string(bytes.c_str(), size_t(bytes.length()));
}

TWideString toWide(const std::string& bytes)
{
    return fileNameToWide(bytes.c_str(), int(bytes.size()));
}

tfolderid homeTrashFolder()
{
    tfolderid id;
    struct stat st;
    std::string path = tfileutils::dataHomeFolder() + "/Trash";
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.known = true;
    }
    return id;
}

// Folders never walked: the recycle bin of Windows volumes ("$RECYCLE",
// upper case as Windows writes it) and the freedesktop trash folders (".Trash",
// ".Trash-<uid>" at a volume's top, the user's own under $XDG_DATA_HOME), so a
// search of a parent folder does not bring back what the user just deleted.
bool isSkippedFolder(const tfolderentry& folder, const twalk& walk)
{
    const char* name = folder.name;
    if (std::strncmp(name, "$RECYCLE", 8) == 0)
        return true;
    if (std::strcmp(name, ".Trash") == 0)
        return true;
    if (std::strncmp(name, ".Trash-", 7) == 0 && name[7]) {
        const char* p = name + 7;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (!*p)
            return true;
    }
    return walk.homeTrash.known && folder.device == uint64_t(walk.homeTrash.device)
        && folder.inode == uint64_t(walk.homeTrash.inode);
}

// ".EXT " as the extension lists hold it; empty when the name has none.
std::u16string extensionEntry(const char16_t* path)
{
    TWideString ext = tfileutils::upperExtension(path);
    if (ext.isEmpty())
        return std::u16string();
    return u"." + std::u16string(ext.c_str(), size_t(ext.length())) + u" ";
}

bool isTakenFile(const char16_t* path, int64_t size, const twalk& walk)
{
    if (walk.extensions.empty())
        return false;
    std::u16string entry = extensionEntry(path);
    if (entry.empty() || walk.extensions.find(entry) == std::u16string::npos)
        return false;
    if (g_min_file_size_kb != 0 && size < int64_t(g_min_file_size_kb) * 1000)
        return false;
    if (entry == u".DAT ")
        return isWeChatDatFile(path, nullptr) != nullptr;
    return true;
}

void takeFile(const char16_t* path, const tfileinfo& info, twalk& walk)
{
    if (info.size == 0)
        return;
    if (!isTakenFile(path, info.size, walk)) {
        findimages_thread::notifyProgress(csScanning, tfileutils::getFileDir(path).c_str());
        return;
    }
    if (!walk.seen->files.insert(identityOf(info)).second)
        return;
    tvexoitem* item = new tvexoitem;
    item->setPath(path);
    item->size = info.size;
    item->time = uint64_t(info.lastWriteTime);
    item->kind = isVideoFile(path) ? 1 : 0;
    walk.target->push_back(item);
    findimages_thread::notifyProgress(csScanning, item->path);
}

// Files of `folder` (ending with '/') whose names match `pattern` (null or
// "*": every name), through the base library's walk: entries in byte order of
// their names, symbolic links neither followed nor taken (a link and its
// target would pair as identical files, and a link loop would never end),
// only regular files taken. With `recurse` every folder below is walked too,
// but trash folders; a pattern other than "*" narrows the folder's own
// entries only.
bool walkFolder(const std::string& folder, const char* pattern, bool recurse, twalk& walk)
{
    const std::string opened = folder.empty() ? std::string("./") : folder;
    int fd = open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        MLOG(MLOG_WARNING, TAG, "cannot read folder:%s,%s", folder.c_str(), strerror(error));
        errno = error;
        return false;
    }
    close(fd);
    // A folder met before under another path is not walked again (a bind
    // mount inside itself would never end); only a walk that takes every
    // entry counts, so a narrower pattern never hides a folder from a wider one.
    const bool everyEntry = !pattern || std::strcmp(pattern, "*") == 0;
    const bool countFolders = recurse && everyEntry;
    const std::string start = everyEntry ? opened : opened + pattern;
    tfileutils::searchFiles(
        [&walk](const char16_t* path, const tfileinfo& info) {
            if (walk.stopped())
                return 0;
            takeFile(path, info, walk);
            return 1;
        },
        toWide(start).c_str(), nullptr,
        [&walk, recurse, countFolders](const tfolderentry& folder) {
            if (walk.stopped())
                return false;
            if (folder.depth > 0 && (!recurse || isSkippedFolder(folder, walk)))
                return false;
            return !countFolders || walk.seen->folders.insert(tscanidentity { folder.device, folder.inode }).second;
        });
    return true;
}

// One file given by its path (a link is not taken). False when there is no
// such file.
bool walkSingleFile(const std::string& path, twalk& walk)
{
    tfileinfo info;
    uint32_t mode = 0;
    if (!tfileutils::statEntry(AT_FDCWD, path.c_str(), false, info, &mode))
        return false;
    if (S_ISREG(mode))
        takeFile(toWide(path).c_str(), info, walk);
    return true;
}

// Folder entry as the user gave it -> path and pattern of the walk.
void normaliseFolderEntry(const TWideString& entry, TWideString& path, const char16_t*& pattern)
{
    path = entry;
    pattern = nullptr;
    std::u16string text = toKey(entry);
    if (text.find(u'*') != std::u16string::npos)
        return;
    if (!text.empty() && text.back() == u'/') {
        pattern = u"*";
        return;
    }
    // A folder the user lists is followed when it is a symbolic link; links
    // inside it are not.
    struct stat st;
    if (stat(toBytes(entry).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        path += u'/';
        pattern = u"*";
    }
}

// A listed folder the search cannot read is reported to the application, so
// the user does not take an empty result for "no duplicates".
void reportUnreadableEntry(const TWideString& entry, int error)
{
    TAnsiString bytes = fileNameToBytes(entry);
    MLOG(MLOG_ERROR, TAG, "cannot search:%s,%s", bytes.c_str(), strerror(error));
    const char* text = error == ENOENT || error == ENOTDIR ? kEntryMissing
                     : error == ENAMETOOLONG              ? kEntryTooLong
                                                          : kEntryUnreadable;
    TAnsiString notice(text);
    notice.utf8ToAnsi();
    vexo_notifyLog(llError, notice, entry);
}

void walkEntry(std::vector<tvexoitem*>& target, findimages_thread* master, const TWideString& entry,
               const TWideString& extensions, tscanseen& seen)
{
    TWideString path;
    const char16_t* pattern = nullptr;
    normaliseFolderEntry(entry, path, pattern);
    errno = 0;
    if (!findFilesInFolder(target, master, path, pattern, extensions, &seen))
        reportUnreadableEntry(entry, errno ? errno : ENOENT);
}

// Files of a given to-compare list that name a file met before are dropped;
// the others are marked as met, so the folder walk does not take them again.
void markCompareFiles(std::vector<tvexoitem*>& files, tscanseen& seen)
{
    std::vector<tvexoitem*> kept;
    kept.reserve(files.size());
    for (tvexoitem* item : files) {
        struct stat st;
        if (stat(toBytes(TWideString(item->path)).c_str(), &st) == 0 && !seen.files.insert(identityOf(st)).second)
            delete item;
        else
            kept.push_back(item);
    }
    files.swap(kept);
}

TWideString extensionsForKinds(bool pictures, bool videos)
{
    TWideString list;
    if (pictures)
        list += kPictureExtensions;
    if (videos)
        list += kVideoExtensions;
    return list;
}

// Keeps the files whose upper-cased name occurs at least twice: the later
// occurrences first, then the first occurrences, each in scan order.
void sameNameCut(std::vector<tvexoitem*>& files)
{
    std::unordered_map<TWideString, bool> duplicated;
    std::vector<tvexoitem*> kept, stayed;
    for (tvexoitem* item : files) {
        TWideString name = upperFileName(item->path);
        auto found = duplicated.find(name);
        if (found == duplicated.end()) {
            duplicated.emplace(name, false);
            stayed.push_back(item);
        } else {
            found->second = true;
            kept.push_back(item);
        }
    }
    for (tvexoitem* item : stayed) {
        if (duplicated[upperFileName(item->path)])
            kept.push_back(item);
        else
            delete item;
    }
    files.swap(kept);
}

void dropFilesOfCompareList(tsearchstate& state)
{
    tlogscope scope(MLOG_DEBUG, TAG, "delete dup files in to-compare list");
    std::unordered_set<std::u16string> paths;
    for (tvexoitem* item : state.compareFilesOwn)
        paths.insert(toKey(item->path));
    std::vector<tvexoitem*> kept;
    kept.reserve(state.allFiles.size());
    for (tvexoitem* item : state.allFiles) {
        if (paths.count(toKey(item->path)))
            delete item;
        else
            kept.push_back(item);
    }
    state.allFiles.swap(kept);
}

void reportCompareIndexOutside(int index)
{
    MLOG(MLOG_ERROR, TAG, "preparingFindFiles:compare list index %d outside the folder list", index);
    TAnsiString notice(kCompareIndexOutside);
    notice.utf8ToAnsi();
    notice += ":";
    notice += std::to_string(index).c_str();
    vexo_notifyLog(llError, notice, TWideString());
}

} // namespace

TWideString upperFileName(const char16_t* path)
{
    TWideString name(tfileutils::getFileName(path));
    name.toUpperAscii();
    return name;
}

void removeExcludedExts(TWideString& extensionList)
{
    TWideStrings parts;
    parts.split(searchState().excludedExts.c_str());
    for (int i = 0; i < parts.count(); ++i) {
        TWideString part = parts[i];
        if (part.isEmpty())
            continue;
        TWideString find(u" .");
        find += part.toUpperAscii();
        find += u' ';
        extensionList.replaceAll(find.c_str(), u" ");
    }
}

bool findFilesInFolder(std::vector<tvexoitem*>& target, findimages_thread* worker, const TWideString& path,
                       const char16_t* pattern, const TWideString& extensionList, tscanseen* seen)
{
    tscanseen ownSeen;
    twalk walk;
    walk.seen = seen ? seen : &ownSeen;
    walk.target = &target;
    walk.worker = worker;
    walk.extensions = toKey(extensionList);
    walk.homeTrash = homeTrashFolder();
    std::string bytes = toBytes(path);
    if (pattern) {
        std::string folder = bytes;
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        TAnsiString narrowPattern = fileNameToBytes(pattern);
        return walkFolder(folder, narrowPattern.c_str(), true, walk);
    }
    size_t slash = bytes.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : bytes.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
    if (last.find('*') != std::string::npos) {
        // A pattern entry names files of its folder only: a folder that
        // matches would be walked without a pattern, which finds nothing.
        return walkFolder(folder, last.c_str(), false, walk);
    }
    return walkSingleFile(bytes, walk);
}

void preparingFindFiles(findimages_thread* master)
{
    tlogscope scope(MLOG_DEBUG, TAG, "preparingFindFiles");
    MLOG(MLOG_INFO, TAG, "%s", "start finding file list...");
    findimages_thread::notifyDirect(csHashProgress, 0, 0, nullptr);
    tsearchstate& state = searchState();
    state.extensionList = extensionsForKinds((state.typeFlags & VEXO_SEARCH_PICTURES) != 0,
                                             (state.typeFlags & VEXO_SEARCH_VIDEOS) != 0);
    removeExcludedExts(state.extensionList);
    tscanseen seen;
    int index = state.compareIndex;
    if (index >= 0 && index < int(state.folders.size()))
        walkEntry(state.compareFilesOwn, master, state.folders[size_t(index)], state.extensionList, seen);
    else if (index >= 0)
        reportCompareIndexOutside(index);
    else if (state.listMode)
        markCompareFiles(state.compareFilesOwn, seen);
    if (state.listMode) {
        bool pictures = false, videos = false;
        for (tvexoitem* item : state.compareFilesOwn)
            (item->kind == 1 ? videos : pictures) = true;
        state.extensionList = extensionsForKinds(pictures, videos);
        removeExcludedExts(state.extensionList);
    }
    for (size_t i = 0; i < state.folders.size(); ++i) {
        if (int(i) == index || master->endRequested())
            continue;
        walkEntry(state.allFiles, master, state.folders[i], state.extensionList, seen);
    }
    if (state.listMode)
        dropFilesOfCompareList(state);
    else if (state.sameName)
        sameNameCut(state.allFiles);
    state.scanEndSeconds.store(zarn::monotonicSeconds());
    state.fileListReady.store(true, std::memory_order_release);
    state.changed.notify();
    MLOG(MLOG_INFO, TAG, "%s", "find file list finished.");
}

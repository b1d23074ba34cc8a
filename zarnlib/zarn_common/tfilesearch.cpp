// The folder walk of tfileutils::searchFiles.
//
// Linux: entries are examined with statx/fstatat without following links and
// folders are opened with O_NOFOLLOW relative to their parent, so a symbolic
// link is never followed (a link and its target would pair as identical
// files) and only regular files are reported (a FIFO or device is never
// opened). Entries are visited in byte order of their names.

#include "zarn_common/tfileutils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <utility>

#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tstrfuncs.h"
#include "zarn_common/ttextunits_impl.h"
#include "zarn_common/twidestring.h"

namespace {

// Folds ASCII letters only. Matching ignores their case because paths and patterns both pass
// through here before they are compared.
std::u16string upperCopy(const char16_t* text, size_t n)
{
    std::u16string out(text, n);
    for (char16_t& c : out) c = ttextunits::upperAscii(c);
    return out;
}

// Whole-text glob: '*' any run of units (separators too), '?' one unit. The
// texts here hold no NUL unit, so the NUL-terminated matcher sees all of them.
bool globMatch(const std::u16string& text, const char16_t* pattern, size_t patternLength)
{
    return wcsWildcardMatchN(text.c_str(), pattern, static_cast<int>(patternLength));
}

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// UTF-8 never needs more UTF-16 units than it has bytes, so n + 1 units are enough. A failed
// conversion gives an empty string, which searchFiles then treats as "*".
std::u16string utf8ToUtf16(const char* text)
{
    if (!text || !text[0]) return std::u16string();
    const int n = static_cast<int>(strlen(text));
    std::u16string out(static_cast<size_t>(n) + 1, u'\0');
    const int units = convertToUtf16("UTF-8", &out[0], n + 1, text, n);
    out.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return out;
}

// Walks depth first: walkFolder calls walkEntry for its names, and walkEntry calls walkFolder for
// subfolders. The callback and the predicate are held by reference and must outlive the walker.
// The patterns must come in upper case, since reportFile folds only the path.
class twalker {
public:
    twalker(const tsearchfunction& callback, std::u16string patterns, const tfolderpredicate& enterFolder)
        : m_callback(callback), m_patterns(std::move(patterns)), m_enterFolder(enterFolder) {}

    int walkStart(const std::string& start);

private:
    int walkFolder(int folderFd, const std::string& base, const std::string& name, int depth,
                   const std::u16string& nameFilter);
    int walkEntry(int folderFd, const std::string& base, const std::string& name, int depth);
    int reportFile(const std::string& path, const tfileinfo& info);
    bool entered(const std::string& base, const std::string& name, int depth, const struct stat& self) const;

    const tsearchfunction& m_callback;
    std::u16string m_patterns;
    const tfolderpredicate& m_enterFolder;
    // Folders being walked, so that a folder reached again (a bind mount of an
    // ancestor) is not walked forever.
    std::vector<std::pair<dev_t, ino_t>> m_open;
};

// Answers 1 when the callback stopped the search, else 0, also when the start cannot be opened. A
// start with a trailing '/' is walked as a folder; otherwise its last part is a single entry or a
// wildcard filter on the parent folder.
int twalker::walkStart(const std::string& start)
{
    if (start.empty()) return 0;
    if (start.back() == '/') {
        const int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return 0;
        return walkFolder(fd, start, std::string(), 0, std::u16string());
    }
    const size_t slash = start.rfind('/');
    // "/a/b*.txt" splits into base "/a/" and last part "b*.txt"; a bare "b*.txt" has an empty base
    // and is looked up in the current folder.
    const std::string base = slash == std::string::npos ? std::string() : start.substr(0, slash + 1);
    const std::string lastPart = start.substr(slash == std::string::npos ? 0 : slash + 1);
    const int fd = open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    if (!hasWildcard(lastPart)) {
        // walkEntry leaves the folder descriptor open, so it is closed here, whereas walkFolder
        // takes its descriptor over. An answer of 2 has no further meaning for a single entry and
        // becomes 0.
        const int result = walkEntry(fd, base, lastPart, 0);
        close(fd);
        return result == 1 ? 1 : 0;
    }
    // The wildcard picks among the direct entries of the base folder; subfolders are walked with
    // an empty filter.
    const std::u16string filter = tfileutils::pathWide(lastPart).c_str();
    return walkFolder(fd, base, std::string(), 0, upperCopy(filter.c_str(), filter.size()));
}

// Asks the predicate whether to walk a folder; without one, every folder is entered. `path` and
// `name` point into strings that live only for this call, so the predicate must copy what it wants
// to keep. The start folder is asked about too, with an empty name and depth 0.
bool twalker::entered(const std::string& base, const std::string& name, int depth, const struct stat& self) const
{
    if (!m_enterFolder) return true;
    const TWideString path = tfileutils::pathWide(base);
    tfolderentry folder;
    folder.path = path.c_str();
    folder.name = name.c_str();
    folder.depth = depth;
    folder.device = static_cast<uint64_t>(self.st_dev);
    folder.inode = static_cast<uint64_t>(self.st_ino);
    return m_enterFolder(folder);
}

// Owns folderFd from here on: each way out closes it, through closedir once fdopendir has
// succeeded. `base` is the folder's own path with its trailing '/', ready to have an entry name
// appended.
int twalker::walkFolder(int folderFd, const std::string& base, const std::string& name, int depth,
                        const std::u16string& nameFilter)
{
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return 0;
    }
    struct stat self {};
    bool tracked = false;
    if (fstat(folderFd, &self) == 0) {
        // Device and inode together identify a folder whatever path led to it. The list holds the
        // current chain of ancestors, not all folders seen, so a folder reached twice side by side
        // is walked twice.
        const auto key = std::make_pair(self.st_dev, self.st_ino);
        if (std::find(m_open.begin(), m_open.end(), key) != m_open.end() || !entered(base, name, depth, self)) {
            closedir(dir);
            return 0;
        }
        m_open.push_back(key);
        tracked = true;
    }
    // The names are read in full first, which allows sorting and keeps the reading apart from
    // changes the callback makes in the folder. An entry that is gone by its turn fails in
    // statEntry and is skipped.
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        const char* entryName = entry->d_name;
        if (strcmp(entryName, ".") == 0 || strcmp(entryName, "..") == 0) continue;
        if (!nameFilter.empty()) {
            const TWideString wide = tfileutils::pathWide(entryName);
            const std::u16string upper = upperCopy(wide.c_str(), static_cast<size_t>(wide.length()));
            if (!globMatch(upper, nameFilter.c_str(), nameFilter.size())) continue;
        }
        names.emplace_back(entryName);
    }
    std::sort(names.begin(), names.end());
    int result = 0;
    for (const std::string& entryName : names) {
        result = walkEntry(dirfd(dir), base, entryName, depth);
        if (result == 1) break;
        // An answer of 2 ends this folder alone; it becomes 0 so that the parent goes on with its
        // next entry.
        if (result == 2) {
            result = 0;
            break;
        }
    }
    // Popped only if pushed above, which keeps the list equal to the chain of open folders.
    if (tracked) m_open.pop_back();
    closedir(dir);
    return result;
}

// 1: stop the search; 2: stop this folder; 0: go on.
int twalker::walkEntry(int folderFd, const std::string& base, const std::string& name, int depth)
{
    tfileinfo info;
    uint32_t mode = 0;
    // Links are not followed here, so a link is neither a folder nor a regular file and falls out
    // at the S_ISREG check.
    if (!tfileutils::statEntry(folderFd, name.c_str(), false, info, &mode)) return 0;
    if (S_ISDIR(mode)) {
        // O_NOFOLLOW still matters after the check above, because the entry may have been replaced
        // by a link in between.
        const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            MLOG(MLOG_DEBUG, "zarn.file", "cannot open folder:%s%s", base.c_str(), name.c_str());
            return 0;
        }
        return walkFolder(fd, base + name + "/", name, depth + 1, std::u16string()) == 1 ? 1 : 0;
    }
    if (!S_ISREG(mode)) return 0;
    return reportFile(base + name, info);
}

// Matches the upper-case copy but hands the callback the path in its own case. The callback's 0
// stops the search, 2 stops the current folder, and other values go on.
int twalker::reportFile(const std::string& path, const tfileinfo& info)
{
    const TWideString wide = tfileutils::pathWide(path);
    const std::u16string upper = upperCopy(wide.c_str(), static_cast<size_t>(wide.length()));
    if (!tfileutils::matchPatterns(upper.c_str(), m_patterns.c_str())) return 0;
    const int answer = m_callback(wide.c_str(), info);
    if (answer == 0) return 1;
    if (answer == 2) return 2;
    return 0;
}

} // namespace

namespace tfileutils {

// True when one of the ';'-separated patterns matches the whole path; empty patterns are skipped.
// Both texts must already be in upper case.
bool matchPatterns(const char16_t* upperPath, const char16_t* upperPatterns)
{
    if (!upperPath || !upperPatterns) return false;
    const std::u16string path(upperPath);
    const std::u16string patterns(upperPatterns);
    const size_t lastSlash = path.rfind(u'/');
    const std::u16string lastPart = path.substr(lastSlash == std::u16string::npos ? 0 : lastSlash + 1);
    // A last part counts as having no extension when it holds no dot or ends with one: "README"
    // and "A.B." do, "A.TXT" does not.
    const bool plainLastPart = lastPart.find(u'.') == std::u16string::npos
        || (!lastPart.empty() && lastPart.back() == u'.');
    bool secondChanceUsed = false;
    size_t start = 0;
    for (;;) {
        size_t end = patterns.find(u';', start);
        if (end == std::u16string::npos) end = patterns.size();
        const size_t n = end - start;
        if (n > 0) {
            const char16_t* pattern = patterns.c_str() + start;
            if (globMatch(path, pattern, n)) return true;
            // "*." names files without an extension.
            if (!secondChanceUsed && pattern[n - 1] == u'.') {
                // For "/A/README" and "*." the full pattern fails, then "*" without its dot
                // matches. This second try is made for the first pattern ending in '.' and not for
                // later ones.
                secondChanceUsed = true;
                if (plainLastPart && globMatch(path, pattern, n - 1)) return true;
            }
        }
        if (end >= patterns.size()) return false;
        start = end + 1;
    }
}

// Normalises the pattern and the start path, then walks. Answers 1 when the callback stopped the
// search, else 0, which is also the answer for a missing callback or start.
int searchFiles(const tsearchfunction& callback, const char16_t* start, const char* patterns,
                const tfolderpredicate& enterFolder)
{
    if (!callback || !start) return 0;
    std::u16string pattern = utf8ToUtf16(patterns);
    if (pattern.empty()) {
        pattern = u"*";
    } else if (pattern.find(u'/') != std::u16string::npos) {
        // Runs of '/' are reduced to one, as in the start path below; otherwise a pattern with
        // "//" could not match the walked paths.
        std::u16string collapsed;
        for (char16_t c : pattern)
            if (!(c == u'/' && !collapsed.empty() && collapsed.back() == u'/')) collapsed += c;
        pattern.swap(collapsed);
    } else if (pattern.find(u';') == std::u16string::npos) {
        pattern.insert(0, u"*/");
    }
    std::string startPath = collapseSeparators(pathBytes(start));
    struct stat st {};
    // The added '/' makes walkStart walk the folder instead of treating its name as an entry. stat
    // follows links, so a start that links to a folder is walked as that folder.
    if (!startPath.empty() && startPath.back() != '/' && stat(startPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        startPath += '/';
    twalker walker(callback, upperCopy(pattern.c_str(), pattern.size()), enterFolder);
    return walker.walkStart(startPath);
}

int searchFiles(tsearchcallback callback, void* context, const char16_t* start, const char* patterns)
{
    if (!callback) return 0;
    return searchFiles(
        [callback, context](const char16_t* path, const tfileinfo& info) { return callback(path, info, context); },
        start, patterns);
}

// Replaces the contents of `out` with the paths found. The lambda answers 1, because 0 would end
// the search after the first file.
void listFiles(std::vector<TWideString>& out, const char16_t* folder, const char* patterns)
{
    out.clear();
    searchFiles(
        [&out](const char16_t* path, const tfileinfo&) {
            out.emplace_back(path);
            return 1;
        },
        folder, patterns);
}

} // namespace tfileutils

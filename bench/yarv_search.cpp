// The search driver: runs the search library on the folders given as
// arguments, the way the application does, and prints the pairs and groups
// as JSON. Progress states go to standard error as they arrive.
//
//   yarv_search [--data DIR] [--minsim N] [--kind pictures|videos|both|names]
//               [--compare-index N] [--threads N] [--sort-only] [--json FILE]
//               [--system-thumbs on|off] [--quiet] FOLDER...
//
// System thumbnails are on by default, as in the application: pictures are
// then decoded at a reduced scale where the loader can.

#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "vexolib/core/vexonotify.h"
#include "vexolib/caches/vexothumbcache.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/twidestring.h"

namespace {

// The defaults double as markers: an empty dataFolder makes main create a temporary one, an empty
// jsonFile means standard output, compareIndex -1 passes the range check as "none given", and
// threads 0 makes startSearch take the call without a thread count.
struct toptions {
    std::string dataFolder;
    int minsim { 85 };
    int typeFlags { VEXO_SEARCH_PICTURES | VEXO_SEARCH_VIDEOS };
    int compareIndex { -1 };
    int threads { 0 };
    bool sortOnly { false };
    bool systemThumbs { true };
    bool quiet { false };
    std::string jsonFile;
    std::vector<std::string> folders;
};

// Guards g_done, which onProgress sets and waitForTheEnd waits for. The flag is not reset, so it
// serves one search per process.
std::mutex g_doneMutex;
std::condition_variable g_doneChanged;
bool g_done = false;
// Written once in main before the search starts; onProgress reads it without a lock.
bool g_quiet = false;
// Atomic because a notice may arrive on another thread than the one where main reads it for the
// exit status.
std::atomic<bool> g_libraryError { false };

// A file name as the terminal may show it: control characters (C0, DEL and
// the C1 range, which carries the 8-bit escape sequences) and bytes that are
// not UTF-8 become \xNN, so a name cannot drive the terminal.
std::string printableName(const char* name)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    auto escape = [&out](unsigned char c) {
        // Room for the backslash, the x, two hex digits and the terminating zero.
        char text[5];
        snprintf(text, sizeof text, "\\x%02X", c);
        out += text;
    };
    while (*p) {
        unsigned char c = *p;
        // The number of continuation bytes the lead byte announces, for example 2 for 0xE4, or -1
        // for a byte that cannot start a character.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie beyond the
        // Unicode range.
        bool valid = extra >= 0 && (extra == 0 || c >= 0xC2) && c <= 0xF4;
        // Stops at the first byte that is no continuation. The terminating zero is none, so a name
        // cut off in the middle of a character is not read past its end.
        for (int i = 1; valid && i <= extra; ++i)
            valid = (p[i] & 0xC0) == 0x80;
        bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && valid && p[1] < 0xA0);
        // Only one byte is consumed here, and the next round judges the rest afresh: C2 9B is
        // written as \xC2 and then, as a stray continuation byte, \x9B.
        if (!valid || control) {
            escape(c);
            ++p;
            continue;
        }
        // A backslash in the name is doubled, so a name that really contains the text \x1B differs
        // from an escaped byte.
        if (c == '\\')
            out += '\\';
        out.append(reinterpret_cast<const char*>(p), size_t(extra + 1));
        p += extra + 1;
    }
    return out;
}

// The library's notices (an unreadable folder, a compare index outside the
// list): the window shows them; here they go to standard error, and an
// error makes the exit status 1.
void onLibraryNotice(tloglevel level, const TAnsiString& text, const TWideString& path)
{
    TAnsiString name = path.isEmpty() ? TAnsiString() : fileNameToBytes(path);
    fprintf(stderr, "yarv_search: %s%s%s\n", text.c_str(), name.isEmpty() ? "" : ": ",
            printableName(name.c_str()).c_str());
    if (level <= llError)
        g_libraryError = true;
}

// Short wording for the progress lines. An unlisted state gives "?", and onProgress prints its
// number beside it.
const char* stateName(int state)
{
    switch (state) {
    case csHashProgress: return "hashing";
    case csWillBeginProgress: return "comparing begins";
    case csCompareProgress: return "comparing";
    case csFinished: return "finished";
    case csLoadFailed: return "unreadable";
    case csScanning: return "scanning";
    case csHashCompareListProgress: return "hashing the compare list";
    case csListCompareProgress: return "comparing against the list";
    default: return "?";
    }
}

// The search's callback: prints the state and, on csFinished, wakes main in waitForTheEnd.
void onProgress(tvexostatus* status, tsdatabundle*)
{
    // An unreadable file is reported even with --quiet, since the results then lack it.
    if (!g_quiet || status->state == csLoadFailed) {
        TAnsiString file = status->file ? fileNameToBytes(status->file) : TAnsiString();
        fprintf(stderr, "[%d %s] %lld/%lld%s%s\n", status->state, stateName(status->state),
                static_cast<long long>(status->current), static_cast<long long>(status->total),
                file.isEmpty() ? "" : " ", printableName(file.c_str()).c_str());
    }
    if (status->state == csFinished) {
        // Setting the flag under the mutex closes the gap between the waiter's test and its sleep;
        // otherwise the wake-up could be lost.
        std::lock_guard<std::mutex> guard(g_doneMutex);
        g_done = true;
        g_doneChanged.notify_all();
    }
}

void usage()
{
    fprintf(stderr,
            "usage: yarv_search [--data DIR] [--minsim N] [--kind pictures|videos|both|names]\n"
            "                   [--compare-index N] [--threads N] [--sort-only] [--json FILE]\n"
            "                   [--system-thumbs on|off] [--quiet] FOLDER...\n");
}

// Leaves flags untouched for an unknown word. "names" adds the same-name flag to both kinds.
bool parseKind(const char* kind, int& flags)
{
    if (strcmp(kind, "pictures") == 0)
        flags = VEXO_SEARCH_PICTURES;
    else if (strcmp(kind, "videos") == 0)
        flags = VEXO_SEARCH_VIDEOS;
    else if (strcmp(kind, "both") == 0)
        flags = VEXO_SEARCH_PICTURES | VEXO_SEARCH_VIDEOS;
    else if (strcmp(kind, "names") == 0)
        flags = VEXO_SEARCH_PICTURES | VEXO_SEARCH_VIDEOS | VEXO_SEARCH_SAME_NAME;
    else
        return false;
    return true;
}

// A whole number in [low, high]; anything else is named in a message.
bool parseNumber(const char* option, const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long number = strtol(text, &end, 10);
    // Refuses text without digits, trailing characters as in "85x", overflow of long, and values
    // outside the range.
    if (end == text || *end || errno == ERANGE || number < low || number > high) {
        fprintf(stderr, "yarv_search: %s takes a whole number from %d to %d, not '%s'\n", option, low, high,
                printableName(text).c_str());
        return false;
    }
    // Fits, as low and high are ints and the number lies between them.
    value = int(number);
    return true;
}

// Fills options from left to right, so a repeated option keeps its last value. False makes main
// print the usage and end with status 2. An argument with a single leading dash is kept as an
// entry, because that is how exclusions are written.
bool parseArguments(int argc, char** argv, toptions& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that lacks its value fails the tests below and ends in the branch for unknown
        // "--" arguments, which returns false.
        bool hasValue = i + 1 < argc;
        // Stays true except when parseNumber refuses a value; tested once at the end of the round.
        bool numbered = true;
        if (arg == "--data" && hasValue)
            options.dataFolder = argv[++i];
        else if (arg == "--minsim" && hasValue)
            numbered = parseNumber("--minsim", argv[++i], 0, 100, options.minsim);
        else if (arg == "--kind" && hasValue) {
            if (!parseKind(argv[++i], options.typeFlags))
                return false;
        } else if (arg == "--compare-index" && hasValue)
            numbered = parseNumber("--compare-index", argv[++i], -1, INT_MAX, options.compareIndex);
        else if (arg == "--threads" && hasValue)
            numbered = parseNumber("--threads", argv[++i], 0, 1024, options.threads);
        else if (arg == "--json" && hasValue)
            options.jsonFile = argv[++i];
        else if (arg == "--system-thumbs" && hasValue) {
            std::string value = argv[++i];
            if (value != "on" && value != "off") {
                fprintf(stderr, "yarv_search: --system-thumbs takes on or off, not '%s'\n",
                        printableName(value.c_str()).c_str());
                return false;
            }
            options.systemThumbs = value == "on";
        } else if (arg == "--sort-only")
            options.sortOnly = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')
            return false;
        else
            options.folders.push_back(arg);
        if (!numbered)
            return false;
    }
    return !options.folders.empty();
}

// What the search would pass over in silence: a listed folder (or the folder
// of a pattern entry) that does not exist, cannot be read or whose path is
// too long, and a compare index outside the searched entries. Entries that
// start with '-' are exclusions, not searched.
bool checkFolders(const toptions& options)
{
    // Counts the entries that are not exclusions; the compare index is checked against this
    // number, not against the length of the list.
    int searched = 0;
    bool ok = true;
    for (const std::string& entry : options.folders) {
        if (entry[0] == '-')
            continue;
        ++searched;
        std::string path = entry;
        size_t slash = path.rfind('/');
        if (path.find('*', slash == std::string::npos ? 0 : slash) != std::string::npos)
            path = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat st;
        // errno is saved at once, before a later call can change it.
        int error = stat(path.c_str(), &st) == 0 ? 0 : errno;
        if (!error && S_ISDIR(st.st_mode)) {
            // stat succeeds on a folder without read permission, so opening it is the real test.
            DIR* dir = opendir(path.c_str());
            error = dir ? 0 : errno;
            if (dir)
                closedir(dir);
        }
        if (error) {
            fprintf(stderr, "yarv_search: cannot search '%s': %s\n", printableName(entry.c_str()).c_str(),
                    strerror(error));
            // The loop goes on, so one run names each entry that fails.
            ok = false;
        }
    }
    // With three searched folders 0 to 2 pass; the default -1 passes as well.
    if (options.compareIndex >= searched) {
        fprintf(stderr, "yarv_search: --compare-index %d is outside the %d searched folder%s (0 to %d)\n",
                options.compareIndex, searched, searched == 1 ? "" : "s", searched - 1);
        ok = false;
    }
    return ok;
}

// A JSON string from a path: UTF-8 for the characters, \u escapes for
// control characters and for the units that stand for bytes that were not
// UTF-8 in the file name.
void appendJsonString(std::string& out, const TWideString& text)
{
    out += '"';
    const char16_t* units = text.c_str();
    int length = text.length();
    for (int i = 0; i < length; ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one is joined into one code point and the second unit
        // skipped: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes, with 5 and 6 bits: U+00E9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes, with 4, 6 and 6 bits: U+5BB6 becomes E5 AE B6.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            // Four bytes, with 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    out += '"';
}

std::string resultJson(size_t* pairCount, size_t* groupCount)
{
    // Held until the text is complete, because the loops below walk lists and objects that belong
    // to the library.
    tautolock guard(findimages_thread::result_lock());
    std::string out = "{\"pairs\": [";
    const std::vector<tvexopair*>& pairs = *findimages_thread::result_getPairList(0);
    for (size_t i = 0; i < pairs.size(); ++i) {
        out += i ? ",\n  [" : "\n  [";
        appendJsonString(out, pairs[i]->original.path);
        out += ", ";
        appendJsonString(out, pairs[i]->duplicate.path);
        // Each pair is an array of the two paths and the similarity as a bare number, not an
        // object with keys.
        out += ", " + std::to_string(pairs[i]->similarity) + "]";
    }
    // Without pairs the bracket closes on the same line and gives "[]"; otherwise it gets a line
    // of its own. The groups end likewise.
    out += pairs.empty() ? "],\n \"groups\": [" : "\n ],\n \"groups\": [";
    int64_t groups = findimages_thread::result_getGroupCount();
    for (int64_t g = 0; g < groups; ++g) {
        out += g ? ",\n  [" : "\n  [";
        const tvexogroup* group = findimages_thread::result_getGroupAt(g);
        for (size_t m = 0; m < group->members.size(); ++m) {
            if (m)
                out += ", ";
            appendJsonString(out, group->members[m]->original.path);
        }
        out += "]";
    }
    out += groups ? "\n ]}\n" : "]}\n";
    *pairCount = pairs.size();
    *groupCount = size_t(groups);
    return out;
}

// Resident memory now, and its peak so far, in MB (from /proc/self/status).
double memoryMb(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    // Stays -1 when the field is not found, and the caller then prints -1 as the size.
    double kb = -1;
    const size_t length = strlen(field);
    // The colon must follow the name directly, so a longer field name with the same start does not
    // match. atof skips the blanks and stops at the unit: "VmRSS: 20480 kB" gives 20480, returned
    // as 20 MB.
    while (fgets(line, sizeof line, status))
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            kb = atof(line + length + 1);
    fclose(status);
    return kb < 0 ? -1 : kb / 1024.0;
}

// Callback for nftw. FTW_DP marks a folder whose contents have been visited, so rmdir finds it
// empty if the earlier removals worked. A failure returns non-zero, which ends the walk.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

bool startSearch(const toptions& options)
{
    // The pointers borrow the strings in options, which main keeps until it returns.
    std::vector<const char*> folders;
    for (const std::string& folder : options.folders)
        folders.push_back(folder.c_str());
    int count = int(folders.size());
    // Sort-only wins over the other choices: the kind, the compare index and the thread count are
    // not passed on.
    if (options.sortOnly)
        return vexo_similarList2(folders.data(), count, onProgress, nullptr);
    // Without a positive thread count the search goes through vexo_folders, which takes none;
    // otherwise the count goes straight to initializeThreadsFinding.
    if (options.threads <= 0)
        return vexo_folders(folders.data(), count, "", options.typeFlags, options.compareIndex, onProgress,
                            nullptr);
    return findimages_thread::initializeThreadsFinding(options.threads, folders.data(), count, onProgress, "",
                                                       options.typeFlags, false, options.compareIndex, nullptr);
}

void waitForTheEnd()
{
    std::unique_lock<std::mutex> lock(g_doneMutex);
    // The predicate covers a search that finished before this line as well as spurious wake-ups.
    g_doneChanged.wait(lock, [] { return g_done; });
    // Released before the second wait, so a callback that needs the mutex is not held up by it.
    lock.unlock();
    // The workers go idle just after the last report; woken by that, no poll.
    findimages_thread::waitRequestEndFinding(false, -1, nullptr);
}

bool writeOutput(const toptions& options, const std::string& json)
{
    if (options.jsonFile.empty()) {
        fputs(json.c_str(), stdout);
        return true;
    }
    // Opened only after the search, so a path that cannot be written shows up at the end, as a
    // message and exit status 1.
    FILE* file = fopen(options.jsonFile.c_str(), "wb");
    if (!file || fwrite(json.data(), 1, json.size(), file) != json.size()) {
        fprintf(stderr, "cannot write %s\n", options.jsonFile.c_str());
        if (file)
            fclose(file);
        return false;
    }
    // Buffered data may reach the disk only on closing, so a failing fclose counts as a failed
    // write.
    return fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the character type category changes; numbers keep the "C" locale's decimal point.
    setlocale(LC_CTYPE, "C.UTF-8");
    toptions options;
    if (!parseArguments(argc, argv, options)) {
        usage();
        return 2;
    }
    if (!checkFolders(options))
        return 2;
    g_quiet = options.quiet;
    // Remembered before dataFolder is filled in, so that the clean-up at the end deletes a folder
    // made here and not one given with --data.
    bool temporaryData = options.dataFolder.empty();
    if (temporaryData) {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/yarv_search.XXXXXX";
        if (!mkdtemp(pattern)) {
            perror("mkdtemp");
            return 1;
        }
        options.dataFolder = pattern;
    }
    vexo_useKelmImageServices();
    // Installed before vexo_init, so notices raised during initialisation reach onLibraryNotice
    // too.
    vexo_setLogNotifier(
        new zarn::tNotifyFunction<void, tloglevel, const TAnsiString&, const TWideString&>(onLibraryNotice));
    vexo_init(fileNameToWide(options.dataFolder.c_str()));
    // The similarity and the Hamming limit derive from the same option and are set together,
    // before the search starts.
    g_minsim = options.minsim;
    g_hamming_limit = vexo_hammingLimitFor(options.minsim);
    g_use_system_thumb = options.systemThumbs;
    // Taken after initialisation, so the difference from the later reading leaves out what
    // vexo_init had already allocated.
    const double memoryBefore = memoryMb("VmRSS");
    if (!startSearch(options)) {
        fprintf(stderr, "the search did not start\n");
        return 1;
    }
    waitForTheEnd();
    // Read before the JSON text is built, so its size is not counted as the search's memory. The
    // peak is read later and may include it.
    const double memoryAfter = memoryMb("VmRSS");
    tvexosearchstats stats = vexo_getSearchStats();
    size_t pairs = 0, groups = 0;
    // The results are turned into text before finalized() is called below.
    std::string json = resultJson(&pairs, &groups);
    bool written = writeOutput(options, json);
    fprintf(stderr,
            "files: %lld, pairs: %zu, groups: %zu, scan: %.2f s, hash: %.2f s, compare: %.2f s "
            "(pairing %.2f and confirming %.2f thread-seconds, %lld candidates, %lld scored), "
            "memory: before %.0f MB, after %.0f MB, peak %.0f MB\n",
            static_cast<long long>(stats.files), pairs, groups, stats.scanSeconds, stats.hashSeconds,
            stats.compareSeconds, stats.pairThreadSeconds, stats.confirmThreadSeconds,
            static_cast<long long>(stats.candidates), static_cast<long long>(stats.scored), memoryBefore, memoryAfter,
            memoryMb("VmHWM"));
    // Comes before the temporary data folder is removed.
    findimages_thread::finalized();
    // FTW_DEPTH visits contents before their folder, as removeEntry needs, and FTW_PHYS keeps the
    // walk from following symbolic links out of the folder.
    if (temporaryData)
        nftw(options.dataFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    vexo_setLogNotifier(nullptr);
    // A failed write or an error notice from the library gives status 1, even when pairs were
    // found and printed.
    return written && !g_libraryError ? 0 : 1;
}

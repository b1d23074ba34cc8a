/*
 * Formats log lines and sends them to the console and to a list of open files, and times scopes.
 * The printing calls meet in writeLineNoLock, which sets the logger up if needed, builds the whole
 * line and then offers it to each file according to that file's level. One process-wide state sits
 * behind one lock, and functions that hold it log through mlogWriteF, which takes it again, so the
 * lock must be re-entrant. Inits are counted, and the release that brings the count to 0 closes
 * the files. Tag width and indent are kept per thread, which is how nested scopes line up.
 */
#include "zarn_common/mlog.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tprocesslifetime.h"

// The gate tested by mlogError, mlogWarning, mlogInfo and the scope traces, read without the lock.
// The general printing functions here do not test it; file levels filter separately.
std::atomic<int> g_mlogLevel { MLOG_INFO };

namespace {

const char* const kVersion = "1.0.0.351620260706215331";
const char* const kOwnTag = "zarn";
constexpr size_t kMaxFiles = 32;
constexpr size_t kLineBuffer = 5120;
// kLineBuffer doubled five times (5120 * 32), so the doubling in tlinebuffer::build stops exactly
// here.
constexpr size_t kMaxLineBuffer = 163840;
// A format this long together with its tag gives the "<MLOG-TTL>" line.
constexpr size_t kTooLong = 5070;
// Limits the spaces printed, not the counter: t_record.indent may go higher, so leaving deep
// scopes still counts down correctly.
constexpr int kMaxIndent = 1280;
constexpr size_t kMaxWord = 1024;

// The stream has to be closed by hand before an entry is erased or the list cleared, since the
// struct has no destructor that does it.
struct tlogfile {
    std::string path;
    FILE* stream { nullptr };
    int level { 0 };
};

// Everything here is guarded by `lock`.
struct tlogstate {
    // Taken again by the same thread whenever a function that holds it logs a line.
    tcriticalsection lock;
    // At 0, the starting value, mlogOpenFile opens nothing.
    int fileLevel { 0 };
    bool consoleEnabled { false };
    // Set by mlogCloseAll and cleared by mlogOpenFile; while it is set the file list is empty.
    bool closed { false };
    int initCount { 0 };
    int autoInitCount { 0 };
    // The tag for lines logged without one; the latest init replaces it.
    std::string word { "zarn" };
    std::vector<tlogfile>* files { nullptr };  // exists while initialised
};

// Made on first use and never destroyed, so lines logged from any static
// constructor or destructor find it.
tlogstate& state()
{
    static tlogstate& s = zarn::processLifetime<tlogstate>();
    return s;
}

// Per thread, trivially destructible, so nothing is left to free when a
// thread ends.
struct tthreadrecord {
    // The widest tag this thread has logged so far; it grows and is not reduced.
    int tagWidth { 0 };
    int indent { 0 };
};
thread_local tthreadrecord t_record;

// Levels from 15 up are a second range over the same letters: 15 becomes 1 and 18 becomes 4, while
// 14 and below stay as they are.
int reduceLevel(int level) { return level >= 15 ? level - 14 : level; }

const char* levelLetter(int reduced)
{
    static const char* const kLetters[] = { "S", "A", "E", "W", "I", "D", "V" };
    return reduced >= 0 && reduced <= 6 ? kLetters[reduced] : "UNKNOWN: ";
}

const char* fileNamePart(const char* path) { return tfileutils::extractFileName(path); }

bool pathExists(const char* path) { return access(path, F_OK) == 0; }

// One formatted line: on the stack in the common case, else on the heap.
class tlinebuffer {
public:
    tlinebuffer() = default;
    ~tlinebuffer() { free(m_heap); }
    tlinebuffer(const tlinebuffer&) = delete;
    tlinebuffer& operator=(const tlinebuffer&) = delete;

    void setText(const char* text);
    void build(const char* head, size_t headLength, const char* format, va_list args) ZARN_PRINTF_FORMAT(4, 0);
    const char* data() const { return m_heap ? m_heap : m_stack; }
    size_t length() const { return m_length; }

private:
    char* reserve(size_t size);

    char m_stack[kLineBuffer];
    char* m_heap { nullptr };
    size_t m_length { 0 };
};

// Returns null when the heap allocation fails. A size up to kLineBuffer is served from the stack
// array without touching the heap.
char* tlinebuffer::reserve(size_t size)
{
    if (size <= kLineBuffer) return m_stack;
    free(m_heap);
    m_heap = static_cast<char*>(malloc(size));
    return m_heap;
}

// For short fixed texts only: the length is not checked against kLineBuffer, and m_heap must be
// null because data() prefers it over the stack array.
void tlinebuffer::setText(const char* text)
{
    m_length = strlen(text);
    memcpy(m_stack, text, m_length + 1);
}

// The head (header and tag) is copied, never used as a format; the message is
// formatted after it and the line ends with CR LF unless it ends with LF.
void tlinebuffer::build(const char* head, size_t headLength, const char* format, va_list args)
{
    // Measuring consumes a va_list, so it works on a copy and leaves args for the real formatting
    // below.
    va_list measure;
    va_copy(measure, args);
    int wanted = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    size_t messageLength = wanted > 0 ? static_cast<size_t>(wanted) : 0;
    // The extra 3 bytes are CR, LF and the terminator. A head of 60 and a message of 6000 need
    // 6063, so the size doubles once to 10240.
    size_t size = kLineBuffer;
    while (size < headLength + messageLength + 3 && size < kMaxLineBuffer) size *= 2;
    char* out = reserve(size);
    if (!out) {
        m_heap = nullptr;
        setText("(logerror:out of memory)\r\n");
        return;
    }
    // Too long even for the largest buffer: the message is cut, the line end kept.
    if (headLength > size - 3) headLength = size - 3;
    memcpy(out, head, headLength);
    // The room includes vsnprintf's terminator and leaves two bytes for the line end. At the
    // largest size, 163840, with a head of 60, the room is 163778: 163777 message characters are
    // kept, CR LF brings the length to 163839, and the terminator takes the last byte.
    size_t room = size - headLength - 2;
    vsnprintf(out + headLength, room, format, args);
    m_length = headLength + (messageLength < room ? messageLength : room - 1);
    if (m_length == 0 || out[m_length - 1] != '\n') {
        out[m_length++] = '\r';
        out[m_length++] = '\n';
    }
    out[m_length] = '\0';
}

// The tag padded with dots to this thread's widest tag, a colon and
// indent + 1 spaces.
size_t makeTagPart(const char* tag, std::string& out)
{
    size_t tagLength = strnlen(tag, kLineBuffer - 1);
    out.assign(tag, tagLength);
    if (static_cast<int>(tagLength) < t_record.tagWidth) {
        out.append(static_cast<size_t>(t_record.tagWidth) - tagLength, '.');
    } else {
        t_record.tagWidth = static_cast<int>(tagLength);
    }
    int indent = t_record.indent < kMaxIndent ? t_record.indent : kMaxIndent;
    out.push_back(':');
    out.append(static_cast<size_t>(indent) + 1, ' ');
    if (out.size() > kLineBuffer - 1) out.resize(kLineBuffer - 1);
    return out.size();
}

void formatLine(int level, const char* tag, const char* format, va_list args, tlinebuffer& line)
    ZARN_PRINTF_FORMAT(3, 0);

void formatLine(int level, const char* tag, const char* format, va_list args, tlinebuffer& line)
{
    tlogstate& s = state();
    const char* letter = levelLetter(reduceLevel(level));
    std::string tagPart;
    makeTagPart(tag && *tag ? tag : s.word.c_str(), tagPart);
    // Measures the format before expansion, so a short format with long arguments passes and may
    // move the line to the heap. The replacement line carries no header or tag.
    if (format && strlen(format) + tagPart.size() > kTooLong) {
        line.setText("<MLOG-TTL>\n");
        return;
    }
    TDateTime now = TDateTime::now();
    char header[160];
    int headerLength = snprintf(header, sizeof header, "%d-%02d-%02d %02d:%02d:%02d.%03d %lu-%lu:%s/", now.year(),
        now.month(), now.day(), now.hour(), now.minute(), now.second(), now.millisecond(),
        static_cast<unsigned long>(getpid()), static_cast<unsigned long>(gettid()), letter);
    std::string head(header, static_cast<size_t>(headerLength));
    head += tagPart;
    // The note goes into the head and an empty format is used below, so the arguments are not
    // read.
    if (!format) head += "(logerror:null string)";
    line.build(head.c_str(), head.size(), format ? format : "", args);
}

void initNoLock(const char* word);

void writeLineNoLock(bool force, int level, const char* tag, const char* format, va_list args) ZARN_PRINTF_FORMAT(4, 0);

// Needs the lock held. With force the line goes to the console and to each open file whatever
// their settings.
void writeLineNoLock(bool force, int level, const char* tag, const char* format, va_list args)
{
    tlogstate& s = state();
    ZASSERT_HELD(s.lock);
    // initNoLock logs lines itself and so comes back here, but by then it has set s.files, which
    // ends the recursion.
    if (!s.files) {
        bool counted = s.initCount > 0;
        initNoLock(kOwnTag);
        if (counted) ++s.autoInitCount;
    }
    tlinebuffer line;
    formatLine(level, tag, format, args, line);
    if (force || s.consoleEnabled) {
        fputs(line.data(), stdout);
        fflush(stdout);
    }
    int reduced = reduceLevel(level);
    for (tlogfile& file : *s.files) {
        // A file at level 3 takes lines of reduced level 3 and below and skips 4 and above.
        if (!force && reduced > file.level) continue;
        fwrite(line.data(), 1, line.length(), file.stream);
        if (line.length() == 0 || line.data()[line.length() - 1] != '\n') fwrite("\r\n", 1, 2, file.stream);
        // Flushed line by line, so lines already logged do not sit in the stdio buffer if the
        // process dies.
        fflush(file.stream);
    }
}

// Each call adds one to the count and replaces the word, whether or not the logger is already
// running. Needs the lock held.
void initNoLock(const char* word)
{
    tlogstate& s = state();
    ZASSERT_HELD(s.lock);
    ++s.initCount;
    s.word.assign(word ? word : "");
    // Keeps the word, when used as a tag, well below the kTooLong limit.
    if (s.word.size() > kMaxWord) s.word.resize(kMaxWord);
    if (!s.files) {
        // Must be set before the first line below is logged, or writeLineNoLock would start
        // another init. The list is still empty, so these lines can reach only the console.
        s.files = new std::vector<tlogfile>;
        t_record.indent = 0;
        mlogWriteF(false, MLOG_INFO, kOwnTag, "ZARNLog init:<-----------------------------");
        mlogWriteF(false, MLOG_INFO, kOwnTag, "zarnlib version:%s", kVersion);
        mlogWriteF(false, MLOG_INFO, kOwnTag, "loglevel:%d", g_mlogLevel.load());
        mlogWriteF(false, MLOG_INFO, kOwnTag, "consoleEnabled:%d", s.consoleEnabled ? 1 : 0);
    } else {
        mlogWriteF(false, MLOG_INFO, kOwnTag, "ZARNLog init.More:<-----------------------------");
        mlogWriteF(false, MLOG_INFO, "comx", "init count:%d,app:%s", s.initCount, s.word.c_str());
    }
}

// Existing files are opened for update; a missing one is created (with its
// folder) but never truncated, and a file the user cannot write is skipped.
FILE* openLogStream(const char* path)
{
    // Only a missing file leads on to creation; errno is read straight after fopen, before another
    // call can change it.
    FILE* stream = fopen(path, "r+be");
    if (stream || errno != ENOENT) return stream;
    const TAnsiString dir = tfileutils::getFileDir(path);
    if (dir.length() > 0 && !pathExists(dir.c_str())) tfileutils::forceCreateDir(dir.c_str());
    // The x mode makes creation exclusive: if another process creates the file in between, the
    // open fails instead of truncating it.
    return fopen(path, "w+bxe");
}

// The position in each array is the level itself, so both must keep this order and their seven
// entries.
const char* const kConsoleMarkers[] = { "mdisable", "massert", "merror", "mwarning", "minfo", "mdebug", "mvb" };
const char* const kFileMarkers[] = { "fdisable", "fassert", "ferror", "fwarning", "finfo", "fdebug", "fvb" };

// An empty folder means the current directory.
std::string markerPath(const std::string& folder, const char* name)
{
    std::string path = folder.empty() ? std::string(".") : folder;
    if (path.back() != '/') path.push_back('/');
    return path + name;
}

// The level of the first marker present, or -1.
int findMarkerLevel(const std::string& folder, const char* const (&markers)[7])
{
    for (int level = 0; level < 7; ++level) {
        if (pathExists(markerPath(folder, markers[level]).c_str())) return level;
    }
    return -1;
}

// Static user: the logger lives from static initialisation to process exit.
struct tstaticuser {
    tstaticuser() { mlogInit(kOwnTag); }
    ~tstaticuser() { mlogRelease(); }
};
// Holds one init count of its own, so balanced mlogInit and mlogRelease pairs elsewhere do not
// bring the count to 0 and close the files while the program runs.
tstaticuser s_staticUser;

}  // namespace

void mlogWriteF(bool force, int level, const char* tag, const char* format, ...)
{
    // Kept and restored so that a caller can log between a failed call and its own look at errno.
    int savedErrno = errno;
    tautolock guard(state().lock);
    va_list args;
    va_start(args, format);
    writeLineNoLock(force, level, tag, format, args);
    va_end(args);
    errno = savedErrno;
}

void mlogPrintV(int level, const char* tag, const char* format, va_list args)
{
    int savedErrno = errno;
    tautolock guard(state().lock);
    writeLineNoLock(false, level, tag, format, args);
    errno = savedErrno;
}

void mlogPrint(int level, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    mlogPrintV(level, tag, format, args);
    va_end(args);
}

void mlogPrintF(int level, const char* pathOrTag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    mlogPrintV(level, fileNamePart(pathOrTag), format, args);
    va_end(args);
}

// Given a function name or a line of 0 or more, prints the place and leaves the format unused:
// "load" and 42 give ":load:42", "load" and -1 give ":load:". Only with neither is the format
// printed.
void mlogPrintAt(int level, const char* sourcePath, const char* function, int line, const char* format, ...)
{
    const char* tag = fileNamePart(sourcePath);
    if ((function && *function) || line >= 0) {
        std::string text(":");
        if (function) text += function;
        text += ':';
        if (line >= 0) text += std::to_string(line);
        mlogPrint(level, tag, "%s", text.c_str());
        return;
    }
    va_list args;
    va_start(args, format);
    mlogPrintV(level, tag, format, args);
    va_end(args);
}

// Tests the level before any formatting. The null tag makes formatLine fall back to the word from
// the last init.
#define MLOG_GATED_ENTRY(name, level)                                                \
    void name(const char* format, ...)                                               \
    {                                                                                \
        if (g_mlogLevel < (level)) return;                                           \
        va_list args;                                                                \
        va_start(args, format);                                                      \
        mlogPrintV((level), nullptr, format, args);                                  \
        va_end(args);                                                                \
    }

MLOG_GATED_ENTRY(mlogError, MLOG_ERROR)
MLOG_GATED_ENTRY(mlogWarning, MLOG_WARNING)
MLOG_GATED_ENTRY(mlogInfo, MLOG_INFO)

namespace {

// A path that ends in a separator has an empty file name, so the whole path is reported instead; a
// null name becomes an empty text.
const char* reportedFileName(const char* sourcePath)
{
    const char* name = fileNamePart(sourcePath);
    if (!name) return "";
    return *name ? name : sourcePath;
}

}  // namespace

// Logs and returns: despite the wording of the line, the program goes on. Nothing is logged at
// level 0 or below.
void mlogAssert(bool condition, const char* sourcePath, int line)
{
    if (condition || g_mlogLevel <= 0) return;
    mlogError("Fatal Error:FileName:%s Line:%d", reportedFileName(sourcePath), line);
}

void mlogCheck(bool condition, const char* sourcePath, int line)
{
    if (condition) return;
    // Longer texts are cut to 511 characters. The result is passed through "%s", so a percent sign
    // in the path is not taken as a format.
    char text[512];
    snprintf(text, sizeof text, "Error:FileName:%s Line:%d", reportedFileName(sourcePath), line);
    mlogError("%s", text);
}

int mlogInit(const char* applicationWord)
{
    tautolock guard(state().lock);
    initNoLock(applicationWord);
    return 1;
}

// Counts as one init, which mlogCloseFilePath gives back. The result is 1 whether or not the file
// could be opened.
int mlogInitWithFile(const char* logFilePath)
{
    tlogstate& s = state();
    {
        tautolock guard(s.lock);
        initNoLock("yarvcmp");
    }
    if (!logFilePath || !*logFilePath) return 1;
    // The path is UTF-8 already, the locale's charset on Linux.
    mlogLoadLevelFlags(tfileutils::getFileDir(logFilePath).c_str());
    // Comes after the level flags because mlogOpenFile does nothing while the file level is 0.
    // Holding the lock here keeps s.fileLevel the same between reading it and opening the file.
    tautolock guard(s.lock);
    mlogOpenFile(logFilePath, s.fileLevel);
    return 1;
}

// Markers are empty-or-not files whose mere presence counts. The console marker sets g_mlogLevel,
// and also the file level when no file marker exists: "mdebug" alone gives 5 for both, while
// adding "ferror" lowers the file level to 2.
void mlogLoadLevelFlags(const char* folderUtf8)
{
    tlogstate& s = state();
    std::string folder = folderUtf8 ? folderUtf8 : "";
    int consoleLevel = findMarkerLevel(folder, kConsoleMarkers);
    if (consoleLevel >= 0) {
        tautolock guard(s.lock);
        int old = g_mlogLevel.exchange(consoleLevel);
        if (old != consoleLevel && consoleLevel >= MLOG_INFO)
            mlogWriteF(false, MLOG_INFO, kOwnTag, "mlogSet_Level:%d -> %d", old, consoleLevel);
    }
    int fileLevel = findMarkerLevel(folder, kFileMarkers);
    // The marker only switches the console on; its absence leaves the setting as it was.
    if (pathExists(markerPath(folder, "mconsole").c_str())) {
        tautolock guard(s.lock);
        s.consoleEnabled = true;
    }
    if (fileLevel >= 0) mlogSetFileLevel(fileLevel);
    else if (consoleLevel >= 0) mlogSetFileLevel(consoleLevel);
}

// Overrides the level each open file was given when opened, and becomes the value that
// mlogInitWithFile passes on for later files.
void mlogSetFileLevel(int level)
{
    tlogstate& s = state();
    tautolock guard(s.lock);
    if (s.files) {
        for (tlogfile& file : *s.files) {
            if (file.level == level) continue;
            // Changed before the notice is logged, so this file judges the notice by its new
            // level.
            file.level = level;
            mlogWriteF(false, MLOG_INFO, kOwnTag, "file log level:%d,name:%s", level, file.path.c_str());
        }
    }
    if (s.fileLevel != level) {
        mlogWriteF(false, MLOG_INFO, kOwnTag, "fileloglevel:%d -> %d", s.fileLevel, level);
        s.fileLevel = level;
    }
}

int mlogFileLevel()
{
    tlogstate& s = state();
    tautolock guard(s.lock);
    return s.fileLevel;
}

void mlogOpenFile(const char* path, int level)
{
    tlogstate& s = state();
    tautolock guard(s.lock);
    // Lets a later mlogCloseAll do its work again.
    s.closed = false;
    if (!s.files) initNoLock(kOwnTag);
    if (s.fileLevel == 0 || !path || !*path) return;
    // Paths are compared as plain text. A file that is already open keeps its level, and nothing
    // is opened twice under the same spelling.
    for (const tlogfile& file : *s.files) {
        if (file.path == path) return;
    }
    if (s.files->size() >= kMaxFiles) {
        mlogWriteF(false, MLOG_ERROR, kOwnTag, "Too many log files already open, not adding `%s'", path);
        return;
    }
    FILE* stream = openLogStream(path);
    if (!stream) return;
    // Update mode starts at the beginning of the file, where new lines would overwrite old ones.
    fseek(stream, 0, SEEK_END);
    mlogWriteF(false, MLOG_INFO, kOwnTag, "OPEN LOG FILE:%s", path);
    mlogWriteF(false, MLOG_INFO, kOwnTag, "file log level:%d", level);
    // Lines logged above reach only the files opened earlier; those below reach the new one too,
    // which missed the same details when they were logged at init.
    s.files->push_back(tlogfile { path, stream, level });
    mlogWriteF(false, MLOG_INFO, kOwnTag, "mlog Open File:<----------------------------");
    mlogWriteF(false, MLOG_INFO, kOwnTag, "zarnlib version:%s", kVersion);
    mlogWriteF(false, MLOG_INFO, kOwnTag, "loglevel:%d", g_mlogLevel.load());
    mlogWriteF(false, MLOG_INFO, kOwnTag, "filelogLevel:%d", s.fileLevel);
    mlogWriteF(false, MLOG_INFO, kOwnTag, "consoleEnabled:%d", s.consoleEnabled ? 1 : 0);
}

// Gives back one init even when the path is null or not in the list, so call it once for each
// mlogInitWithFile.
void mlogCloseFilePath(const char* path)
{
    tlogstate& s = state();
    {
        tautolock guard(s.lock);
        if (path && s.files) {
            for (size_t i = 0; i < s.files->size(); ++i) {
                if ((*s.files)[i].path != path) continue;
                // Logged before the stream is closed, so the file can still receive its own
                // closing line.
                mlogWriteF(false, MLOG_INFO, kOwnTag, "CLOSE LOG FILE:%s", path);
                fclose((*s.files)[i].stream);
                s.files->erase(s.files->begin() + static_cast<long>(i));
                break;
            }
        }
    }
    mlogRelease();
}

// Takes ownership of the path object, which is deleted after its text has been used.
void mlogCloseFile(TAnsiString* path)
{
    mlogCloseFilePath(path ? path->c_str() : nullptr);
    delete path;
}

// Below the last user it only lowers the count. At 0 it closes the files and frees the list; a
// line logged afterwards sets the logger up again.
void mlogRelease()
{
    tlogstate& s = state();
    tautolock guard(s.lock);
    s.initCount -= s.autoInitCount + 1;
    s.autoInitCount = 0;
    if (s.initCount > 0) return;
    // Brings an extra release back from -1 to 0, so the next init still counts as the first.
    s.initCount = 0;
    // Must run while the list exists, since it logs its closing lines and then walks the streams.
    mlogCloseAll();
    delete s.files;
    s.files = nullptr;
}

// Closes the streams but keeps the empty list and the init count, so logging goes on for the
// console. Further calls do nothing until mlogOpenFile clears the flag.
void mlogCloseAll()
{
    tlogstate& s = state();
    tautolock guard(s.lock);
    if (s.closed || !s.files) return;
    s.closed = true;
    mlogWriteF(false, MLOG_INFO, kOwnTag, "closing....");
    mlogWriteF(false, MLOG_INFO, kOwnTag, "mlog close all:------------------------------->");
    for (tlogfile& file : *s.files) fclose(file.stream);
    s.files->clear();
}

// ---- scope traces ----

struct tlogscope::timpl {
    timpl(int traceLevel, const char* traceTag, const char* traceName, int threshold)
        : name(traceName ? traceName : ""), level(traceLevel), thresholdMs(threshold)
    {
        const char* tagName = fileNamePart(traceTag);
        tag = tagName ? tagName : "";
    }

    std::string name;
    std::string tag;
    int level { 0 };
    // -1 marks a scope that reports its end whatever the time taken.
    int thresholdMs { -1 };
    // Whether enterBlock raised the indent, and so whether the destructor must lower it.
    bool inBlock { false };
    double start { 0 };
};

namespace {

std::string formatDetail(const char* format, va_list args) ZARN_PRINTF_FORMAT(1, 0);

std::string formatDetail(const char* format, va_list args)
{
    if (!format) return std::string();
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the terminator, which falls on the string's own closing null.
    vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

// "{" at debug level, then two more spaces for this thread's lines.
bool enterBlock(const char* tag)
{
    if (g_mlogLevel == 0) return false;
    if (g_mlogLevel >= MLOG_DEBUG) mlogPrint(MLOG_DEBUG, tag, "{");
    t_record.indent += 2;
    return true;
}

}  // namespace

tlogscope::tlogscope(int level, const char* tag, const char* name)
{
    if (g_mlogLevel < level) return;
    m_impl = new timpl(level, tag, name, -1);
    mlogPrint(level, m_impl->tag.c_str(), "%s <-", m_impl->name.c_str());
    m_impl->inBlock = enterBlock(m_impl->tag.c_str());
    // Taken last, so the time spent logging the entry is not measured.
    m_impl->start = mgetTimeSeconds();
}

// The detail is formatted on its own and then joined to the name, so the
// name never acts as a format.
tlogscope::tlogscope(int level, const char* tag, const char* name, const char* format, ...)
{
    if (g_mlogLevel < level) return;
    m_impl = new timpl(level, tag, name, -1);
    va_list args;
    va_start(args, format);
    std::string detail = formatDetail(format, args);
    va_end(args);
    mlogPrint(level, m_impl->tag.c_str(), "%s <- %s", m_impl->name.c_str(), detail.c_str());
    m_impl->inBlock = enterBlock(m_impl->tag.c_str());
    m_impl->start = mgetTimeSeconds();
}

// Prints its entry at once but opens no block, so lines inside are not indented; the exit line
// appears only above the threshold.
tlogscope::tlogscope(int level, const char* tag, const char* name, int thresholdMs)
{
    if (g_mlogLevel < level) return;
    m_impl = new timpl(level, tag, name, thresholdMs);
    mlogPrint(level, m_impl->tag.c_str(), "%s <-", m_impl->name.c_str());
    m_impl->start = mgetTimeSeconds();
}

// With a detail nothing is printed now; the exit line carries "name:detail".
tlogscope::tlogscope(int level, const char* tag, const char* name, int thresholdMs, const char* format, ...)
{
    if (g_mlogLevel < level) return;
    m_impl = new timpl(level, tag, name, thresholdMs);
    if (format) {
        va_list args;
        va_start(args, format);
        m_impl->name += ':';
        m_impl->name += formatDetail(format, args);
        va_end(args);
    } else {
        mlogPrint(level, m_impl->tag.c_str(), "%s <-", m_impl->name.c_str());
    }
    m_impl->start = mgetTimeSeconds();
}

// Reads the clock before logging anything, lowers the indent so the closing brace lines up with
// the opening one, then prints if the level still allows it. An elapsed 0.1015 s becomes 101500
// microseconds and reads "us:101,500".
tlogscope::~tlogscope()
{
    if (!m_impl) return;
    double elapsed = mgetTimeSeconds() - m_impl->start;
    // The indent goes back whenever it was raised, even when the level has
    // since dropped, so the thread's later lines stay aligned.
    if (m_impl->inBlock) t_record.indent = t_record.indent >= 2 ? t_record.indent - 2 : 0;
    if (g_mlogLevel >= m_impl->level) {
        // Rounded to whole microseconds so that 101 ms do not read as 100,999.
        long long us = elapsed > 0 ? llround(elapsed * 1e6) : 0;
        int ms = static_cast<int>(us / 1000);
        int restUs = static_cast<int>(us % 1000);
        // Compares whole milliseconds and strictly: with a threshold of 100, 100,999 stays silent
        // and 101,000 is printed.
        if (m_impl->thresholdMs == -1 || ms > m_impl->thresholdMs) {
            const char* brace = m_impl->thresholdMs == -1 ? "}" : "";
            mlogPrint(m_impl->level, m_impl->tag.c_str(), "%s%s -> us:%d,%03d", brace, m_impl->name.c_str(), ms,
                restUs);
        }
    }
    delete m_impl;
}

// Ends a heap-allocated scope by running its destructor; null is allowed, as delete ignores it.
void tlogscope::endScope(tlogscope* scope)
{
    delete scope;
}

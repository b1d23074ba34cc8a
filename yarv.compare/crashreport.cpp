/*
 * Writes a text report when the process ends by a fatal signal, through std::terminate, or by an
 * exit before the normal end. installCrashHandlers prepares the path buffer, the time offset and
 * an alternate stack beforehand and publishes the data in g_armed. The three handlers then compete
 * through claimReport, and the winner calls writeReport, which builds its lines in fixed buffers
 * and sends them out one by one. markNormalEnd must come before a regular exit, or the exit
 * handler takes it for a crash.
 */
#include "yarv.compare/crashreport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "zarn_common/mlog.h"

namespace {

const char* const kTag = "proccrash";

// Enough for the unwinder behind backtrace() and the report's buffers.
constexpr size_t kAltStackBytes = 256 * 1024;
// A deeper stack is cut: backtrace() fills in no more entries than this.
constexpr int kMaxFrames = 128;
// How long a thread that crashes while another writes the report waits for it.
constexpr int kWaitForReportMs = 5000;

const int kFatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

// Written once by installCrashHandlers before any handler is armed, then only
// read: the signal path allocates nothing.
struct tarmed {
    std::string folder;  // the log's folder with its '/', or empty
    std::string logName; // the log file's own name
    // Holds pathSize bytes. The name is put in by writeReport, since thread id and time are known
    // only then.
    char* path { nullptr };
    size_t pathSize { 0 };
    long zoneOffset { 0 }; // seconds east of UTC at arming
};
// Null until arming succeeds; once set, it also makes a second installCrashHandlers return false.
tarmed* g_armed = nullptr;
// Set by the first claim and never reset, so a process writes at most one report.
std::atomic<bool> g_reporting { false };
std::atomic<bool> g_reportDone { false };
std::atomic<bool> g_normalEnd { false };

// Text built in a fixed buffer; what does not fit is dropped.
class tsafetext {
public:
    tsafetext(char* buffer, size_t size) : m_buffer(buffer), m_size(size) { terminate(); }
    tsafetext& add(const char* text)
    {
        // A null text adds nothing.
        for (; text && *text; ++text) put(*text);
        terminate();
        return *this;
    }
    tsafetext& add(int64_t value)
    {
        char digits[24];
        int n = 0;
        // Negated as unsigned, because the smallest int64_t has no positive counterpart: 0 - 2^63
        // modulo 2^64 gives 2^63, the right magnitude.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // Digits come out last first and are put in reverse below. The loop runs at least once, so
        // 0 gives "0"; a 64-bit value has at most 20 digits, which the array holds.
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) put('-');
        while (n) put(digits[--n]);
        terminate();
        return *this;
    }
    // Two digits at least: 9 gives "09".
    tsafetext& add2(int value)
    {
        if (value >= 0 && value < 10) put('0');
        return add(static_cast<int64_t>(value));
    }
    tsafetext& addHex(uintptr_t value)
    {
        static const char hex[] = "0123456789abcdef";
        put('0');
        put('x');
        bool started = false;
        // Goes from the highest four bits down and skips leading zeros. Shift 0 is always printed,
        // so 0 gives "0x0" and 255 gives "0xff".
        for (int shift = static_cast<int>(sizeof(value) * 8) - 4; shift >= 0; shift -= 4) {
            const int digit = static_cast<int>((value >> shift) & 15);
            if (digit || started || shift == 0) {
                put(hex[digit]);
                started = true;
            }
        }
        terminate();
        return *this;
    }
    size_t length() const { return m_length; }
    const char* text() const { return m_buffer; }
    void clear()
    {
        m_length = 0;
        terminate();
    }

private:
    void put(char c)
    {
        // A character that does not fit is dropped but still counted, so length() tells how long
        // the whole text would be, as snprintf does. One byte stays free for the terminating zero.
        if (m_length + 1 < m_size) m_buffer[m_length] = c;
        ++m_length;
    }
    void terminate()
    {
        if (m_size) m_buffer[m_length < m_size ? m_length : m_size - 1] = 0;
    }

    char* m_buffer;
    size_t m_size;
    size_t m_length { 0 };
};

void writeAll(int fd, const char* data, size_t size)
{
    // write may take only part of the data, so the loop goes on behind that part. An interrupted
    // call is repeated; another error ends the loop and the rest is dropped.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// One line of the report at a time, from a buffer on the stack.
class treportwriter {
public:
    explicit treportwriter(int fd) : m_fd(fd) {}
    tsafetext& line() { return m_text; }
    void flush()
    {
        m_text.add("\n");
        // length() can be larger than the buffer when the line was cut; then the 1023 characters
        // really held are written.
        writeAll(m_fd, m_text.text(), m_text.length() < sizeof(m_buffer) ? m_text.length() : sizeof(m_buffer) - 1);
        m_text.clear();
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
    char m_buffer[1024];
    // Points into m_buffer of this same object, so a writer must not be copied: the copy would go
    // on writing into the first one's buffer.
    tsafetext m_text { m_buffer, sizeof(m_buffer) };
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// 0 means unknown: there is no context after std::terminate or an exit, and other processors are
// not covered. writeBody then leaves the line out.
uintptr_t instructionAddress(const void* context)
{
    if (!context) return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void copyFile(const char* path, int to)
{
    const int from = open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) return;
    char block[4096];
    // Reads until the end instead of asking for the size first, since files under /proc report a
    // size of 0.
    for (;;) {
        const ssize_t n = read(from, block, sizeof(block));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        writeAll(to, block, static_cast<size_t>(n));
    }
    close(from);
}

void writeBody(treportwriter& out, const char* reason, int sig, const siginfo_t* info, const void* context,
               const char* detail, const tcrashtime& time, long threadId)
{
    out.line().add("yarv.compare crash report");
    out.flush();
    out.line().add("reason: ").add(reason);
    out.flush();
    if (detail) {
        out.line().add("detail: ").add(detail);
        out.flush();
    }
    // sig is 0 when the report comes from std::terminate or from an exit.
    if (sig) {
        out.line().add("signal: ").add(static_cast<int64_t>(sig)).add(" ").add(signalName(sig));
        if (info) out.line().add(", code ").add(static_cast<int64_t>(info->si_code));
        out.flush();
    }
    // An abort has no faulting address, so si_addr would mean nothing for SIGABRT.
    if (info && sig != SIGABRT) {
        out.line().add("address: ").addHex(reinterpret_cast<uintptr_t>(info->si_addr));
        out.flush();
    }
    if (const uintptr_t ip = instructionAddress(context)) {
        out.line().add("instruction: ").addHex(ip);
        out.flush();
    }
    out.line().add("process: ").add(static_cast<int64_t>(getpid())).add(", thread: ").add(static_cast<int64_t>(threadId));
    out.flush();
    out.line().add("time: ").add(static_cast<int64_t>(time.year)).add("-").add2(time.month).add("-").add2(time.day)
        .add(" ").add2(time.hour).add(":").add2(time.minute).add(":").add2(time.second);
    out.flush();
    out.line().add("backtrace:");
    out.flush();
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, so the heading must have been flushed before. Unlike
    // backtrace_symbols, it does not call malloc, which a signal handler must avoid.
    backtrace_symbols_fd(frames, count, out.fd());
    out.line().add("mappings:");
    out.flush();
    // With the load addresses listed here, the addresses above can be turned into offsets within
    // their modules.
    copyFile("/proc/self/maps", out.fd());
}

// Async-signal-safe: system calls, backtrace() (its library was loaded when
// the handlers were armed) and the prepared buffers only.
void writeReport(const char* reason, int sig, const siginfo_t* info, const void* context, const char* detail)
{
    if (!g_armed) return;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r must not be called in a signal handler, so the offset stored at arming is added
    // and civilTime does the rest by arithmetic.
    const tcrashtime time = civilTime(static_cast<int64_t>(now.tv_sec) + g_armed->zoneOffset);
    const long threadId = static_cast<long>(syscall(SYS_gettid));
    formatCrashReportPath(g_armed->path, g_armed->pathSize, g_armed->folder.c_str(), g_armed->logName.c_str(), threadId,
                          time);
    // A file of the same name is overwritten. A symbolic link in its place makes open fail, and
    // the report then goes to standard error.
    const int fd = open(g_armed->path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a file the report goes to standard error.
    treportwriter out(fd >= 0 ? fd : STDERR_FILENO);
    writeBody(out, reason, sig, info, context, detail, time, threadId);
    treportwriter console(STDERR_FILENO);
    if (fd >= 0) {
        close(fd);
        console.line().add("crash report written to ").add(g_armed->path);
    } else {
        console.line().add("crash report could not be written to ").add(g_armed->path);
    }
    console.flush();
}

// The first crash writes the report; a thread that crashes meanwhile waits
// for it, so that the process does not end halfway through.
bool claimReport()
{
    // exchange returns the value from before, so exactly one caller sees false and gets the
    // report.
    if (!g_reporting.exchange(true)) return true;
    struct timespec pause { 0, 10 * 1000 * 1000 };
    // At most 500 pauses of 10 ms. The limit also ends the wait when the writer itself never
    // finishes.
    for (int waited = 0; !g_reportDone.load() && waited < kWaitForReportMs; waited += 10) nanosleep(&pause, nullptr);
    return false;
}

void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (claimReport()) {
        writeReport("fatal signal", sig, info, context, nullptr);
        g_reportDone = true;
    }
    // SA_RESETHAND put the default action back: raised again, the signal
    // ends the process as soon as this handler returns.
    raise(sig);
    errno = savedErrno;
}

void onTerminate()
{
    std::string detail = "no exception";
    // Null when terminate was called without an exception in flight, for example by destroying a
    // std::thread that is still joinable. Otherwise throwing it again is how its type and text are
    // reached.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            detail = std::string("exception: ") + e.what();
        } catch (...) {
            detail = "exception of an unknown type";
        }
    }
    if (claimReport()) {
        writeReport("std::terminate", 0, nullptr, nullptr, detail.c_str());
        g_reportDone = true;
    }
    // The report is written: abort ends the process by SIGABRT.
    signal(SIGABRT, SIG_DFL);
    // With the default action back, SIGABRT no longer enters onFatalSignal.
    abort();
}

void onProcessExit()
{
    // The mark is tested first, so a normal end claims nothing. If a crashing thread already holds
    // the claim, claimReport makes the exit wait for its report.
    if (g_normalEnd.load() || !claimReport()) return;
    writeReport("exit before the normal end", 0, nullptr, nullptr, nullptr);
    g_reportDone = true;
}

std::string readStatus()
{
    // If the file cannot be opened the text is empty, which tracerPidOf reads as no debugger.
    std::ifstream in("/proc/self/status");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the handler a stack to run on when the thread's own is used up, as after endless
// recursion. sigaltstack applies to the calling thread only.
bool armAlternateStack()
{
    void* stack = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return false;
    stack_t alternate {};
    alternate.ss_sp = stack;
    alternate.ss_size = kAltStackBytes;
    // On success the memory stays mapped for the rest of the run, because a signal may need it at
    // any moment.
    if (sigaltstack(&alternate, nullptr) == 0) return true;
    munmap(stack, kAltStackBytes);
    return false;
}

} // namespace

tcrashtime civilTime(int64_t seconds)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 need a step down: -1 gives day 0 and rest
    // -1, corrected to day -1 and rest 86399, which is 23:59:59 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to a civil date in the proleptic Gregorian calendar, in eras of
    // 400 years counted from 0000-03-01.
    const int64_t z = days + 719468;
    // An era has 146097 days. Subtracting 146096 first makes the division round down for negative
    // z as well.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes the leap days out before dividing by 365. For 1970-01-01, z is 719468, era 4 and
    // dayOfEra 135080; (135080 - 92 + 3 - 0) / 365 gives year 369 of the era.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // With the year starting in March the leap day comes last, and five months in a row have 153
    // days. In the example dayOfYear is 306, which gives month 10 from March and day 1.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    tcrashtime t;
    t.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    t.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February belong to the year that began the March before, so they add one: 369 +
    // 1600 + 1 = 1970.
    t.year = static_cast<int>(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// Numbers are not padded: log.txt, thread 12 and 2024-03-05 09:07:02 give
// "log.txt_12_202435-9-7-2.dmp" behind the folder. A result of size or more means that the path
// was cut.
size_t formatCrashReportPath(char* out, size_t size, const char* folder, const char* logName, long threadId,
                             const tcrashtime& time)
{
    tsafetext text(out, size);
    text.add(folder).add(logName).add("_").add(static_cast<int64_t>(threadId)).add("_");
    text.add(static_cast<int64_t>(time.year)).add(static_cast<int64_t>(time.month)).add(static_cast<int64_t>(time.day));
    text.add("-").add(static_cast<int64_t>(time.hour)).add("-").add(static_cast<int64_t>(time.minute)).add("-");
    text.add(static_cast<int64_t>(time.second)).add(".dmp");
    return text.length();
}

int tracerPidOf(const char* statusText)
{
    static const char key[] = "TracerPid:";
    for (const char* line = statusText; line && *line;) {
        // Compared at line starts only, with the key's terminating zero left out. atoi skips the
        // tab behind the colon, so "TracerPid:", a tab and "42" give 42.
        if (strncmp(line, key, sizeof(key) - 1) == 0) return atoi(line + sizeof(key) - 1);
        line = strchr(line, '\n');
        if (line) ++line;
    }
    return 0;
}

bool installCrashHandlers(const char* logFilePath)
{
    // After a refusal because of a debugger g_armed is still null, so a later call can still arm.
    if (g_armed) return false;
    const int tracer = tracerPidOf(readStatus().c_str());
    if (tracer != 0) {
        MLOG(MLOG_INFO, kTag, "debugger attached (process %d): no crash reports", tracer);
        return false;
    }
    MLOG(MLOG_INFO, kTag, "tprogresscrash start...");
    tarmed* armed = new tarmed;
    const std::string log = logFilePath ? logFilePath : "";
    const size_t slash = log.rfind('/');
    armed->folder = slash == std::string::npos ? std::string() : log.substr(0, slash + 1);
    armed->logName = slash == std::string::npos ? log : log.substr(slash + 1);
    // Room for the thread id and the date and time that the name adds.
    armed->pathSize = armed->folder.size() + armed->logName.size() + 64;
    // With a four-digit year the added text takes 24 bytes besides the thread id, terminating zero
    // included, which leaves 40 for the id.
    armed->path = new char[armed->pathSize];
    const time_t now = time(nullptr);
    struct tm local {};
    // If this fails the offset stays 0 and the report shows UTC.
    if (localtime_r(&now, &local)) armed->zoneOffset = local.tm_gmtoff;
    // Must come before the handlers are set: writeReport returns at once while this is null.
    g_armed = armed;

    // The first backtrace() loads the unwinder library, which allocates: do it
    // now, not in a signal handler.
    void* frames[2];
    backtrace(frames, 2);
    if (!armAlternateStack()) MLOG(MLOG_WARNING, kTag, "no alternate signal stack: %s", strerror(errno));

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO is what gives the handler its three arguments. SA_ONSTACK has no effect in a
    // thread without an alternate stack, which then uses its own.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // A signal that cannot be armed is logged and the others still are; the function answers true
    // all the same.
    for (int sig : kFatalSignals)
        if (sigaction(sig, &action, nullptr) != 0) MLOG(MLOG_ERROR, kTag, "sigaction %d: %s", sig, strerror(errno));
    std::set_terminate(onTerminate);
    atexit(onProcessExit);
    return true;
}

// Silences only the exit handler; a fatal signal after this call is still reported.
void markNormalEnd() { g_normalEnd = true; }

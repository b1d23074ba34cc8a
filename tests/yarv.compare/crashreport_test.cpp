// Crash reports: one text report when the process dies, none on a normal end
// or under a debugger. The crashes happen in child processes that run this
// program again.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "apptestsupport.h"
#include "yarv.compare/crashreport.h"

namespace {

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

int countLines(const std::string& text, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from; i < to && i < text.size(); ++i) n += text[i] == '\n';
    return n;
}

[[noreturn]] __attribute__((noinline)) void throwFailure() { throw std::runtime_error("yarv test failure"); }

void throwFromNoexcept() noexcept
{
    // An exception leaving a noexcept function calls std::terminate.
    throwFailure();
}

// Deep enough to run off the end of the stack; the frame cannot be folded away.
volatile int g_depthLimit = 1 << 30;

__attribute__((noinline)) int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < g_depthLimit ? recurse(depth + 1) + frame[0] : 0;
}

// What the child process does once the reports are armed.
void act(const std::string& action, const std::string& logPath)
{
    if (action == "segv") {
        // A real fault, on a page that cannot be written; its address goes to
        // the parent through a file.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::ofstream(logPath + ".address") << page;
        *static_cast<volatile int*>(page) = 1;
    } else if (action == "thread") {
        std::thread([] { raise(SIGSEGV); }).join();
    } else if (action == "overflow") {
        recurse(0);
    } else if (action == "abort") {
        abort();
    } else if (action == "bus") {
        raise(SIGBUS);
    } else if (action == "terminate") {
        throwFromNoexcept();
    } else if (action == "exit") {
        exit(3);
    } else if (action == "normal") {
        markNormalEnd();
        exit(0);
    }
}

struct tending {
    int signal { 0 };     // the signal that ended the child, or 0
    int exitCode { -1 };  // its exit code when it exited
};

tending endingOf(int status)
{
    tending ending;
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
    return ending;
}

const char* const kChildTest = "CrashReportChild.DISABLED_Act";

// A child of this program whose tracer is this process, as under a debugger:
// it is let go on at every stop with the signal that stopped it.
tending runTraced(const std::vector<std::string>& env)
{
    const std::string self = testsupport::selfExecutable();
    const std::string filter = std::string("--gtest_filter=") + kChildTest;
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    const char* argv[] = { self.c_str(), "--gtest_also_run_disabled_tests", filter.c_str(), nullptr };
    const pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)
            execve(argv[0], const_cast<char**>(argv), envp.data());
        _exit(127);
    }
    int status = 0;
    bool first = true;
    while (pid > 0 && waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        // The first stop is the exec's trap, which is the tracer's own.
        const int sig = first && WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        first = false;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(sig)));
    }
    return endingOf(status);
}

} // namespace

TEST(CrashReport, NameOfTheReport)
{
    char path[256];
    const tcrashtime time { 2024, 7, 31, 9, 5, 7 };
    EXPECT_EQ(formatCrashReportPath(path, sizeof(path), "/data/vaxi/", "log.txt", 1234, time), 41u);
    EXPECT_STREQ(path, "/data/vaxi/log.txt_1234_2024731-9-5-7.dmp");
    const tcrashtime late { 2025, 12, 31, 23, 59, 59 };
    formatCrashReportPath(path, sizeof(path), "", "log.txt", 7, late);
    EXPECT_STREQ(path, "log.txt_7_20251231-23-59-59.dmp");
    // Too small a buffer: cut, terminated, and the full length answered.
    char small[10];
    EXPECT_EQ(formatCrashReportPath(small, sizeof(small), "/data/vaxi/", "log.txt", 1234, time), 41u);
    EXPECT_STREQ(small, "/data/vax");
}

TEST(CrashReport, CivilTimeMatchesTheCLibrary)
{
    const int64_t cases[] = { 0, -1, 59, 86399, 86400, 951782400 /* 2000-02-29 */, 951868800, 1722416707,
                              4107542400 /* 2100-03-01 */, -2208988800LL /* 1900-01-01 */, 253402300799LL };
    for (int64_t seconds : cases) {
        SCOPED_TRACE(seconds);
        const time_t t = static_cast<time_t>(seconds);
        struct tm expected {};
        ASSERT_NE(gmtime_r(&t, &expected), nullptr);
        const tcrashtime got = civilTime(seconds);
        EXPECT_EQ(got.year, expected.tm_year + 1900);
        EXPECT_EQ(got.month, expected.tm_mon + 1);
        EXPECT_EQ(got.day, expected.tm_mday);
        EXPECT_EQ(got.hour, expected.tm_hour);
        EXPECT_EQ(got.minute, expected.tm_min);
        EXPECT_EQ(got.second, expected.tm_sec);
    }
}

TEST(CrashReport, DebuggerFromTheStatusText)
{
    const std::pair<const char*, int> cases[] = {
        { "Name:\tx\nState:\tR (running)\nTracerPid:\t0\nUid:\t0\n", 0 },
        { "Name:\tx\nTracerPid:\t4321\nUid:\t0\n", 4321 },
        { "TracerPid:\t17", 17 },
        { "Name:\tTracerPid:\t9\n", 0 }, // only at the start of a line
        { "", 0 },
        { nullptr, 0 },
    };
    for (const auto& c : cases) EXPECT_EQ(tracerPidOf(c.first), c.second) << (c.first ? c.first : "(null)");
}

// Run in a child process by the cases below: arms the reports for the log
// file YARV_TEST_LOG and does YARV_TEST_ACTION.
TEST(CrashReportChild, DISABLED_Act)
{
    const char* log = getenv("YARV_TEST_LOG");
    const char* action = getenv("YARV_TEST_ACTION");
    const char* armed = getenv("YARV_TEST_ARMED");
    ASSERT_TRUE(log && action && armed);
    ASSERT_EQ(installCrashHandlers(log), armed[0] == '1');
    EXPECT_FALSE(installCrashHandlers(log)); // never twice
    act(action, log);
}

TEST(CrashReport, OneReportWhenTheProcessDies)
{
    struct tcase {
        const char* action;
        int signal;
        int exitCode;
        std::vector<std::string> lines; // in the report, in this order; none: no report
        bool mainThread;
    } const cases[] = {
        { "segv", SIGSEGV, -1, { "reason: fatal signal", "signal: 11 SIGSEGV, code ", "address: 0x", "instruction: 0x" },
          true },
        // The arming thread's stack is full: the report is written on the alternate stack.
        { "overflow", SIGSEGV, -1, { "reason: fatal signal", "signal: 11 SIGSEGV" }, true },
        { "thread", SIGSEGV, -1, { "reason: fatal signal", "signal: 11 SIGSEGV" }, false },
        { "bus", SIGBUS, -1, { "reason: fatal signal", "signal: 7 SIGBUS" }, true },
        { "abort", SIGABRT, -1, { "reason: fatal signal", "signal: 6 SIGABRT" }, true },
        { "terminate", SIGABRT, -1, { "reason: std::terminate", "detail: exception: yarv test failure" }, true },
        { "exit", 0, 3, { "reason: exit before the normal end" }, true },
        { "normal", 0, 0, {}, true },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.action);
        apptest::tempFolder tmp;
        const std::string log = tmp / "vaxi/log.txt";
        ASSERT_EQ(mkdir((tmp / "vaxi").c_str(), 0755), 0);
        const pid_t pid = apptest::startChildTest(testsupport::selfExecutable(), kChildTest,
                                                  { "YARV_TEST_LOG=" + log, std::string("YARV_TEST_ACTION=") + c.action,
                                                    "YARV_TEST_ARMED=1" });
        ASSERT_GT(pid, 0);
        const tending ending = endingOf(testsupport::waitChildStatus(pid));
        EXPECT_EQ(ending.signal, c.signal);
        EXPECT_EQ(ending.exitCode, c.exitCode);

        std::vector<std::string> reports;
        for (const std::string& name : filesIn(tmp / "vaxi"))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) reports.push_back(name);
        if (c.lines.empty()) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        const std::string report = testsupport::readFile(tmp / ("vaxi/" + reports[0]));
        EXPECT_EQ(report.rfind("yarv.compare crash report\n", 0), 0u);
        size_t at = 0;
        for (const std::string& line : c.lines) {
            at = report.find("\n" + line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << report;
        }
        // The name carries the crashing thread's id; the main thread's is the process id.
        const std::string process = "\nprocess: " + std::to_string(pid) + ", thread: ";
        const size_t thread = report.find(process);
        ASSERT_NE(thread, std::string::npos);
        const std::string threadId = report.substr(thread + process.size(), report.find('\n', thread + 1) - thread - process.size());
        EXPECT_EQ(threadId == std::to_string(pid), c.mainThread) << threadId;
        EXPECT_EQ(reports[0].rfind("log.txt_" + threadId + "_", 0), 0u) << reports[0];
        const size_t backtrace = report.find("\nbacktrace:\n");
        const size_t mappings = report.find("\nmappings:\n");
        ASSERT_NE(backtrace, std::string::npos);
        ASSERT_NE(mappings, std::string::npos);
        EXPECT_GE(countLines(report, backtrace + 1, mappings), 4);
        EXPECT_NE(report.find("yarv_compare_tests", mappings), std::string::npos);
        if (std::string(c.action) == "segv") {
            const std::string address = testsupport::readFile(log + ".address");
            EXPECT_NE(report.find("\naddress: " + address + "\n"), std::string::npos) << address;
        }
    }
}

TEST(CrashReport, NoneUnderADebugger)
{
    apptest::tempFolder tmp;
    ASSERT_EQ(mkdir((tmp / "vaxi").c_str(), 0755), 0);
    const tending ending = runTraced({ "YARV_TEST_LOG=" + tmp / "vaxi/log.txt", "YARV_TEST_ACTION=abort",
                                       "YARV_TEST_ARMED=0" });
    EXPECT_EQ(ending.signal, SIGABRT);
    EXPECT_TRUE(filesIn(tmp / "vaxi").empty());
}

#pragma once
// Crash reports. Once armed, a process that dies of SIGSEGV, SIGBUS, SIGILL,
// SIGFPE or SIGABRT, of std::terminate, or that leaves through exit() before
// the entry's normal end, leaves one text report beside the log file: what
// happened, the signal and its address, the process and thread, the local
// time, a backtrace and the process's memory mappings (/proc/self/maps),
// from which the backtrace's addresses can be symbolised (addr2line).
// The report is named after the log file:
//   <log folder>/<log name>_<thread id>_<year><month><day>-<hour>-<minute>-<second>.dmp
// (numbers unpadded: log.txt_1234_2024731-9-5-7.dmp). After a fatal signal
// the process still dies by that signal, so its parent sees what killed it.
//
// Linux: a text report in place of a minidump. The signal path uses only
// async-signal-safe calls (everything it needs is prepared when the handlers
// are armed) and runs on an alternate stack, so a stack overflow of the
// arming thread is reported too; other threads' overflows are not, their
// handlers would need stacks of their own. The local time uses the zone
// offset of the moment of arming.

#include <cstddef>
#include <cstdint>

// Arms the reports for the rest of the process, for the log file at
// `logFilePath` (file-name bytes). False, and nothing armed, when a debugger
// is attached (TracerPid in /proc/self/status: the debugger gets the signals)
// or when they are already armed.
bool installCrashHandlers(const char* logFilePath);
// The entry reached its normal end: leaving through exit() from now on
// writes no report.
void markNormalEnd();

// Pieces of the report, async-signal-safe; for the report itself and tests.
struct tcrashtime {
    int year { 0 };
    int month { 0 };
    int day { 0 };
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
};
// The calendar date and time of `seconds` after 1970-01-01 00:00:00 (add a
// zone offset first for local time).
tcrashtime civilTime(int64_t seconds);
// The report's path, "<folder><log name>_<thread>_<ymd>-<h>-<m>-<s>.dmp", into
// `out` (`size` bytes, always NUL-terminated, cut when too small); `folder`
// ends with '/' or is empty. Answers the path's full length.
size_t formatCrashReportPath(char* out, size_t size, const char* folder, const char* logName, long threadId,
                             const tcrashtime& time);
// The TracerPid of a /proc/<pid>/status text; 0 when there is none.
int tracerPidOf(const char* statusText);

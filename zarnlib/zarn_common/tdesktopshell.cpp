/*
 * Opens URLs, files and folders by starting desktop programs. perform asks commandFor for a
 * program and an optional fallback, then passes them to launch, which starts a process and leaves
 * the waiting to a detached thread. current picks the installed shell, if there is one, over the
 * system shell.
 */
#include "zarn_common/tdesktopshell.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tprocesslifetime.h"

extern char** environ;

namespace {

// The desktop's own shell: the commands of commandFor, launched.
class tsystemshell : public tdesktopshell {
public:
    bool perform(int action, const char16_t* target) override
    {
        tcommand command = commandFor(action, target);
        // An empty program is how commandFor refuses an action or target.
        if (command.program.empty()) {
            MLOG(MLOG_WARNING, "tfileutils", "desktop action %d refused for %s", action,
                 tfileutils::pathBytes(target).c_str());
            return false;
        }
        return launch(std::move(command));
    }
};

tdesktopshell& systemShell()
{
    static tsystemshell& shell = zarn::processLifetime<tsystemshell>();
    return shell;
}

std::atomic<tdesktopshell*> g_installed { nullptr };

// The child's standard streams go to /dev/null: gdbus prints its reply, and
// both print their complaints, which the log reports as an exit status.
pid_t spawnProgram(const std::vector<std::string>& args)
{
    if (args.empty()) return -1;
    std::vector<char*> argv;
    // The pointers refer into args, which outlives the spawn call; the cast only satisfies the
    // signature.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns the error number itself, hence strerror(rc) and not
    // errno.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        MLOG(MLOG_ERROR, "tfileutils", "cannot start %s:%s", argv[0], strerror(rc));
        return -1;
    }
    return pid;
}

int reap(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait, so EINTR retries; other errors give -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// The first test keeps the -1 of a failed wait or start away from the wait macros.
bool succeeded(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string withoutTrailingSeparator(std::string path)
{
    // The size test keeps the root "/" whole.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/home/a/b/" gives "/home/a"; "/a" gives "/".
std::string parentFolder(const std::string& path)
{
    const std::string trimmed = withoutTrailingSeparator(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return trimmed.substr(0, slash);
}

} // namespace

tdesktopshell& tdesktopshell::current()
{
    tdesktopshell* installed = g_installed.load();
    return installed ? *installed : systemShell();
}

// Answers the shell installed before, so a caller can put it back; null returns to the system
// shell.
tdesktopshell* tdesktopshell::install(tdesktopshell* shell) { return g_installed.exchange(shell); }

tdesktopshell::tcommand tdesktopshell::commandFor(int action, const char16_t* target)
{
    const std::string text = tfileutils::pathBytes(target);
    if (text.empty()) return {};
    if (action == OPEN_URL) {
        // xdg-open would take a leading dash as an option.
        if (text[0] == '-') return {};
        return { { "xdg-open", text }, {} };
    }
    const std::string path = tfileutils::absolutePath(tfileutils::collapseSeparators(text));
    switch (action) {
    case OPEN_FOLDER:
        return { { "xdg-open", withoutTrailingSeparator(path) }, {} };
    case SHOW_IN_FOLDER:
        return { { "gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                   "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                   "['file://" + tfileutils::percentEncodePath(withoutTrailingSeparator(path)) + "']", "" },
                 { "xdg-open", parentFolder(path) } };
    case OPEN:
        return { { "xdg-open", path }, {} };
    default:
        return {};
    }
}

// True means a program was started, not that it succeeded. When nothing starts, finished runs on
// the caller's thread before the return; otherwise it runs on the waiting thread, so what it
// captures must still be valid then.
bool tdesktopshell::launch(tcommand command, std::function<void(pid_t pid, int status)> finished)
{
    pid_t pid = spawnProgram(command.program);
    const bool fallbackStarted = pid < 0 && !command.fallback.empty();
    if (fallbackStarted) pid = spawnProgram(command.fallback);
    if (pid < 0) {
        if (finished) finished(-1, -1);
        return false;
    }
    // The thread outlives this call, so it owns the command and callback by move. Waiting there
    // also reaps the child without blocking the caller.
    std::thread([pid, fallbackStarted, command = std::move(command), finished = std::move(finished)]() {
        pid_t last = pid;
        int status = reap(pid);
        // The fallback is tried at most once: not here if it already replaced a program that could
        // not start.
        if (!fallbackStarted && !succeeded(status) && !command.fallback.empty()) {
            MLOG(MLOG_INFO, "tfileutils", "%s ended with status 0x%x, starting %s", command.program[0].c_str(),
                 status, command.fallback[0].c_str());
            last = spawnProgram(command.fallback);
            // If the fallback cannot start either, finished receives -1 for both pid and status.
            status = last > 0 ? reap(last) : -1;
        }
        if (!succeeded(status)) MLOG(MLOG_WARNING, "tfileutils", "desktop program ended with status 0x%x", status);
        if (finished) finished(last, status);
    }).detach();
    return true;
}

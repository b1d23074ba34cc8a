/*
 * Shows a file or folder dialog by running zenity as a child process and reading the chosen path
 * from its standard output. run() turns the request into an argument vector, spawns the child with
 * a pipe as its stdout, then alternates between draining the pipe, polling for the child's end and
 * pumping the framework's events. The exit status decides first; the text counts only when that
 * status is 0. When zenity isn't on the PATH, the request goes to FallbackFileDialog instead. The
 * timeout is one static value, read when a dialog starts waiting, so it has to be set before
 * run().
 */
#include "kelm/port/x11/zenitydialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>

#include "kelm/platform/platformapplication.h"
#include "kelm/port/x11/fallbackdialog.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/window/application.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"

extern char** environ;

namespace kelm {

namespace {

const char* const kTag = "filedialog";
int s_timeoutMs = 0; // UI thread only

std::string utf8Of(const TWideString& text) { return text.toUtf8().c_str(); }

// The path as zenity's --filename takes it: bytes of the file name.
std::string bytesOf(const TWideString& path) { return fileNameToBytes(path).c_str(); }

} // namespace

void ZenityFileDialogs::setTimeoutMs(int ms) { s_timeoutMs = ms; }

bool ZenityFileDialogs::isOnPath(const char* program)
{
    const char* path = getenv("PATH");
    if (!path)
        return false;
    std::string list(path);
    size_t start = 0;
    // The <= lets an empty last entry be visited: for "/bin:" the second round starts at 5, the
    // size of the string, and checks the current folder, which is what an empty PATH entry means.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        // Folders usually carry the execute bit too and would pass access() alone, hence the test
        // for a regular file.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string ZenityFileDialogs::patternsInBothCases(const TWideString& patterns)
{
    std::string text = utf8Of(patterns);
    std::vector<std::string> out;
    std::set<std::string> seen;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string pattern = text.substr(start, end - start);
        // For a pattern of blanks only, find_first_not_of gives npos, so the erase empties it and
        // it is dropped below.
        pattern.erase(0, pattern.find_first_not_of(' '));
        while (!pattern.empty() && pattern.back() == ' ')
            pattern.pop_back();
        if (!pattern.empty()) {
            std::string lower = pattern;
            std::string upper = pattern;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            // A pattern without letters, such as "*", is the same in both cases; the set keeps it
            // from being listed twice, while the vector keeps the filter's order.
            for (const std::string& one : { lower, upper })
                if (seen.insert(one).second)
                    out.push_back(one);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string& one : out)
        joined += (joined.empty() ? "" : " ") + one;
    return joined;
}

std::vector<std::string> ZenityFileDialogs::argumentsOf(const tFileDialogRequest& request)
{
    std::vector<std::string> args { "--file-selection" };
    switch (request.kind) {
    case tFileDialogRequest::Folder:
        args.push_back("--directory");
        if (!request.startFolder.isEmpty()) {
            std::string folder = bytesOf(request.startFolder);
            // The closing slash makes zenity open inside the folder; without it the last part
            // would be taken as the name to select. The root "/" stays as it is.
            if (folder.back() != '/')
                folder += '/';
            args.push_back("--filename=" + folder);
        }
        break;
    case tFileDialogRequest::Open:
        if (!request.startFolder.isEmpty())
            args.push_back("--filename=" + bytesOf(request.startFolder) + "/");
        break;
    case tFileDialogRequest::Save:
        args.push_back("--save");
        if (request.confirmOverwrite)
            args.push_back("--confirm-overwrite");
        if (!request.initialName.isEmpty())
            args.push_back("--filename=" + bytesOf(request.initialName));
        break;
    }
    if (request.kind != tFileDialogRequest::Folder)
        for (const auto& filter : request.filters) {
            // zenity reads "name | patterns"; a '|' in the name would split it.
            std::string name = utf8Of(filter.first);
            std::replace(name.begin(), name.end(), '|', '/');
            const std::string patterns = patternsInBothCases(filter.second);
            if (!patterns.empty())
                args.push_back("--file-filter=" + name + " | " + patterns);
        }
    return args;
}

bool ZenityFileDialogs::run(const tFileDialogRequest& request, TWideString& chosen)
{
    if (!isOnPath("zenity")) {
        FallbackFileDialog fallback(m_port);
        return fallback.run(request, chosen);
    }
    std::vector<std::string> args = argumentsOf(request);
    args.insert(args.begin(), "zenity");
    std::vector<char*> argv;
    // The pointers refer to the strings inside args, so args must stay unchanged until the spawn
    // has returned.
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    int out[2] = { -1, -1 };
    // Close-on-exec keeps both pipe ends out of started programs; the copy that dup2 makes as
    // descriptor 1 doesn't inherit the flag and stays open in zenity.
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or read() would never report the end of the output.
    close(out[1]);
    if (started != 0) {
        close(out[0]);
        MLOG(MLOG_ERROR, kTag, "cannot start zenity:%d", started);
        return false;
    }
    // With an empty pipe read() now returns -1 at once instead of stalling the event loop; only 0
    // means that the output has ended.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    // The framework's loop turns while the dialog is open.
    Application* application = Application::instance();
    std::unique_ptr<PlatformApplication> loop(m_port->createApplication(application));
    std::string text;
    int status = 0;
    bool exited = false;
    double deadline = s_timeoutMs > 0 ? mgetTimeSeconds() + s_timeoutMs / 1000.0 : 0;
    bool open = true;
    // The end of the output alone doesn't finish the loop, because the exit status is still
    // needed; it is left once waitpid has reaped the child.
    while (!exited || open) {
        char buffer[4096];
        ssize_t n = 0;
        while (open && (n = read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        if (n == 0)
            open = false;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        // The child may have written its path after the read above and ended before waitpid, so
        // the pipe is drained once more.
        if (exited && open) {
            // Whatever is left, without waiting for a child that keeps stdout.
            while ((n = read(out[0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            open = false;
        }
        if (exited)
            break;
        if (deadline > 0 && mgetTimeSeconds() > deadline) {
            MLOG(MLOG_ERROR, kTag, "the dialog was not answered in time,it is closed.");
            kill(pid, SIGTERM); // our own child; its end is reaped above
            // Clearing the deadline sends the signal only once; the loop then goes on until the
            // child is reaped. A child killed by the signal has no exit code, gets -1 below and
            // makes run() return false.
            deadline = 0;
        }
        while (loop->pumpOneMessage(application)) {
        }
        if (!m_port->hasEvent())
            m_port->waitForEvents(20);
    }
    close(out[0]);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        if (code != 1)
            MLOG(MLOG_ERROR, kTag, "zenity ended with %d.", code);
        return false; // 1: the user cancelled
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return false;
    // On the zenity path chosen is written only here, so a cancelled or failed dialog leaves the
    // caller's value as it was.
    chosen = fileNameToWide(text.c_str(), static_cast<int>(text.size()));
    return true;
}

} // namespace kelm

// Showing files and folders in the desktop's file manager.
//
// Linux: xdg-open in place of Explorer, and the file manager's
// org.freedesktop.FileManager1.ShowItems (through gdbus) to show a file
// selected, falling back to opening its folder. Programs are started with
// posix_spawnp and an argument vector, never through a shell, and are waited
// for on a detached thread so that no zombie is left.

#include "zarn_common/tfileutils.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "zarn_common/mlog.h"

extern char** environ;

namespace {

// Answers the child's pid, or -1.
pid_t spawnProgram(const std::vector<std::string>& args)
{
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        MLOG(MLOG_ERROR, "tfileutils", "cannot start %s:%d", argv[0], rc);
        return -1;
    }
    return pid;
}

bool waitProgram(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runDetached(std::vector<std::string> first, std::vector<std::string> fallback)
{
    std::thread([first = std::move(first), fallback = std::move(fallback)]() {
        const pid_t pid = spawnProgram(first);
        if (pid > 0 && waitProgram(pid)) return;
        if (fallback.empty()) return;
        const pid_t second = spawnProgram(fallback);
        if (second > 0) waitProgram(second);
    }).detach();
}

std::string explorerPath(const char16_t* path)
{
    // Absolute, so that a name starting with '-' is never taken for an option.
    return tfileutils::absolutePath(tfileutils::collapseSeparators(tfileutils::pathBytes(path)));
}

std::string withoutTrailingSeparator(std::string path)
{
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parentFolder(const std::string& path)
{
    const std::string trimmed = withoutTrailingSeparator(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return trimmed.substr(0, slash);
}

} // namespace

namespace tfileutils {

std::string percentEncodePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::vector<std::string> explorerCommand(int kind, const char16_t* path)
{
    const std::string target = explorerPath(path);
    if (target.empty()) return {};
    switch (kind) {
    case EXPLORER_OPEN_FOLDER:
        return { "xdg-open", withoutTrailingSeparator(target) };
    case EXPLORER_SELECT:
        return { "gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                 "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                 "['file://" + percentEncodePath(withoutTrailingSeparator(target)) + "']", "" };
    default:
        return { "xdg-open", target };
    }
}

void openInExplorer(const char16_t* path)
{
    auto args = explorerCommand(EXPLORER_OPEN, path);
    if (!args.empty()) runDetached(std::move(args), {});
}

void openFolderInExplorer(const char16_t* path)
{
    auto args = explorerCommand(EXPLORER_OPEN_FOLDER, path);
    if (!args.empty()) runDetached(std::move(args), {});
}

void selectInExplorer(const char16_t* path)
{
    auto args = explorerCommand(EXPLORER_SELECT, path);
    if (args.empty()) return;
    runDetached(std::move(args), { "xdg-open", parentFolder(explorerPath(path)) });
}

} // namespace tfileutils

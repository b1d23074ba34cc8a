#pragma once
// The one way the program hands a file, a folder or a web page to the
// desktop: open it with its default program, open a folder, or show a file
// selected in the file manager.
//
// Linux: xdg-open, and for showing a file the file manager's
// org.freedesktop.FileManager1.ShowItems over D-Bus (gdbus), falling back to
// xdg-open of the file's folder. Programs are started with posix_spawnp and an
// argument vector, never through a shell; the caller does not wait for them,
// a thread of the launch reaps each one so that no zombie is left.
//
// Tests put a recorder in place of the desktop's shell (install); the
// tfileutils functions openInExplorer, openFolderInExplorer and
// selectInExplorer go through whichever shell is installed.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class tdesktopshell {
public:
    enum taction {
        OPEN = 0,           // a file, with its default program
        OPEN_FOLDER = 1,    // a folder (a trailing '/' is dropped)
        SHOW_IN_FOLDER = 2, // the file's folder in the file manager, the file selected
        OPEN_URL = 3,       // a web page, in the browser
    };

    // What one action starts: the program with its arguments, and the one
    // started when the first cannot be started or ends with a failure (may be
    // empty).
    struct tcommand {
        std::vector<std::string> program;
        std::vector<std::string> fallback;
    };

    virtual ~tdesktopshell() = default;

    // Hands `target` (UTF-16; a path, or the URL for OPEN_URL) to the desktop.
    // False when nothing could be started (an empty target, a URL that starts
    // with '-', a program that is not installed). Does not wait.
    virtual bool perform(int action, const char16_t* target) = 0;

    // The shell actions go to; the desktop's own unless a test installed one.
    static tdesktopshell& current();
    // Puts `shell` in place (null: the desktop's own again) and answers the
    // one it replaced; the caller keeps ownership of both. Not to be called
    // while another thread performs an action.
    static tdesktopshell* install(tdesktopshell* shell);

    // The argument vectors of an action; empty when the target is refused.
    // Paths are made absolute, so that a name starting with '-' is never
    // taken for an option.
    static tcommand commandFor(int action, const char16_t* target);

    // Starts command.program (command.fallback when it cannot be started) and
    // returns at once: true when one of them started. A detached thread reaps
    // it and, when command.program failed, starts and reaps command.fallback.
    // `finished`, when given, is called on that thread with the pid and wait
    // status of the last program started, or at once with -1, -1 when none
    // could be started.
    static bool launch(tcommand command, std::function<void(pid_t pid, int status)> finished = nullptr);
};

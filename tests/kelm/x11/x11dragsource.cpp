// A second process that drags with the port's own XDND source, for the drop
// tests: "files" offers the paths as text/uri-list with the process id,
// "text" offers only text/plain. The pointer is driven by xdotool from
// (fromX, fromY) to (toX, toY) with the left button held; the exit status
// is 0 when a target took the drop, 1 when none did, 2 on bad use.
//
//     kelm_x11_dragsource files|text fromX fromY toX toY [path ...]

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/urilist.h"
#include "kelm/port/x11/xdnd.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestrings.h"

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 6 || (strcmp(argv[1], "files") != 0 && strcmp(argv[1], "text") != 0)) {
        fprintf(stderr, "usage: %s files|text fromX fromY toX toY [path ...]\n", argv[0]);
        return 2;
    }
    kelm::PlatformPort_X11* port = kelm::PlatformPort_X11::instance();
    if (!port->display()) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    std::vector<kelm::tDragItem> items;
    if (strcmp(argv[1], "files") == 0) {
        TWideStrings paths;
        for (int i = 6; i < argc; ++i)
            paths.add(fileNameToWide(argv[i]));
        items.push_back(kelm::tDragItem { "text/uri-list", kelm::makeUriList(paths) });
        items.push_back(kelm::tDragItem { "kelm.ProcessID", std::string() });
    } else {
        items.push_back(kelm::tDragItem { "text/plain", "just some text" });
    }
    const std::string midX = std::to_string((atoi(argv[2]) + atoi(argv[4])) / 2);
    const std::string midY = std::to_string((atoi(argv[3]) + atoi(argv[5])) / 2);
    std::vector<std::string> args { "xdotool", "sleep", "0.3", "mousemove", argv[2], argv[3], "mousedown", "1",
                                    "mousemove", midX, midY, "sleep", "0.1", "mousemove", argv[4], argv[5],
                                    "sleep", "0.2", "mousemove", argv[4], argv[5], "sleep", "0.2", "mouseup", "1" };
    std::vector<char*> argvOut;
    for (std::string& a : args)
        argvOut.push_back(&a[0]);
    argvOut.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argvOut.data(), environ) != 0) {
        fprintf(stderr, "cannot start xdotool\n");
        return 2;
    }
    kelm::tXdndSource source(port, items, nullptr);
    const bool taken = source.run();
    int status = 0;
    waitpid(pid, &status, 0);
    printf("%s\n", taken ? "taken" : "refused");
    return taken ? 0 : 1;
}

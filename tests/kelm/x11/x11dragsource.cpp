// A second process that drags with the port's own XDND source, for the drop
// tests: "files" offers the paths as text/uri-list with the process id,
// "text" offers only text/plain, "escape" offers the files but presses
// Escape before the button comes up. A path "@file" stands for the lines of
// that file. The pointer is driven by xdotool from (fromX, fromY) to
// (toX, toY) with the left button held; the exit status is 0 when a target
// took the drop, 1 when none did, 2 on bad use, 3 when Escape gave it up.
//
//     kelm_x11_dragsource files|text|escape fromX fromY toX toY [path ...]

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 6 || (mode != "files" && mode != "text" && mode != "escape")) {
        fprintf(stderr, "usage: %s files|text|escape fromX fromY toX toY [path ...]\n", argv[0]);
        return 2;
    }
    kelm::PlatformPort_X11* port = kelm::PlatformPort_X11::instance();
    if (!port->display()) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    std::vector<kelm::tDragItem> items;
    if (mode != "text") {
        TWideStrings paths;
        for (int i = 6; i < argc; ++i) {
            if (argv[i][0] != '@') {
                paths.add(fileNameToWide(argv[i]));
                continue;
            }
            std::ifstream list(argv[i] + 1);
            for (std::string line; std::getline(list, line);)
                paths.add(fileNameToWide(line.c_str()));
        }
        items.push_back(kelm::tDragItem { "text/uri-list", kelm::makeUriList(paths) });
        items.push_back(kelm::tDragItem { "kelm.ProcessID", std::string() });
    } else {
        items.push_back(kelm::tDragItem { "text/plain", "just some text" });
    }
    const std::string midX = std::to_string((atoi(argv[2]) + atoi(argv[4])) / 2);
    const std::string midY = std::to_string((atoi(argv[3]) + atoi(argv[5])) / 2);
    std::vector<std::string> args { "xdotool", "sleep", "0.3", "mousemove", argv[2], argv[3], "mousedown", "1",
                                    "mousemove", midX, midY, "sleep", "0.1", "mousemove", argv[4], argv[5],
                                    "sleep", "0.2", "mousemove", argv[4], argv[5], "sleep", "0.2" };
    if (mode == "escape")
        args.insert(args.end(), { "key", "Escape", "sleep", "0.2" });
    args.insert(args.end(), { "mouseup", "1" });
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
    printf("%s\n", taken ? "taken" : source.wasCancelled() ? "cancelled" : "refused");
    return taken ? 0 : source.wasCancelled() ? 3 : 1;
}

#pragma once
// The file and folder dialogs on the desktop: `zenity --file-selection`,
// started with posix_spawnp and an argument vector (never a shell). The
// framework's loop keeps pumping while the dialog runs, so windows go on
// repainting. Filters list each pattern in both letter cases, as Linux names
// are case-sensitive. Without zenity on the PATH the port's own small path
// dialog (fallbackdialog.h) takes its place. UI thread only.

#include <string>
#include <vector>

#include "kelm/platform/filedialogs.h"

namespace kelm {

class PlatformPort_X11;

class ZenityFileDialogs : public PlatformFileDialogs {
public:
    explicit ZenityFileDialogs(PlatformPort_X11* port) : m_port(port) {}
    bool run(const tFileDialogRequest& request, TWideString& chosen) override;

    // The zenity arguments of a request (after the program name).
    static std::vector<std::string> argumentsOf(const tFileDialogRequest& request);
    // "*.jpg;*.PNG" as zenity's "*.jpg *.JPG *.png *.PNG".
    static std::string patternsInBothCases(const TWideString& patterns);
    // Whether an executable of that name lies on $PATH.
    static bool isOnPath(const char* program);
    // Tests end a dialog nobody answers after this many milliseconds (0:
    // never, the default); it then counts as cancelled.
    static void setTimeoutMs(int ms);

private:
    PlatformPort_X11* m_port { nullptr };
};

} // namespace kelm

// Showing files and folders in the desktop's file manager, through whichever
// desktop shell is installed (tdesktopshell.h).

#include "zarn_common/tfileutils.h"

#include "zarn_common/tdesktopshell.h"

namespace tfileutils {

// Works on bytes, so a character of several UTF-8 bytes gives several escapes: "é" becomes
// "%C3%A9" and a space "%20". '/' stays, which keeps the path's structure. The loop variable is
// unsigned so that bytes from 0x80 up give valid indexes into `hex`.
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

// The answer of perform is dropped here and in the two functions below, so callers do not learn
// that nothing was started.
void openInExplorer(const char16_t* path) { tdesktopshell::current().perform(tdesktopshell::OPEN, path); }

void openFolderInExplorer(const char16_t* path)
{
    tdesktopshell::current().perform(tdesktopshell::OPEN_FOLDER, path);
}

void selectInExplorer(const char16_t* path)
{
    tdesktopshell::current().perform(tdesktopshell::SHOW_IN_FOLDER, path);
}

} // namespace tfileutils

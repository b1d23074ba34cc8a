/*
 * Chooses the data folder and the theme of the start. dataFolderFor looks at the disk on each
 * call, getDataFolder keeps its first answer, and the log path is built on that kept answer.
 */
#include "yarv.compare/appentry.h"

#include <sys/stat.h>

#include "yarv.compare/tappsettings.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tprocesslifetime.h"

namespace {

const char* const kDefaultTheme = "@kelm:style/theme.default";

bool isFolder(const TWideString& path)
{
    struct stat st {};
    return stat(tfileutils::pathBytes(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TWideString dataFolderFor(const TWideString& executablePath)
{
    TWideString beside = tfileutils::getFileDir(executablePath.c_str());
    if (!beside.isEmpty()) {
        beside.appendPathSeparator();
        beside += u"datas/";
        // A plain file named "datas" does not count and leads to the common folder.
        if (isFolder(beside)) return beside;
    }
    TWideString common = getCommonDataFolder();
    common.appendPathSeparator();
    return common;
}

TWideString getDataFolder()
{
    // Initialising a local static runs once, even when several threads arrive together.
    static const TWideString& folder = zarn::processLifetime<TWideString>(dataFolderFor(tfileutils::getModuleFileName()));
    return folder;
}

TWideString getLogFilePath()
{
    TWideString path = getDataFolder();
    path += u"vaxi/log.txt";
    return path;
}

TAnsiString startupTheme(tappsettings& settings)
{
    if (!settings.theme().isEmpty()) return settings.theme();
    // A failed store is only logged; the start goes on with the default theme.
    if (!settings.setTheme(kDefaultTheme)) MLOG(MLOG_WARNING, "yv.main", "default theme not stored");
    return TAnsiString(kDefaultTheme);
}

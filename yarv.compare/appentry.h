#pragma once
// What the program's entry settles before the application object exists:
// the data folder and the theme of the first start. The crash reports are in
// crashreport.h.

#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

class tappsettings;

// The data folder, ending with '/': the executable's folder plus "datas/" when
// that folder exists, else $XDG_DATA_HOME/dulkavon/ (default
// ~/.local/share/dulkavon/). Settled on the first call and the same for the
// rest of the run; not created here. Any thread.
TWideString getDataFolder();
// The rule of getDataFolder for a given executable path, asked afresh.
TWideString dataFolderFor(const TWideString& executablePath);

// The log file of the run: the data folder plus "vaxi/log.txt".
TWideString getLogFilePath();

// The theme to start with: the stored one, or, when none is stored,
// "@kelm:style/theme.default", which is then stored.
TAnsiString startupTheme(tappsettings& settings);

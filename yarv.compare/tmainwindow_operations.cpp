// The operations the main window's dispatchers reach. Those of the search,
// the result lists, the file operations, CSV export, the folder list and the
// operation log's file are added with those areas; until then each one says
// on the status line that it is not available yet.

#include "yarv.compare/tmainwindow.h"

#include <sys/stat.h>

#include "kelm/window/application.h"
#include "yarv.compare/appversion.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tdesktopshell.h"
#include "zarn_common/tfileutils.h"

namespace {

const char* const kTag = "yarv.mainwin";

} // namespace

void tmainwindow::notAvailable(const char* operation)
{
    MLOG(MLOG_WARNING, kTag, "not available yet:%s", operation);
    showStatusText(u"此功能尚未开放", 3, false);
}

void tmainwindow::selectAllPairs() { notAvailable("selectAllPairs"); }
void tmainwindow::invertPairSelection() { notAvailable("invertPairSelection"); }
void tmainwindow::toggleShowCheckedOnly() { notAvailable("toggleShowCheckedOnly"); }
void tmainwindow::setAllGroupChecks(int) { notAvailable("setAllGroupChecks"); }
void tmainwindow::exchangeSelectedPairs() { notAvailable("exchangeSelectedPairs"); }


void tmainwindow::showPreviewFileInFileManager(bool original)
{
    const TWideString& file = original ? m_shownSrcFile : m_shownDupFile;
    struct stat st {};
    if (!file.isEmpty() && stat(tfileutils::pathBytes(file.c_str()).c_str(), &st) == 0)
        tfileutils::selectInExplorer(file.c_str());
}

void tmainwindow::openSelectionAssistant()
{
    if (kelm::Application* app = kelm::Application::instance())
        app->showWindow(currentPage() == PAGE_PAIRS ? "selassistWindow.xml" : "selGroupAssistWindow.xml", nullptr, true,
            false);
}

void tmainwindow::openHelpPage()
{
    tdesktopshell::current().perform(tdesktopshell::OPEN_URL, TWideString().fromUtf8(YARV_HELP_URL).c_str());
}

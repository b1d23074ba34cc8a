// Operations the main window's buttons reach: the float buttons over the
// result lists, exchanging the sides of the selected pairs, the file manager,
// the selection assistants and the help page.

#include "yarv.compare/tmainwindow.h"

#include <sys/stat.h>

#include "kelm/control/listview.h"
#include "kelm/window/application.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/appversion.h"
#include "zarn_common/tdesktopshell.h"
#include "zarn_common/tfileutils.h"

// Changes the list's selection first and then calls updateSelectedFileItemDatas, which must come
// second to see the new selection. invertPairSelection keeps the same order.
void tmainwindow::selectAllPairs()
{
    if (kelm::ListView* list = pairList())
        list->selectAll();
    updateSelectedFileItemDatas();
}

void tmainwindow::invertPairSelection()
{
    if (kelm::ListView* list = pairList())
        list->inverse();
    updateSelectedFileItemDatas();
}

void tmainwindow::toggleShowCheckedOnly()
{
    kelm::ListView* list = pairList();
    bool on = false;
    if (list && !list->getSelectIndexs().isEmpty()) {
        tautolock guard(findimages_thread::result_lock());
        // The filter state is read from the model: the two calls give different lists only while
        // the filter is on. With no pair selected this is skipped and the filter is switched off.
        const bool shown = findimages_thread::result_getPairList(1) != findimages_thread::result_getPairList(0);
        on = !shown;
    }
    findimages_thread::result_setShowCheckedOnly(on);
    doReloadResultList(false, false, 1);
    updateSelectionStatus();
}

void tmainwindow::setAllGroupChecks(int mode)
{
    findimages_thread::result_setGroupChecks(mode);
    doReloadResultList(false, false, 2);
    updateSelectionStatus();
}

// Goes by the pairs' `checked` marks, not by the list's selection, and swaps them under the lock.
// Views are refreshed after its release, the preview too, since its pair may have changed sides.
void tmainwindow::exchangeSelectedPairs()
{
    // On the group page the button works by press and release.
    if (currentPage() != PAGE_PAIRS)
        return;
    {
        tautolock guard(findimages_thread::result_lock());
        if (std::vector<tvexopair*>* pairs = findimages_thread::result_getPairList(0)) {
            for (tvexopair* pair : *pairs)
                if (pair && pair->checked)
                    pair->swapSides();
        }
    }
    if (kelm::ListView* list = pairList()) {
        list->updateItems(true);
        showPairPreview(list->getSelectIndex(), false);
    }
}

// The file may have gone since the preview was shown, so it is tested at the click. An empty or
// missing path does nothing.
void tmainwindow::showPreviewFileInFileManager(bool original)
{
    const TWideString& file = original ? m_shownSrcFile : m_shownDupFile;
    struct stat st {};
    if (!file.isEmpty() && stat(tfileutils::pathBytes(file.c_str()).c_str(), &st) == 0)
        tfileutils::selectInExplorer(file.c_str());
}

// Every page other than the pair page opens the group assistant.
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

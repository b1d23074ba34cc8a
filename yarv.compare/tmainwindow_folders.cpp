// The main window's folder list: the folders a search walks, in order, kept
// in vaxi/folderlist.ini (one folder a line, UTF-8, each ending in '/').
// Folders come from the folder dialog or a drop; rows offer "文件夹识图" and
// "移除" while hovered; a double click opens the folder.

#include "yarv.compare/tmainwindow.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/platform/filedialogs.h"
#include "kelm/platform/platformdropfiles.h"
#include "kelm/view/tnotifyparams.h"
#include "yarv.compare/messageboxes.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tfileutils.h"

namespace {

const char* const kTag = "yarv.mainwin";

// Follows symbolic links, so a link to a folder counts as a folder. When stat fails, for a missing
// path or one without access, the answer is false, and onFilesDropped then treats the path as a
// picture.
bool isFolder(const TWideString& path)
{
    struct stat st {};
    return stat(tfileutils::pathBytes(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TWideString tmainwindow::folderListFilePath() const
{
    return dataFile(u"vaxi/folderlist.ini");
}

// Gives a folder the one spelling the list uses, so that folders can be compared as plain text.
// Null, empty and all-space input give an empty string, which addFolder takes as nothing to add.
TAnsiString tmainwindow::normalizeFolder(const char* folder)
{
    std::string text(folder ? folder : "");
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return TAnsiString();
    // Only spaces are trimmed, and only at the ends. For "  /a " the first kept position is 2 and
    // the last is 3, so the length is 3 - 2 + 1 = 2 and "/a" remains.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    text = tfileutils::collapseSeparators(text);
    if (text.empty())
        return TAnsiString();
    // The closing slash makes "/a" and "/a/" the same entry. Without it the equality test in
    // addFolder would let both in.
    if (text.back() != '/')
        text += '/';
    return TAnsiString(text.c_str());
}

// New folders go to the end, since the list order is the search order. An empty or already known
// folder returns early, so neither the file nor the view is touched for it.
void tmainwindow::addFolder(const TAnsiString& folderUtf8)
{
    const TAnsiString folder = normalizeFolder(folderUtf8.c_str());
    if (folder.isEmpty())
        return;
    for (const TAnsiString& known : m_folders) {
        if (known == folder)
            return;
    }
    m_folders.push_back(folder);
    saveFolderList();
    reloadFolderListView();
}

void tmainwindow::chooseAndAddFolder()
{
    // An empty result adds nothing, but the window still switches to tab 0 afterwards.
    const TWideString chosen = kelm::selectFolder(u"");
    if (!chosen.isEmpty())
        addFolder(TAnsiString(tfileutils::pathBytes(chosen.c_str()).c_str()));
    switchTab(0);
}

// Writes the whole list anew from m_folders. A failed save is only logged: the list in memory
// stays as it is and the next change tries again.
void tmainwindow::saveFolderList()
{
    TAnsiStrings lines;
    for (const TAnsiString& folder : m_folders)
        lines.add(folder);
    const TWideString path = folderListFilePath();
    if (!lines.saveToFile(path.c_str()))
        MLOG(MLOG_ERROR, kTag, "save folder list failed:%s", path.toUtf8().c_str());
}

// Replaces the list in memory with the file's lines. A file that can't be opened leaves the list
// empty. Lines are taken as they stand, without normalizeFolder, and only the status is refreshed
// here: filling the view is left to reloadFolderListView.
void tmainwindow::loadFolderList()
{
    m_folders.clear();
    const std::string path = tfileutils::pathBytes(folderListFilePath().c_str());
    if (FILE* file = fopen(path.c_str(), "rb")) {
        std::string text;
        char block[8192];
        size_t n = 0;
        while ((n = fread(block, 1, sizeof(block), file)) > 0)
            text.append(block, n);
        fclose(file);
        // A NUL ends the list; CR, LF and CR LF end a line. An empty line
        // is no folder: a search must never be handed an empty path.
        text.resize(strlen(text.c_str()));
        size_t start = 0;
        // The bound includes the size itself, and the last line moves start one past it, which
        // ends the loop. With "a/\r\nb/" (6 characters) the first line ends at 2, the CR LF pair
        // moves start to 4, the second line ends at 6 and start becomes 7.
        while (start <= text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                m_folders.emplace_back(text.substr(start, end - start).c_str());
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            start = end + 1;
        }
    }
    updateSelectionStatus();
}

// Brings the row count in line with m_folders. The result is true even when there is no list view,
// so it doesn't tell whether anything was shown.
bool tmainwindow::reloadFolderListView()
{
    kelm::ListView* list = listView("folderlistview");
    if (!list)
        return true;
    list->setItemsCount(static_cast<int>(m_folders.size()), kelm::ITEMS_KEEP_SELECTION);
    // If no row is selected after the count changed, for example because the selected folder was
    // removed, the first row is selected and the status follows. An empty list stays without a
    // selection.
    if (list->getSelectIndex() < 0 && list->getItemsCount() > 0) {
        list->setSelectIndex(0, true);
        updateSelectionStatus();
    }
    return true;
}

void tmainwindow::removeSelectedFolders(int)
{
    switchTab(0);
    std::vector<int> rows;
    if (kelm::ListView* list = listView("folderlistview")) {
        // The selected rows are copied to a plain vector before anything is removed, because
        // removeFolderRows reloads the view and with it the selection.
        const kelm::TIndexList selected = list->getSelectIndexs();
        for (int i = 0; i < selected.count(); ++i)
            rows.push_back(static_cast<int>(selected.at(i)));
    }
    if (rows.empty()) {
        showStatusText(TWideString(u"未选定文件夹"), 2, false);
        return;
    }
    removeFolderRows(rows);
}

// Builds the list of kept folders instead of erasing one by one, so every row number keeps its
// meaning to the end. Rows 0 and 2 of A, B, C, D leave B and D; erasing row 0 first would have
// moved C to row 1. Repeated or out-of-range rows do no harm.
void tmainwindow::removeFolderRows(const std::vector<int>& rows)
{
    std::vector<TAnsiString> kept;
    for (size_t i = 0; i < m_folders.size(); ++i) {
        if (std::find(rows.begin(), rows.end(), static_cast<int>(i)) == rows.end())
            kept.push_back(m_folders[i]);
    }
    m_folders.swap(kept);
    reloadFolderListView();
    saveFolderList();
}

// Matches the exact stored text, closing slash included. False means that the folder had already
// gone, as when the same button's work was posted twice.
bool tmainwindow::removeFolder(const TAnsiString& folder)
{
    const auto it = std::find(m_folders.begin(), m_folders.end(), folder);
    if (it == m_folders.end())
        return false;
    m_folders.erase(it);
    reloadFolderListView();
    saveFolderList();
    return true;
}

bool tmainwindow::onFilesDropped(const std::vector<TWideString>& paths)
{
    std::vector<TWideString> files;
    for (const TWideString& path : paths) {
        // Each folder is added on its own, while all other paths are gathered so that they start
        // one picture search together.
        if (isFolder(path))
            addFolder(TAnsiString(tfileutils::pathBytes(path.c_str()).c_str()));
        else
            files.push_back(path);
    }
    if (!files.empty())
        searchPictureList(files);
    return true;
}

void tmainwindow::searchOnlyFolder(const TAnsiString& folder)
{
    if (m_folders.size() < 2) {
        showOkMessageBox(this, u"文件夹识图功能需要列表中有两个文件夹以上才行\n请添加其它文件夹后重试。", u"");
        return;
    }
    // The search takes the folder's position, so it is looked up at this moment. A folder removed
    // in the meantime starts nothing.
    const auto it = std::find(m_folders.begin(), m_folders.end(), folder);
    if (it != m_folders.end())
        startSearch(static_cast<int>(it - m_folders.begin()), 3);
}

void tmainwindow::openFolder(int row)
{
    if (row >= 0 && row < static_cast<int>(m_folders.size()))
        tfileutils::openFolderInExplorer(tfileutils::pathWide(m_folders[static_cast<size_t>(row)].c_str()).c_str());
}

void tmainwindow::setUpFolderList()
{
    kelm::ListView* list = listView("folderlistview");
    if (!list)
        return;
    list->setEmptyHint(TWideString(u"点击 “添加文件夹” 按钮添加待扫描文件夹。"));
    list->setMultiSelect(true);
    list->setOnDidSelectChanged([this](kelm::ListView*, int) { updateSelectionStatus(); });
    list->setOnItemDoubleClick([this](kelm::ListView*, kelm::View*, int index, int) { openFolder(index); });
    list->setDropFilesCallback(
        [this](kelm::View*, kelm::View*, kelm::tDropFilesNotifyParams* params, int) {
            std::vector<TWideString> paths;
            // Without parameters or files the loop doesn't run, and onFilesDropped gets an empty
            // list, which it accepts without doing anything.
            auto* files = params ? static_cast<kelm::PlatformDropFiles*>(params->files) : nullptr;
            for (int i = 0; files && i < files->getCount(); ++i) {
                if (const char16_t* path = files->getFile(i))
                    paths.emplace_back(path);
            }
            return onFilesDropped(paths);
        });
    // Rows come from the list's item model, listviewitem.xml.
    list->setOnBindItemView(
        [this](kelm::ListView*, kelm::View* row, int index, kelm::tBindItemType) { bindFolderRow(row, index); });
}

void tmainwindow::bindFolderRow(kelm::View* row, int index)
{
    if (!row || index < 0 || index >= static_cast<int>(m_folders.size()))
        return;
    // A copy, not a reference: the click handlers below keep this text after m_folders has changed
    // or moved its elements.
    const TAnsiString folder = m_folders[static_cast<size_t>(index)];
    if (kelm::View* name = row->findViewByName("foldername", true))
        name->setText(tfileutils::pathWide(folder.c_str()));
    // The buttons name their folder by its text: by the time the posted
    // work runs, rows may have moved.
    if (kelm::View* remove = row->findViewByName("remove", true)) {
        remove->setOnClickListener(
            [this, folder](kelm::View*, kelm::tClickNotifyParams*) {
                // Posting lets the click handler return before removeFolder reloads the list that
                // holds the button.
                postRunnable([this, folder]() { removeFolder(folder); }, "folderremove");
            },
            "mainwin");
    }
    if (kelm::View* search = row->findViewByName("btnSearchOnlyFolder", true)) {
        search->setOnClickListener(
            [this, folder](kelm::View*, kelm::tClickNotifyParams*) {
                postRunnable([this, folder]() { searchOnlyFolder(folder); }, "foldersearch");
            },
            "mainwin");
    }
    auto showButtons = [](kelm::View* view) {
        const bool hovered = kelm::isControlStateOn(view->getControlStates(), kelm::STATE_HOVERED);
        if (kelm::View* panel = view->findViewByName("controlpanel", true))
            panel->setVisibility(hovered ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_HIDDEN);
        if (kelm::View* remove = view->findViewByName("remove", true))
            remove->setVisibility(hovered ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_GHOST);
    };
    row->addOnStateChangedListener(
        [showButtons](kelm::View* view, kelm::tControlStatesMask, kelm::tControlStatesMask) { showButtons(view); },
        "mainwin");
    // The listener only hears later changes, so the state at binding time has to be applied once
    // by hand.
    showButtons(row);
}

// The main window's two dispatchers: the layout's "window." actions
// (doCommand) and clicks on named views and menu items (onBtnClick).

#include "yarv.compare/tmainwindow.h"

#include <cstring>
#include <strings.h>

#include "zarn_common/mlog.h"

namespace {

// Turns command strings and view names into calls on the window through two constant tables of
// captureless lambdas. doCommand searches kCommands ignoring case and passes an unmatched command,
// with all its arguments, to kelm::Window; onBtnClick searches kClicks with exact case and answers
// false when no row fits. The rows hold no state, so the deletion methods behind them read the
// page and the selection themselves. onDeleteKey bypasses both tables and chooses by the current
// page.
const char* const kTag = "yarv.mainwin";

// A row gets the window as a parameter because a plain function pointer cannot carry a capture.
// Only arg1 is handed on; a command needing arg2 to arg4 would need a wider signature here and in
// doCommand.
struct tcommandrow {
    const char* command;
    void (*run)(tmainwindow& window, const char* arg1);
};

// For deleteSelectedFiles, 0 stands for the duplicates, 1 for the originals and 2 for both, as
// deleteNoun words them in the question.
const tcommandrow kCommands[] = {
    { "onDeleteDupFiles", [](tmainwindow& w, const char*) { w.deleteSelectedFiles(0); } },
    { "onDeleteSrcFiles", [](tmainwindow& w, const char*) { w.deleteSelectedFiles(1); } },
    { "onDeleteSrcDupFiles", [](tmainwindow& w, const char*) { w.deleteSelectedFiles(2); } },
    { "onMoveToFolder", [](tmainwindow& w, const char*) { w.moveSelectFilesToFolder(1); } },
    { "onSrcOverwriteDupFiles", [](tmainwindow& w, const char*) { w.replaceSelectedFiles(1); } },
    { "onDupOverwriteSrcFiles", [](tmainwindow& w, const char*) { w.replaceSelectedFiles(2); } },
    { "onDeleteGroupSelectFiles", [](tmainwindow& w, const char*) { w.onDeleteGroupSelectFiles(); } },
    { "onDeleteGroup", [](tmainwindow& w, const char*) { w.onDeleteGroup(); } },
    { "ondebugdumthumb", [](tmainwindow& w, const char*) { w.ondebugdumthumb(); } },
    { "onChangeFileName",
        [](tmainwindow& w, const char* arg1) { w.onChangeFileName(TAnsiString(arg1 ? arg1 : "").toInt()); } },
};

// A click's answer: handled rows answer false unless they say otherwise.
enum tclickmatch {
    MATCH_NAME = 0,     // the view's name
    MATCH_IDENTITY = 1, // the bound view of that name itself
};

// The bool from run becomes onBtnClick's own result, so a row that returns true changes what the
// caller of the click sees. auxValue means something only to the menu rows, which read it as the
// item's index.
struct tclickrow {
    const char* name;
    tclickmatch match;
    bool (*run)(tmainwindow& window, int64_t auxValue);
};

const tclickrow kClicks[] = {
    { "selAllBtn", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { w.selectAllPairs(); return false; } },
    { "selAllBtnGroup", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { w.setAllGroupChecks(0); return false; } },
    { "deSelBtnGroup", MATCH_NAME, [](tmainwindow& w, int64_t) { w.setAllGroupChecks(1); return false; } },
    { "showSelBtn", MATCH_NAME, [](tmainwindow& w, int64_t) { w.toggleShowCheckedOnly(); return false; } },
    { "deSelBtn", MATCH_NAME, [](tmainwindow& w, int64_t) { w.invertPairSelection(); return false; } },
    { "delAllLogBtn", MATCH_NAME, [](tmainwindow& w, int64_t) { w.clearOpLog(); return false; } },
    { "btnHelp", MATCH_NAME, [](tmainwindow& w, int64_t) { w.openHelpPage(); return false; } },
    // Its layout action shows the about window.
    { "btnAbout", MATCH_NAME, [](tmainwindow&, int64_t) { return false; } },
    { "btnSelectorAssist", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { w.openSelectionAssistant(); return false; } },
    // The settings menu's items carry their own actions.
    { "settingsMenu", MATCH_NAME, [](tmainwindow&, int64_t) { return false; } },
    { "fileGroupResultOperationPopupMenu", MATCH_NAME,
        [](tmainwindow& w, int64_t item) {
            // Other items of this menu fall through to false without doing anything here.
            if (item == 0)
                w.moveSelectFilesToFolder(1);
            return false;
        } },
    { "menutItemSearchImageWithObject", MATCH_NAME, [](tmainwindow& w, int64_t) { w.searchByPictureFromMenu(); return false; } },
    { "menutItemSearchImageWithContour", MATCH_NAME, [](tmainwindow& w, int64_t) { w.searchByPictureFromMenu(); return false; } },
    { "comparedropdownList", MATCH_NAME,
        [](tmainwindow& w, int64_t item) {
            // Items 3, 5 and 6 have no case and start nothing. Items 4, 7 and 8 keep their number,
            // which searchFromDropList receives as an int.
            switch (item) {
            case 0: w.startSearch(-1, 1); break; // pictures
            case 1: w.startSearch(-1, 2); break; // videos
            case 2: w.startSearch(-1, 7); break; // pictures and videos of the same name
            case 4:
            case 7:
            case 8: w.searchFromDropList(static_cast<int>(item)); break;
            default: break;
            }
            return false;
        } },
    { "srcImageView", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { w.showPreviewFileInFileManager(true); return false; } },
    { "dupImageView", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { w.showPreviewFileInFileManager(false); return false; } },
    { "btnExchange", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { w.exchangeSelectedPairs(); return false; } },
    { "btnAddFolder", MATCH_NAME, [](tmainwindow& w, int64_t) { w.chooseAndAddFolder(); return false; } },
    { "btnRemoveFolder", MATCH_NAME, [](tmainwindow& w, int64_t) { w.removeSelectedFolders(0); return false; } },
    { "btnCompare", MATCH_IDENTITY, [](tmainwindow& w, int64_t) { return w.startSearch(-1, 3); } },
    { "btnDelDupFile", MATCH_NAME, [](tmainwindow& w, int64_t) { w.deleteSelectedFiles(0); return true; } },
};

} // namespace

bool tmainwindow::doCommand(const char* command, const char* arg1, const char* arg2, const char* arg3,
    const char* arg4)
{
    for (const tcommandrow& row : kCommands) {
        // A null command matches no row and still reaches the base class.
        if (command && strcasecmp(command, row.command) == 0) {
            row.run(*this, arg1);
            // True means that the command was recognised, not that it did anything:
            // deleteSelectedFiles, for one, returns early when nothing is marked.
            return true;
        }
    }
    return kelm::Window::doCommand(command, arg1, arg2, arg3, arg4);
}

bool tmainwindow::onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
    uint32_t keyFlags)
{
    MLOG_SCOPE_F(5, kTag, "tmainwindow::onBtnClick", ",ctrl:%s", name ? name : "");
    (void)point;
    (void)keyFlags;
    if (!name)
        return false;
    for (const tclickrow& row : kClicks) {
        if (strcmp(name, row.name) != 0)
            continue;
        // Another view that merely shares the name is turned away, as is a null view. Names are
        // unique in the table, so after this continue the loop finds no other row and the click
        // ends in false.
        if (row.match == MATCH_IDENTITY && (!view || view != boundView(row.name)))
            continue;
        return row.run(*this, auxValue);
    }
    return false;
}

void tmainwindow::onDeleteKey()
{
    // Pages 1 and 2 differ when nothing is marked: deleteSelectedFiles returns silently, while
    // onDeleteGroupSelectFiles shows a message.
    switch (currentPage()) {
    case 0: removeSelectedFolders(0); break;
    case 1: deleteSelectedFiles(0); break;
    case 2: onDeleteGroupSelectFiles(); break;
    default: break;
    }
}

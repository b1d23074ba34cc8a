#pragma once
// The main window: the window of the layout "mainwindow" (mainwindow.xml),
// shown once at start-up and alive until the program ends. This file holds
// the window itself: construction, the binding of the named views of the
// layout, the two dispatchers of user actions (doCommand for the layout's
// "window." actions, onBtnClick for clicks on named views and menu items),
// closing, and the status line (tmainwindow_status.cpp) through which every
// operation reports what it did. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kelm/window/window.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace kelm {
class ListView;
}
class tsdatabundle;
struct tvexostatus;

// One entry of the operation log.
struct toplogentry {
    TDateTime time;
    int type { 0 };     // 0 information, 1 warning, 2 error; 3 error, 4 warning, 5 information about `detail`'s file
    TWideString text;
    TWideString detail; // types 3 to 5: the file's path
};

// The search's rate and remaining-time estimate over windows of about five
// seconds. Times are seconds of any one clock; counts are items done.
struct tsearchrate {
    double runStart { 0 };
    double windowStart { 0 };
    int baseCount { 0 };
    int windowStartCount { 0 };
    float currentRate { 0 };  // items per second over the current window
    float averageRate { 0 };  // items per second since runStart
    int remaining { 0 };      // estimated seconds left; kept by reset
    void reset(double now);
    // done of total items at `now`.
    void update(int done, int total, double now);
};

namespace kelm {
class ListView;
class ResContext;
class TextView;
class Timer;
class tImage;
} // namespace kelm
class TWideStrings;
class ttaskThread;
struct tfilenameparams;
struct trenamerun;
class tlistthumbnails;
struct tvexopair;
struct tvexopairside;

class tmainwindow : public kelm::Window {
public:
    tmainwindow();
    ~tmainwindow() override;

    const char* className() const override { return "tmainwindow"; }

    // ---- What the layout must declare: every view the window binds, with
    // the class the window expects (mainwindow.xml's lint test reads this).
    struct tboundview {
        const char* name;
        const char* className;
    };
    static const std::vector<tboundview>& boundViews();

    // ---- The dispatchers.
    // The "window." actions of the layout (names ignoring case); the listed
    // ones answer true, others go to kelm::Window.
    bool doCommand(const char* command, const char* arg1 = nullptr, const char* arg2 = nullptr,
        const char* arg3 = nullptr, const char* arg4 = nullptr) override;
    // Clicks on named views and menu items; `auxValue` is the item index of
    // a menu item's click.
    bool onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;
    bool onKeyDown(const kelm::tKeyNotifyParams* key) override;
    void onThemeChanged() override;
    void onHoverViewChanged(kelm::View* newView, kelm::View* oldView) override;
    void onViewVisibleChanged(kelm::View* view, bool visible) override;
    void onCreate() override;
    // While a background file operation runs (the wait icon is shown) the
    // user is asked first; then "退出程序" goes to the operation log.
    bool canClose() override;
    void onNativeWindowDestroyed() override;

    // ---- Operations the dispatchers call; each belongs to its own area of
    // the window (search, result lists, file operations, CSV export, folder
    // list, operation log). Virtual so that the dispatch tables can be
    // checked on their own.
    virtual void deleteSelectedFiles(int which);   // 0 duplicates, 1 originals, 2 both
    virtual void moveSelectFilesToFolder(int which);
    virtual void replaceSelectedFiles(int direction); // 1 original over duplicate, 2 the reverse
    virtual void onDeleteGroupSelectFiles();
    virtual void onDeleteGroup();
    virtual void ondebugdumthumb();
    virtual void onChangeFileName(int which);     // 1 originals, 0 duplicates
    virtual void doExportCSV(int which);          // 0 pairs, 1 groups
    virtual void clearOpLog();
    // toCompareIndex -1: all folders against each other; type: search kind flags.
    virtual bool startSearch(int toCompareIndex, int type);
    virtual void removeSelectedFolders(int reserved);
    virtual void addFolder(const TAnsiString& folderUtf8);
    // Asks for one folder and adds it; the folder page is shown.
    virtual void chooseAndAddFolder();
    virtual void searchFromDropList(int index);  // items 4, 7 and 8 of the search kinds' list
    virtual void searchByPictureFromMenu();
    virtual void selectAllPairs();
    virtual void invertPairSelection();
    virtual void toggleShowCheckedOnly();
    virtual void setAllGroupChecks(int mode);     // 0 check all, 1 invert
    virtual void exchangeSelectedPairs();
    virtual void showPreviewFileInFileManager(bool original);
    virtual void openHelpPage();
    virtual void openSelectionAssistant();
    virtual void onDeleteKey();

    // ---- Operation log (tmainwindow_oplog.cpp): kept in memory, shown
    // newest first on the log page, written whole to vaxi/oplogs.txt at
    // most every five seconds and when the window goes.
    void addOpLog(int type, const TWideString& text, const TWideString& detail = TWideString());
    const std::vector<toplogentry>& opLogs() const { return m_opLogs; }
    void flushOpLog();
    // Reads the file into the log; false when it is missing or unreadable.
    bool loadOpLog();
    void refreshLogItems();
    void reloadLogListView(bool keepPosition);
    // Asks (when deletes are confirmed) and sends the logged file to the trash.
    void deleteErrorFile(const TWideString& path);
    // The trash step of deleteErrorFile: the number of files trashed (0 or 1).
    int doDeleteErrorFile(const TWideString& path);
    // How often the log list was refilled.
    int logListRefreshCount() const { return m_logRefreshCount; }
    // The file's record of one entry, and the entries of a file's text.
    static TAnsiString opLogRecord(const toplogentry& entry);
    static std::vector<toplogentry> parseOpLog(const char* text);
    // A time as the file holds it, moved to the current packing when it is
    // not a date of 2020 to 2028 in that packing.
    static uint64_t opLogTime(int64_t stored);
    // "信息", "警告", "错误"; "未知" outside 0 to 5.
    static const char16_t* opLogTypeName(int type);
    // The text colour of an entry's row (0: the theme's normal colour).
    static uint32_t opLogTypeColor(int type);

    // ---- Folder list (tmainwindow_folders.cpp), kept in vaxi/folderlist.ini.
    const std::vector<TAnsiString>& folders() const { return m_folders; }
    // A folder as the list keeps it: spaces trimmed, runs of '/' as one, a
    // trailing '/'; empty when nothing is left.
    static TAnsiString normalizeFolder(const char* folder);
    void saveFolderList();
    void loadFolderList();
    bool reloadFolderListView();
    // Removes the folders at the given rows, keeping the others' order.
    void removeFolderRows(const std::vector<int>& rows);
    // Removes one folder by its text; false when it is not in the list.
    bool removeFolder(const TAnsiString& folder);
    // Folders among the paths are added, the other files searched against the list.
    bool onFilesDropped(const std::vector<TWideString>& paths);
    // The row's "文件夹识图": that folder against the others.
    void searchOnlyFolder(const TAnsiString& folder);
    void openFolder(int row);

    // ---- Search (tmainwindow_search.cpp).
    // Pictures against the folders' files.
    virtual void searchPictureList(const std::vector<TWideString>& pictures);
    // Each picture looked for inside the folders' files (the debug menu).
    void searchByPicture(const std::vector<TWideString>& pictures);
    // Copies the settings into the comparison library before a search.
    void pushSearchSettings();
    // The Hamming limit for a minimum similarity: min(38, 128 - minsim * 1.28).
    static int hammingLimitFor(int minsim);
    // The status text a search of this kind starts with.
    static TWideString searchStartText(int toCompareIndex, int type);
    // A report of the library's search, on the UI thread.
    void onSearchProgress(int state, const TWideString& file);
    // The library's cache states and log lines, on the UI thread; the
    // receiver owns `payload`.
    void onVexoStateChanged(int state, int p1, int p2, void* payload);
    void onVexoLog(int level, const TAnsiString& text, const TWideString& detail);
    const tsearchrate& searchRate() const { return m_rate; }
    void resetRate();
    void updateRate(int done, int total);
    // The library's progress callback of the folder and picture-list searches.
    static void findImagesProgressCallback(tvexostatus* status, tsdatabundle* bundle);
    // The video frame position changed: thumbnails made with the old one go.
    virtual void onVideoFramePositionChanged();
    // The folder whose data files the window reads and writes (the data
    // folder unless a test moved it).
    void setDataFolder(const TWideString& folder) { m_dataFolder = folder; }
    TWideString opLogFilePath() const;
    TWideString folderListFilePath() const;

    // ---- Status line (tmainwindow_status.cpp).
    // Level <= 3: red, and with addToOpLog a warning entry; above: the theme's
    // weak text colour, and with addToOpLog an information entry first.
    void showStatusText(const TWideString& text, int level, bool addToOpLog);
    void showStatusText(const char* ansiText, int level, bool addToOpLog);
    void showRightStatusText(const char* ansiText);
    void beginProgress();
    void setProgress(int position, int max, const char* ansiText);
    void setProgress(int position, int max, const TWideString& text);
    void endProgress();
    void updateSelectionStatus();
    // The preview panels keep their place but show nothing while no row
    // is current and no preview was asked for.
    void updatePreviewPanels();
    void updateResultFloatButtons();
    void updateGroupFloatButtons();

    // What the selection status is made from; read from the lists.
    struct tselectionfacts {
        int page { 0 };                 // 0 folders, 1 pairs, 2 groups, 3 operation log
        int folderSelected { 0 };
        int64_t pairItems { 0 };
        int64_t pairSelected { 0 };
        bool pairHasCurrent { false };
        int64_t groupTotal { 0 };       // members of all groups
        int64_t groupChecked { 0 };
        bool groupHasCurrent { false }; // a current group and member
    };
    virtual tselectionfacts collectSelectionFacts();
    // The buttons and the right text for `facts`.
    void applySelectionStatus(const tselectionfacts& facts);
    // The right text of the pair page and of the group page.
    static TWideString pairSelectionText(int64_t selected, int64_t items);
    static TWideString groupSelectionText(int64_t checked, int64_t total);

    // The pages of "pagegroup", as currentPage() answers.
    enum tpage {
        PAGE_FOLDERS = 0,
        PAGE_PAIRS = 1,
        PAGE_GROUPS = 2,
        PAGE_LOGS = 3,
    };

    // The bound views (null until onCreate, or when the layout lacks one).
    kelm::View* boundView(const char* name) const;

    // ---- Result lists (tmainwindow_resultlists.cpp): the pair list and the
    // group list, refilled only here. flags: 1 the pair list, 2 the group
    // list. Virtual so that tests can count reloads.
    virtual void doReloadResultList(bool keepSelection, bool refreshPreview, int flags);
    void bindResultItemView(kelm::View* row, int index);
    void updateSelectedFileItemDatas();
    // Mirrors the group list's selection into the members; the caller holds
    // the result lock.
    void groupListViewSelectedToDatasStatusUnlock();
    void clearResultListSelection();
    void onResultListSort(kelm::ListView* list, int64_t column, int64_t orderAsc);
    // `hit`: the view under the pointer; its cell picks the side opened.
    void onResultItemDoubleClick(kelm::View* row, int index, kelm::View* hit);
    // The same for a double click at (x, y) of the pair list.
    void onResultListDoubleClickAt(int index, int x, int y);
    // Menu gating; each answers true to keep the menu closed. "filePopupMenu"
    // before it shows ("删除原文件" only with a current row); the result
    // lists before their popup menus (none on an empty list; the pair list's
    // offers "删除重复文件"); "btnDelDupFile" before its drop list (on the pair
    // page without "删除重复文件", which the button itself does).
    bool onFilePopupMenuShowBefore(kelm::View& menu);
    bool onResultListPopupMenuBefore(kelm::View& list, kelm::View& menu);
    bool onDeleteButtonDropViewBefore(kelm::View& dropView);
    void onPageChanged();
    void bindGroupItemView(kelm::View* row, int group, int item);
    // A member's check box was clicked: the member at (group, item) is
    // looked up again under the result lock.
    void onGroupItemChecked(kelm::View* box, int64_t group, int64_t item);
    void doSelectGroup(int64_t group);
    void onGroupListSort(kelm::ListView* list, int64_t column, int64_t orderAsc);
    // item -1: the group's header row.
    void onGroupItemDoubleClick(int64_t group, int64_t item);
    TWideString getCurrentFile();
    TWideString getCurrentDupFile();
    bool isPairListDirty() const { return m_pairListDirty; }
    bool isGroupListDirty() const { return m_groupListDirty; }

    // A row of the group list: group and member, -1 for none.
    struct tgrouprow {
        int64_t group { -1 };
        int64_t item { -1 };
    };
    struct tpixelsize {
        int width { 0 };
        int height { 0 };
    };
    tgrouprow currentGroupRow();
    void setCurrentGroupRow(const tgrouprow& row);

    // ---- Previews (tmainwindow_previews.cpp).
    // Decodes a file fitted into width x height for a preview (a new image
    // with one reference, or null); runs on the preview thread.
    using tpreviewdecoder = std::function<kelm::tImage*(const TWideString& path, int width, int height)>;
    // Replaces the decoder (tests); an empty one restores the library's.
    static void setPreviewDecoderForTesting(tpreviewdecoder decoder);
    void showPairPreview(int index, bool updateSelection);
    void onGroupItemSelected(int64_t group, int64_t item, bool updateSelection);
    // The current group row with its sides exchanged (while the exchange
    // button or the space key is held) or not; group page only.
    void showGroupItemPreview(bool swapped);
    void showPreviewSides(const tvexopairside& left, const tvexopairside& right);
    void thread_update_previewImage(const TWideString& srcPath, const tpixelsize& srcSize,
        const TWideString& dupPath, const tpixelsize& dupSize, bool decode);
    // A decoded preview picture arrived (one reference, the window's now).
    void onPreviewDecoded(const TWideString& path, kelm::tImage* image);
    const TWideString& shownSrcFile() const { return m_shownSrcFile; }
    const TWideString& shownDupFile() const { return m_shownDupFile; }
    // Decodes queued to the preview thread so far.
    int previewRequests() const { return m_previewRequests; }

    // ---- File operations on the results (tmainwindow_fileops.cpp).
    // The second half of a move into a folder, posted by
    // moveSelectFilesToFolder; the page shown then picks pairs or groups.
    void doMoveSelectFilesToFolder(int mode, const TWideString& folder);
    // Deletions whose files are still on their way to the trash.
    int runningDeletions() const { return m_runningDeletions; }

    // ---- Renaming (tmainwindow_rename.cpp): each selected pair's file (mode
    // 1 the original, 0 the duplicate) gets a name made from the pair's
    // other file by the rule (tchangefilenamedlg.h); never over an existing
    // file. previewOnly: only `name`, the new name of the first selected pair.
    void renameSelectedFiles(TWideString& name, bool previewOnly, const tfilenameparams& params, int mode);
    // One pair's step of a renaming; false ends the walk.
    bool renamePairFile(int64_t index, const tvexopair& pair, trenamerun& run);

    // ---- List thumbnails (thumbnails.h); made with the window.
    tlistthumbnails& thumbnails();

protected:
    // The page "pagegroup" shows.
    virtual int currentPage();

private:
    void bindViews();
    // Installs the callables of the result lists and the previews.
    void initResultViews();
    // A row of a result list made from its layout, parsed once.
    static kelm::View* inflateResultRow(const char* layout, kelm::ResContext* context);
    void initGroupListView();
    void initPreviews();
    void setEmptyHints();
    kelm::ListView* groupList() const;
    void reloadResultGroupListView_unlock(bool keepSelection, const tgrouprow& oldSelection,
        bool& selectionStateChanged, tgrouprow& newSelection);
    void onThumbnailsFinishedForPreviews(const std::vector<TWideString>& finished);
    void releasePreviews();
    // One side of a request: false when the side needs a new picture.
    bool resizeShownPreview(kelm::View* view, const tpixelsize& target, const char* logText);
    void setProvisionalPreview(kelm::View* view, const TWideString& path, const tpixelsize& size,
        const tpixelsize& target, bool decode, bool left);
    void reloadResultListView(bool keepSelection, int64_t oldCurrent, bool& selectionStateChanged,
        bool& countChanged, int& newCurrent);
    void onThumbnailsFinished(const std::vector<TWideString>& finished);
    // The file operations' shared steps.
    bool confirmFileOperation(const TWideString& text, bool confirm);
    // Reports what the result model listed for deletion, puts the selection
    // back and hands the files to the trash.
    void deleteListedFiles(bool ok, const TWideStrings& paths, const std::function<void()>& keepSelection);
    void startDeletion(const TWideStrings& paths);
    void onDeletionFinished(bool ok, int trashed, int failed);
    void showWaitHint(bool shown);
    kelm::ListView* pairList() const;
    void setUpSplitter();
    void setUpFolderList();
    void setUpLogList();
    void installLibraryNotifiers();
    void bindFolderRow(kelm::View* row, int index);
    void bindLogRow(kelm::View* row, int index);
    void updateLogRowButtons(kelm::View* row);
    void clearResultListsForSearch();
    void showSearchRunning(bool running);
    void rebuildCache(int item);
    kelm::ListView* listView(const char* name) const;
    // A file under the data folder.
    TWideString dataFile(const char16_t* name) const;
    void switchTab(int index);
    void setTitleTexts();
    // Without the application's debug flag the debug rows of the pair
    // list's menu and of the search drop list are hidden.
    void hideDebugItems();
    bool isOver(kelm::View* panel);
    uint32_t weakTextColor();

    struct tbinding {
        const char* name;
        kelm::View* view;
    };
    std::vector<tbinding> m_views;
    TWideString m_dataFolder;
    std::vector<toplogentry> m_opLogs;  // oldest first
    std::vector<size_t> m_logListItems; // the log list's rows: indexes of m_opLogs, newest first
    int64_t m_lastOpLogFlushTime { 0 }; // monotonic ms
    bool m_opLogRefreshPosted { false };
    bool m_closing { false };
    int m_logRefreshCount { 0 };
    uint32_t m_logFadedColor { 0x7F000000 };
    int64_t m_searchStartTime { 0 };    // monotonic ms
    tsearchrate m_rate;
protected:
    std::vector<TAnsiString> m_folders; // UTF-8
    TWideString m_previewSrcFile;       // what the previews were asked to show
    TWideString m_previewDupFile;
    TWideString m_shownSrcFile;         // what the previews show
    TWideString m_shownDupFile;

private:
    bool m_pairListDirty { true };
    bool m_groupListDirty { true };
    bool m_showCheckedOnly { false };
    tselectionfacts m_facts; // as last applied
    int m_runningDeletions { 0 };
    std::unique_ptr<tlistthumbnails> m_thumbnails;

    // Previews: the files last asked for and their sizes as the results give
    // them; the decode thread "previewImageDecode" and the wait timers.
    tpixelsize m_previewSrcSize;
    tpixelsize m_previewDupSize;
    kelm::Timer* m_srcWaitTimer { nullptr };
    kelm::Timer* m_dupWaitTimer { nullptr };
    ttaskThread* m_previewThread { nullptr };
    int m_previewRequests { 0 };
};

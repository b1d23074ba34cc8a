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

// One entry of the operation log.
struct toplogentry {
    TDateTime time;
    int type { 0 };     // 0 information, 1 warning, ...
    TWideString text;
    TWideString detail;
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

    // ---- Operation log.
    void addOpLog(int type, const TWideString& text, const TWideString& detail = TWideString());
    const std::vector<toplogentry>& opLogs() const { return m_opLogs; }
    void flushOpLog();

    // ---- Status line (tmainwindow_status.cpp).
    // Level <= 3: red, and with addToOpLog a warning entry; above: the theme's
    // weak text colour, and with addToOpLog an information entry first.
    void showStatusText(const TWideString& text, int level, bool addToOpLog);
    void showStatusText(const char* ansiText, int level, bool addToOpLog);
    void showRightStatusText(const char* ansiText);
    void beginProgress();
    void setProgress(int position, int max, const char* ansiText);
    void endProgress();
    void updateSelectionStatus();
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
    void updatePreviewPanels();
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
    // Says on the status line that an operation is not part of this build yet.
    void notAvailable(const char* operation);
    void setTitleTexts();
    bool isOver(kelm::View* panel);
    uint32_t weakTextColor();

    struct tbinding {
        const char* name;
        kelm::View* view;
    };
    std::vector<tbinding> m_views;
    std::vector<toplogentry> m_opLogs;
    int64_t m_lastOpLogFlushTime { 0 }; // monotonic ms
    int64_t m_searchStartTime { 0 };    // monotonic ms
protected:
    std::vector<TAnsiString> m_folders; // UTF-8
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
    TWideString m_previewSrcFile;
    TWideString m_previewDupFile;
    tpixelsize m_previewSrcSize;
    tpixelsize m_previewDupSize;
    kelm::Timer* m_srcWaitTimer { nullptr };
    kelm::Timer* m_dupWaitTimer { nullptr };
    ttaskThread* m_previewThread { nullptr };
    int m_previewRequests { 0 };
};

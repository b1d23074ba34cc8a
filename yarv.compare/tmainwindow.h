#pragma once
// The main window: the window of the layout "mainwindow" (mainwindow.xml),
// shown once at start-up and alive until the program ends. This file holds
// the window itself: construction, the binding of the named views of the
// layout, the two dispatchers of user actions (doCommand for the layout's
// "window." actions, onBtnClick for clicks on named views and menu items),
// closing, and the status line (tmainwindow_status.cpp) through which every
// operation reports what it did. UI thread only.

#include <cstdint>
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

    // The bound views (null until onCreate, or when the layout lacks one).
    kelm::View* boundView(const char* name) const;

protected:
    // The page "pagegroup" shows.
    virtual int currentPage();

private:
    void bindViews();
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
};

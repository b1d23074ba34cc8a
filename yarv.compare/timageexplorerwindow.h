#pragma once
// The picture organiser (imageExplorer.xml, "图片整理工具"): a window owned by
// the main window that lists every picture and video of the main window's
// folders as a grid of thumbnails in the order of their hashes, so that
// pictures that look alike stand together. It runs the library's sort-only
// search over its copy of the folder list when it opens; the grid zooms to
// five sizes, and the selected files can be deleted (to the trash) or shown
// in the file manager.
//
// The rows are the library's hashed all-files list: row i is record i. The
// grid keeps only indexes and copies a record under the library's lock each
// time it needs one, since a search started meanwhile (here or in the main
// window) may empty or reorder the list. The records' marks are the
// selection the deletion acts on. UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "kelm/window/window.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace kelm {
class ListView;
class TextView;
} // namespace kelm
class tlistthumbnails;
class tsdatabundle;
struct tvexostatus;

// The organiser's rate and remaining-time estimate of the hashing: a
// reference (time, count) from the search's first report and a moving
// sample that moves on every report with an even count. Times are seconds
// of any one clock.
struct timageexplorerrate {
    bool started { false };
    double referenceTime { 0 };
    int64_t referenceCount { 0 };
    double sampleTime { 0 };
    int64_t sampleCount { 0 };
    int currentPerMinute { 1 };  // at least 1
    int averagePerMinute { 1 };  // at least 1
    int remainingSeconds { 0 };  // 0 when nothing can be said yet
    void reset() { *this = timageexplorerrate(); }
    void update(int64_t current, int64_t total, double now);
};

class timageExplorerWindow : public kelm::Window {
public:
    // Copies the owner's folder list when the owner is the main window.
    explicit timageExplorerWindow(kelm::Window* owner);
    // Ends this window's search when it still runs, waiting a bounded time.
    ~timageExplorerWindow() override;
    const char* className() const override { return "timageExplorerWindow"; }

    void onCreate() override;
    bool onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;

    // Empties the grid, ends a running search, pushes the settings into the
    // library and starts the sort-only search over the folder copy.
    void startSearch();
    // A report of the library's search, on the UI thread.
    void onSearchProgress(int state, int current, int total, const TWideString& text);
    // Refills the grid from the hashed list and puts the marked records'
    // rows into the selection (with none marked, the current row's record,
    // clamped into the list, is marked).
    void doReloadResultList(bool selectCurrent);
    // The cell edge in dp; every thumbnail is made again at the new size.
    void setItemSize(int dp);
    int itemSize() const { return m_itemSize; }
    void setthumbItem(kelm::TextView* view, int width, int height, const TWideString& path);
    // The grid's selection becomes the records' marks.
    void updateSelectedFileItemDatas();
    void deleteSelectedFiles();
    // The path of the current row's record, empty when there is none.
    TWideString getCurrentFile();
    // Level above 3: the theme's weak text colour; else red.
    void showStatus(const char* text, int level);
    void beginProgress();
    void endProgress();

    const std::vector<TAnsiString>& folders() const { return m_folders; }
    void setFolders(const std::vector<TAnsiString>& folders) { m_folders = folders; }
    const timageexplorerrate& rate() const { return m_rate; }
    // Whether a search this window started has not reported its end yet.
    bool isSearching() const { return m_searching; }
    kelm::ListView* listView() const { return m_listView; }

    // The library's progress callback: copies the report and posts it to
    // the window named by the bundle's id.
    static void searchProgressCallback(tvexostatus* status, tsdatabundle* bundle);
    // How long the destructor waits for the search to end (ms).
    static void setStopWaitLimitForTesting(int milliseconds);

    // The zoom buttons' cell edges in dp, smallest first.
    static const int kZoomSizes[5];

private:
    void bindViews();
    void initGrid();
    void layoutCell(kelm::View* cell);
    void bindCell(kelm::View* cell, int index);
    void onThumbnailsFinished();
    void onGridDoubleClick();
    void openCurrentFileFolder();
    void showSearchRunning(bool running);
    void runDeletion();
    // Ends the library's search and waits for it, at most `limitMs`.
    static bool stopSearchAndWait(int limitMs, bool pumpMessages, kelm::ListView* hintList);

    std::vector<TAnsiString> m_folders; // UTF-8
    int m_itemSize { 56 };              // dp
    std::unique_ptr<tlistthumbnails> m_thumbnails;
    double m_searchStartTime { 0 };     // seconds; the elapsed time once the search ended
    timageexplorerrate m_rate;
    bool m_searching { false };
    kelm::ListView* m_listView { nullptr };
    kelm::View* m_progressBar { nullptr };
    kelm::View* m_compareButton { nullptr };
    kelm::View* m_hintLabel { nullptr };
    kelm::View* m_deleteButton { nullptr };
};

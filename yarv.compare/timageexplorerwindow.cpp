/*
 * Searches folders for repeated files and shows the files found as a grid of thumbnails that can
 * be marked, opened and deleted. The records and their marks live in the library; the grid holds a
 * row count and a selection, and a row fetches its record by index when it is bound. startSearch
 * passes the settings, the folders and this window's id to the library, and reports return through
 * that id to the UI thread, where they drive the status strip, progress bar and reloads. Selection
 * changes are written to the library's marks, from which a deletion works.
 */
#include "yarv.compare/timageexplorerwindow.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "kelm/control/button.h"
#include "kelm/control/listview.h"
#include "kelm/control/progressbar.h"
#include "kelm/control/textview.h"
#include "kelm/core/classid.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/saturatingint.h"
#include "kelm/core/tlayoutparam.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/view/tviewhold.h"
#include "kelm/window/application.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexostatus.h"
#include "vexolib/thumbs/tmatcache.h"
#include "vexolib/vexolib.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/thumbnails.h"
#include "yarv.compare/tmainwindow.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tsdatabundle.h"
#include "zarn_common/ttaskthread.h"

namespace {

const char* const kTag = "imgexplor";
constexpr uint32_t kWarningColor = 0xFFFF0000;
constexpr uint32_t kKeyDelete = 0x2E;
// Cell: the thumbnail square over a 22 dp name strip, 4 dp around; a line
// is 30 dp taller than the thumbnail.
constexpr int kNameStripDp = 22;
constexpr int kCellMarginDp = 4;
constexpr int kLineExtraDp = 30;
// The destructor's wait for the library's search, polled every 300 ms.
constexpr int kStopPollMs = 300;
int g_stopWaitLimitMs = 10000;

// At a density of 1.5, 56 dp become 84 pixels.
int dp(int value)
{
    return kelm::saturatingInt(static_cast<double>(value) * kelm::DisplayMetrics::instance().density);
}

// Library counts are 64 bits wide while the views and the %d formats take int: 5000000000 becomes
// 2147483647 instead of wrapping round to some other number.
int clampToInt(int64_t value)
{
    return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

// Null when the window has closed or the id belongs to another kind of window, so a late report
// can be dropped.
timageExplorerWindow* windowById(int64_t id)
{
    return dynamic_cast<timageExplorerWindow*>(kelm::Application::findWindow2(id));
}

TWideString utf8(const char* text)
{
    return TWideString().fromUtf8(text);
}

void showView(kelm::View* view, bool shown)
{
    if (view)
        view->setVisibility(shown ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_HIDDEN);
}

// Any failure of stat counts as missing, including a folder on the way that may not be entered.
bool fileExists(const TWideString& path)
{
    struct stat st {};
    return !path.isEmpty() && stat(tfileutils::pathBytes(path.c_str()).c_str(), &st) == 0;
}

} // namespace

// In dp, from the smallest to the largest; the zoom buttons refer to them by position.
const int timageExplorerWindow::kZoomSizes[5] = { 56, 120, 220, 280, 360 };

// ---- The rate estimate.

void timageexplorerrate::update(int64_t current, int64_t total, double now)
{
    // Example with a total of 110: reports of 10 at 0 s, 12 at 4 s and 13 at 5 s. The third is
    // measured from the sample at 12, so the current rate is 60 a minute and 97 * 1 / 1 = 97 s
    // remain, while the average from the first report is 3 * 60 / 5 = 36 a minute.
    if (!started) {
        started = true;
        referenceTime = sampleTime = now;
        referenceCount = sampleCount = current;
    }
    const double elapsed = now - referenceTime;
    const double span = now - sampleTime;
    const int64_t done = current - sampleCount;
    // Span and done were already taken from the old sample, so moving it here affects only later
    // reports. An odd count leaves the sample in place, which lets the next report measure over a
    // longer stretch.
    if (current % 2 == 0) {
        sampleTime = now;
        sampleCount = current;
    }
    // The first report has no span yet (and a clock that stood still none
    // either): no division by it.
    remainingSeconds = done > 0 && span > 0 ? kelm::saturatingInt(static_cast<double>(total - current) * span / done) : 0;
    currentPerMinute = span > 0 ? kelm::saturatingInt(static_cast<double>(done) * 60 / span) : 0;
    averagePerMinute = elapsed > 0 ? kelm::saturatingInt(static_cast<double>(current - referenceCount) * 60 / elapsed) : 0;
    // The rates shown are at least 1 a minute, also on the first report. A count beyond the total
    // would give a negative remainder, which becomes 0 and thus no estimate.
    currentPerMinute = std::max(1, currentPerMinute);
    averagePerMinute = std::max(1, averagePerMinute);
    remainingSeconds = std::max(0, remainingSeconds);
}

// ---- Construction and views.

timageExplorerWindow::timageExplorerWindow(kelm::Window* owner) : kelm::Window(owner, 0, nullptr)
{
    // The folders are taken once, at construction; later changes in the main window do not reach
    // this one. With another kind of owner the list keeps its default.
    if (auto* main = dynamic_cast<tmainwindow*>(owner))
        m_folders = main->folders();
}

timageExplorerWindow::~timageExplorerWindow()
{
    // Both tests are needed: the library's search is shared by the process, and only one that this
    // window started is to be ended here. No messages are pumped, so that no handler runs on a
    // window being destroyed.
    if (m_searching && findimages_thread::isWorking()) {
        MLOG(MLOG_INFO, kTag, "%s", "window closes: its search is asked to end");
        stopSearchAndWait(g_stopWaitLimitMs, false, nullptr);
    }
    m_thumbnails.reset();
}

void timageExplorerWindow::setStopWaitLimitForTesting(int milliseconds)
{
    g_stopWaitLimitMs = milliseconds > 0 ? milliseconds : 10000;
}

// Answers whether the search ended in time. With a limit of 1000 the sleeps are 300, 300, 300 and
// 100 ms, then it gives up. Only the sleeps are counted, so time spent in processMessage comes on
// top of the limit.
bool timageExplorerWindow::stopSearchAndWait(int limitMs, bool pumpMessages, kelm::ListView* hintList)
{
    findimages_thread::reqEnd();
    int waited = 0;
    while (findimages_thread::isWorking()) {
        if (waited >= limitMs) {
            // The reports of a search that outlives the window find no window
            // by its id and are dropped; nothing else refers to it.
            MLOG(MLOG_ERROR, kTag, "the search did not end within %d ms; not waiting longer", limitMs);
            return false;
        }
        if (hintList)
            hintList->setEmptyHint(TWideString(u"请稍等，正在结束之前的任务..."));
        const int step = std::min(kStopPollMs, limitMs - waited);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        waited += step;
        // Keeps the window painting and lets reports already posted be handled; other handlers of
        // this window can therefore run inside this call.
        if (pumpMessages) {
            if (kelm::Application* app = kelm::Application::instance())
                app->processMessage();
        }
    }
    MLOG(MLOG_DEBUG, kTag, "the search ended after %d ms", waited);
    return true;
}

void timageExplorerWindow::bindViews()
{
    m_progressBar = findViewByName("pb", true);
    m_compareButton = findViewByName("btnCompare", true);
    m_hintLabel = findViewByName("hintLable", true);
    m_deleteButton = findViewByName("btnDelDupFile", true);
}

void timageExplorerWindow::onCreate()
{
    kelm::View* grid = findViewByName("filelistview", true);
    // A view of another class leaves the pointer null. The methods that use the list test it, so
    // the window still opens without a grid.
    m_listView = grid && grid->isKindOf(kelm::CLASSID_LISTVIEW) ? static_cast<kelm::ListView*>(grid) : nullptr;
    if (!m_listView)
        MLOG(MLOG_ERROR, kTag, "%s", "the layout has no list filelistview");
    initGrid();
    startSearch();
    setTitle(TWideString(u"图片整理工具"));
    // Must come before the hint below, which quotes the caption of the compare button.
    bindViews();
    if (m_listView && m_compareButton) {
        TWideString hint(u"请点击 “");
        hint += m_compareButton->getText();
        hint += u"” 按钮。";
        m_listView->setEmptyHint(hint);
    }
    registerHotKey(kKeyDelete, 0, [this](kelm::View*, const kelm::tKeyNotifyParams* key) {
        // On release, as the main window does: a held key deletes once.
        if (!key || key->down)
            return false;
        deleteSelectedFiles();
        return true;
    });
}

void timageExplorerWindow::initGrid()
{
    kelm::ListView* list = m_listView;
    if (!list)
        return;
    setFocusView(list);
    // At a density of 1, a 56 dp thumbnail makes a cell of 56 + 22 = 78 high; with 4 above and
    // below that is 86, the same as 56 + 30. The constants have to be changed together or lines
    // overlap or gape.
    list->setItemHeight(dp(m_itemSize + kLineExtraDp));
    list->setMultiSelect(true);
    list->setOnItemDoubleClick([this](kelm::ListView*, kelm::View*, int, int) { onGridDoubleClick(); });
    list->setOnItemViewCreated([this](kelm::ListView*, kelm::View* cell, int index) {
        layoutCell(cell);
        cell->setName(TAnsiString().format("lvi%d", index).c_str());
    });
    // No item data: rows are bound by index (see the class comment).
    list->setOnGetItemData([](kelm::ListView*, int) -> void* { return nullptr; });
    // Each change of the selection goes straight to the library's marks, so they are up to date
    // when a deletion or a reload reads them.
    list->setOnDidSelectChanged([this](kelm::ListView*, int) { updateSelectedFileItemDatas(); });
    list->setOnBindItemView(
        [this](kelm::ListView*, kelm::View* cell, int index, kelm::tBindItemType) { bindCell(cell, index); });
}

// Runs when a cell is created and again at each bind, so that a cell made before a zoom takes the
// new size when it is reused.
void timageExplorerWindow::layoutCell(kelm::View* cell)
{
    if (!cell)
        return;
    const int edge = dp(m_itemSize);
    const int margin = dp(kCellMarginDp);
    cell->setWidthParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, edge });
    cell->setHeightParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, dp(m_itemSize + kNameStripDp) });
    cell->setMargins(kelm::tBoxSides { margin, margin, margin, margin });
    if (kelm::View* thumb = cell->findViewByName("sfilethumb", true)) {
        thumb->setWidthParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, edge });
        thumb->setHeightParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, edge });
    }
    cell->requestLayout();
}

void timageExplorerWindow::bindCell(kelm::View* cell, int index)
{
    layoutCell(cell);
    tvexohashedfile file;
    // An index without a record, such as one from a list that has since become shorter, leaves the
    // cell's contents as they were.
    if (!cell || !vexo_getHashedFile(index, &file))
        return;
    kelm::View* thumb = cell->findViewByName("sfilethumb", true);
    if (thumb && thumb->isKindOf(kelm::CLASSID_TEXTVIEW))
        setthumbItem(static_cast<kelm::TextView*>(thumb), file.width, file.height, file.path);
    if (kelm::View* name = cell->findViewByName("sfilename", true))
        name->setText(TWideString().setInt(index));
}

void timageExplorerWindow::setthumbItem(kelm::TextView* view, int width, int height, const TWideString& path)
{
    // Made at the first bind, and again after setItemSize or startSearch has dropped it, so the
    // edge follows the item size of that moment. The callback may hold this because destroying the
    // thumbnails clears it.
    if (!m_thumbnails) {
        m_thumbnails.reset(new tlistthumbnails(getId(), dp(m_itemSize)));
        m_thumbnails->setOnRefresh([this](const std::vector<TWideString>&) { onThumbnailsFinished(); });
    }
    ::setthumbItem(*m_thumbnails, view, width, height, path);
}

void timageExplorerWindow::onThumbnailsFinished()
{
    // The finished paths are not needed: a row that is bound again asks for the image of its own
    // path.
    if (m_listView)
        m_listView->updateItems(false);
}

void timageExplorerWindow::setItemSize(int itemDp)
{
    // A size below 1 becomes 1, so the cells keep a positive size.
    m_itemSize = std::max(1, itemDp);
    // The thumbnails are made again at the size now shown.
    m_thumbnails.reset();
    // Comes after the old thumbnails are dropped: rows bound by this update then create the new
    // ones with the new edge. In the other order they would still be served images of the old
    // size.
    if (m_listView) {
        m_listView->setItemHeight(dp(m_itemSize + kLineExtraDp));
        m_listView->updateItems(true);
    }
}

// ---- The search.

void timageExplorerWindow::startSearch()
{
    if (m_listView)
        m_listView->clearItems();
    // This tests for any search in the process, not just this window's. The wait of up to 30 s
    // pumps messages and shows its hint in the grid.
    if (findimages_thread::isWorking())
        stopSearchAndWait(30000, true, m_listView);
    if (m_listView)
        m_listView->setEmptyHint(TWideString(u"请稍等，正在查找中..."));
    const tappsettings& settings = *tappsettings::instance();
    // These settings are global to the library, so they are written before the search starts and
    // apply to whoever uses it next as well.
    g_minsim = settings.minSim();
    g_hamming_limit = tmainwindow::hammingLimitFor(settings.minSim());
    g_min_file_size_kb = settings.minFileSize();
    vexo_setUseCacheDb(settings.useThumbCache() ? 1 : 0);
    // An answer of 1 drops the kept thumbnails, so that those of videos are made again with the
    // frame position just set.
    if (vexo_setVideoGrabFramePosTime(settings.videoGrabFramePosTime()) == 1)
        m_thumbnails.reset();
    g_use_system_thumb = settings.useThumb();
    m_searchStartTime = mgetTimeSeconds();
    m_rate.reset();
    // The pointers lead into the strings of m_folders, which must therefore stay unchanged until
    // the call below returns.
    std::vector<const char*> folders;
    for (const TAnsiString& folder : m_folders)
        folders.push_back(folder.c_str());
    // Carries the window's id as its first entry, where searchProgressCallback reads it back. An
    // id can be looked up after the window has closed; a pointer could not be checked.
    tsdatabundle bundle(static_cast<long long>(getId()));
    m_searching = vexo_similarList2(folders.data(), static_cast<int>(folders.size()),
        &timageExplorerWindow::searchProgressCallback, &bundle);
}

// Everything is copied out of the status before posting, because the lambda runs later on the UI
// thread, when the library may have moved on. Without a bundle the id is 0.
void timageExplorerWindow::searchProgressCallback(tvexostatus* status, tsdatabundle* bundle)
{
    if (!status)
        return;
    const int64_t windowId = bundle && bundle->count() > 0 ? reinterpret_cast<int64_t>(bundle->getAt(0)) : 0;
    const int state = status->state;
    const int current = clampToInt(status->current);
    const int total = clampToInt(status->total);
    const TWideString text(status->file ? status->file : u"");
    runOnMainThread([windowId, state, current, total, text]() {
        if (timageExplorerWindow* window = windowById(windowId))
            window->onSearchProgress(state, current, total, text);
    });
}

void timageExplorerWindow::showSearchRunning(bool running)
{
    auto* button = dynamic_cast<kelm::TextView*>(m_compareButton);
    if (!button)
        return;
    button->setText(TWideString(running ? u"停止查找" : u"开始查找"));
    button->setAttr("drawableLeft", running ? "@drawable/ic_baseline_block_24" : "@kelm:drawable/icfind",
        button->getResContext());
}

void timageExplorerWindow::onSearchProgress(int state, int current, int total, const TWideString& text)
{
    kelm::tViewHold hold(this);
    auto* bar = dynamic_cast<kelm::Progressbar*>(m_progressBar);
    TAnsiString line;
    switch (state) {
    case csHashProgress: {
        showSearchRunning(true);
        m_rate.update(current, total, mgetTimeSeconds());
        beginProgress();
        line.format("初始化文件搜索数据(%d/%d),现速%d个/分,平均%d个/分", current, total, m_rate.currentPerMinute,
            m_rate.averagePerMinute);
        // Zero means that no estimate could be made yet, so the phrase is left out rather than
        // showing no time left.
        if (m_rate.remainingSeconds > 0) {
            line += "，估计剩余";
            line += TAnsiString().setDuration(static_cast<unsigned>(m_rate.remainingSeconds));
        }
        line += "...";
        showStatus(line.c_str(), 4);
        if (bar)
            bar->setProgress(current, total);
        break;
    }
    case csCompareProgress:
        beginProgress();
        // The count starts from 0 here, so a report of 0 out of 10 reads 1/10. INT_MAX, which
        // clamping can produce, is shown as it is because adding 1 would overflow.
        line.format("查找重复图片中(%d/%d)...", current < INT_MAX ? current + 1 : current, total);
        showStatus(line.c_str(), 4);
        if (bar)
            bar->setProgress(current, total);
        // Reloading at each report lets files appear in the grid while the comparison is still
        // running.
        doReloadResultList(false);
        break;
    case csFinished: {
        m_searching = false;
        showSearchRunning(false);
        // From here the field holds the duration instead of the start time: started at 100.0 and
        // finished at 112.5, it becomes 12.5, which the format below turns into 12500 ms.
        // startSearch sets it to a start time again.
        m_searchStartTime = mgetTimeSeconds() - m_searchStartTime;
        if (m_listView)
            m_listView->setEmptyHint(TWideString(u"没有重复文件。"));
        TAnsiString elapsed;
        elapsed.setDurationMs(m_searchStartTime * 1000.0);
        line.format("查找结束,耗时:%s,重复文件：%lld对，总共查找：%d个", elapsed.c_str(),
            static_cast<long long>(vexo_getHashedCount(0)), total);
        showStatus(line.c_str(), 4);
        if (bar)
            bar->setProgress(current, total);
        // The full bar stays for two seconds before it is hidden. The window may close in that
        // time, so the lambda looks it up by id instead of holding this.
        const int64_t id = getId();
        runOnMainThread(
            [id]() {
                if (timageExplorerWindow* window = windowById(id))
                    window->endProgress();
            },
            2000);
        doReloadResultList(false);
        break;
    }
    case csLoadFailed: {
        line = "查找失败: ";
        line += text.toUtf8();
        showStatus(line.c_str(), 2);
        break;
    }
    case csScanning: {
        // A scan has no known total to measure against, so the bar is hidden until a progress
        // report shows it again.
        endProgress();
        line.format("扫描到%d个文件,当前扫描位置: ", total);
        // Shows just the folder: getFileName points into the same text, so the difference of the
        // pointers is the length before the name. For /a/b/c.jpg that is 5 characters, /a/b/.
        line += TWideString(text.c_str(), static_cast<int>(tfileutils::getFileName(text.c_str()) - text.c_str())).toUtf8();
        showStatus(line.c_str(), 4);
        break;
    }
    default:
        break;
    }
}

// ---- The status strip.

void timageExplorerWindow::showStatus(const char* text, int level)
{
    if (!m_hintLabel)
        return;
    kelm::ColorStateList colors;
    kelm::ResContext* context = getResContext();
    // Levels above 3 use the weak theme colour, or a fixed grey without a context; 3 and below use
    // the warning red. Plain progress is sent with 4, a failed search with 2.
    colors.setColor(level > 3 ? (context ? context->getThemeColor("colorFormForeWeak") : 0xFF808080) : kWarningColor);
    m_hintLabel->setTextColor(colors);
    m_hintLabel->setText(utf8(text ? text : ""));
}

void timageExplorerWindow::beginProgress()
{
    showView(m_progressBar, true);
}

void timageExplorerWindow::endProgress()
{
    showView(m_progressBar, false);
}

// ---- The grid and the records.

void timageExplorerWindow::doReloadResultList(bool selectCurrent)
{
    MLOG_SCOPE(5, kTag, "doReloadResultList()");
    (void)selectCurrent;
    if (!m_listView)
        return;
    // Takes the marks from the library and makes them the grid's selection, the opposite direction
    // of updateSelectedFileItemDatas.
    const int current = m_listView->getSelectIndex();
    std::vector<int64_t> marked;
    const int64_t count = vexo_getHashedMarksOrMark(current, &marked);
    // The count goes first, so the rows exist when they are selected below. Keeping the first
    // visible row stops the frequent reloads of a running search from scrolling the grid away from
    // the user.
    m_listView->setItemsCount(clampToInt(count), kelm::ITEMS_KEEP_FIRST_VISIBLE);
    kelm::TIndexList selection;
    for (int64_t row : marked)
        selection.add(row);
    m_listView->setSelectIndexs(selection);
    const bool rows = m_listView->getItemsCount() > 0;
    showView(findViewByName("selAllBtn", true), rows);
    showView(findViewByName("deSelBtn", true), rows);
}

void timageExplorerWindow::updateSelectedFileItemDatas()
{
    if (!m_listView)
        return;
    // Replaces the marks with the present selection. Deletion counts and deletes by these marks
    // and does not look at the grid.
    vexo_setHashedMarks(m_listView->getSelectIndexs().values());
}

// Empty when no row is current or its record is gone; callers test for that before using the path.
TWideString timageExplorerWindow::getCurrentFile()
{
    const int current = m_listView ? m_listView->getSelectIndex() : -1;
    tvexohashedfile file;
    if (current < 0 || !vexo_getHashedFile(current, &file))
        return TWideString();
    return file.path;
}

void timageExplorerWindow::onGridDoubleClick()
{
    const TWideString path = getCurrentFile();
    if (path.isEmpty()) {
        showOkMessageBox(this, u"选定项无效。", u"");
        return;
    }
    tfileutils::openInExplorer(path.c_str());
}

void timageExplorerWindow::openCurrentFileFolder()
{
    const TWideString path = getCurrentFile();
    if (path.isEmpty()) {
        showOkMessageBox(this, u"选定项无效。", u"");
    } else if (fileExists(path)) {
        tfileutils::selectInExplorer(path.c_str());
    } else {
        TWideString missing(u"选定文件不存在:\n");
        missing += path;
        showOkMessageBox(this, missing.c_str(), u"");
    }
}

void timageExplorerWindow::deleteSelectedFiles()
{
    // The library's marks are counted, so the number asked about comes from the same source the
    // deletion uses.
    const int64_t marked = vexo_countHashedMarks();
    if (marked <= 0)
        return;
    if (tappsettings::instance()->confirmDelete()) {
        TWideString question;
        question.format(u"将删除 %d 个文件", clampToInt(marked));
        if (showOkCancelMessageBox(this, question.c_str(), u"") != 1)
            return;
    }
    // Posted so that the deletion starts after the click or key handler has returned. The marks
    // are read when it runs, not when the question was answered.
    postRunnable([this]() { runDeletion(); }, "imgexpl.delete");
}

void timageExplorerWindow::runDeletion()
{
    int deleted = 0;
    // The count matters on failure too: a false answer with 3 files deleted is reported as a
    // partial success, one with 0 as a failure.
    const bool ok = vexo_deleteMarkedFiles(&deleted);
    TAnsiString line;
    if (ok)
        line.format("成功删除 %d 个文件", deleted);
    else if (deleted == 0)
        line = "文件删除失败";
    else
        line.format("部分文件删除失败，成功删除 %d 个文件", deleted);
    showStatus(line.c_str(), 4);
    // Rows are bound by index, and deleting records can shift the indexes, so the grid has to be
    // filled again.
    doReloadResultList(true);
}

// ---- Clicks.

bool timageExplorerWindow::onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point,
    int64_t auxValue, uint32_t keyFlags)
{
    (void)view;
    (void)point;
    (void)auxValue;
    (void)keyFlags;
    // Answers true for the names handled here and false for the others, so those count as not
    // handled.
    if (!name)
        return false;
    static const struct {
        const char* name;
        int size;
    } zooms[] = {
        { "btnZoomOut", kZoomSizes[0] }, { "btnZoomIn", kZoomSizes[1] }, { "btnZoomIn2", kZoomSizes[2] },
        { "btnZoomIn3", kZoomSizes[3] }, { "btnZoomIn4", kZoomSizes[4] },
    };
    for (const auto& zoom : zooms) {
        if (strcmp(name, zoom.name) == 0) {
            setItemSize(zoom.size);
            return true;
        }
    }
    if (strcmp(name, "selAllBtn") == 0 || strcmp(name, "deSelBtn") == 0) {
        if (m_listView) {
            // The first letter tells the two names apart. deSelBtn inverts the selection and does
            // not clear it: with rows 1 and 3 of 0 to 4 selected, it leaves 0, 2 and 4.
            if (name[0] == 's')
                m_listView->selectAll();
            else
                m_listView->inverse();
        }
        // Stored here as well, so the marks match the new selection whether or not the list
        // reports a change made from code.
        updateSelectedFileItemDatas();
    } else if (strcmp(name, "btnCompare") == 0) {
        // "停止查找" ends the search; the finished report follows. Otherwise
        // the folders are sorted again.
        if (m_searching && findimages_thread::isWorking())
            findimages_thread::reqEnd();
        else
            startSearch();
    } else if (strcmp(name, "btnDelDupFile") == 0) {
        deleteSelectedFiles();
    } else if (strcmp(name, "btnOpenFileDir") == 0) {
        openCurrentFileFolder();
    } else {
        return false;
    }
    return true;
}

// The main window's searches: starting and stopping the folder search in
// its kinds, the search of chosen pictures against the folders, the cache
// maintenance of the debug menu; the library's progress reports turned into
// the status line, the progress bar, the rate and the remaining time; the
// library's cache-state and log notifiers.
//
// The library reports on its worker threads. Those reports only store the
// last counts (atomics) and post a closure carrying the window's id; the
// window is looked up again on the UI thread, so reports for a closed
// window are dropped.

#include "yarv.compare/tmainwindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <memory>
#include <sys/stat.h>

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/core/saturatingint.h"
#include "kelm/drawable/drawable.h"
#include "kelm/platform/filedialogs.h"
#include "kelm/window/application.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/compare/vexofindmatch.h"
#include "vexolib/core/vexonotify.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/thumbs/tmatcache.h"
#include "vexolib/vexolib.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/tsdatabundle.h"
#include "zarn_common/ttaskthread.h"
#include "zarn_common/twidestrings.h"

namespace {

// Runs searches from the main window and turns the library's reports into text, progress and log
// entries. A start method clears the lists, hands over the settings and passes the window's id to
// the library; findImagesProgressCallback receives the reports and posts them to onSearchProgress,
// which drives the bar and reloads the results. Cache maintenance takes a parallel path through
// the state notifier to onVexoStateChanged. Both paths share one rate estimate, m_rate, which must
// be reset whenever counting starts over. installLibraryNotifiers has to run before cache states
// and log lines can reach the window.
const char* const kTag = "yarv.mainwin";
// The format matters to patternList: each extension, the first included, must be preceded by a
// space, since " ." is what it searches for.
const char* const kPictureExts = " .JPG .BMP .PNG .JPEG .HEIC .GIF .TIF .WEBP .PSD .DNG .DAT .JFIF ";
const char* const kVideoExts = " .MP4 .AVI .MKV .MOV .M2TS .TS .MPG .3GP .WMV .RMVB .FLV .MPEG .ASF .MTS .AVC .M2T .DAT ";

// The counts of the latest report, written by the reporting worker and read
// by the UI thread.
std::atomic<int64_t> g_lastProgressCurrent { 0 };
// The two counters are overwritten by each report. A closure that runs late therefore shows the
// newest counts, not those of the report that posted it.
std::atomic<int64_t> g_lastProgressTotal { 0 };
// The last cache state the window handled.
int g_previousCacheState = 0;

int clampToInt(double value)
{
    return kelm::saturatingInt(value);
}

int clampToInt(int64_t value)
{
    // Limits before narrowing, so a huge count stays at the int limit instead of wrapping:
    // 3000000000 becomes 2147483647.
    return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

// "*.JPG;*.BMP;..." from the list of extensions.
std::string patternList(const char* extensions)
{
    std::string list;
    std::string text(extensions);
    size_t at = 0;
    // " .JPG .BMP " first becomes ";*.JPG;*.BMP ", then loses its remaining space and the leading
    // semicolon, giving "*.JPG;*.BMP". Moving on by 3 steps over the inserted ";*.", so the search
    // continues behind it.
    while ((at = text.find(" .", at)) != std::string::npos) {
        text.replace(at, 2, ";*.");
        at += 3;
    }
    for (char c : text) {
        if (c != ' ')
            list += c;
    }
    if (!list.empty() && list[0] == ';')
        list.erase(0, 1);
    return list;
}

TWideString utf8(const char* text)
{
    return TWideString().fromUtf8(text);
}

TAnsiString durationText(int64_t seconds)
{
    TAnsiString text;
    // The value is limited to the unsigned range first. A negative duration would otherwise turn
    // into a very large one.
    text.setDuration(static_cast<unsigned>(std::max<int64_t>(0, std::min<int64_t>(seconds, UINT_MAX))));
    return text;
}

// "，估计剩余<duration>" when something remains, then "...".
TAnsiString remainingSuffix(int remaining)
{
    TAnsiString text;
    // Zero or less means there is no usable estimate, so only the dots are added.
    if (remaining > 0) {
        text += "，估计剩余";
        text += durationText(remaining);
    }
    text += "...";
    return text;
}

tmainwindow* windowById(int64_t id)
{
    // Gives null both when the window is gone and when the id belongs to a window of another
    // class.
    return dynamic_cast<tmainwindow*>(kelm::Application::findWindow2(id));
}

// Deletes the payload that came with a cache state. A void pointer has no type of its own, so the
// state decides: progress states carry a string list, finished states a ttidyresult. The payload
// of another state is not deleted. A new state with an allocated payload needs a branch here.
void freeStatePayload(int state, void* payload)
{
    if (!payload)
        return;
    if (state == dsTidyProgress || state == dsMediaTidyProgress)
        delete static_cast<TWideStrings*>(payload);
    else if (state == dsTidyFinished || state == dsMediaTidyFinished)
        delete static_cast<ttidyresult*>(payload);
}

} // namespace

// ---- The rate estimate.

void tsearchrate::reset(double now)
{
    // The run and the current window start at the same moment with a count of zero, so the
    // averages are right only if the next phase also counts from zero.
    runStart = now;
    windowStart = now;
    baseCount = 0;
    windowStartCount = 0;
    currentRate = 0;
    averageRate = 0;
}

// Updates the rates and the remaining seconds from the number done at time now. Two measurements
// are kept: a short window for the current speed and the estimate, and the whole run for the
// average.
void tsearchrate::update(int done, int total, double now)
{
    // Without progress beyond the window's start there is nothing to measure, and the earlier
    // values stay. A count that restarts lower is ignored too until reset is called.
    if (done <= windowStartCount)
        return;
    const double span = now - windowStart;
    // The old start count is kept before the window may move, so this report is still measured
    // over the full span. With a window begun at time 100 and count 0, done 30 of 90 at time 106
    // gives 5 per second and 60 * 6 / 30 = 12 seconds left. The next report is measured from time
    // 106 and count 30.
    const int from = windowStartCount;
    if (span > 5) {
        windowStart = now;
        windowStartCount = done;
    }
    // A clock that stood still (or stepped back) gives no rate: the guards
    // keep the divisions finite and the conversions in range.
    if (done == from || span <= 0)
        remaining = 0;
    else
        remaining = clampToInt(static_cast<double>(total - done) * span / (done - from));
    currentRate = span > 0 ? static_cast<float>((done - from) / span) : 0.0f;
    // The test is written as a negation so that NaN is caught as well as zero and negative values.
    // The displayed rate is then 1, never zero.
    if (!(currentRate > 0))
        currentRate = 1;
    const double runSpan = now - runStart;
    averageRate = runSpan > 0 ? static_cast<float>((done - baseCount) / runSpan) : 0.0f;
    if (!(averageRate > 0))
        averageRate = 1;
}

void tmainwindow::resetRate()
{
    m_rate.reset(mgetTimeSeconds());
}

void tmainwindow::updateRate(int done, int total)
{
    m_rate.update(done, total, mgetTimeSeconds());
}

// ---- Starting a search.

int tmainwindow::hammingLimitFor(int minsim)
{
    // Converts the minimum similarity into the number of differing bits allowed out of 128, using
    // integer division. For 100, s is 128 and the limit 0; for 90, s is 115 and the limit 13; for
    // 70, s is 89 and the result 39 is capped at 38.
    const int s = minsim * 1280 / 1000;
    return std::min(128 - s, 38);
}

// Chooses the start message. A non-negative toCompareIndex takes precedence over the type.
TWideString tmainwindow::searchStartText(int toCompareIndex, int type)
{
    if (toCompareIndex >= 0)
        return TWideString(u"开始文件夹识图");
    // The switch compares the whole value, so a type with further bits set matches none of the
    // cases and is decided by the same-name bit below.
    switch (type) {
    case 3: return TWideString(u"开始查找图片和视频");
    case 1: return TWideString(u"开始查找图片");
    case 2: return TWideString(u"开始查找视频");
    default: break;
    }
    return TWideString((type & VEXO_SEARCH_SAME_NAME) ? u"开始查找(仅同名文件范围)" : u"开始查找");
}

// Copies the user's settings into the library's globals and restarts the clock and the rate. It
// must run before the search is started, so that the search begins with the current values. The
// start time comes from a monotonic clock, so changing the system time does not distort the
// elapsed time.
void tmainwindow::pushSearchSettings()
{
    const tappsettings& settings = *tappsettings::instance();
    m_searchStartTime = zarn::monotonicMilliseconds();
    g_minsim = settings.minSim();
    g_hamming_limit = hammingLimitFor(settings.minSim());
    g_min_file_size_kb = settings.minFileSize();
    vexo_setUseCacheDb(settings.useThumbCache() ? 1 : 0);
    if (vexo_setVideoGrabFramePosTime(settings.videoGrabFramePosTime()) == 1)
        onVideoFramePositionChanged();
    g_use_system_thumb = settings.useThumb();
    resetRate();
}

void tmainwindow::onVideoFramePositionChanged() {}

// Empties both lists and replaces their hint with a waiting message; onSearchProgress sets the
// final hint when the search finishes. The user stays on page 1 or 2, and is moved to page 1 from
// elsewhere.
void tmainwindow::clearResultListsForSearch()
{
    for (const char* name : { "filelistview", "filegrouplistview" }) {
        if (kelm::ListView* list = listView(name)) {
            list->clearItems();
            list->setEmptyHint(TWideString(u"请稍等，正在查找中..."));
        }
    }
    const int page = currentPage();
    if (page != 1 && page != 2)
        switchTab(1);
}

// Acts as a toggle: during a search it only asks the library to stop, and the button changes back
// when the finished report arrives. It returns true on each path, including a refused start.
bool tmainwindow::startSearch(int toCompareIndex, int type)
{
    if (findimages_thread::isWorking()) {
        // The search ends through its finished report.
        findimages_thread::reqEnd();
        addOpLog(0, TWideString(u"停止查找"));
        return true;
    }
    // Checked before the lists are cleared, so a refused start leaves the earlier results in
    // place.
    if (m_folders.empty()) {
        showOkMessageBox(this, u"还没添加文件夹，请添加要查找的文件夹后再重试", u"");
        return true;
    }
    clearResultListsForSearch();
    showStatusText(searchStartText(toCompareIndex, type), 4, true);
    pushSearchSettings();
    // The bundle carries the window's id rather than its address. findImagesProgressCallback reads
    // it back from position 0, so the id must stay the first entry.
    tsdatabundle bundle(static_cast<long long>(getId()));
    std::vector<const char*> folders;
    for (const TAnsiString& folder : m_folders)
        folders.push_back(folder.c_str());
    vexo_folders(folders.data(), static_cast<int>(folders.size()), "", type, toCompareIndex,
        &tmainwindow::findImagesProgressCallback, &bundle);
    return true;
}

// Searches the folders for the given pictures through the library's threads. Like startSearch, it
// turns into a stop request while a search is running, and it reports through the same callback
// and window id.
void tmainwindow::searchPictureList(const std::vector<TWideString>& pictures)
{
    if (findimages_thread::isWorking()) {
        findimages_thread::reqEnd();
        return;
    }
    clearResultListsForSearch();
    if (m_folders.empty() || pictures.empty())
        return;
    pushSearchSettings();
    tsdatabundle bundle(static_cast<long long>(getId()));
    std::vector<const char*> folders;
    for (const TAnsiString& folder : m_folders)
        folders.push_back(folder.c_str());
    TWideStrings files;
    for (const TWideString& picture : pictures)
        files.add(picture);
    findimages_thread::initializeThreadsFindingEx(getProcessorCount(), folders.data(),
        static_cast<int>(folders.size()), &files, &tmainwindow::findImagesProgressCallback, "",
        VEXO_SEARCH_PICTURES | VEXO_SEARCH_VIDEOS, false, -1, &bundle);
}

// Looks for each picture inside each file of the folders. It does not go through the progress
// callback: the loops run right here, so 2 pictures and 500 files mean 1000 match calls before it
// returns.
void tmainwindow::searchByPicture(const std::vector<TWideString>& pictures)
{
    if (findimages_thread::isWorking()) {
        findimages_thread::reqEnd();
        return;
    }
    clearResultListsForSearch();
    if (m_folders.empty())
        return;
    m_searchStartTime = zarn::monotonicMilliseconds();
    resetRate();
    std::string patterns = patternList(kPictureExts);
    patterns += ";";
    patterns += patternList(kVideoExts);
    std::vector<TWideString> files;
    // listFiles adds to the same vector for each folder, so the files are gathered once and then
    // reused for every picture.
    for (const TAnsiString& folder : m_folders)
        tfileutils::listFiles(files, tfileutils::pathWide(folder.c_str()).c_str(), patterns.c_str());
    // The library writes what it found to the log.
    for (const TWideString& picture : pictures) {
        const TAnsiString object(tfileutils::pathBytes(picture.c_str()).c_str());
        for (const TWideString& file : files) {
            // A new vector for each call keeps matches of one file from mixing with those of the
            // next; its contents are not read here.
            std::vector<cv::Rect> rects;
            vexo_findImageMatch(object, TAnsiString(tfileutils::pathBytes(file.c_str()).c_str()), rects);
        }
    }
}

namespace {

// The picture the "以图找图..." and "以物找图..." items ask for.
std::vector<TWideString> askForPicture()
{
    std::string all = patternList(kPictureExts);
    all += ";";
    all += patternList(kVideoExts);
    // The filter list is made of pairs, a label followed by its pattern, so entries must be added
    // two at a time.
    TWideStrings filters;
    filters.add(u"图片文件");
    filters.add(TWideString().fromUtf8(all.c_str()));
    filters.add(u"所有文件");
    filters.add(u"*.*");
    const TWideString chosen = kelm::selectOpenFile(filters);
    struct stat st {};
    // A cancelled dialog gives an empty name, and a name that stat cannot find is treated alike.
    // Both lead to an empty vector, which the callers take as nothing to do.
    if (chosen.isEmpty() || stat(tfileutils::pathBytes(chosen.c_str()).c_str(), &st) != 0)
        return {};
    return { chosen };
}

} // namespace

// Maps entries of the drop list by index: 4 searches by picture, 7 and 8 maintain the cache, and
// other indexes do nothing here. The numbers must follow the order of the items.
void tmainwindow::searchFromDropList(int index)
{
    if (index == 4) {
        const std::vector<TWideString> pictures = askForPicture();
        if (!pictures.empty())
            searchPictureList(pictures);
    } else if (index == 7 || index == 8) {
        rebuildCache(index);
    }
}

void tmainwindow::searchByPictureFromMenu()
{
    const std::vector<TWideString> pictures = askForPicture();
    if (!pictures.empty())
        searchByPicture(pictures);
}

// Starts cache maintenance for the folders selected in the folder list: item 7 rebuilds, anything
// else refreshes. Without a selection it only shows a status message.
void tmainwindow::rebuildCache(int item)
{
    kelm::ListView* list = listView("folderlistview");
    const kelm::TIndexList selected = list ? list->getSelectIndexs() : kelm::TIndexList();
    if (selected.isEmpty()) {
        showStatusText(TWideString(u"未选定文件夹"), 2, false);
        return;
    }
    std::vector<int64_t> rows = selected.values();
    // Sorted so that the folders are passed in the order of the list, not in the order they were
    // selected. Rows outside m_folders are skipped, since the view and the vector are separate.
    std::sort(rows.begin(), rows.end());
    TAnsiStrings folders;
    for (int64_t row : rows) {
        if (row >= 0 && row < static_cast<int64_t>(m_folders.size()))
            folders.add(m_folders[static_cast<size_t>(row)]);
    }
    // Both buttons are disabled before the work begins and come back when onVexoStateChanged
    // receives dsDone.
    if (kelm::View* settings = boundView("btnSettings"))
        settings->setEnabled(false);
    if (kelm::View* compare = boundView("btnCompare"))
        compare->setEnabled(false);
    if (item == 7)
        vexo_rebuilddb(0, 0, &folders, 0, 11);
    else
        vexo_refreshdb(0, 0, &folders);
}

// ---- Reports of the search.

void tmainwindow::findImagesProgressCallback(tvexostatus* status, tsdatabundle* bundle)
{
    if (!status)
        return;
    g_lastProgressCurrent.store(status->current);
    g_lastProgressTotal.store(status->total);
    // Without a bundle the id is 0, and the report is dropped unless a main window is found under
    // that id.
    const int64_t windowId = bundle && bundle->count() > 0 ? reinterpret_cast<int64_t>(bundle->getAt(0)) : 0;
    const int state = status->state;
    // The text is taken into a string of its own because the closure runs later, when the status
    // object of this call may no longer exist.
    const TWideString file(status->file ? status->file : u"");
    runOnMainThread([windowId, state, file]() {
        if (tmainwindow* window = windowById(windowId))
            window->onSearchProgress(state, file);
    });
}

// Switches the compare button between start and stop, in line with startSearch, which uses the
// same button for both. The drop list is disabled during a search, because its items would begin
// other work.
void tmainwindow::showSearchRunning(bool running)
{
    auto* compare = dynamic_cast<kelm::Button*>(boundView("btnCompare"));
    if (!compare)
        return;
    compare->setDropListEnabled(!running);
    compare->setText(TWideString(running ? u"停止查找" : u"开始查找"));
    compare->setAttr("drawableLeft", running ? "@drawable/ic_baseline_block_24" : "@kelm:drawable/icfind",
        compare->getResContext());
}

void tmainwindow::onSearchProgress(int state, const TWideString& file)
{
    // The counts come from the shared atomics and not from the report, and are narrowed to int for
    // the text and the progress bar.
    const int done = clampToInt(g_lastProgressCurrent.load());
    const int total = clampToInt(g_lastProgressTotal.load());
    const int64_t elapsedMs = zarn::monotonicMilliseconds() - m_searchStartTime;
    TAnsiString text;
    switch (state) {
    case csHashProgress:
    case csHashCompareListProgress:
    case csCompareProgress:
    case csListCompareProgress: {
        // Both phases share the rate and the bar but differ otherwise: hashing also writes the
        // status line and switches the button to stop, while comparing reloads the lists so that
        // matches appear as they are found.
        const bool hashing = state == csHashProgress || state == csHashCompareListProgress;
        updateRate(done, total);
        if (hashing)
            showSearchRunning(true);
        // done counts from zero, so the text shows one more, except at INT_MAX, where adding one
        // would overflow. Rates are kept per second and multiplied by 60: 2.5 per second is shown
        // as 150 per minute.
        text.format(hashing ? "初始化文件搜索数据(%d/%d),现速%d个/分,平均%d个/分,已耗时%s"
                            : "查找重复图片中(%d/%d),现速%d个/分,平均%d个/分,已耗时%s",
            done < INT_MAX ? done + 1 : done, total, clampToInt(m_rate.currentRate * 60.0),
            clampToInt(m_rate.averageRate * 60.0), durationText(elapsedMs / 1000).c_str());
        text += remainingSuffix(m_rate.remaining);
        const TWideString wide = utf8(text.c_str());
        if (hashing)
            showStatusText(wide, 4, false);
        setProgress(done, total, wide);
        if (!hashing)
            doReloadResultList(true, false, 3);
        break;
    }
    case csWillBeginProgress:
        text.format("文件数据准备完成,一共%d个文件，开始查找重复图片", total);
        addOpLog(0, utf8(text.c_str()));
        // The comparing phase counts from the beginning again. Without the reset its low counts
        // would lie below the old window start, and update would ignore them.
        resetRate();
        break;
    case csFinished: {
        showSearchRunning(false);
        for (const char* name : { "filelistview", "filegrouplistview" }) {
            if (kelm::ListView* list = listView(name))
                list->setEmptyHint(TWideString(u"没有重复文件。"));
        }
        TAnsiString elapsed;
        elapsed.setDurationMs(static_cast<double>(elapsedMs));
        int64_t pairs = 0;
        int64_t groups = 0;
        {
            // The lock is held just for reading the two totals. List 0 is counted here, while the
            // pair list on screen is filled from list 1.
            tautolock guard(findimages_thread::result_lock());
            if (std::vector<tvexopair*>* list = findimages_thread::result_getPairList(0))
                pairs = static_cast<int64_t>(list->size());
            groups = findimages_thread::result_getGroupCount();
        }
        if (pairs == 0)
            text.format("查找结束,耗时:%s,未找到重复文件(在%d个文件中查找)", elapsed.c_str(), total);
        else
            text.format("查找结束,耗时:%s,重复文件:%lld对(%d组,在%d个文件中查找)", elapsed.c_str(),
                static_cast<long long>(pairs), clampToInt(groups), total);
        const TWideString wide = utf8(text.c_str());
        setProgress(done, total, wide);
        addOpLog(0, wide);
        // Ending the progress is posted with a delay value so that the final text remains for a
        // moment. The window may close in between, so the closure holds the id and looks it up
        // again.
        const int64_t id = getId();
        runOnMainThread(
            [id]() {
                if (tmainwindow* window = windowById(id))
                    window->endProgress();
            },
            1000);
        doReloadResultList(true, false, 3);
        break;
    }
    case csLoadFailed: {
        TWideString failed(u"查找失败: ");
        failed += file;
        showStatusText(failed, 2, false);
        TWideString entry(u"文件错误:");
        entry += file;
        addOpLog(3, entry, file);
        break;
    }
    case csScanning: {
        // While scanning, the total is only the number of files found so far, so no bar can be
        // shown. The directory is added once at least one file was found, and the elapsed time
        // once a full second has passed.
        endProgress();
        if (total < 1) {
            text = "扫描文件中...";
        } else {
            const int64_t seconds = elapsedMs / 1000;
            if (seconds < 1)
                text.format("扫描到%d个文件,当前扫描位置: ", total);
            else
                text.format("扫描到%d个文件,已耗时%s,当前扫描位置: ", total, durationText(seconds).c_str());
        }
        TWideString wide = utf8(text.c_str());
        if (total >= 1)
            wide += tfileutils::getFileDir(file.c_str());
        showStatusText(wide, 4, false);
        break;
    }
    default: break;
    }
}

// ---- The library's notifiers.

void tmainwindow::installLibraryNotifiers()
{
    const int64_t id = getId();
    std::function<void(tvexostate, int, int, void*)> onState = [id](tvexostate state, int p1, int p2, void* payload) {
        runOnMainThread([id, state, p1, p2, payload]() {
            if (tmainwindow* window = windowById(id)) {
                window->onVexoStateChanged(state, p1, p2, payload);
                return;
            }
            // The payload is a plain pointer that someone has to delete. A live window does so in
            // onVexoStateChanged; when the window is gone, this closure must, or the payload would
            // leak.
            MLOG(MLOG_INFO, kTag, "mainwin is already destroy in imglib statecallback.");
            freeStatePayload(state, payload);
        });
    };
    vexo_setStateNotifier(
        new zarn::tNotifyImpl<std::function<void(tvexostate, int, int, void*)>, void, tvexostate, int, int, void*>(
            onState));
    std::function<void(tloglevel, const TAnsiString&, const TWideString&)> onLog =
        [id](tloglevel level, const TAnsiString& text, const TWideString& detail) {
            // The closure runs after this call has returned, so it works with its own strings
            // instead of the caller's.
            const TAnsiString textCopy = text;
            const TWideString detailCopy = detail;
            runOnMainThread([id, level, textCopy, detailCopy]() {
                if (tmainwindow* window = windowById(id)) {
                    window->onVexoLog(level, textCopy, detailCopy);
                    return;
                }
                MLOG(MLOG_INFO, kTag, "mainwin is already destroy in log callback.");
            });
        };
    vexo_setLogNotifier(new zarn::tNotifyImpl<std::function<void(tloglevel, const TAnsiString&, const TWideString&)>,
        void, tloglevel, const TAnsiString&, const TWideString&>(onLog));
}

void tmainwindow::onVexoLog(int level, const TAnsiString& text, const TWideString& detail)
{
    // Levels 1 and 2 become type 2, level 3 becomes type 1, and the rest 0. With a detail text
    // these turn into 3, 4 and 5. Level 3 with text "x" and detail "a.jpg" is thus logged as type
    // 4 with "x:a.jpg".
    int type = level == 1 || level == 2 ? 2 : level == 3 ? 1 : 0;
    if (!detail.isEmpty())
        type = type == 2 ? 3 : type == 1 ? 4 : 5;
    TWideString entry = TWideString().fromAnsi(text.c_str());
    if (!detail.isEmpty()) {
        entry += u":";
        entry += detail;
    }
    addOpLog(type, entry, detail);
}

// Shows the state of the library's cache work and takes ownership of payload: a case that uses it
// wraps it in a unique_ptr, and what is left is freed at the end. For that reason a case must
// leave through break and not return.
void tmainwindow::onVexoStateChanged(int state, int p1, int p2, void* payload)
{
    MLOG(MLOG_VERBOSE, kTag, "onVexoStateChanged(),state:%d,p1:%d,p2:%d", state, p1, p2);
    tappsettings& settings = *tappsettings::instance();
    kelm::View* compare = boundView("btnCompare");
    kelm::View* settingsButton = boundView("btnSettings");
    auto enableButtons = [&](bool on, bool both) {
        if (compare)
            compare->setEnabled(on);
        if (both && settingsButton)
            settingsButton->setEnabled(on);
    };
    auto show = [this](const char* text) { showStatusText(utf8(text), 4, false); };
    // Relies on the order of the enum: the media tidy states must lie at or above dsMediaUpgrade
    // and the plain ones below it.
    const bool media = state >= dsMediaUpgrade;
    TAnsiString text;
    switch (state) {
    case dsDone:
        // A dsTidyFinished immediately before this leaves the status line as it is; after other
        // states it is cleared.
        if (g_previousCacheState != dsTidyFinished)
            showStatusText(TWideString(), 4, false);
        enableButtons(true, true);
        endProgress();
        break;
    case dsUpgradeBegin:
        resetRate();
        show("缓存数据库升级开始...");
        enableButtons(false, true);
        break;
    case dsUpgradeProgress:
        updateRate(p1, p2);
        text.format("缓存数据库升级中(%d/%d),现速%d个/秒,平均%d个/秒,已耗时%s", p1, p2,
            clampToInt(static_cast<double>(m_rate.currentRate)), clampToInt(static_cast<double>(m_rate.averageRate)),
            durationText(static_cast<int64_t>(mgetTimeSeconds() - m_rate.runStart)).c_str());
        text += remainingSuffix(m_rate.remaining);
        setProgress(p1, p2, utf8(text.c_str()));
        break;
    case dsLoading: show("加载缓存中..."); break;
    case dsMediaLoading: show("加载媒体信息缓存中..."); break;
    case dsTidyThumbFiles: show("整理快速缓存文件中..."); break;
    case dsMediaUpgrade:
        show("媒体信息缓存数据库升级中...");
        enableButtons(false, true);
        break;
    case dsTidyBegin:
    case dsMediaTidyBegin: {
        resetRate();
        const bool rebuild = settings.lastRefreshType(media) == 2;
        addOpLog(0, utf8(media ? (rebuild ? "开始重建媒体信息缓存" : "开始整理媒体信息缓存")
                               : (rebuild ? "开始重建缓存" : "开始整理缓存")));
        show(media ? "整理媒体信息缓存中..." : "整理缓存中...");
        // Only the compare button is disabled here. rebuildCache has already disabled both, and
        // dsDone enables both again.
        enableButtons(false, false);
        break;
    }
    case dsTidyProgress:
    case dsMediaTidyProgress: {
        // Saves the position about every five seconds instead of on each report. The test must
        // come before updateRate, which moves windowStart once the five seconds have passed and
        // would make the condition false. With a window begun at 100, a report at 104 saves
        // nothing and one at 106 does.
        if (mgetTimeSeconds() - m_rate.windowStart > 5.0)
            settings.setLastRebuildIndex(media, static_cast<unsigned>(std::max(p1, 0)));
        updateRate(p1, p2);
        text.format(media ? "整理媒体信息缓存中(%d/%d),现速%d个/分,平均%d个/分,已耗时%s"
                          : "整理缓存中(%d/%d),现速%d个/分,平均%d个/分,已耗时%s",
            p1, p2, clampToInt(m_rate.currentRate * 60.0), clampToInt(m_rate.averageRate * 60.0),
            durationText(static_cast<int64_t>(mgetTimeSeconds() - m_rate.runStart)).c_str());
        text += remainingSuffix(m_rate.remaining);
        setProgress(p1, p2, utf8(text.c_str()));
        std::unique_ptr<TWideStrings> files(static_cast<TWideStrings*>(payload));
        // The unique_ptr owns the list now. Clearing payload keeps freeStatePayload at the end
        // from deleting it a second time.
        payload = nullptr;
        if (files && files->count() > 0) {
            for (int i = 0; i < files->count(); ++i) {
                const TWideString path = (*files)[i];
                TWideString entry(media ? u"重制媒体信息索引:" : u"重制索引:");
                entry += path;
                addOpLog(5, entry, path);
            }
            switchTab(2);
        }
        break;
    }
    case dsTidyFinished:
    case dsMediaTidyFinished: {
        std::unique_ptr<ttidyresult> counts(static_cast<ttidyresult*>(payload));
        payload = nullptr;
        text = settings.lastRefreshType(media) == 2 ? "重建" : "整理";
        text += media ? "媒体信息缓存结束：" : "缓存结束：";
        TAnsiString part;
        if (counts && counts->written > 0)
            text += part.format("修改了%d条记录,", counts->written);
        if (counts && counts->dropped > 0)
            text += part.format("删除%d条无效记录,", counts->dropped);
        if (counts && counts->filesQueued > 0)
            text += part.format("删除%d个无效缓存文件,", counts->filesQueued);
        text += part.format("完成度%d/%d,耗时:%s", p1, p2,
            durationText(static_cast<int64_t>(mgetTimeSeconds() - m_rate.runStart)).c_str());
        addOpLog(0, utf8(text.c_str()));
        // Reaching the total sets the saved position back to 0. If the work stopped early, the
        // position stored during progress remains.
        if (p1 >= p2)
            settings.setLastRebuildIndex(media, 0);
        switchTab(2);
        break;
    }
    default: break;
    }
    // Deletes a payload that no case has taken over; for the tidy cases the pointer is null by now
    // and nothing happens.
    freeStatePayload(state, payload);
    // Stored last, so that the dsDone case above still sees the state that came before it.
    g_previousCacheState = state;
}

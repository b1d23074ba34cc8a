/*
 * Fills the settings window from tappsettings, writes the fields back on "确定", and starts, stops
 * and shows the work on the thumbnail cache. Questions and orders to the cache go through the
 * table of functions that library() returns, so a test can replace them all at once. onCreate
 * greys the cache buttons, starts the size count on a worker thread and sets a timer; from then on
 * updateCacheButtons derives captions and enabled states from the library's answers at each tick.
 * m_sizeComputing and m_cacheOpSeen link the two: the first holds the buttons back during a count,
 * the second triggers a new count when a tidy or rebuild ends.
 */
#include "yarv.compare/tsettingswindow.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/control/popupmenu.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/timer.h"
#include "kelm/window/application.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tyarvcompareapp.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/ttaskthread.h"

namespace {

const char* const kTag = "yv.settings";
const int kTimerMs = 1000;
const uint32_t kKeyReturn = 0x0D;
const uint32_t kKeyEscape = 0x1B;
const char16_t* const kSizeComputing = u"[计算大小中...]";

// The library's answers, as the window asks them.
tsettingsWindow::tcachelibrary libraryCalls()
{
    // Each entry is a thin call without state of its own, so copies of the table can be handed to
    // another thread. clear works on the database handle of the calling thread and does nothing
    // when there is none.
    tsettingsWindow::tcachelibrary calls;
    calls.isSearching = [] { return findimages_thread::isWorking(); };
    calls.isRefreshing = [] { return vexo_isRefreshingDb(); };
    calls.isRebuilding = [] { return vexo_isRebuildingDb(); };
    calls.isBreakRequested = [] { return g_imgcache_break_refresh.load(); };
    calls.requestBreak = [] { tvexodb::notifyToBreakRefresh(); };
    calls.refresh = [](int imageStart, int mediaStart) { vexo_refreshdb(imageStart, mediaStart, nullptr); };
    calls.rebuild = [](int imageStart, int mediaStart, int threads, int kinds) {
        vexo_rebuilddb(imageStart, mediaStart, nullptr, threads, kinds);
    };
    calls.recordCount = [] { return vexo_getThumbCacheCount(); };
    calls.filesSize = [] {
        MLOG_SCOPE(MLOG_DEBUG, "vexoapi", "vexo_getThumbCacheDataFilesSize");
        return vexo_getThumbCacheDataFilesSize();
    };
    calls.clear = [] {
        if (tvexodb* handle = tvexodb::singletonInThread())
            tvexodb::clearThumbCacheDatas(handle);
    };
    return calls;
}

tsettingsWindow::tcachelibrary* g_testLibrary = nullptr;

const tsettingsWindow::tcachelibrary& library()
{
    // Built on first use and never destroyed. A replacement set by setCacheLibraryForTesting wins
    // for as long as it is set.
    static const tsettingsWindow::tcachelibrary* real = new tsettingsWindow::tcachelibrary(libraryCalls());
    return g_testLibrary ? *g_testLibrary : *real;
}

struct tthemebutton {
    const char* name;
    const char* theme; // the style name applied and stored
};

// The leading "@" belongs to the value: markCurrentTheme puts one before the theme's resource name
// and compares the whole string, so a row without it would never be marked as current.
const tthemebutton kThemeButtons[] = {
    { "btnBlackTheme", "@kelm:style/theme.black" },
    { "btnGrayTheme", "@kelm:style/theme.darkgray" },
    { "btnWhiteTheme", "@kelm:style/theme.default" },
};

// One row carries a checkbox through loading, defaults and saving, so a new setting needs only a
// row here. putDefaults ticks every row, so a setting whose default is off would need its own
// handling there.
struct tcheckboxsetting {
    const char* name;
    bool (tappsettings::*get)() const;
    bool (tappsettings::*set)(bool);
};

// In the order "确定" writes them.
const tcheckboxsetting kCheckboxes[] = {
    { "useThumbCacheCheckbox", &tappsettings::useThumbCache, &tappsettings::setUseThumbCache },
    { "confirmDeleteCheckbox", &tappsettings::confirmDelete, &tappsettings::setConfirmDelete },
    { "confirmMoveCheckbox", &tappsettings::confirmMove, &tappsettings::setConfirmMove },
    { "thumbMiddleCheckbox", &tappsettings::thumbMiddle, &tappsettings::setThumbMiddle },
    { "useThumbCheckbox", &tappsettings::useThumb, &tappsettings::setUseThumb },
};

// A whole number of the text (spaces around it allowed), or false.
bool parseWholeNumber(const TWideString& text, int64_t& out)
{
    // Works on a trimmed copy; the caller's text stays as typed.
    const std::string utf8 = TWideString(text).trim().toUtf8().c_str();
    if (utf8.empty())
        return false;
    const char* first = utf8.c_str();
    const char* last = first + utf8.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over: "+12" reads as
    // 12.
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, out);
    // The whole text has to be used up: "12" passes, while "12a" and "12.5" stop early and are
    // refused. A number too large for 64 bits comes back as an error, not as a clipped value.
    return error == std::errc() && end == last;
}

// putText and enable accept a null view, so callers can pass the result of a lookup straight in
// and a layout without that control simply skips the step.
void putText(kelm::View* view, const TWideString& text)
{
    if (view)
        view->setText(text);
}

void enable(kelm::View* view, bool on)
{
    if (view)
        view->setEnabled(on);
}

// The string "@string/deletecachefiles" of the package ("删除缓存").
TWideString deleteCacheText(kelm::ResContext* context)
{
    TAnsiString text;
    kelm::resolveStringAttrText(text, "@string/deletecachefiles", context);
    return TWideString().fromUtf8(text.c_str());
}

// The resume points of both caches for an operation (1 tidy, 2 rebuild): a
// run of the other operation before starts it from the beginning.
const tappsettings& resumePointsFor(int operation)
{
    tappsettings& settings = *tappsettings::instance();
    const unsigned type = static_cast<unsigned>(operation);
    for (bool media : { false, true }) {
        // The old type must be compared before the new one is stored. Example: the last run was a
        // tidy (1) that stopped at 300; a rebuild (2) finds 1, sets the index to 0 and then
        // records 2. A second rebuild finds 2 and goes on from whatever index is stored by then.
        if (settings.lastRefreshType(media) != type)
            settings.setLastRebuildIndex(media, 0);
        settings.setLastRefreshType(media, type);
    }
    return settings;
}

// Gives null for a missing view as well as for a view of another class, so callers test the result
// before using button-only calls.
kelm::Button* asButton(kelm::View* view)
{
    return dynamic_cast<kelm::Button*>(view);
}

} // namespace

tsettingsWindow::tsettingsWindow(kelm::Window* owner) : kelm::Window(owner, 0, nullptr) {}

tsettingsWindow::~tsettingsWindow()
{
    // The reference taken in onCreate is given back here. The timer is stopped first so that it
    // does not tick on after its owner is gone.
    if (m_timer) {
        m_timer->stop();
        m_timer->release();
        m_timer = nullptr;
    }
}

void tsettingsWindow::setCacheLibraryForTesting(const tcachelibrary* replacement)
{
    // Keeps a copy of its own, so the caller's table may go away after the call. References
    // obtained earlier from library() end here when they pointed to the former replacement.
    delete g_testLibrary;
    g_testLibrary = replacement ? new tcachelibrary(*replacement) : nullptr;
}

kelm::View* tsettingsWindow::view(const char* name)
{
    return findViewByName(name, true);
}

int64_t tsettingsWindow::framePositionMs(const TWideString& text)
{
    const std::string utf8 = TWideString(text).trim().toUtf8().c_str();
    const char* first = utf8.c_str();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double seconds = 0;
    const auto [end, error] = std::from_chars(first, last, seconds);
    // An empty text fails as "no number", and trailing characters fail on the end check.
    // std::from_chars also reads "inf" and "nan", which is why the value must be finite too.
    if (error != std::errc() || end != last || !std::isfinite(seconds))
        return -1;
    // Single precision as the value was always computed: "1.5" is 1500.
    const float ms = static_cast<float>(seconds) * 1000.0f;
    // INT_MAX as a float rounds up to 2147483648, so the comparison has to be >=: the next float
    // below it, 2147483520, still fits the int that saveSettings casts to.
    if (!std::isfinite(ms) || ms >= static_cast<float>(INT_MAX))
        return -1;
    // The fraction is cut off: "0.0004" gives 0.4 and so 0, which the caller refuses. A negative
    // text such as "-2" gives -2000 and is refused there as well.
    return static_cast<int64_t>(ms);
}

TWideString tsettingsWindow::framePositionText(int milliseconds)
{
    // Divided as a double; whole-number division would turn 500 into 0.
    return TWideString().setDouble(milliseconds / 1000.0);
}

void tsettingsWindow::onCreate()
{
    kelm::Window::onCreate();
    setUpRebuildMenu();
    // Both buttons stay grey until a timer tick finds the size count finished, so no cache
    // operation can be started from them before that.
    enable(view("refreshCacheBtn"), false);
    enable(view("rebuildImageCacheBtn"), false);
    if (kelm::View* clear = view("clearcacheBtn")) {
        TWideString text = deleteCacheText(getResContext());
        text += kSizeComputing;
        clear->setText(text);
        // Only ids are handed over, not pointers, because the answer arrives later from another
        // thread and the window may be closed by then.
        computeCacheSize(getId(), clear->getId());
    }
    loadSettings();
    setTitle(TWideString(u"设置"));
    markCurrentTheme();
    const int64_t windowId = getId();
    // The callback holds the window's id and looks the window up on each tick. A tick that comes
    // after the window has gone finds nothing and ends the timer instead of touching a dead
    // object.
    m_timer = new kelm::Timer(zarn::makeNotify<kelm::tTimerResult>([windowId]() {
        auto* window = dynamic_cast<tsettingsWindow*>(kelm::Application::findWindow2(windowId));
        if (!window)
            return kelm::TIMER_END;
        return window->updateCacheButtons() ? kelm::TIMER_CONTINUE : kelm::TIMER_END;
    }),
        kTimerMs, 0, 1, 0, "settingsCacheTimer");
    // The window's own reference, which keeps m_timer valid for the later stop calls; the
    // destructor releases it.
    m_timer->addRef();
    // Enter is "确定" and Escape closes, on the key's release.
    registerHotKey(kKeyReturn, 0, [this](kelm::View*, const kelm::tKeyNotifyParams* key) {
        // Acts when the key comes up and ignores the press. A refused value leaves the window
        // open, as the button does, and the key still counts as handled.
        if (key && !key->down && saveSettings())
            close();
        return true;
    });
    registerHotKey(kKeyEscape, 0, [this](kelm::View*, const kelm::tKeyNotifyParams* key) {
        if (key && !key->down)
            close();
        return true;
    });
}

void tsettingsWindow::onNativeWindowDestroyed()
{
    // Ends the ticking as soon as the native window goes, but keeps the reference. The destructor
    // stops the timer once more and then releases it.
    if (m_timer)
        m_timer->stop();
    kelm::Window::onNativeWindowDestroyed();
}

void tsettingsWindow::setUpRebuildMenu()
{
    auto* menu = dynamic_cast<kelm::PopupMenu*>(view("dropdownList"));
    if (!menu)
        return;
    tyarvcompareApp* app = yarvApp();
    if (app && app->isDebug()) {
        // The order of these items is a contract with onBtnClick, which takes the item's index
        // minus 3 as the thread count. With three items ahead of them, index 3 is automatic (0), 4
        // is one thread, 5 is two, and the loop's last item, index 23, is twenty.
        menu->addItem(TWideString(u"自动线程数处理"));
        menu->addItem(TWideString(u"单线程数处理"));
        menu->addItem(TWideString(u"双线程数处理"));
        for (int threads = 3; threads <= 20; ++threads)
            menu->addItem(TWideString().format(u"%d线程数处理", threads));
    } else {
        // Outside debug mode items 1 and 2, which rebuild with the narrower kind values 9 and 10,
        // are hidden. They are not removed, so the other items keep their indexes.
        menu->setItemVisible(1, false);
        menu->setItemVisible(2, false);
    }
}

void tsettingsWindow::loadSettings()
{
    const tappsettings& settings = *tappsettings::instance();
    for (const tcheckboxsetting& row : kCheckboxes)
        if (kelm::View* box = view(row.name))
            box->setChecked((settings.*row.get)());
    putText(view("minFileSizeEdit"), TWideString().setInt(settings.minFileSize()));
    putText(view("videoGrabFramePosTimeEdit"), framePositionText(settings.videoGrabFramePosTime()));
    putText(view("minSimEdit"), TWideString().setInt(settings.minSim()));
}

void tsettingsWindow::putDefaults()
{
    // Only the controls change here; nothing is stored until saveSettings runs, so closing the
    // window afterwards keeps the old settings. The colour theme is left alone.
    putText(view("minSimEdit"), TWideString(u"85"));
    putText(view("minFileSizeEdit"), TWideString(u"10"));
    putText(view("videoGrabFramePosTimeEdit"), framePositionText(500));
    for (const tcheckboxsetting& row : kCheckboxes)
        if (kelm::View* box = view(row.name))
            box->setChecked(true);
}

void tsettingsWindow::markCurrentTheme()
{
    kelm::TAttrList* theme = kelm::Application::theme();
    if (!theme)
        return;
    // Builds the same form as the table, for example "@kelm:style/theme.black". A theme that is
    // not in the table leaves the buttons as they were.
    TAnsiString current = "@";
    current += theme->getResourceName();
    for (const tthemebutton& row : kThemeButtons) {
        auto* button = dynamic_cast<kelm::PushButton*>(view(row.name));
        if (!button || current != row.theme)
            continue;
        // Inside a group the group does the checking, so that it knows which button is down; a
        // button without a group is simply set down.
        if (kelm::ButtonGroup* group = button->findGroup())
            kelm::ButtonGroup::checkButton(group, button);
        else
            button->setDown(true);
    }
}

void tsettingsWindow::applyTheme(const char* themeName)
{
    // Applied and stored straight away, without waiting for "确定", so closing the window does not
    // bring the old theme back. A failed store is only logged and the new look stays.
    if (kelm::Application* app = kelm::Application::instance())
        app->setThemeByName(themeName);
    if (!tappsettings::instance()->setTheme(themeName))
        MLOG(MLOG_WARNING, kTag, "theme not stored:%s", themeName);
}

bool tsettingsWindow::onBtnClick(kelm::View* clicked, const char* name, const kelm::PointInt& point,
    int64_t auxValue, uint32_t keyFlags)
{
    (void)point;
    (void)keyFlags;
    if (!name)
        return false;
    MLOG(MLOG_DEBUG, kTag, "tsettingsWindow::onBtnClick:%s", name);
    if (strcmp(name, "btnOk") == 0) {
        if (saveSettings())
            close();
        return true;
    }
    if (strcmp(name, "btnDefault") == 0) {
        putDefaults();
        return true;
    }
    for (const tthemebutton& row : kThemeButtons) {
        if (strcmp(name, row.name) == 0) {
            applyTheme(row.theme);
            return true;
        }
    }
    if (strcmp(name, "dropdownList") == 0) {
        // The first item means "from the beginning": it clears both resume points before
        // rebuildCache reads them. The other items and the plain button continue from the stored
        // points.
        if (auxValue == 0) {
            tappsettings::instance()->setLastRebuildIndex(false, 0);
            tappsettings::instance()->setLastRebuildIndex(true, 0);
        }
        const int item = static_cast<int>(auxValue);
        // Item 1 passes 9, item 2 passes 10, and item 0 and the thread-count items pass 11, the
        // same value as the plain button. Item 5, for instance, becomes rebuildCache(2, 11).
        const int kinds = item == 1 ? 9 : (item == 2 ? 10 : 11);
        rebuildCache(item >= 3 ? item - 3 : 0, kinds);
        return true;
    }
    if (clicked && clicked == view("rebuildImageCacheBtn")) {
        rebuildCache(0, 11);
        return true;
    }
    if (strcmp(name, "refreshCacheBtn") == 0) {
        refreshCache();
        return true;
    }
    if (strcmp(name, "clearcacheBtn") == 0) {
        clearCache();
        return true;
    }
    return false;
}

bool tsettingsWindow::saveSettings()
{
    tyarvcompareApp* app = yarvApp();
    tmainwindow* main = app ? app->mainWindow() : nullptr;
    // The main window is needed for the list update at the end, so without it nothing is stored
    // and the window stays open.
    if (!main)
        return false;
    tappsettings& settings = *tappsettings::instance();

    // Not a number, or outside 0-100, would make the Hamming limit of the
    // search negative or meaningless: refused like the other fields.
    const TWideString minSimText = view("minSimEdit") ? view("minSimEdit")->getText() : TWideString();
    // An empty similarity box is not an error: the stored value is kept. The two boxes below must
    // be filled in.
    if (!TWideString(minSimText).trim().isEmpty()) {
        int64_t minSim = 0;
        if (!parseWholeNumber(minSimText, minSim) || minSim < 0 || minSim > 100) {
            showOkMessageBox(this, u"查找文件的最小相似度设置错误，必须是0到100之间的整数。", u"");
            return false;
        }
        // Each field is stored as soon as it passes, so a refusal further down leaves the earlier
        // ones already written.
        settings.setMinSim(static_cast<int>(minSim));
    }

    const TWideString sizeText = view("minFileSizeEdit") ? view("minFileSizeEdit")->getText() : TWideString();
    if (TWideString(sizeText).trim().isEmpty()) {
        showOkMessageBox(this, u"忽略小文件尺寸设置错误。", u"");
        return false;
    }
    int64_t minFileSize = 0;
    // The upper limit matters because the setting is an int: 3000000000 parses as a 64-bit number
    // but would not survive the cast.
    if (!parseWholeNumber(sizeText, minFileSize) || minFileSize < 0 || minFileSize > INT_MAX) {
        showOkMessageBox(this, u"忽略小文件尺寸设置错误，必须是不小于0的整数。", u"");
        return false;
    }
    settings.setMinFileSize(static_cast<int>(minFileSize));

    const TWideString positionText =
        view("videoGrabFramePosTimeEdit") ? view("videoGrabFramePosTimeEdit")->getText() : TWideString();
    if (TWideString(positionText).trim().isEmpty()) {
        showOkMessageBox(this, u"视频比较帧位置设置错误。", u"");
        return false;
    }
    const int64_t position = framePositionMs(positionText);
    // Catches both the -1 for "no number" and a real position of zero or less with one message.
    if (position <= 0) {
        showOkMessageBox(this, u"视频比较帧位置设置错误，必须大于0。", u"");
        return false;
    }
    settings.setVideoGrabFramePosTime(static_cast<int>(position));

    // Read before the loop overwrites it; the comparison after the loop needs the old value.
    const bool thumbMiddleBefore = settings.thumbMiddle();
    for (const tcheckboxsetting& row : kCheckboxes) {
        kelm::View* box = view(row.name);
        // Writes just the boxes whose state differs from the stored one; a box missing from the
        // layout keeps its setting.
        if (box && box->isChecked() != (settings.*row.get)())
            (settings.*row.set)(box->isChecked());
    }
    // The pair list is updated only when this setting really changed, and only when the main
    // window has such a list.
    if (settings.thumbMiddle() != thumbMiddleBefore)
        if (auto* pairs = dynamic_cast<kelm::ListView*>(main->boundView("filelistview")))
            pairs->updateItems(true);
    return true;
}

// ---- The cache.

void tsettingsWindow::rebuildCache(int threadCount, int kindFlags)
{
    const tcachelibrary& calls = library();
    if (calls.isSearching()) {
        showOkMessageBox(this, u"查找任务正在进行中，请稍后重试！", u"");
        return;
    }
    // The button both starts and cancels. While a rebuild runs, a click asks for a stop and greys
    // the button, so the request is not repeated; the timer brings the button back once the work
    // has ended.
    if (calls.isRebuilding()) {
        calls.requestBreak();
        enable(view("rebuildImageCacheBtn"), false);
        return;
    }
    const tappsettings& settings = resumePointsFor(REFRESH_STATE_REBUILD);
    calls.rebuild(static_cast<int>(settings.lastRebuildIndex(false)), static_cast<int>(settings.lastRebuildIndex(true)),
        threadCount, kindFlags);
    kelm::View* rebuild = view("rebuildImageCacheBtn");
    // Shown at once instead of at the next tick, which may be a second away. The drop list is shut
    // off because during a rebuild the button can only cancel.
    putText(rebuild, TWideString(u"取消"));
    enable(rebuild, true);
    if (kelm::Button* button = asButton(rebuild))
        button->setDropListEnabled(false);
    enable(view("refreshCacheBtn"), false);
}

void tsettingsWindow::refreshCache()
{
    const tcachelibrary& calls = library();
    if (calls.isSearching()) {
        showOkMessageBox(this, u"正在查找重复文件中，请稍后重试！", u"");
        return;
    }
    // isRefreshing is true for a rebuild as well, but updateCacheButtons keeps this button grey
    // then, so a click that gets here during work is meant for a tidy.
    if (calls.isRefreshing()) {
        calls.requestBreak();
        enable(view("refreshCacheBtn"), false);
        return;
    }
    const tappsettings& settings = resumePointsFor(REFRESH_STATE_REFRESH);
    calls.refresh(static_cast<int>(settings.lastRebuildIndex(false)), static_cast<int>(settings.lastRebuildIndex(true)));
    kelm::View* refresh = view("refreshCacheBtn");
    putText(refresh, TWideString(u"取消"));
    enable(refresh, true);
    enable(view("rebuildImageCacheBtn"), false);
}

void tsettingsWindow::clearCache()
{
    const tcachelibrary& calls = library();
    if (calls.isSearching()) {
        showOkMessageBox(this, u"正在查找重复文件中，请稍后重试！", u"");
        return;
    }
    // Deleting is refused during either operation, since both work on the same cache.
    if (calls.isRebuilding() || calls.isRefreshing()) {
        showOkMessageBox(this, u"正在刷新数据库中，请稍后重试！", u"");
        return;
    }
    if (showOkCancelMessageBox(this, u"将清除索引缓存，清除后以后还可以重建。", u"") != 1)
        return;
    // The question ran a loop: a search may have started meanwhile.
    if (calls.isSearching())
        return;
    calls.clear();
    // Drops the record count and size from the caption, as they describe the deleted data.
    putText(view("clearcacheBtn"), deleteCacheText(getResContext()));
}

TWideString tsettingsWindow::rebuildLabel()
{
    const tappsettings& settings = *tappsettings::instance();
    // Shows progress only for a rebuild that left an image position behind: stopped at 1200 with
    // 5000 records, the caption ends in "(1200/5000)". A position left by a tidy does not count,
    // because resumePointsFor would reset it before a rebuild.
    if (settings.lastRefreshType(false) == static_cast<unsigned>(REFRESH_STATE_REBUILD) && settings.lastRebuildIndex(false) > 0) {
        return TWideString().format(u"重建缓存(%d/%lld)", static_cast<int>(settings.lastRebuildIndex(false)),
            static_cast<long long>(library().recordCount()));
    }
    return TWideString(u"重建缓存");
}

int tsettingsWindow::updateCacheButtons()
{
    kelm::View* refresh = view("refreshCacheBtn");
    kelm::View* rebuild = view("rebuildImageCacheBtn");
    kelm::Button* rebuildButton = asButton(rebuild);
    // While the files are being counted neither operation may be started; the captions are left as
    // they are.
    if (m_sizeComputing) {
        enable(refresh, false);
        enable(rebuild, false);
        return 1;
    }
    const tcachelibrary& calls = library();
    // True for both kinds of work, so isRebuilding then decides which button becomes "取消" and
    // which is greyed.
    if (calls.isRefreshing()) {
        m_cacheOpSeen = true;
        // Once a stop has been requested the cancel button stays grey until the work has really
        // ended.
        const bool stopping = calls.isBreakRequested();
        if (calls.isRebuilding()) {
            putText(refresh, TWideString(u"清理无用缓存"));
            enable(refresh, false);
            putText(rebuild, TWideString(u"取消"));
            enable(rebuild, !stopping);
            if (rebuildButton)
                rebuildButton->setDropListEnabled(false);
        } else {
            putText(refresh, TWideString(u"取消"));
            enable(refresh, !stopping);
            putText(rebuild, rebuildLabel());
            enable(rebuild, false);
            if (rebuildButton)
                rebuildButton->setDropListEnabled(true);
        }
        return 1;
    }
    // Runs once per finished operation: the flag was set by earlier ticks that saw the work, and
    // clearing it keeps later idle ticks from counting again.
    if (m_cacheOpSeen) {
        m_cacheOpSeen = false;
        if (kelm::View* clear = view("clearcacheBtn"))
            computeCacheSize(getId(), clear->getId());
    }
    putText(refresh, TWideString(u"清理无用缓存"));
    putText(rebuild, rebuildLabel());
    enable(refresh, true);
    enable(rebuild, true);
    if (rebuildButton)
        rebuildButton->setDropListEnabled(true);
    return 1;
}

void tsettingsWindow::computeCacheSize(int64_t windowId, int viewId)
{
    // One count at a time. The flag is set here and cleared in onCacheSizeComputed, both on the UI
    // thread, so it needs no lock.
    if (m_sizeComputing)
        return;
    m_sizeComputing = true;
    // A copy on purpose: the thread may outlive a call of setCacheLibraryForTesting, which deletes
    // the table that a reference would point to.
    const tcachelibrary calls = library();
    zarn::postRunThread(
        [calls, windowId, viewId]() {
            const int64_t bytes = calls.filesSize();
            const int64_t records = calls.recordCount();
            // The result goes back to the main thread before any view is touched, and the window
            // is looked up again by id. If it was closed during the count, the numbers are
            // dropped.
            runOnMainThread(windowId, [windowId, viewId, records, bytes]() {
                if (auto* window = dynamic_cast<tsettingsWindow*>(kelm::Application::findWindow2(windowId)))
                    window->onCacheSizeComputed(viewId, records, bytes);
            });
        },
        0);
}

void tsettingsWindow::onCacheSizeComputed(int viewId, int64_t records, int64_t bytes)
{
    // Cleared before the view is looked up; with the early return first, a missing view would keep
    // the cache buttons grey for good.
    m_sizeComputing = false;
    kelm::View* shown = findViewById(viewId, true);
    if (!shown)
        return;
    TWideString text = deleteCacheText(getResContext());
    // With nothing on disk the plain caption is shown, without the bracket for records and size.
    if (bytes > 0) {
        TWideString size;
        size.setFileSize(bytes);
        text += TWideString().format(u"[%lld条记录,%s]", static_cast<long long>(records), size.c_str());
    }
    shown->setText(text);
}

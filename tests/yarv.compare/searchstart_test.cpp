// The main window's search start and progress on the null port: the
// settings pushed into the library, the texts by search kind, the rate and
// remaining time on a manual clock, reports for a closed window, the cache
// maintenance's resume point, the library's log notifier.

#include <unistd.h>

#include "apptestsupport.h"
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "programfixture.h"
#include "vexolib/core/vexonotify.h"
#include "vexolib/resultfixtures.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/searchsettings.h"
#include "vexolib/search/tvexostatus.h"
#include "yarv.compare/tappsettings.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/tsdatabundle.h"
#include "zarn_common/twidestrings.h"

namespace apptest {
namespace {

using searchStart = programTest;

// Drives the real window through its entry points and the library's callbacks, then reads back the
// status label, the start button and the newest log entry. Search reports carry the window's id
// and are followed by a pump of the port before their effect is read, while cache maintenance and
// log notifications are checked right after the call. g_now aliases the manual clock, so assigning
// it moves time once a test has installed that clock. The settings singleton and the result model
// outlive a single test, so tests that change them put them back or reset them.
double& g_now = manualNow();

// Needs a loaded window, because the label is dereferenced without a null check.
std::string statusText(tmainwindow* main)
{
    return utf8(main->boundView("hintLable")->getText());
}

// Workers the test starts itself, so that a stop can come before any begins.
std::vector<findimages_thread*> g_heldWorkers;
// Installed as the library's worker start step: it records the worker and returns true, which
// leaves starting it to the test.
bool holdWorker(findimages_thread* worker)
{
    g_heldWorkers.push_back(worker);
    return true;
}

TEST_F(searchStart, HammingLimitFollowsTheMinimumSimilarity)
{
    // The limit falls as the required similarity rises and reaches 0 at 100. At the low end it
    // stays at 38, so 0, 70 and 71 all give the same limit.
    const struct {
        int minsim;
        int limit;
    } cases[] = { { 85, 20 }, { 90, 13 }, { 70, 38 }, { 71, 38 }, { 100, 0 }, { 0, 38 } };
    for (const auto& c : cases)
        EXPECT_EQ(c.limit, tmainwindow::hammingLimitFor(c.minsim)) << c.minsim;
}

TEST_F(searchStart, StartTextsByKind)
{
    // An index of zero or more selects the folder search text whatever the type is. With -1 the
    // type decides: 1 is pictures, 2 is videos, 3 is both, and 4 or 7 give the same-name text, so
    // that bit wins over the kinds. Type 0 falls back to the bare text.
    const struct {
        int index;
        int type;
        const char* text;
    } cases[] = {
        { -1, 3, "开始查找图片和视频" }, { -1, 1, "开始查找图片" }, { -1, 2, "开始查找视频" },
        { -1, 7, "开始查找(仅同名文件范围)" }, { -1, 4, "开始查找(仅同名文件范围)" }, { -1, 0, "开始查找" },
        { 2, 3, "开始文件夹识图" }, { 0, 7, "开始文件夹识图" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, utf8(tmainwindow::searchStartText(c.index, c.type))) << c.index << " " << c.type;
}

TEST_F(searchStart, WithoutFoldersTheBoxShowsAndNothingElseChanges)
{
    tmainwindow* main = showWindowOf<tmainwindow>();
    int boxes = 0;
    std::u16string said;
    setMessageBoxAnswerer([&](const tmessageboxrequest& request) {
        ++boxes;
        said = request.text;
        EXPECT_FALSE(request.withCancel);
        return 1;
    });
    // Taken before the call, so that an added log entry or a changed status would show up in the
    // comparisons below.
    const size_t entries = main->opLogs().size();
    const std::string status = statusText(main);
    // The result is true although no search began, so it can't be read as "a search is running";
    // the isWorking() check covers that.
    EXPECT_TRUE(main->startSearch(-1, 3));
    EXPECT_EQ(1, boxes);
    EXPECT_EQ(u"还没添加文件夹，请添加要查找的文件夹后再重试", said);
    EXPECT_EQ(entries, main->opLogs().size());
    EXPECT_EQ(status, statusText(main));
    EXPECT_FALSE(findimages_thread::isWorking());
    // The tab stays on the folder page.
    EXPECT_EQ(0, dynamic_cast<kelm::PageGroup*>(main->boundView("pagegroup"))->getActiveIndex());
}

TEST_F(searchStart, SettingsArePushedIntoTheLibrary)
{
    tmainwindow* main = showWindowOf<tmainwindow>();
    tappsettings& settings = *tappsettings::instance();
    // The settings object is shared, so the old values are kept here and written back at the end.
    const int minsim = settings.minSim();
    const int minFileSize = settings.minFileSize();
    ASSERT_TRUE(settings.setMinSim(90));
    ASSERT_TRUE(settings.setMinFileSize(33));
    main->pushSearchSettings();
    EXPECT_EQ(90, g_minsim);
    // The similarity is pushed twice, as itself and as the hamming limit derived from it: 90 gives
    // 13, as in the table above.
    EXPECT_EQ(13, g_hamming_limit);
    EXPECT_EQ(33, g_min_file_size_kb);
    settings.setMinSim(minsim);
    settings.setMinFileSize(minFileSize);
}

TEST_F(searchStart, RateAndRemainingTimeOverFiveSecondWindows)
{
    tsearchrate rate;
    rate.reset(100);
    // 600 of 1200 after 60 s at an even pace.
    rate.update(600, 1200, 160);
    // Rates are kept per second and multiplied by 60 for display: 600 files in 60 s are 10 a
    // second, or 600 a minute. The 600 files left then take 60 s.
    EXPECT_EQ(600, static_cast<int>(rate.currentRate * 60));
    EXPECT_EQ(600, static_cast<int>(rate.averageRate * 60));
    EXPECT_EQ(60, rate.remaining);
    // The window restarted at 160 with 600 done.
    EXPECT_EQ(160, rate.windowStart);
    EXPECT_EQ(600, rate.windowStartCount);
    // Within the next five seconds it keeps its start.
    rate.update(660, 1200, 163);
    EXPECT_EQ(160, rate.windowStart);
    // The current rate counts from the window's start: 660 - 600 = 60 files in 163 - 160 = 3 s, so
    // 20 a second.
    EXPECT_EQ(20 * 60, static_cast<int>(rate.currentRate * 60));
    EXPECT_EQ(27, rate.remaining); // 540 left at 20 a second
    // Nothing new: nothing changes.
    const tsearchrate before = rate;
    // The count is below the 660 already reported. Ten seconds have passed since the window's
    // start, enough to restart it, yet a report without progress must leave the window and the
    // estimate alone.
    rate.update(600, 1200, 170);
    EXPECT_EQ(before.remaining, rate.remaining);
    EXPECT_EQ(before.windowStart, rate.windowStart);
}

TEST_F(searchStart, RatesStayFiniteWhenTheClockStandsStillOrStepsBack)
{
    // The rate is reset at 100, so these give an elapsed time of zero, minus ten seconds, zero
    // with a huge count, and a microsecond with a huge count. A plain division would yield
    // infinity or a negative rate.
    const struct {
        double now;
        int done;
        int total;
    } cases[] = { { 100, 10, 100 }, { 90, 10, 100 }, { 100, 2000000000, 2100000000 }, { 100.000001, 2000000000, 2100000000 } };
    for (const auto& c : cases) {
        tsearchrate rate;
        rate.reset(100);
        rate.update(c.done, c.total, c.now);
        EXPECT_GT(rate.currentRate, 0) << c.now;
        EXPECT_GT(rate.averageRate, 0) << c.now;
        EXPECT_GE(rate.remaining, 0) << c.now;
        // 3e38 lies just under the largest float, so an infinite rate fails here. Widening to
        // double first keeps the multiplication by 60 from overflowing by itself.
        EXPECT_LE(static_cast<double>(rate.currentRate) * 60, 3e38) << c.now;
    }
}

TEST_F(searchStart, ProgressForAClosedWindowIsDropped)
{
    tmainwindow* main = showWindowOf<tmainwindow>();
    const std::string status = statusText(main);
    tvexostatus report;
    report.state = csScanning;
    report.total = 5;
    report.file = u"/p/x/a.jpg";
    // A window id nobody has.
    tsdatabundle gone(static_cast<long long>(main->getId() + 1000));
    // The callback gets an id instead of a window pointer, so a report that arrives after the
    // window closed finds no target and must leave other windows untouched.
    tmainwindow::findImagesProgressCallback(&report, &gone);
    port->pumpUntilIdle();
    EXPECT_EQ(status, statusText(main));
    // The window's own id reaches it.
    tsdatabundle mine(static_cast<long long>(main->getId()));
    tmainwindow::findImagesProgressCallback(&report, &mine);
    port->pumpUntilIdle();
    // The scanning text shows the running total and the folder of the reported file.
    EXPECT_NE(std::string::npos, statusText(main).find("扫描到5个文件")) << statusText(main);
    EXPECT_NE(std::string::npos, statusText(main).find("/p/x")) << statusText(main);
}

TEST_F(searchStart, ReportsDriveTheStartButtonStatusAndLog)
{
    manualClockInstalled clock;
    g_now = 1000;
    tmainwindow* main = showWindowOf<tmainwindow>();
    tsdatabundle mine(static_cast<long long>(main->getId()));
    // Pumps before returning because the status is a local: the report is handled while it and its
    // file name still exist.
    auto report = [&](int state, int64_t current, int64_t total, const char16_t* file = nullptr) {
        tvexostatus status;
        status.state = state;
        status.current = current;
        status.total = total;
        status.file = file;
        tmainwindow::findImagesProgressCallback(&status, &mine);
        port->pumpUntilIdle();
    };
    // The rate starts at 1000 and the clock then moves to 1060, so 600 files in 60 s give the 600
    // a minute expected below, both as current and as average rate.
    main->resetRate();
    g_now = 1060;
    auto* compareButton = dynamic_cast<kelm::TextView*>(main->boundView("btnCompare"));
    ASSERT_NE(nullptr, compareButton);
    // Kept to compare by pointer later: the running look must replace this icon, not just the
    // caption.
    kelm::Drawable* idleIcon = compareButton->getDrawable(0);
    ASSERT_NE(nullptr, idleIcon);
    report(csHashProgress, 600, 1200);
    kelm::View* compare = main->boundView("btnCompare");
    EXPECT_NE(nullptr, compareButton->getDrawable(0));
    EXPECT_NE(idleIcon, compareButton->getDrawable(0)) << "the running look has the stop icon";
    EXPECT_EQ("停止查找", utf8(compare->getText()));
    EXPECT_FALSE(dynamic_cast<kelm::Button*>(compare)->isDropListEnabled());
    // The reported position counts from zero, so 600 is shown as file 601 of 1200.
    EXPECT_NE(std::string::npos, statusText(main).find("初始化文件搜索数据(601/1200),现速600个/分,平均600个/分"))
        << statusText(main);
    EXPECT_NE(std::string::npos, statusText(main).find("，估计剩余")) << statusText(main);

    report(csWillBeginProgress, 1200, 1200);
    EXPECT_EQ("文件数据准备完成,一共1200个文件，开始查找重复图片", utf8(main->opLogs().back().text));

    report(csLoadFailed, 0, 1200, u"/p/broken.jpg");
    EXPECT_EQ("查找失败: /p/broken.jpg", statusText(main));
    // A failed file gets the same entry type as a library log line of level 2, and its path is
    // also stored as the entry's detail.
    EXPECT_EQ(3, main->opLogs().back().type);
    EXPECT_EQ("文件错误:/p/broken.jpg", utf8(main->opLogs().back().text));
    EXPECT_EQ("/p/broken.jpg", utf8(main->opLogs().back().detail));

    report(csFinished, 1200, 1200);
    // The end of the search must undo the running look: the caption returns and the drop list
    // works again.
    EXPECT_EQ("开始查找", utf8(compare->getText()));
    EXPECT_TRUE(dynamic_cast<kelm::Button*>(compare)->isDropListEnabled());
    EXPECT_NE(std::string::npos, statusText(main).find("查找结束,耗时:")) << statusText(main);
    EXPECT_NE(std::string::npos, statusText(main).find(",未找到重复文件(在1200个文件中查找)")) << statusText(main);
    EXPECT_EQ(statusText(main), utf8(main->opLogs().back().text));
}

TEST_F(searchStart, TheFinalTextCountsThePairsFound)
{
    manualClockInstalled clock;
    g_now = 1000;
    tmainwindow* main = showWindowOf<tmainwindow>();
    // The final text counts pairs in the shared result model, so leftovers from another test would
    // change the expected 2. It is emptied again at the end for the same reason.
    resultfixtures::resetResults();
    resultfixtures::addPair("/p/a.jpg", "/p/b.jpg", 990);
    resultfixtures::addPair("/p/c.jpg", "/p/d.jpg", 950);
    tsdatabundle mine(static_cast<long long>(main->getId()));
    main->resetRate();
    g_now = 1002;
    tvexostatus status;
    status.state = csFinished;
    status.current = 10;
    status.total = 10;
    tmainwindow::findImagesProgressCallback(&status, &mine);
    port->pumpUntilIdle();
    const std::string text = statusText(main);
    EXPECT_EQ(0u, text.find("查找结束,耗时:")) << text;
    EXPECT_NE(std::string::npos, text.find(",重复文件:2对(")) << text;
    EXPECT_NE(std::string::npos, text.find("在10个文件中查找)")) << text;
    EXPECT_EQ(text, utf8(main->opLogs().back().text));
    resultfixtures::resetResults();
}

TEST_F(searchStart, AStartDuringASearchStopsIt)
{
    tmainwindow* main = showWindowOf<tmainwindow>();
    tempFolder photos;
    main->addFolder(TAnsiString((photos.path() + "/").c_str()));
    g_heldWorkers.clear();
    vexo_setWorkerStartStep(holdWorker);
    // The result is kept in a local so that the start step is removed before any assertion can
    // leave the test with it still installed.
    const bool started = main->startSearch(-1, 3);
    vexo_setWorkerStartStep(nullptr);
    ASSERT_TRUE(started);
    ASSERT_FALSE(g_heldWorkers.empty());
    // The search counts as working from the moment it is started, even though none of its workers
    // has run yet.
    ASSERT_TRUE(findimages_thread::isWorking());

    // The second start stops the search and starts nothing.
    ASSERT_TRUE(main->startSearch(-1, 3));
    EXPECT_EQ("停止查找", utf8(main->opLogs().back().text));
    const size_t workers = g_heldWorkers.size();
    for (findimages_thread* worker : g_heldWorkers)
        worker->start();
    // Stopped before its workers began, the search still reports its end.
    for (int i = 0; i < 3000 && statusText(main).find("查找结束") == std::string::npos; ++i) {
        // The final report reaches the status label through the port's events, so each round pumps
        // before sleeping 10 ms; 3000 rounds allow about 30 s.
        port->pumpUntilIdle();
        usleep(10000);
    }
    EXPECT_EQ(0u, statusText(main).find("查找结束")) << statusText(main);
    EXPECT_EQ("开始查找", utf8(main->boundView("btnCompare")->getText()));
    // The final text may show before the last worker is gone, so the working flag gets its own
    // wait of about 6 s.
    for (int i = 0; i < 600 && findimages_thread::isWorking(); ++i)
        usleep(10000);
    EXPECT_FALSE(findimages_thread::isWorking());
    EXPECT_EQ(workers, g_heldWorkers.size()) << "no new search began";
    g_heldWorkers.clear();
}

TEST_F(searchStart, CacheMaintenanceKeepsItsResumePointUntilComplete)
{
    manualClockInstalled clock;
    g_now = 500;
    tmainwindow* main = showWindowOf<tmainwindow>();
    tappsettings& settings = *tappsettings::instance();
    // The resume point is a stored setting that this test overwrites, so it is restored in the
    // last line.
    const unsigned kept = settings.lastRebuildIndex(false);
    main->onVexoStateChanged(dsTidyBegin, 0, 0, nullptr);
    EXPECT_EQ("开始整理缓存", utf8(main->opLogs().back().text));
    g_now = 506;
    main->onVexoStateChanged(dsTidyProgress, 400, 1000, nullptr);
    EXPECT_EQ(400u, settings.lastRebuildIndex(false));
    EXPECT_NE(std::string::npos, statusText(main).find("整理缓存中(400/1000)")) << statusText(main);
    // Interrupted at 40 %: the resume point stays.
    main->onVexoStateChanged(dsTidyFinished, 400, 1000, new ttidyresult { 3, 0, 2 });
    EXPECT_EQ(400u, settings.lastRebuildIndex(false));
    EXPECT_NE(std::string::npos, utf8(main->opLogs().back().text).find("整理缓存结束：修改了3条记录,删除2个无效缓存文件,完成度400/1000"))
        << utf8(main->opLogs().back().text);
    // A complete run clears it.
    main->onVexoStateChanged(dsTidyFinished, 1000, 1000, nullptr);
    // Position equal to total marks the run as complete, so the next one starts from the
    // beginning; 400 of 1000 above did not.
    EXPECT_EQ(0u, settings.lastRebuildIndex(false));
    // Re-indexed files each get an entry about their file.
    auto* files = new TWideStrings();
    files->add(u"/p/one.jpg");
    g_now = 520;
    main->onVexoStateChanged(dsTidyProgress, 10, 1000, files);
    EXPECT_EQ(5, main->opLogs().back().type);
    EXPECT_EQ("重制索引:/p/one.jpg", utf8(main->opLogs().back().text));
    main->onVexoStateChanged(dsDone, 0, 0, nullptr);
    // The end of the maintenance must leave the start button usable.
    EXPECT_TRUE(main->boundView("btnCompare")->isEnabled());
    settings.setLastRebuildIndex(false, kept);
}

TEST_F(searchStart, LibraryLogLinesBecomeEntriesByLevelAndFile)
{
    tmainwindow* main = showWindowOf<tmainwindow>();
    // The level picks the entry type, and at level 3 the file matters too: type 1 without one,
    // type 4 with one. A detail path is appended after a colon, while an empty detail leaves the
    // message bare.
    const struct {
        int level;
        const char16_t* detail;
        int type;
        const char* text;
    } cases[] = {
        { 2, u"/p/a.jpg", 3, "读取失败:/p/a.jpg" }, { 1, u"", 2, "读取失败" }, { 3, u"", 1, "读取失败" },
        { 3, u"/p/b.jpg", 4, "读取失败:/p/b.jpg" }, { 4, u"/p/c.jpg", 5, "读取失败:/p/c.jpg" }, { 6, u"", 0, "读取失败" },
    };
    for (const auto& c : cases) {
        main->onVexoLog(c.level, TAnsiString("读取失败"), TWideString(c.detail));
        EXPECT_EQ(c.type, main->opLogs().back().type) << c.level;
        EXPECT_EQ(c.text, utf8(main->opLogs().back().text)) << c.level;
    }
}

} // namespace
} // namespace apptest

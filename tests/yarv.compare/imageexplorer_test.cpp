// The picture organiser on the null port, over the real main window: the
// five zooms, a reload whose current row lies past the end, video marks,
// the search's reports (a failure in red, the bar hidden 2000 ms after the
// end on a manual clock, the rate's first report), deleting the marked
// files to the trash, and closing the window while its search runs.

#include <opencv2/imgcodecs.hpp>

#include <random>

#include "apptestsupport.h"
#include "kelm/control/listview.h"
#include "kelm/control/textview.h"
#include "kelm/core/displaymetrics.h"
#include "resultsfixture.h"
#include "support/logcapture.h"
#include "vexolib/search/findimages_impl.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "windowinput.h"
#include "yarv.compare/timageexplorerwindow.h"
#include "zarn_common/datetime/tdatetime.h"

namespace apptest {
namespace {

// A reference to the shared manual clock, in seconds: assigning to it moves the time seen by the
// code under test while a manualClockInstalled object is alive.
double& g_now = manualNow();

// Takes the first entry of the view's colour list. With an empty list the default value is read
// instead, so the function returns a colour in either case.
uint32_t textColour(kelm::View* view)
{
    kelm::tAttrValue first;
    if (!view->getTextColor().items().empty())
        first = view->getTextColor().items().front().value;
    return first.readColor(nullptr);
}

// The cast drops the fraction, so at a density of 1.25 dp(5) is 6.25 and gives 6. Expected sizes
// go through here so that the tests hold at other densities.
int dp(int value)
{
    return static_cast<int>(value * kelm::DisplayMetrics::instance().density);
}

// Waits at most 3000 times 10 ms, about 30 seconds. The state is read again at the end, so a
// search that finishes during the last sleep still counts. No events are handled here, so callers
// must pump afterwards to receive the search's last reports.
bool searchEnded()
{
    for (int i = 0; i < 3000 && findimages_thread::isWorking(); ++i)
        usleep(10000);
    return !findimages_thread::isWorking();
}

// The hashed list as a search would leave it: one record per path, 640x480.
void setHashedFiles(const std::vector<std::string>& paths)
{
    // Replaces the whole list under its lock; an empty argument clears it. The kind comes from
    // isVideoFile, and the size is fixed, so the paths need not name real files.
    tsearchstate& state = searchState();
    tautolock guard(state.hashedLock);
    state.hashedAll.clear();
    for (const std::string& path : paths) {
        tvexohashitem record;
        record.item.setPath(resultfixtures::wide(path).c_str());
        record.item.kind = isVideoFile(resultfixtures::wide(path).c_str()) ? 1 : 0;
        record.width = 640;
        record.height = 480;
        state.hashedAll.push_back(record);
    }
}

std::vector<std::string> numberedFiles(int count, const char* folder = "/p/")
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(std::string(folder) + "pic" + std::to_string(i) + ".jpg");
    return paths;
}

class imageExplorer : public resultsTest {
protected:
    void SetUp() override
    {
        resultsTest::SetUp();
        // The cache switch outlives a single test, so its value is kept here and put back in
        // TearDown.
        usedCache = vexo_usesCacheDb();
        // No cache database: the test's files are hashed from the files.
        ASSERT_TRUE(tappsettings::instance()->setUseThumbCache(false));
        // A maker that returns null keeps thumbnails from being decoded, so cells show their
        // placeholder even for paths that do not exist.
        tlistthumbnails::setMakerForTesting([](const TWideString&, int) -> kelm::tImage* { return nullptr; });
    }
    void TearDown() override
    {
        // The order matters: the window closes first, then the search is waited for, and only then
        // is the hashed list cleared, because a search still running could fill it again.
        closeOrganiser();
        EXPECT_TRUE(searchEnded());
        setHashedFiles({});
        timageExplorerWindow::setStopWaitLimitForTesting(0);
        vexo_setUseCacheDb(usedCache ? 1 : 0);
        resultsTest::TearDown();
    }

    // Opens the organiser as the application does; without folders its
    // search ends at once and the test fills the hashed list itself.
    timageExplorerWindow* openOrganiser(const std::vector<TAnsiString>& folders = {})
    {
        organiser = new timageExplorerWindow(window);
        // The test holds a reference of its own, which keeps the object alive through close until
        // closeOrganiser releases it.
        organiser->addRef();
        // The folders have to be set before the window is loaded and shown, since opening it
        // starts the search over them.
        organiser->setFolders(folders);
        organiser->load("imageExplorer.xml", app->getResContext());
        organiser->show();
        port->pumpUntilIdle();
        // Only a search without folders is waited for. With folders the window comes back while
        // its search may still be running, which the closing tests need.
        if (folders.empty()) {
            EXPECT_TRUE(searchEnded());
            port->pumpUntilIdle();
        }
        return organiser;
    }
    void closeOrganiser()
    {
        if (!organiser)
            return;
        kelm::Window* closing = organiser;
        // The member is cleared before closing, so a second call, such as the one in TearDown
        // after a test has closed the window itself, returns at once.
        organiser = nullptr;
        closing->close(true);
        closing->release();
        port->pumpUntilIdle();
    }
    // The organiser over these files, the grid filled and laid out.
    kelm::ListView* showFiles(const std::vector<std::string>& paths)
    {
        if (!organiser)
            openOrganiser();
        // The list is filled only after the organiser's own opening search has ended, or that
        // search could overwrite it. The forced layout below gives the cells their final sizes
        // before a test measures them.
        setHashedFiles(paths);
        organiser->doReloadResultList(false);
        port->pumpUntilIdle();
        organiser->layoutIfNeeded(true);
        return organiser->listView();
    }
    kelm::View* view(const char* name) { return organiser->findViewByName(name, true); }
    std::string status() { return utf8(view("hintLable")->getText()); }
    bool barShown() { return view("pb")->getVisibility() == kelm::VISIBILITY_SHOWN; }

    timageExplorerWindow* organiser { nullptr };
    bool usedCache { false };
};

TEST_F(imageExplorer, OpensWithTheMainWindowsFoldersAndTitle)
{
    // The folder list file goes to the test's own tree.
    window->setDataFolder(resultfixtures::wide(tree.path("")));
    window->addFolder(TAnsiString(tree.path("a").c_str()));
    // This second organiser is never shown: its folders must already come from the main window
    // when it is constructed.
    timageExplorerWindow* made = new timageExplorerWindow(window);
    made->addRef();
    ASSERT_FALSE(made->folders().empty());
    EXPECT_EQ(window->folders(), made->folders());
    made->release();
    openOrganiser();
    EXPECT_EQ("图片整理工具", utf8(organiser->getTitle()));
    EXPECT_EQ(56, organiser->itemSize());
    // The line height is the picture edge plus 30, here 56 + 30 = 86.
    EXPECT_EQ(dp(86), organiser->listView()->getItemHeight());
    EXPECT_EQ("开始查找", utf8(view("btnCompare")->getText()));
    EXPECT_EQ("没有重复文件。", utf8(organiser->listView()->getEmptyHint()));
}

TEST_F(imageExplorer, FiveZoomsSizeTheCellsAndLines)
{
    kelm::ListView* grid = showFiles(numberedFiles(30));
    const struct {
        const char* button;
        int edge;
    } cases[] = {
        { "btnZoomIn4", 360 }, { "btnZoomIn3", 280 }, { "btnZoomIn2", 220 }, { "btnZoomIn", 120 }, { "btnZoomOut", 56 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(clickView(organiser, port, c.button)) << c.button;
        organiser->layoutIfNeeded(true);
        EXPECT_EQ(c.edge, organiser->itemSize()) << c.button;
        EXPECT_EQ(dp(c.edge + 30), grid->getItemHeight()) << c.button;
        // The first visible row is measured, whatever its number, because a change of zoom changes
        // how many rows fit on the screen.
        kelm::View* cell = grid->getItemView(grid->getFirstVisibleIndex());
        ASSERT_NE(nullptr, cell) << c.button;
        EXPECT_EQ(dp(c.edge), cell->getRect().width) << c.button;
        EXPECT_EQ(dp(c.edge + 22), cell->getRect().height) << c.button;
        EXPECT_EQ(dp(4), cell->getMargins().left) << c.button;
        EXPECT_EQ(dp(4), cell->getMargins().bottom) << c.button;
        kelm::View* thumb = cell->findViewByName("sfilethumb", true);
        ASSERT_NE(nullptr, thumb);
        EXPECT_EQ(dp(c.edge), thumb->getRect().width) << c.button;
        EXPECT_EQ(dp(c.edge), thumb->getRect().height) << c.button;
    }
}

TEST_F(imageExplorer, CellsShowTheirRowNumberAndPlaceholder)
{
    kelm::ListView* grid = showFiles(numberedFiles(5));
    kelm::View* cell = grid->getItemView(3);
    ASSERT_NE(nullptr, cell);
    // Cells are named "lvi" plus their row, and other tests click on a row by this name. The label
    // shows the row number, not the file name.
    EXPECT_EQ("lvi3", std::string(cell->getName().c_str()));
    EXPECT_EQ("3", utf8(cell->findViewByName("sfilename", true)->getText()));
    EXPECT_NE(nullptr, cell->findViewByName("sfilethumb", true)->getBackground()) << "the placeholder";
}

TEST_F(imageExplorer, AReloadPastTheEndMarksTheLastRow)
{
    kelm::ListView* grid = showFiles(numberedFiles(20));
    // Row 12 is scrolled into view first, since a click needs a cell that is on the screen.
    grid->makeVisible(12);
    port->pumpUntilIdle();
    ASSERT_TRUE(clickView(organiser, port, "lvi12"));
    EXPECT_EQ(12, grid->getSelectIndex());
    tvexohashedfile file;
    ASSERT_TRUE(vexo_getHashedFile(12, &file));
    EXPECT_TRUE(file.marked) << "the selection is the records' marks";
    // A new list of ten without marks.
    setHashedFiles(numberedFiles(10, "/q/"));
    // The current row 12 does not exist among ten records, so the reload falls back to the last
    // one, 9, and marks its record. Exactly one mark is expected, because the new records came
    // without any.
    organiser->doReloadResultList(false);
    port->pumpUntilIdle();
    EXPECT_EQ(10, grid->getItemsCount());
    EXPECT_EQ(std::vector<int64_t> { 9 }, grid->getSelectIndexs().values());
    ASSERT_TRUE(vexo_getHashedFile(9, &file));
    EXPECT_TRUE(file.marked);
    EXPECT_EQ(1, vexo_countHashedMarks());
    EXPECT_EQ("/q/pic9.jpg", utf8(organiser->getCurrentFile()));
    EXPECT_EQ(kelm::VISIBILITY_SHOWN, view("selAllBtn")->getVisibility());
    EXPECT_EQ(kelm::VISIBILITY_SHOWN, view("deSelBtn")->getVisibility());
    // Emptied by a search started elsewhere: rows bind to nothing, and
    // nothing is current.
    setHashedFiles({});
    // Asked before the reload, while the grid still has row 9 selected but no record stands behind
    // it. The current file must then be empty and not a read past the end.
    EXPECT_TRUE(organiser->getCurrentFile().isEmpty());
    organiser->doReloadResultList(false);
    port->pumpUntilIdle();
    EXPECT_EQ(0, grid->getItemsCount());
    EXPECT_EQ(kelm::VISIBILITY_HIDDEN, view("selAllBtn")->getVisibility());
}

TEST_F(imageExplorer, SelectAllAndInvertMarkTheRecords)
{
    kelm::ListView* grid = showFiles(numberedFiles(6));
    ASSERT_TRUE(clickView(organiser, port, "selAllBtn"));
    EXPECT_EQ(6, vexo_countHashedMarks());
    // This narrows the selection from all six rows to row 2 alone, so inverting it has to mark the
    // other five and clear row 2.
    grid->setSelectIndex(2);
    port->pumpUntilIdle();
    ASSERT_TRUE(clickView(organiser, port, "deSelBtn"));
    EXPECT_EQ(5, vexo_countHashedMarks());
    tvexohashedfile file;
    ASSERT_TRUE(vexo_getHashedFile(2, &file));
    EXPECT_FALSE(file.marked);
}

TEST_F(imageExplorer, VideoCellsShowTheVideoMark)
{
    kelm::ListView* grid = showFiles({ "/p/a.jpg", "/p/clip.mp4", "/p/b.png" });
    for (int row = 0; row < 3; ++row) {
        kelm::View* cell = grid->getItemView(row);
        ASSERT_NE(nullptr, cell) << row;
        auto* thumb = dynamic_cast<kelm::TextView*>(cell->findViewByName("sfilethumb", true));
        ASSERT_NE(nullptr, thumb);
        // Comparing the two truth values checks both directions: the video has the mark in its
        // centre, and the two pictures do not.
        EXPECT_EQ(row == 1, thumb->getDrawable(kelm::TextView::DRAWABLE_CENTER) != nullptr) << row;
    }
}

TEST_F(imageExplorer, AFailureIsRedAndKeepsTheStopButton)
{
    openOrganiser();
    // Reports are handed to the window directly, with no search behind them: the state, the
    // current count, the total and a text.
    organiser->onSearchProgress(csHashProgress, 4, 10, TWideString());
    EXPECT_EQ("停止查找", utf8(view("btnCompare")->getText()));
    organiser->onSearchProgress(csLoadFailed, 4, 10, TWideString(u"/p/broken.jpg"));
    EXPECT_EQ("查找失败: /p/broken.jpg", status());
    // Opaque red, with alpha in the top byte. A failure on one file does not end the search, so
    // the button still offers to stop it.
    EXPECT_EQ(0xFFFF0000u, textColour(view("hintLable")));
    EXPECT_EQ("停止查找", utf8(view("btnCompare")->getText()));
    // The next ordinary report must take the red away again. Its text shows the folder only:
    // /p/sub/x.jpg is cut after the last slash.
    organiser->onSearchProgress(csScanning, 0, 7, TWideString(u"/p/sub/x.jpg"));
    EXPECT_EQ("扫描到7个文件,当前扫描位置: /p/sub/", status());
    EXPECT_NE(0xFFFF0000u, textColour(view("hintLable")));
}

TEST_F(imageExplorer, TheBarHides2000MsAfterTheEnd)
{
    // The clock is installed before the window opens, so that the times the window notes and
    // compares all come from it.
    manualClockInstalled clock;
    g_now = 100;
    openOrganiser();
    organiser->onSearchProgress(csHashProgress, 3, 10, TWideString());
    EXPECT_TRUE(barShown());
    organiser->onSearchProgress(csFinished, 10, 10, TWideString());
    EXPECT_EQ("开始查找", utf8(view("btnCompare")->getText()));
    EXPECT_NE(std::string::npos, status().find("查找结束,耗时:")) << status();
    EXPECT_NE(std::string::npos, status().find("总共查找：10个")) << status();
    EXPECT_TRUE(barShown());
    // The end was reported at 100, so this is 101.99 and the bar must stay; the next step makes it
    // 102.01, past the 2000 ms. Time alone does nothing: the pump after each step lets the due
    // work run.
    g_now += 1.99;
    port->pumpUntilIdle();
    EXPECT_TRUE(barShown());
    g_now += 0.02;
    port->pumpUntilIdle();
    EXPECT_FALSE(barShown());
}

TEST(imageExplorerRate, TheFirstReportDividesByNothing)
{
    // With a total of 100, the second step has 92 left at 30 a minute, which is 184 seconds; the
    // third has 90 left, 180 seconds. The average counts from the first report, so the last step
    // has 13 - 5 = 8 in 10 seconds, or 48 a minute. Without a span since the sample, the current
    // rate is 1 and the remaining time 0.
    const struct {
        int64_t current;
        double now;
        int perMinute;
        int average;
        int remaining;
    } steps[] = {
        // The first report: no span, no elapsed time.
        { 5, 10, 1, 1, 0 },
        // 3 more in 6 s since the sample (5 was odd: the sample stayed).
        { 8, 16, 30, 30, 184 },
        // 8 was even: the sample moved to (16, 8).
        { 10, 20, 30, 30, 180 },
        // The clock stood still since the sample moved to (20, 10).
        { 13, 20, 1, 48, 0 },
    };
    timageexplorerrate rate;
    for (const auto& step : steps) {
        rate.update(step.current, 100, step.now);
        EXPECT_EQ(step.perMinute, rate.currentPerMinute) << step.current;
        EXPECT_EQ(step.average, rate.averagePerMinute) << step.current;
        EXPECT_EQ(step.remaining, rate.remainingSeconds) << step.current;
    }
    rate.reset();
    EXPECT_FALSE(rate.started);
}

TEST_F(imageExplorer, EachSearchRatesFromItsOwnFirstReport)
{
    manualClockInstalled clock;
    g_now = 50;
    openOrganiser();
    organiser->onSearchProgress(csHashProgress, 2, 10, TWideString());
    EXPECT_TRUE(organiser->rate().started);
    g_now = 80;
    organiser->startSearch();
    // The start itself clears the rate, before any report of the new search. Otherwise the 30
    // seconds between the two searches would count as working time.
    EXPECT_FALSE(organiser->rate().started);
    // The real search started above has to end and have its reports handled first, so that they do
    // not mix with the report made by hand below.
    EXPECT_TRUE(searchEnded());
    port->pumpUntilIdle();
    organiser->onSearchProgress(csHashProgress, 2, 10, TWideString());
    // The rate counts from 80, not from the 50 of the earlier search. As no time has passed since
    // then, the status shows 1 a minute for both rates.
    EXPECT_DOUBLE_EQ(80, organiser->rate().referenceTime);
    EXPECT_NE(std::string::npos, status().find("初始化文件搜索数据(2/10),现速1个/分,平均1个/分...")) << status();
}

TEST_F(imageExplorer, MarkedFilesGoToTheTrash)
{
    std::vector<std::string> paths;
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        paths.push_back(tree.make(std::string("x/") + name));
    kelm::ListView* grid = showFiles(paths);
    kelm::TIndexList two;
    two.add(0);
    two.add(2);
    grid->setSelectIndexs(two);
    // Carries the selected rows 0 and 2 over to the marks of their records, which are what the
    // delete button takes.
    organiser->updateSelectedFileItemDatas();
    answer = 1;
    ASSERT_TRUE(clickView(organiser, port, "btnDelDupFile"));
    port->pumpUntilIdle();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("将删除 2 个文件", asked[0]);
    EXPECT_EQ("成功删除 2 个文件", status());
    EXPECT_EQ("trash:a.jpg", tree.placeOf("x/a.jpg"));
    EXPECT_EQ("files/x/b.jpg", tree.placeOf("x/b.jpg"));
    EXPECT_EQ("trash:c.jpg", tree.placeOf("x/c.jpg"));
    EXPECT_EQ(1, grid->getItemsCount());
    // Cancel keeps everything; the Delete key asks the same.
    answer = 0;
    // 0x2E is the virtual key code of Delete. It asks as the button does, and with an answer of 0
    // the file left over stays in place.
    pressKey(organiser, port, 0x2E);
    EXPECT_EQ(2u, asked.size());
    EXPECT_EQ("files/x/b.jpg", tree.placeOf("x/b.jpg"));
}

TEST_F(imageExplorer, OpenFolderNeedsAnExistingCurrentFile)
{
    const std::string kept = tree.make("y/kept.jpg");
    // The second path is listed but its file is never made, which gives the message about a
    // missing file.
    kelm::ListView* grid = showFiles({ kept, tree.path("y/gone.jpg") });
    grid->setSelectIndex(1);
    port->pumpUntilIdle();
    ASSERT_TRUE(clickView(organiser, port, "btnOpenFileDir"));
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("选定文件不存在:\n" + tree.path("y/gone.jpg"), asked[0]);
    // The list is emptied without a reload, so the grid still has a row selected but no record
    // belongs to it. That is a different message from the one for a missing file.
    setHashedFiles({});
    ASSERT_TRUE(clickView(organiser, port, "btnOpenFileDir"));
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("选定项无效。", asked[1]);
}

// Pictures enough that hashing them takes a while.
std::vector<TAnsiString> makeNoiseFolder(filetree::ttree& tree, int count)
{
    const std::string folder = tree.path("noise");
    testsupport::runProcess({ "mkdir", "-p", folder });
    // The fixed seed makes the same noise on every run. Each row is filled byte by byte, with
    // three bytes to a pixel, hence cols * 3.
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        cv::Mat picture(240, 320, CV_8UC3);
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols * 3; ++x)
                picture.ptr(y)[x] = static_cast<uint8_t>(random() >> 7);
        cv::imwrite(folder + "/n" + std::to_string(i) + ".jpg", picture);
    }
    return { TAnsiString((folder + "/").c_str()) };
}

TEST_F(imageExplorer, ClosingTheWindowStopsItsSearch)
{
    vexo_useKelmImageServices();
    // With a minimum size of 1 byte none of the made pictures is left out for being small.
    ASSERT_TRUE(tappsettings::instance()->setMinFileSize(1));
    const int files = 300;
    openOrganiser(makeNoiseFolder(tree, files));
    ASSERT_TRUE(organiser->isSearching());
    // Closing proves something only while the search is still at work, so the test stops here if
    // it has already ended.
    ASSERT_TRUE(findimages_thread::isWorking()) << "the search ended before the window closed";
    closeOrganiser();
    EXPECT_FALSE(findimages_thread::isWorking());
    // Fewer hashed files than pictures shows that the search was stopped, and that closing did not
    // just wait for it to run to its end.
    EXPECT_LT(vexo_getHashedCount(0), files) << "the search ran to its end";
}

TEST_F(imageExplorer, TheWaitForTheSearchIsBoundedAndLogged)
{
    vexo_useKelmImageServices();
    ASSERT_TRUE(tappsettings::instance()->setMinFileSize(1));
    testsupport::logCapture log("imageexplorer_wait", MLOG_ERROR);
    openOrganiser(makeNoiseFolder(tree, 300));
    ASSERT_TRUE(findimages_thread::isWorking());
    // The limit is cut to 1 ms just before closing, so the wait runs out while the search is busy.
    // TearDown sets it back to 0.
    timageExplorerWindow::setStopWaitLimitForTesting(1);
    closeOrganiser();
    EXPECT_TRUE(log.contains("the search did not end within 1 ms")) << log.text();
    // The reports of the search that outlived the window find no window.
    EXPECT_TRUE(searchEnded());
    // Late reports are delivered now, with the window already closed and released; handling them
    // must not reach into it.
    port->pumpUntilIdle();
}

} // namespace
} // namespace apptest

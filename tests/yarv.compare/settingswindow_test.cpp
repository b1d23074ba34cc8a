// The settings window over the program's settings file: what "确定" stores
// and what it refuses, defaults and cancel, the colour scheme applied at once,
// and the cache buttons following the state of a scripted cache library.

#include <string>
#include <vector>

#include "kelm/control/button.h"
#include "kelm/core/tattrlist.h"
#include "programfixture.h"
#include "support/testprocess.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/tsettingswindow.h"

namespace apptest {
namespace {

// Runs the settings window against real stored settings and a fake cache, and checks both what it
// shows and what it leaves behind. The fixture installs the scripted library and a message box
// answerer before the main window appears. A test then sets stored values, calls open(), types and
// clicks by view name, and compares the settings object, the raw ini text, the recorded messages
// and the recorded cache calls. A second open() needs closeSettings() first, because the fixture
// holds one window pointer with one reference.
std::string u8(const TWideString& text)
{
    return text.toUtf8().c_str();
}

// The cache library as the test sets it up; it records what was asked.
struct scriptedCache {
    // These flags are the answers the window gets when it asks about the library's state. Starting
    // or stopping work does not change them, so a test sets them by hand to play the library's
    // part.
    bool searching { false };
    bool refreshing { false };
    bool rebuilding { false };
    bool breakRequested { false };
    int64_t records { 0 };
    int64_t bytes { 0 };
    // Counts size measurements, so a test can tell a fresh measurement from text that merely
    // stayed the same.
    int sizeQueries { 0 };
    int clears { 0 };
    // Break, refresh and rebuild requests in call order, with their arguments written out, so one
    // comparison checks order, count and values. Clears and size queries have their own counters
    // and do not appear here.
    std::vector<std::string> calls;

    // The lambdas capture this object's address, so it must stay alive and in place while the
    // window can call them. Later changes to the fields are seen at once, because nothing is read
    // until a lambda runs.
    tsettingsWindow::tcachelibrary library()
    {
        tsettingsWindow::tcachelibrary l;
        l.isSearching = [this] { return searching; };
        // A rebuild also counts as refreshing, so a caller that wants to tell the two apart has to
        // ask isRebuilding as well.
        l.isRefreshing = [this] { return refreshing || rebuilding; };
        l.isRebuilding = [this] { return rebuilding; };
        l.isBreakRequested = [this] { return breakRequested; };
        l.requestBreak = [this] { calls.push_back("break"); };
        l.refresh = [this](int image, int media) {
            calls.push_back("refresh(" + std::to_string(image) + "," + std::to_string(media) + ")");
        };
        l.rebuild = [this](int image, int media, int threads, int kinds) {
            calls.push_back("rebuild(" + std::to_string(image) + "," + std::to_string(media) + ","
                + std::to_string(threads) + "," + std::to_string(kinds) + ")");
        };
        l.recordCount = [this] { return records; };
        l.filesSize = [this] {
            ++sizeQueries;
            return bytes;
        };
        l.clear = [this] { ++clears; };
        return l;
    }
};

class settingsWindowTest : public programTest {
protected:
    void SetUp() override
    {
        programTest::SetUp();
        const tsettingsWindow::tcachelibrary l = cache.library();
        tsettingsWindow::setCacheLibraryForTesting(&l);
        // Replaces message boxes with a recorder, so no test waits for a user. A null text is
        // recorded as an empty string, and the value of `answer` at that moment is returned as the
        // button pressed.
        setMessageBoxAnswerer([this](const tmessageboxrequest& request) {
            asked.push_back(u8(TWideString(request.text ? request.text : u"")));
            return answer;
        });
        showMainWindow();
    }
    // The window goes first, while the scripted library and the program are still there for it to
    // use. The test library is withdrawn last, after the base fixture has shut down.
    void TearDown() override
    {
        closeSettings();
        programTest::TearDown();
        tsettingsWindow::setCacheLibraryForTesting(nullptr);
    }
    // Opens the window as its button's action does, but not modal, and waits
    // for the cache size.
    tsettingsWindow* open()
    {
        const int before = app->windowCount();
        app->showWindow("settingsWindow.xml", nullptr, false, false);
        port->pumpUntilIdle();
        EXPECT_LT(before, app->windowCount());
        // Searches from the highest index down and stops at the first settings window. If
        // `settings` were still set from an earlier opening, the loop would not run and the old
        // window would be returned.
        for (int i = app->windowCount() - 1; i >= 0 && !settings; --i)
            settings = dynamic_cast<tsettingsWindow*>(app->windowAt(i));
        EXPECT_NE(nullptr, settings);
        if (!settings)
            return nullptr;
        // This reference keeps the object valid after \"确定\" closes it, so isOpen() can still
        // inspect it. closeSettings() gives it back.
        settings->addRef();
        pumpUntil([this] { return !settings->isSizeComputing(); });
        return settings;
    }
    // Handles events until the condition holds, for at most 500 rounds with a short wait in each.
    // It returns false on giving up instead of hanging; open() ignores that result, so a size that
    // never arrives shows up in later expectations.
    template <typename F>
    bool pumpUntil(F condition)
    {
        for (int i = 0; i < 500; ++i) {
            port->pumpUntilIdle();
            if (condition())
                return true;
            port->waitForEvents(10);
        }
        return false;
    }
    void closeSettings()
    {
        if (!settings)
            return;
        // After a successful \"确定\" the platform window is already gone, and just the reference
        // remains to be released.
        if (settings->getPlatformHandle() != 0)
            settings->close(true);
        port->pumpUntilIdle();
        settings->release();
        settings = nullptr;
        port->pumpUntilIdle();
        // Checked after the release and another round of events, so a window still listed by the
        // application here was not removed by closing.
        for (int i = 0; i < app->windowCount(); ++i)
            EXPECT_EQ(nullptr, dynamic_cast<tsettingsWindow*>(app->windowAt(i))) << "a closed settings window stays";
    }
    kelm::View* view(const char* name) { return settings->findViewByName(name, true); }
    void type(const char* name, const char* text) { view(name)->setText(TWideString().fromUtf8(text)); }
    std::string text(const char* name) { return u8(view(name)->getText()); }
    // Calls the window's click handler directly, without mouse input, so the button's enabled
    // state is not consulted here. `aux` carries the item index for the rebuild button's drop-down
    // list.
    bool click(const char* name, int64_t aux = 0)
    {
        return settings->onBtnClick(view(name), name, kelm::PointInt {}, aux, 0);
    }
    // A window that has begun closing counts as not open, even while its platform handle still
    // exists.
    bool isOpen() { return settings && settings->getPlatformHandle() != 0 && !settings->isClosing(); }
    std::string storedFile() { return testsupport::readFile(folder / "config/dulkavon/yarv.cmp.ini"); }

    scriptedCache cache;
    std::vector<std::string> asked;
    // 1 accepts a question and 2 declines it, as the cache clearing test shows.
    int answer { 1 };
    tsettingsWindow* settings { nullptr };
};

// The frame position is stored in thousandths of a second and shown in seconds, so 1500 appears as
// 1.5. The file size and delete confirmation are not set here and show their defaults.
TEST_F(settingsWindowTest, TheFieldsShowTheSettingsAndTheCurrentThemesButtonIsDown)
{
    tappsettings& stored = *tappsettings::instance();
    ASSERT_TRUE(stored.setMinSim(70));
    ASSERT_TRUE(stored.setVideoGrabFramePosTime(1500));
    ASSERT_TRUE(stored.setConfirmMove(false));
    open();
    EXPECT_EQ("70", text("minSimEdit"));
    EXPECT_EQ("10", text("minFileSizeEdit"));
    EXPECT_EQ("1.5", text("videoGrabFramePosTimeEdit"));
    EXPECT_TRUE(view("confirmDeleteCheckbox")->isChecked());
    EXPECT_FALSE(view("confirmMoveCheckbox")->isChecked());
    EXPECT_EQ("设置", u8(settings->getTitle()));
    EXPECT_TRUE(static_cast<kelm::PushButton*>(view("btnWhiteTheme"))->isDown());
    EXPECT_FALSE(static_cast<kelm::PushButton*>(view("btnBlackTheme"))->isDown());
    EXPECT_FALSE(static_cast<kelm::PushButton*>(view("btnGrayTheme"))->isDown());
}

TEST_F(settingsWindowTest, FramePositionIsReadInSecondsAndRefusedWhenEmptyOrNotPositive)
{
    struct tcase {
        const char* typed;
        int stored;           // -1: refused
        const char* message;
    };
    // Blanks around a number are accepted, and 0.001 becomes 1, the smallest whole stored value.
    // 1e30 is positive but far too large for an int once scaled, and is refused with the same
    // message as zero. Blank input has a shorter message of its own.
    const tcase cases[] = {
        { "1.5", 1500, nullptr },
        { " 2 ", 2000, nullptr },
        { "0.001", 1, nullptr },
        { "0", -1, "视频比较帧位置设置错误，必须大于0。" },
        { "-3", -1, "视频比较帧位置设置错误，必须大于0。" },
        { "abc", -1, "视频比较帧位置设置错误，必须大于0。" },
        { "1e30", -1, "视频比较帧位置设置错误，必须大于0。" },
        { "", -1, "视频比较帧位置设置错误。" },
        { "   ", -1, "视频比较帧位置设置错误。" },
    };
    for (const tcase& c : cases) {
        // 500 differs from each accepted result in the table, so a value that was not stored
        // cannot pass for one that was, and a refusal can be seen to leave it alone.
        ASSERT_TRUE(tappsettings::instance()->setVideoGrabFramePosTime(500));
        open();
        asked.clear();
        type("videoGrabFramePosTimeEdit", c.typed);
        click("btnOk");
        port->pumpUntilIdle();
        if (c.stored > 0) {
            EXPECT_TRUE(asked.empty()) << c.typed;
            EXPECT_EQ(c.stored, tappsettings::instance()->videoGrabFramePosTime()) << c.typed;
            EXPECT_FALSE(isOpen()) << c.typed;
        } else {
            EXPECT_EQ(std::vector<std::string>({ c.message }), asked) << c.typed;
            EXPECT_EQ(500, tappsettings::instance()->videoGrabFramePosTime()) << c.typed;
            EXPECT_TRUE(isOpen()) << c.typed;
        }
        // A refused case leaves its window open, so it must be closed here before the next open().
        closeSettings();
    }
}

TEST_F(settingsWindowTest, MinimumSimilarityAndFileSizeAreRefusedOutsideTheirRange)
{
    const char* const kSimilarity = "查找文件的最小相似度设置错误，必须是0到100之间的整数。";
    const char* const kSize = "忽略小文件尺寸设置错误，必须是不小于0的整数。";
    struct tcase {
        const char* minSim;
        const char* minFileSize;
        const char* message; // null: stored
        int storedMinSim;
        int storedMinFileSize;
    };
    // The two boxes treat empty input differently: an empty similarity keeps 85 and still lets the
    // size 20 be stored, while an empty size is refused. 0 and 100 are both valid similarities. A
    // blank inside the number, as in \"8 5\", and a number too big for 32 bits are refused like
    // text.
    const tcase cases[] = {
        { "90", "0", nullptr, 90, 0 },
        { "", "20", nullptr, 85, 20 },    // an empty similarity box is left alone
        { "0", "10", nullptr, 0, 10 },
        { "100", "10", nullptr, 100, 10 },
        { "150", "10", kSimilarity, 85, 10 },
        { "-1", "10", kSimilarity, 85, 10 },
        { "abc", "10", kSimilarity, 85, 10 },
        { "8 5", "10", kSimilarity, 85, 10 },
        { "99999999999", "10", kSimilarity, 85, 10 },
        { "85", "-1", kSize, 85, 10 },
        { "85", "ten", kSize, 85, 10 },
        { "85", "", "忽略小文件尺寸设置错误。", 85, 10 },
    };
    for (const tcase& c : cases) {
        // Both values are reset for each case, since the accepted rows change them.
        ASSERT_TRUE(tappsettings::instance()->setMinSim(85));
        ASSERT_TRUE(tappsettings::instance()->setMinFileSize(10));
        open();
        asked.clear();
        type("minSimEdit", c.minSim);
        type("minFileSizeEdit", c.minFileSize);
        click("btnOk");
        port->pumpUntilIdle();
        if (c.message)
            EXPECT_EQ(std::vector<std::string>({ c.message }), asked) << c.minSim << "/" << c.minFileSize;
        else
            EXPECT_TRUE(asked.empty()) << c.minSim << "/" << c.minFileSize;
        // The window stays open exactly when a message was expected, so the user can correct the
        // entry.
        EXPECT_EQ(c.message != nullptr, isOpen()) << c.minSim << "/" << c.minFileSize;
        EXPECT_EQ(c.storedMinSim, tappsettings::instance()->minSim()) << c.minSim;
        EXPECT_EQ(c.storedMinFileSize, tappsettings::instance()->minFileSize()) << c.minFileSize;
        closeSettings();
    }
}

TEST_F(settingsWindowTest, OkWithNothingChangedWritesNothing)
{
    open();
    // Read after opening, so anything written on the way to an open window is not blamed on
    // \"确定\".
    const std::string before = storedFile();
    click("btnOk");
    port->pumpUntilIdle();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(before, storedFile());
}

TEST_F(settingsWindowTest, DefaultsThenCancelChangeNothing)
{
    // The values set here differ from the defaults, for example 70 against 85 and 2500 against
    // 500, so pressing the defaults button has a visible effect and an unwanted store would be
    // noticed.
    tappsettings& stored = *tappsettings::instance();
    ASSERT_TRUE(stored.setMinSim(70));
    ASSERT_TRUE(stored.setMinFileSize(0));
    ASSERT_TRUE(stored.setVideoGrabFramePosTime(2500));
    ASSERT_TRUE(stored.setConfirmDelete(false));
    ASSERT_TRUE(stored.setUseThumb(false));
    const std::string before = storedFile();
    open();
    click("btnDefault");
    EXPECT_EQ("85", text("minSimEdit"));
    EXPECT_EQ("10", text("minFileSizeEdit"));
    EXPECT_EQ("0.5", text("videoGrabFramePosTimeEdit"));
    for (const char* box : { "useThumbCacheCheckbox", "useThumbCheckbox", "confirmDeleteCheckbox",
             "confirmMoveCheckbox", "thumbMiddleCheckbox" })
        EXPECT_TRUE(view(box)->isChecked()) << box;
    // Closing without \"确定\" stands for the cancel; the default values were in the fields but must
    // not reach the file.
    closeSettings();
    EXPECT_EQ(before, storedFile());
    EXPECT_EQ(70, stored.minSim());
    EXPECT_FALSE(stored.confirmDelete());

    // Defaults then OK store them.
    open();
    click("btnDefault");
    click("btnOk");
    port->pumpUntilIdle();
    EXPECT_EQ(85, stored.minSim());
    EXPECT_EQ(10, stored.minFileSize());
    EXPECT_EQ(500, stored.videoGrabFramePosTime());
    EXPECT_TRUE(stored.confirmDelete());
    EXPECT_TRUE(stored.useThumb());
}

TEST_F(settingsWindowTest, AThemeButtonAppliesAndStoresAtOnceEvenWhenCancelled)
{
    open();
    click("btnGrayTheme");
    // The running theme's resource name has no leading @, while the stored setting has one, so the
    // two expected strings differ on purpose.
    EXPECT_EQ("kelm:style/theme.darkgray", std::string(kelm::Application::theme()->getResourceName().c_str()));
    EXPECT_EQ("@kelm:style/theme.darkgray", std::string(tappsettings::instance()->theme().c_str()));
    EXPECT_NE(std::string::npos, storedFile().find("theme.darkgray"));
    closeSettings();
    EXPECT_EQ("@kelm:style/theme.darkgray", std::string(tappsettings::instance()->theme().c_str()));

    open();
    EXPECT_TRUE(static_cast<kelm::PushButton*>(view("btnGrayTheme"))->isDown());
    click("btnBlackTheme");
    EXPECT_EQ("@kelm:style/theme.black", std::string(tappsettings::instance()->theme().c_str()));
}

TEST_F(settingsWindowTest, CacheButtonsFollowTheLibrarysState)
{
    cache.records = 2;
    cache.bytes = 3 * 1024 * 1024;
    open();
    // The size part is built with the same formatter instead of a fixed string, so this checks the
    // layout of the text around it.
    EXPECT_EQ("删除缓存[2条记录," + u8(TWideString().setFileSize(cache.bytes)) + "]", text("clearcacheBtn"));
    auto* rebuild = static_cast<kelm::Button*>(view("rebuildImageCacheBtn"));
    kelm::View* refresh = view("refreshCacheBtn");

    struct tstep {
        bool refreshing;
        bool rebuilding;
        bool breakRequested;
        const char* refreshText;
        bool refreshEnabled;
        const char* rebuildText;
        bool rebuildEnabled;
        bool dropEnabled;
    };
    // The running operation's button turns into \"取消\" and stays enabled until a break is
    // requested; the other button is disabled throughout. The drop-down list is closed off during
    // a rebuild but not during a refresh. The last row returns to idle so that the end of the work
    // is seen.
    const tstep steps[] = {
        { false, false, false, "清理无用缓存", true, "重建缓存", true, true },
        { true, false, false, "取消", true, "重建缓存", false, true },
        { true, false, true, "取消", false, "重建缓存", false, true },
        { false, true, false, "清理无用缓存", false, "取消", true, false },
        { false, true, true, "清理无用缓存", false, "取消", false, false },
        { false, false, false, "清理无用缓存", true, "重建缓存", true, true },
    };
    for (const tstep& s : steps) {
        cache.refreshing = s.refreshing;
        cache.rebuilding = s.rebuilding;
        cache.breakRequested = s.breakRequested;
        EXPECT_EQ(1, settings->updateCacheButtons());
        EXPECT_EQ(s.refreshText, u8(refresh->getText()));
        EXPECT_EQ(s.refreshEnabled, refresh->isEnabled());
        EXPECT_EQ(s.rebuildText, u8(rebuild->getText()));
        EXPECT_EQ(s.rebuildEnabled, rebuild->isEnabled());
        EXPECT_EQ(s.dropEnabled, rebuild->isDropListEnabled());
    }
    // The end of the operations measured the cache again.
    EXPECT_TRUE(pumpUntil([this] { return cache.sizeQueries == 2 && !settings->isSizeComputing(); }));

    // A rebuild that stopped part way shows where it resumes.
    ASSERT_TRUE(tappsettings::instance()->setLastRefreshType(false, 2));
    ASSERT_TRUE(tappsettings::instance()->setLastRebuildIndex(false, 1));
    settings->updateCacheButtons();
    // The 1 is the index stored just above, and the 2 matches the two records set at the start.
    EXPECT_EQ("重建缓存(1/2)", u8(rebuild->getText()));
}

TEST_F(settingsWindowTest, AnEmptyCacheShowsThePlainDeleteText)
{
    open();
    EXPECT_EQ("删除缓存", text("clearcacheBtn"));
    EXPECT_EQ(1, cache.sizeQueries);
}

TEST_F(settingsWindowTest, RebuildItemsStartTheirRebuildsAndASecondClickStopsIt)
{
    ASSERT_TRUE(tappsettings::instance()->setLastRebuildIndex(false, 40));
    ASSERT_TRUE(tappsettings::instance()->setLastRefreshType(false, 2));
    open();
    // The scripted library records a rebuild without reporting one as running, so each of these
    // clicks starts another instead of stopping the last. Items 1 and 2 resume at the stored index
    // 40, while item 0 starts from 0, and so does the plain button clicked after it.
    click("dropdownList", 1);
    click("dropdownList", 2);
    click("dropdownList", 0);
    click("rebuildImageCacheBtn");
    EXPECT_EQ(std::vector<std::string>({ "rebuild(40,0,0,9)", "rebuild(40,0,0,10)", "rebuild(0,0,0,11)",
                  "rebuild(0,0,0,11)" }),
        cache.calls);
    // The texts change with the click itself, although the library still reports that nothing is
    // running.
    EXPECT_EQ("取消", text("rebuildImageCacheBtn"));
    EXPECT_FALSE(view("refreshCacheBtn")->isEnabled());
    cache.calls.clear();
    // From here the library reports a rebuild, which turns the same click into a request to stop.
    // The button is then disabled without waiting for breakRequested to become true.
    cache.rebuilding = true;
    click("rebuildImageCacheBtn");
    EXPECT_EQ(std::vector<std::string>({ "break" }), cache.calls);
    EXPECT_FALSE(view("rebuildImageCacheBtn")->isEnabled());
}

TEST_F(settingsWindowTest, CacheWorkIsRefusedDuringASearch)
{
    open();
    cache.searching = true;
    click("refreshCacheBtn");
    click("rebuildImageCacheBtn");
    click("clearcacheBtn");
    // Recorded in click order: refresh, rebuild, clear. The rebuild's refusal is worded
    // differently from the other two.
    EXPECT_EQ(std::vector<std::string>({ "正在查找重复文件中，请稍后重试！", "查找任务正在进行中，请稍后重试！",
                  "正在查找重复文件中，请稍后重试！" }),
        asked);
    EXPECT_TRUE(cache.calls.empty());
    EXPECT_EQ(0, cache.clears);

    cache.searching = false;
    // Clearing is also refused while a refresh runs, with a message naming that cause.
    cache.refreshing = true;
    asked.clear();
    click("clearcacheBtn");
    EXPECT_EQ(std::vector<std::string>({ "正在刷新数据库中，请稍后重试！" }), asked);
    cache.refreshing = false;
    asked.clear();
    // With nothing running, clearing depends on the answer: 2 leaves the count at 0, and 1 lets a
    // single clear through.
    answer = 2;
    click("clearcacheBtn");
    EXPECT_EQ(0, cache.clears);
    answer = 1;
    click("clearcacheBtn");
    EXPECT_EQ(1, cache.clears);
}

TEST_F(settingsWindowTest, ATidyStartsFromZeroAfterARebuildAndASecondClickStopsIt)
{
    ASSERT_TRUE(tappsettings::instance()->setLastRebuildIndex(false, 40));
    ASSERT_TRUE(tappsettings::instance()->setLastRefreshType(false, 2));
    open();
    click("refreshCacheBtn");
    // The stored index 40 belongs to a rebuild, marked by type 2, so the tidy ignores it and
    // begins at 0. Starting it changes the stored type to 1.
    EXPECT_EQ(std::vector<std::string>({ "refresh(0,0)" }), cache.calls);
    EXPECT_EQ(1u, tappsettings::instance()->lastRefreshType(false));
    EXPECT_EQ("取消", text("refreshCacheBtn"));
    EXPECT_FALSE(view("rebuildImageCacheBtn")->isEnabled());
    cache.refreshing = true;
    click("refreshCacheBtn");
    // The list was not emptied between the clicks, so it also proves that the second click started
    // no second refresh.
    EXPECT_EQ(std::vector<std::string>({ "refresh(0,0)", "break" }), cache.calls);
}

} // namespace
} // namespace apptest

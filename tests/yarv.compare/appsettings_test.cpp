// The settings record over the settings file.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

#include "apptestsupport.h"
#include "support/logcapture.h"
#include "support/scopedenv.h"
#include "yarv.compare/appentry.h"
#include "yarv.compare/tappsettings.h"

namespace {

// This must match byte for byte what the store puts at the top of the file, since values() cuts it
// off by comparison. The doubled backslashes are single ones in the file.
const char* const kHeader = "; settings of yarv.cmp\n[SOFTWARE\\dulkavon\\yarv.cmp]\n";
const char* const kDefaultTheme = "@kelm:style/theme.default";

// Points the settings at a temporary folder for each test. Tests change values through
// tappsettings and then look at the file itself, through values() for its content and facts() for
// whether it was written at all.
class AppSettings : public ::testing::Test {
protected:
    std::string folder() const { return m_tmp / "config/dulkavon"; }
    std::string file() const { return folder() + "/yarv.cmp.ini"; }
    std::string text() const { return testsupport::readFile(file()); }
    // The value lines, without the comment and the section header.
    std::string values() const
    {
        const std::string all = text();
        // When the header is missing, the whole text comes back behind a mark. A comparison then
        // fails and shows what the file really held, and an empty answer means a header with no
        // values.
        return all.compare(0, strlen(kHeader), kHeader) == 0 ? all.substr(strlen(kHeader)) : "(no header)" + all;
    }
    void writeSettings(const std::string& valueLines)
    {
        // The store has not run yet when a test prepares its own file, so the folders above it may
        // still be missing; -p makes them all.
        testsupport::runProcess({ "mkdir", "-p", folder() });
        ASSERT_TRUE(testsupport::writeFile(file(), kHeader + valueLines));
    }
    struct stat facts() const
    {
        // The record starts zeroed, so a file that does not exist gives zeros instead of random
        // memory.
        struct stat st {};
        stat(file().c_str(), &st);
        return st;
    }

    apptest::tempFolder m_tmp;
    // Must stay below m_tmp: members are built in the order they are declared, and this one takes
    // its path from that folder. The variable is also put back before the folder goes.
    testsupport::scopedEnv m_config { "XDG_CONFIG_HOME", (m_tmp / "config").c_str() };
};

// A rewrite in place changes the modification time, and a new file moved over the old one changes
// the inode. Both are compared, with nanoseconds, so that two writes within one second are told
// apart.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

TEST_F(AppSettings, FirstStartStoresOnlyTheTheme)
{
    tappsettings settings;
    EXPECT_TRUE(settings.isStoreOpen());
    EXPECT_EQ(settings.minSim(), 85);
    EXPECT_EQ(settings.minFileSize(), 10);
    EXPECT_EQ(settings.videoGrabFramePosTime(), 500);
    EXPECT_TRUE(settings.useThumbCache() && settings.useThumb() && settings.confirmDelete() && settings.confirmMove()
                && settings.thumbMiddle());
    for (bool media : { false, true }) {
        EXPECT_EQ(settings.lastRebuildIndex(media), 0u);
        EXPECT_EQ(settings.lastRefreshType(media), 0u);
    }
    EXPECT_TRUE(settings.theme().isEmpty());
    EXPECT_EQ(values(), ""); // loading writes no value

    // Loading leaves the theme empty; it is startupTheme that picks the default and stores it. It
    // does so only when no theme is known, so the second start below leaves the file alone.
    EXPECT_STREQ(startupTheme(settings).c_str(), kDefaultTheme);
    EXPECT_EQ(values(), std::string("theme=sz:") + kDefaultTheme + "\n");

    // The next start finds it and writes nothing.
    const struct stat before = facts();
    tappsettings next;
    EXPECT_STREQ(next.theme().c_str(), kDefaultTheme);
    EXPECT_STREQ(startupTheme(next).c_str(), kDefaultTheme);
    EXPECT_TRUE(sameFile(before, facts()));
}

// A setter compares with the value in memory and answers true without writing when they are equal.
// That also holds for a default that is not in the file, such as 10 for the minimum file size.
TEST_F(AppSettings, AnUnchangedValueDoesNotTouchTheFile)
{
    tappsettings settings;
    ASSERT_TRUE(settings.setTheme("@kelm:style/theme.black"));
    ASSERT_TRUE(settings.setMinSim(90));
    const std::string written = text();
    const struct stat before = facts();
    EXPECT_TRUE(settings.setTheme("@kelm:style/theme.black"));
    EXPECT_TRUE(settings.setMinSim(90));
    EXPECT_TRUE(settings.setMinFileSize(10)); // the default, never stored
    EXPECT_TRUE(settings.setUseThumb(true));
    EXPECT_TRUE(settings.setLastRebuildIndex(true, 0));
    EXPECT_TRUE(sameFile(before, facts()));
    EXPECT_EQ(text(), written);

    // A null name is the empty theme.
    tappsettings fresh;
    ASSERT_TRUE(fresh.setTheme(""));
    const struct stat afterEmpty = facts();
    EXPECT_TRUE(fresh.setTheme(nullptr));
    EXPECT_TRUE(sameFile(afterEmpty, facts()));
}

TEST_F(AppSettings, EachSetterWritesOnlyItsOwnValue)
{
    // Each case pairs the expected file line with a setter and a check. Where two settings have
    // similar names, the check also makes sure that the neighbour kept its default, which catches
    // swapped keys. Numbers after "dword:" are decimal here.
    struct tcase {
        const char* line;
        std::function<bool(tappsettings&)> set;
        std::function<bool(const tappsettings&)> reads;
    } const cases[] = {
        { "last_rebuildIndex_med=dword:7", [](tappsettings& s) { return s.setLastRebuildIndex(true, 7); },
          [](const tappsettings& s) { return s.lastRebuildIndex(true) == 7 && s.lastRebuildIndex(false) == 0; } },
        { "last_rebuildIndex=dword:3", [](tappsettings& s) { return s.setLastRebuildIndex(false, 3); },
          [](const tappsettings& s) { return s.lastRebuildIndex(false) == 3 && s.lastRebuildIndex(true) == 0; } },
        { "m_last_refresh_type=dword:2", [](tappsettings& s) { return s.setLastRefreshType(false, 2); },
          [](const tappsettings& s) { return s.lastRefreshType(false) == 2 && s.lastRefreshType(true) == 0; } },
        { "m_last_refresh_type_med=dword:1", [](tappsettings& s) { return s.setLastRefreshType(true, 1); },
          [](const tappsettings& s) { return s.lastRefreshType(true) == 1 && s.lastRefreshType(false) == 0; } },
        { "minsim=dword:90", [](tappsettings& s) { return s.setMinSim(90); },
          [](const tappsettings& s) { return s.minSim() == 90; } },
        { "minFileSize=dword:0", [](tappsettings& s) { return s.setMinFileSize(0); },
          [](const tappsettings& s) { return s.minFileSize() == 0; } },
        { "videoGrabFramePosTime=dword:1500", [](tappsettings& s) { return s.setVideoGrabFramePosTime(1500); },
          [](const tappsettings& s) { return s.videoGrabFramePosTime() == 1500; } },
        { "useThumbCache=dword:0", [](tappsettings& s) { return s.setUseThumbCache(false); },
          [](const tappsettings& s) { return !s.useThumbCache() && s.useThumb(); } },
        { "useThumb=dword:0", [](tappsettings& s) { return s.setUseThumb(false); },
          [](const tappsettings& s) { return !s.useThumb() && s.useThumbCache(); } },
        { "confirmDelete=dword:0", [](tappsettings& s) { return s.setConfirmDelete(false); },
          [](const tappsettings& s) { return !s.confirmDelete() && s.confirmMove(); } },
        { "confirmMove=dword:0", [](tappsettings& s) { return s.setConfirmMove(false); },
          [](const tappsettings& s) { return !s.confirmMove() && s.confirmDelete(); } },
        { "thumbMiddle=dword:0", [](tappsettings& s) { return s.setThumbMiddle(false); },
          [](const tappsettings& s) { return !s.thumbMiddle(); } },
        { "theme=sz:@kelm:style/theme.darkgray", [](tappsettings& s) { return s.setTheme("@kelm:style/theme.darkgray"); },
          [](const tappsettings& s) { return std::string(s.theme().c_str()) == "@kelm:style/theme.darkgray"; } },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.line);
        // The file is removed before the record is made, so each case starts from defaults and the
        // file may afterwards hold just the one line.
        std::remove(file().c_str());
        tappsettings settings;
        EXPECT_TRUE(c.set(settings));
        EXPECT_TRUE(c.reads(settings));
        EXPECT_EQ(values(), std::string(c.line) + "\n");
        // A second record reads the value back from the file, which shows that the written form
        // can also be loaded.
        tappsettings reloaded;
        EXPECT_TRUE(c.reads(reloaded));
    }
}

// Types are not converted: the text "90" is not taken as a number, and neither are the two binary
// values, although one of them has four bytes. A bad value costs only its own setting, not the
// ones after it.
TEST_F(AppSettings, WrongTypeIsLoggedAndTheDefaultKept)
{
    writeSettings("minsim=sz:90\n"
                  "theme=dword:3\n"
                  "useThumb=dword:0\n"
                  "confirmMove=hex(3):00000000\n"
                  "minFileSize=hex(4):0000\n"
                  "videoGrabFramePosTime=dword:2000\n");
    // The log capture has to start before the record is made, because the messages come while it
    // loads.
    testsupport::logCapture log("appsettings_wrongtype");
    tappsettings settings;
    EXPECT_EQ(settings.minSim(), 85);
    EXPECT_TRUE(settings.theme().isEmpty());
    EXPECT_TRUE(settings.confirmMove());
    EXPECT_EQ(settings.minFileSize(), 10);
    // Values of the right type around them still load.
    EXPECT_FALSE(settings.useThumb());
    EXPECT_EQ(settings.videoGrabFramePosTime(), 2000);
    for (const char* line : { "setting minsim is not a number", "setting theme is not a text",
                              "setting confirmMove is not a number", "setting minFileSize is not a number" })
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(log.contains("setting useThumb"));
    // A later write replaces the value of the wrong type.
    EXPECT_TRUE(settings.setMinSim(80));
    EXPECT_EQ(tappsettings().minSim(), 80);
}

TEST_F(AppSettings, UnwritableFolderFailsWritesAndKeepsOldValues)
{
    writeSettings("minsim=dword:70\ntheme=sz:@kelm:style/theme.black\n");
    tappsettings settings;
    ASSERT_EQ(settings.minSim(), 70);
    // The folder turns into something nothing can be written into (a plain
    // file: permissions would not stop a test run as root).
    ASSERT_EQ(rename(folder().c_str(), (m_tmp / "config/moved").c_str()), 0);
    ASSERT_TRUE(testsupport::writeFile(folder(), "not a folder"));
    EXPECT_FALSE(settings.setMinSim(75));
    EXPECT_FALSE(settings.setTheme("@kelm:style/theme.default"));
    EXPECT_FALSE(settings.setLastRebuildIndex(true, 7));
    EXPECT_FALSE(settings.setUseThumb(false));
    // A setter changes the value in memory only when the write succeeds. Otherwise the program
    // would show a setting that is gone at the next start.
    EXPECT_EQ(settings.minSim(), 70);
    EXPECT_STREQ(settings.theme().c_str(), "@kelm:style/theme.black");
    EXPECT_EQ(settings.lastRebuildIndex(true), 0u);
    EXPECT_TRUE(settings.useThumb());
    // An unchanged value still answers true: nothing needs writing.
    EXPECT_TRUE(settings.setMinSim(70));
}

TEST_F(AppSettings, NoStoreRunsOnDefaults)
{
    // Here the configuration folder itself is a plain file before the record is made, so the store
    // cannot be opened at all.
    ASSERT_TRUE(testsupport::writeFile(m_tmp / "config", "not a folder"));
    tappsettings settings;
    EXPECT_FALSE(settings.isStoreOpen());
    EXPECT_EQ(settings.minSim(), 85);
    EXPECT_FALSE(settings.setMinSim(60));
    EXPECT_EQ(settings.minSim(), 85);
    // startupTheme answers the default even when it cannot be stored, and the record's own theme
    // stays empty.
    EXPECT_STREQ(startupTheme(settings).c_str(), kDefaultTheme); // the run still has a theme
    EXPECT_TRUE(settings.theme().isEmpty());
}

// instance() makes the record on first use and hands out the same one until releaseInstance(). A
// change made through another record reaches the file but not this one, so 85 stays until the
// release forces a fresh load.
TEST_F(AppSettings, TheProgramsRecordLivesUntilReleased)
{
    tappsettings* first = tappsettings::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tappsettings::instance(), first);
    tappsettings other;
    ASSERT_TRUE(other.setMinSim(66));
    EXPECT_EQ(tappsettings::instance()->minSim(), 85); // loaded once, not re-read
    // From here on the pointer in `first` must not be used; the next instance() call makes a new
    // record.
    tappsettings::releaseInstance();
    EXPECT_EQ(tappsettings::instance()->minSim(), 66);
    // Released once more so that a later test in this process does not get a record loaded from
    // this test's folder.
    tappsettings::releaseInstance();
}

// Run in two processes at once by AppSettings.TwoRunningCopiesKeepEachOthersValues.
TEST(AppSettingsChild, DISABLED_StoreResumePoints)
{
    const char* media = getenv("YARV_TEST_MEDIA");
    ASSERT_NE(media, nullptr);
    tappsettings settings;
    // Counting starts at 1 because 0 is the default and would write nothing. Each step differs
    // from the one before, so every call goes to the file.
    for (unsigned i = 1; i <= 30; ++i) ASSERT_TRUE(settings.setLastRebuildIndex(media[0] == '1', i));
}

// The children must use the same settings file, so the fixture's XDG_CONFIG_HOME has to reach
// them. Each writes its own key 30 times while the other is at work.
TEST_F(AppSettings, TwoRunningCopiesKeepEachOthersValues)
{
    const std::string self = testsupport::selfExecutable();
    const pid_t pictures = apptest::startChildTest(self, "AppSettingsChild.DISABLED_StoreResumePoints", { "YARV_TEST_MEDIA=0" });
    // The second copy is started before the first is waited for; only then can their writes
    // overlap.
    const pid_t media = apptest::startChildTest(self, "AppSettingsChild.DISABLED_StoreResumePoints", { "YARV_TEST_MEDIA=1" });
    ASSERT_GT(pictures, 0);
    ASSERT_GT(media, 0);
    // A status of 0 means that every write in that child answered true.
    EXPECT_EQ(testsupport::waitChildStatus(pictures), 0);
    EXPECT_EQ(testsupport::waitChildStatus(media), 0);
    tappsettings settings;
    // Had a copy written back all the values it loaded at its start, it would have reset the
    // other's key to an old number. Both ending at 30 shows that a write changes one key and keeps
    // what is in the file by then.
    EXPECT_EQ(settings.lastRebuildIndex(false), 30u);
    EXPECT_EQ(settings.lastRebuildIndex(true), 30u);
}

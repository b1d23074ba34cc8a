// The second frames of videos in the cache database: a frame grabbed once is
// served to later runs from its row while the file stays as it was grabbed,
// and grabbed again once the file changed.

#include <gtest/gtest.h>
#include <atomic>
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbseams.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/tfileutils.h"

using namespace cachefixtures;

namespace {

// Tells a served frame from a fresh one: the count rises only when the replaced grab step is
// called. It is atomic so that the count holds whichever thread makes the call.
std::atomic<int> s_grabs { 0 };
// Blue value of the next grabbed frame. Changing it between runs makes a new grab differ from the
// one that was stored.
std::atomic<int> s_shade { 0 };

// A 160x90 frame of one shade per grab, whatever the file.
int shadedGrab(const char*, int, cv::Mat& frame)
{
    ++s_grabs;
    frame = cv::Mat(90, 160, CV_8UC3, cv::Scalar(s_shade.load(), 40, 200));
    // White columns at every eighth x, 20 in all, give the frame some structure besides its flat
    // colour.
    for (int x = 0; x < 160; x += 8)
        frame.col(x).setTo(cv::Scalar(255, 255, 255));
    return 0;
}

// With the grab step replaced, no real video is decoded, so the clips can be filler bytes of a
// chosen length. The tests steer three layers: the memory cache, the database row and the grab.
class VideoFrameCache : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        s_grabs = 0;
        s_shade = 10;
        vexo_setVideoFrameGrabStep(shadedGrab);
        // The frames in memory outlive a test, so they are cleared both before and after it; a
        // leftover frame would hide a missing grab.
        clearVideoSecondMatCache();
    }
    void TearDown() override
    {
        vexo_setVideoFrameGrabStep(nullptr);
        clearVideoSecondMatCache();
        CacheTest::TearDown();
    }

    // Only the length matters here, measured against kThumbCacheMinFileSize.
    std::string clip(const std::string& name, size_t bytes)
    {
        const std::string path = file(name);
        testsupport::writeFile(path, std::string(bytes, 'v'));
        return path;
    }

    static cv::Mat secondFrame(const std::string& path, int turn = TURN_NONE, cv::Size* size = nullptr)
    {
        int width = 0, height = 0;
        cv::Mat frame = readVideoSecondMatFromCacheOrFile(wide(path).c_str(), turn, width, height);
        if (size)
            *size = cv::Size(width, height);
        return frame;
    }

    static void dump()
    {
        // The dump is made under g_mat_cache_lock. Calling it directly puts the rows on disk at a
        // known moment, so the test can query them right away.
        tautolock lock(g_mat_cache_lock);
        dumpCacheToImgdb();
    }

    // A new run: the second frames held in memory are gone.
    static void forget() { clearVideoSecondMatCache(); }

    std::string frameRows() const { return sqlite(imghashDb(), "SELECT filename, length(thumb) FROM videoframe;"); }
};

bool sameMat(const cv::Mat& a, const cv::Mat& b)
{
    // The order counts: cv::norm raises an error for matrices of different size or type, and the
    // first two tests keep it from being called then. A NORM_INF of 0 means no channel of any
    // pixel differs.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

TEST_F(VideoFrameCache, LaterRunsTakeTheFrameFromTheDatabase)
{
    // One byte above the limit, the smallest file whose frame is kept in the database.
    const std::string path = clip("a.mp4", size_t(kThumbCacheMinFileSize) + 1);
    cv::Size size;
    const cv::Mat grabbed = secondFrame(path, TURN_NONE, &size);
    ASSERT_EQ(grabbed.size(), cv::Size(64, 64));
    EXPECT_EQ(s_grabs, 1);
    dump();
    // The blob is 12294 bytes long, six more than the 64 * 64 * 3 = 12288 bytes of a three-channel
    // 64 x 64 picture.
    EXPECT_EQ(frameRows(), path + "|64.64|12294");

    forget();
    s_shade = 90;  // a grab now would give another frame
    cv::Size cachedSize;
    EXPECT_TRUE(sameMat(secondFrame(path, TURN_NONE, &cachedSize), grabbed));
    EXPECT_EQ(cachedSize, size);
    // The turned frame equals the stored upright one turned afterwards, so one row serves every
    // turn and no second grab is needed.
    EXPECT_TRUE(sameMat(secondFrame(path, TURN_CW), turnThumbMat(grabbed, TURN_CW)));
    EXPECT_EQ(s_grabs, 1) << "served from the row, then from memory";
    dump();
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM videoframe;"), "1") << "nothing new to write";
}

TEST_F(VideoFrameCache, ChangedFileIsGrabbedAgainAndItsRowReplaced)
{
    const std::string path = clip("b.mp4", size_t(kThumbCacheMinFileSize) + 10);
    struct stat st;
    // The write time is read before the first grab. The new time is counted from it and not from
    // the clock, so it is later however fast the test runs.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const cv::Mat before = secondFrame(path);
    dump();
    forget();

    // Same size, a later write time: the row no longer describes the file.
    s_shade = 90;
    setFileTime(path, uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)) + 10000000);
    const cv::Mat after = secondFrame(path);
    EXPECT_EQ(s_grabs, 2);
    EXPECT_FALSE(sameMat(after, before));
    dump();
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM videoframe;"), "1");

    forget();
    // With memory emptied, this frame can only come from the new row, so the replacement also
    // holds the later content.
    EXPECT_TRUE(sameMat(secondFrame(path), after));
    EXPECT_EQ(s_grabs, 2);

    // Another grab position makes another frame: the row is stale too.
    forget();
    // The grab position is a global, so it is put back before the check below, which leaves it
    // right for later tests even if the check fails.
    const int position = g_grab_posms;
    g_grab_posms = position + 1000;
    secondFrame(path);
    g_grab_posms = position;
    EXPECT_EQ(s_grabs, 3);
}

TEST_F(VideoFrameCache, SmallFilesAndTheCacheSwitchedOffKeepNoRows)
{
    // Exactly at the limit, which is still too small: a file has to be larger than
    // kThumbCacheMinFileSize to get a row.
    const std::string small = clip("small.mp4", size_t(kThumbCacheMinFileSize));
    secondFrame(small);
    dump();
    EXPECT_EQ(frameRows(), "");

    const std::string big = clip("big.mp4", size_t(kThumbCacheMinFileSize) + 1);
    secondFrame(big);
    dump();
    forget();
    // A valid row for this file exists by now, so a grab here shows that the switch stops reading
    // as well as writing. The three grabs are one for the small file and two for the big one.
    vexo_setUseCacheDb(false);
    secondFrame(big);
    vexo_setUseCacheDb(true);
    EXPECT_EQ(s_grabs, 3) << "without the cache database every run grabs";
}

TEST_F(VideoFrameCache, ClearingTheCacheDropsTheFrames)
{
    const std::string path = clip("c.mp4", size_t(kThumbCacheMinFileSize) + 1);
    secondFrame(path);
    dump();
    // Makes sure that there is a row to lose; otherwise the empty result after clearing would
    // prove nothing.
    ASSERT_NE(frameRows(), "");
    tvexodb::clearThumbCacheDatas(tvexodb::singletonInThread());
    EXPECT_EQ(frameRows(), "");
}

TEST_F(VideoFrameCache, DatabaseOfAnEarlierVersionGetsTheTable)
{
    // The first call creates the database, and releasing it closes the file so that the next use
    // opens it afresh and has to notice the dropped table.
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    tvexodb::releaseInstanceInThread();
    // The file as versions without second frames leave it.
    sqlite(imghashDb(), "DROP TABLE videoframe;");
    ASSERT_EQ(sqlite(imghashDb(), "SELECT name FROM sqlite_master WHERE name='videoframe';"), "");
    const std::string path = clip("d.mp4", size_t(kThumbCacheMinFileSize) + 1);
    secondFrame(path);
    dump();
    EXPECT_EQ(frameRows(), path + "|64.64|12294");
    // Dropping the table left the version at 4, so the number alone cannot tell whether videoframe
    // is there.
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;"), "4");
}

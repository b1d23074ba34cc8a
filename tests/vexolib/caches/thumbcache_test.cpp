// The thumbnail matrix cache, turned thumbnails, the video road and the
// application's thumbnails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <memory>
#include "vexolib/thumbfixtures.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/search/tvexohashitem.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/vexothumbseams.h"
#include "vexolib/thumbs/vexovideoframe.h"

using namespace thumbfixtures;

namespace {

// Number of calls to countingDecode since SetUp. A read that leaves it unchanged was served from
// the cache.
std::atomic<int> s_decodes { 0 };
// The source size countingDecode reports. SetUp does not reset it, so a test that changes it puts
// 300 x 200 back.
std::atomic<int> s_sourceWidth { 300 }, s_sourceHeight { 200 };

// Counts the file decodes behind the caches and answers a fixed 64x64
// thumbnail with a 300x200 source, whatever the file.
bool countingDecode(const char16_t*, bool, cv::Mat& mat, int& srcWidth, int& srcHeight, bool, int width, int height,
                    int, bool, bool)
{
    ++s_decodes;
    mat.create(height, width, CV_8UC3);
    // Neighbouring pixels differ in both directions, so a turned thumbnail cannot be mistaken for
    // the unturned one.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mat.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x), uint8_t(y), uint8_t(x + y));
    srcWidth = s_sourceWidth;
    srcHeight = s_sourceHeight;
    return true;
}

// Starts and ends each test with an empty thumbnail cache and no replaced steps. The cache and the
// steps are global, so leftovers would change the decode counts of the next test in the same
// process.
class ThumbCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the cache folder of the user running the tests out of the results.
        setenv("XDG_CACHE_HOME", pathOf("nocache").c_str(), 1);
        tautolock lock(g_mat_cache_lock);
        clearImageMatCache();
        s_decodes = 0;
    }
    void TearDown() override
    {
        // A null step takes the test's replacement out again, so later tests reach the real
        // decoder and frame grabber.
        vexo_setReadMatFromFileStep(nullptr);
        vexo_setVideoFrameGrabStep(nullptr);
        tautolock lock(g_mat_cache_lock);
        clearImageMatCache();
    }

    // One read through the cache with the given turn. Width and height are outputs: they receive
    // the size of the source picture, not of the thumbnail.
    static cv::Mat readThumb(const tvexoitem& item, int turn, int& width, int& height, int cacheMode = MAT_CACHE_ALL)
    {
        tthumbrequest request;
        request.turnKind = turn;
        request.cacheMode = cacheMode;
        return readImageMatFromCacheOrFile(item, request, width, height);
    }

    // Looks up the exact key, turn suffix included, and gives null when there is none. The map
    // keeps ownership, so the pointer is good only until that entry is replaced or removed.
    static const tmatcacheitem* entry(const char16_t* key)
    {
        auto found = g_mat_cache.find(TWideString(key));
        return found == g_mat_cache.end() ? nullptr : found->second.get();
    }

    // Size and type are compared first because cv::norm needs them to match; a largest difference
    // of 0 then means equal pixels.
    static bool equal(const cv::Mat& a, const cv::Mat& b)
    {
        return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
    }
};

// The unturned key is the bare path, and the two turns add different suffixes, so the three
// thumbnails of a file can lie side by side. Case is kept, since paths that differ only in case
// are different files.
TEST(MatCacheKey, SuffixOfEachTurn)
{
    EXPECT_EQ(makeMatCacheKey(u"/p/a.jpg", TURN_NONE), TWideString(u"/p/a.jpg"));
    EXPECT_EQ(makeMatCacheKey(u"/p/a.jpg", TURN_CCW), TWideString(u"/p/a.jpg.nr"));
    EXPECT_EQ(makeMatCacheKey(u"/p/a.jpg", TURN_CW), TWideString(u"/p/a.jpg.r"));
    EXPECT_NE(makeMatCacheKey(u"/p/A.jpg", TURN_NONE), makeMatCacheKey(u"/p/a.jpg", TURN_NONE));
}

// out(r, c) of a clockwise turn is in(H - 1 - c, r); counter-clockwise in(c, W - 1 - r).
TEST(TurnThumbMat, TurnTable)
{
    // Two rows of three: 0 1 2 above 10 11 12. Clockwise, out(0, 0) is in(1, 0) = 10 and out(0, 1)
    // is in(0, 0) = 0; counter-clockwise, the first row is the last column, 2 and 12.
    cv::Mat picture = (cv::Mat_<uint8_t>(2, 3) << 0, 1, 2, 10, 11, 12);
    struct tcase {
        int turn;
        std::vector<uint8_t> values;
        int width;
    } cases[] = {
        { TURN_NONE, { 0, 1, 2, 10, 11, 12 }, 3 },
        { TURN_CCW, { 2, 12, 1, 11, 0, 10 }, 2 },
        { TURN_CW, { 10, 0, 11, 1, 12, 2 }, 2 },
    };
    for (const tcase& c : cases) {
        cv::Mat turned = turnThumbMat(picture, c.turn);
        // The width is checked besides the values, because the flat list alone would not tell 2 x
        // 3 from 3 x 2.
        ASSERT_EQ(turned.cols, c.width) << c.turn;
        EXPECT_EQ(std::vector<uint8_t>(turned.begin<uint8_t>(), turned.end<uint8_t>()), c.values) << c.turn;
    }
    EXPECT_EQ(picture.at<uint8_t>(0, 1), 1) << "the input is never changed";
    EXPECT_TRUE(turnThumbMat(cv::Mat(), TURN_CW).empty());
}

// Once the unturned thumbnail is cached, both turns are made from it: no decode, no entry of their
// own, and the source size is swapped from 300 x 200 to 200 x 300.
TEST_F(ThumbCache, TurnedReadsComeFromTheUnturnedEntryWithoutDecoding)
{
    vexo_setReadMatFromFileStep(countingDecode);
    tvexoitem item(500000, 0, u"/virtual/one.jpg", 0);
    int width = 0, height = 0;
    cv::Mat first = readThumb(item, TURN_NONE, width, height);
    ASSERT_EQ(s_decodes, 1);
    EXPECT_EQ(cv::Size(width, height), cv::Size(300, 200));

    cv::Mat again = readThumb(item, TURN_NONE, width, height);
    EXPECT_EQ(s_decodes, 1);
    EXPECT_TRUE(equal(again, first));
    // With its own pixels, a caller can draw on the result without changing the cached thumbnail.
    EXPECT_NE(again.data, first.data) << "hits are full copies";

    for (int turn : { TURN_CW, TURN_CCW }) {
        cv::Mat turned = readThumb(item, turn, width, height);
        EXPECT_EQ(s_decodes, 1);
        EXPECT_TRUE(equal(turned, turnThumbMat(first, turn))) << turn;
        EXPECT_EQ(cv::Size(width, height), cv::Size(200, 300)) << turn;
    }
    EXPECT_EQ(g_mat_cache.size(), 1u) << "turned reads served from the unturned entry add nothing";
}

// Without an unturned entry to start from, the turned result itself is cached. Its key has the
// suffix, while its path stays that of the file, and the second turned read finds it without
// decoding.
TEST_F(ThumbCache, TurnedReadOfAnUncachedFileIsCachedUnderItsSuffix)
{
    vexo_setReadMatFromFileStep(countingDecode);
    tvexoitem item(500000, 0, u"/virtual/two.jpg", 0);
    int width = 0, height = 0;
    cv::Mat turned = readThumb(item, TURN_CW, width, height);
    EXPECT_EQ(cv::Size(width, height), cv::Size(200, 300));
    const tmatcacheitem* cached = entry(u"/virtual/two.jpg.r");
    ASSERT_NE(cached, nullptr);
    EXPECT_FALSE(cached->dumpToDb) << "only unturned thumbnails go to the database";
    EXPECT_EQ(cached->path, TWideString(u"/virtual/two.jpg"));
    readThumb(item, TURN_CW, width, height);
    EXPECT_EQ(s_decodes, 1);
}

// Larger files, and pictures of a megapixel or more whatever their file size.
TEST_F(ThumbCache, LargerFilesAndPicturesAreMarkedForTheDatabase)
{
    vexo_setReadMatFromFileStep(countingDecode);
    // Either limit is enough. By file size, 153600 is still out and 153601 is in; by pixels, 1000
    // x 1000 = 1000000 is in and 999 x 1001 = 999999 is out, although both files have only 90000
    // bytes.
    struct tcase {
        const char16_t* path;
        int64_t size;
        int width, height;
        bool dump;
    } cases[] = {
        { u"/v/a.jpg", 153600, 300, 200, false },  { u"/v/b.jpg", 153601, 300, 200, true },
        { u"/v/c.jpg", 0, 300, 200, false },       { u"/v/d.png", 90000, 1000, 1000, true },
        { u"/v/e.png", 90000, 999, 1001, false },  { u"/v/f.png", 90000, 3640, 2400, true },
    };
    for (const tcase& c : cases) {
        // Set before the read, since the decode step reports these as the size of the source.
        s_sourceWidth = c.width;
        s_sourceHeight = c.height;
        int width = 0, height = 0;
        readThumb(tvexoitem(c.size, 0, c.path, 0), TURN_NONE, width, height);
        const tmatcacheitem* cached = entry(c.path);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(bool(cached->dumpToDb), c.dump) << c.size << " " << c.width << "x" << c.height;
        EXPECT_EQ(cached->srcWidth, c.width);
        EXPECT_EQ(cached->srcHeight, c.height);
    }
    s_sourceWidth = 300;
    s_sourceHeight = 200;
}

// The rows run in order on one path, each against the entry the previous one left. A repeated size
// and time is a hit; a new time (row 3) and a new size (row 4) each cost one decode, which makes 3
// in the end.
TEST_F(ThumbCache, AnEntryOfAnotherSizeOrWriteTimeIsStale)
{
    vexo_setReadMatFromFileStep(countingDecode);
    struct tcase {
        int64_t size;
        uint64_t time;
        int decodes;  // after the read
    } cases[] = {
        { 500000, 1000, 1 }, { 500000, 1000, 1 }, { 500000, 2000, 2 }, { 400000, 2000, 3 }, { 400000, 2000, 3 },
    };
    for (const tcase& c : cases) {
        int width = 0, height = 0;
        tvexoitem item(c.size, c.time, u"/v/edited.jpg", 0);
        EXPECT_FALSE(readThumb(item, TURN_NONE, width, height).empty());
        // The turned read comes from the entry just refreshed, so it adds no decode and cannot
        // return the old picture.
        EXPECT_FALSE(readThumb(item, TURN_CW, width, height).empty());
        EXPECT_EQ(s_decodes, c.decodes) << c.size << " " << c.time;
        const tmatcacheitem* cached = entry(u"/v/edited.jpg");
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->fileSize, c.size);
        EXPECT_EQ(cached->fileTime, c.time);
        // The entry keeps the key made from the size and time it was read with, so the database
        // row can later be compared with the file.
        EXPECT_EQ(cached->validityKey, getFileHashIdFromFacts(c.size, c.time, false, g_use_system_thumb));
    }
    EXPECT_EQ(g_mat_cache.size(), 1u) << "a stale entry is replaced, not kept beside";
}

// An item with size 0 and time 0 says nothing about its file, so the cache must look at the disk.
// This test therefore uses a real file, unlike those with made-up paths.
TEST_F(ThumbCache, ItemsWithoutAWriteTimeUseTheFileAsItIsNow)
{
    vexo_setReadMatFromFileStep(countingDecode);
    const std::string file = pathOf("now.jpg");
    writeBytes(file, std::vector<uint8_t>(1000, 1));
    int width = 0, height = 0;
    tvexoitem item(0, 0, wide(file).c_str(), 0);
    readThumb(item, TURN_NONE, width, height);
    readThumb(item, TURN_NONE, width, height);
    EXPECT_EQ(s_decodes, 1);
    // 2000 bytes instead of 1000, so the change shows in the size even if both writes get the same
    // time.
    writeBytes(file, std::vector<uint8_t>(2000, 2));
    readThumb(item, TURN_NONE, width, height);
    EXPECT_EQ(s_decodes, 2) << "the file grew: the entry is stale";
}

TEST_F(ThumbCache, CacheModes)
{
    vexo_setReadMatFromFileStep(countingDecode);
    tvexoitem item(1000, 0, u"/v/modes.jpg", 0);
    // Values other than 0, to show that a miss clears the outputs.
    int width = 7, height = 7;
    EXPECT_TRUE(readThumb(item, TURN_NONE, width, height, MAT_CACHE_ONLY).empty()) << "mode 1 never reads the file";
    EXPECT_EQ(s_decodes, 0);
    EXPECT_EQ(cv::Size(width, height), cv::Size(0, 0));

    EXPECT_FALSE(readThumb(item, TURN_NONE, width, height, MAT_CACHE_FILE_ONLY).empty());
    // An unnamed mode such as 7 behaves like MAT_CACHE_FILE_ONLY: it decodes again although the
    // read before has just cached the thumbnail.
    EXPECT_FALSE(readThumb(item, TURN_NONE, width, height, 7).empty());
    EXPECT_EQ(s_decodes, 2) << "mode 2 and above skip the cache";
    EXPECT_FALSE(readThumb(item, TURN_NONE, width, height, MAT_CACHE_ONLY).empty()) << "but insert what they read";

    tthumbrequest uncached;
    uncached.cacheMode = MAT_CACHE_FILE_ONLY;
    // Suppresses the insertion that a file-only read otherwise makes; the caller still gets its
    // thumbnail.
    uncached.noCacheInsert = true;
    cv::Mat none = readImageMatFromCacheOrFile(tvexoitem(1000, 0, u"/v/other.jpg", 0), uncached, width, height);
    EXPECT_FALSE(none.empty());
    EXPECT_EQ(entry(u"/v/other.jpg"), nullptr) << "noCacheInsert";
}

// Five entries go in. The two unturned videos are removed, .MKV in capitals included, which leaves
// three; halving then drops one of the three and leaves two.
TEST_F(ThumbCache, ReleaseHalfAndRemoveVideos)
{
    vexo_setReadMatFromFileStep(countingDecode);
    int width = 0, height = 0;
    for (const char16_t* path : { u"/v/1.jpg", u"/v/2.png", u"/v/3.mp4", u"/v/4.MKV" })
        readThumb(tvexoitem(10, 0, path, 0), TURN_NONE, width, height);
    readThumb(tvexoitem(10, 0, u"/v/5.mp4", 0), TURN_CW, width, height);
    removeVideoFileCache();
    EXPECT_EQ(g_mat_cache.size(), 3u);
    EXPECT_EQ(entry(u"/v/3.mp4"), nullptr);
    EXPECT_EQ(entry(u"/v/4.MKV"), nullptr);
    EXPECT_NE(entry(u"/v/5.mp4.r"), nullptr) << "turned video thumbnails stay";
    // Held for releaseMatCachesHalf, as for the other calls here that empty the cache;
    // removeVideoFileCache above is called without it.
    tautolock lock(g_mat_cache_lock);
    releaseMatCachesHalf();
    EXPECT_EQ(g_mat_cache.size(), 2u);
}

// The record keeps its thumbnail after the first call. The data pointers are compared because
// equal pixels alone would not rule out a second read or a deep copy.
TEST_F(ThumbCache, HashItemReadsItsThumbnailOnce)
{
    vexo_setReadMatFromFileStep(countingDecode);
    tvexohashitem record;
    record.item = tvexoitem(10, 0, u"/v/record.jpg", 0);
    cv::Mat thumb = record.getThumbMat();
    EXPECT_EQ(thumb.size(), cv::Size(64, 64));
    EXPECT_EQ(record.getThumbMat().data, thumb.data);
    tvexohashitem copy(record);
    EXPECT_EQ(copy.getThumbMat().data, thumb.data) << "copies share the pixels";
    EXPECT_EQ(s_decodes, 1);
}

// The same clean cache for the video tests, under a suite name of their own.
class VideoThumbs : public ThumbCache {};

TEST_F(VideoThumbs, ApplicationThumbnailOfAVideoKeepsItsAspect)
{
    std::string clip = makeClip("wide.mp4", 1920, 1080, 1.0);
    ASSERT_FALSE(clip.empty()) << "ffmpeg failed";
    int width = 0, height = 0, stride = 0;
    uint8_t* pixels = nullptr;
    int64_t bytes = vexo_getFileThumb(wide(clip).c_str(), 256, 256, &width, &height, &stride, &pixels);
    // The pixel buffer passes to the caller. Taking it over before the first assertion frees it
    // even when the test stops there.
    std::unique_ptr<uint8_t[]> owned(pixels);
    ASSERT_GT(bytes, 0);
    // The 1920 x 1080 frame is fitted into 256 x 256 without distortion: 256 * 1080 / 1920 = 144
    // rows. A row has at least 256 * 3 = 768 bytes and may be padded, so the byte count follows
    // from the stride.
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 144);
    EXPECT_GE(stride, 768);
    EXPECT_EQ(bytes, stride * height);
    EXPECT_TRUE(g_mat_cache.empty()) << "the application's thumbnails are not cached";

    // The search's read of the same frame: 64x64 and the frame's size.
    int srcWidth = 0, srcHeight = 0;
    // The search's thumbnail is always the 64 x 64 square here, whatever the frame's shape; the
    // true proportions survive only in the source size.
    cv::Mat thumb = readImageMatFromCacheOrFile(tvexoitem(1, 0, wide(clip).c_str(), 1), tthumbrequest(), srcWidth,
                                                srcHeight);
    EXPECT_EQ(thumb.size(), cv::Size(64, 64));
    EXPECT_EQ(cv::Size(srcWidth, srcHeight), cv::Size(1920, 1080));
}

// The stored frames are 640 x 360 and only the rotation tag says 90 degrees. Both roads must
// honour it: the source counts as 360 x 640, and the fitted thumbnail is 256 * 360 / 640 = 144
// wide.
TEST_F(VideoThumbs, RotatedClipGivesPortraitThumbnails)
{
    std::string clip = tagRotation(makeClip("upright.mp4", 640, 360, 1.0), "turned.mp4", 90);
    ASSERT_FALSE(clip.empty()) << "ffmpeg failed";
    int width = 0, height = 0, stride = 0;
    uint8_t* pixels = nullptr;
    std::unique_ptr<uint8_t[]> owned;
    ASSERT_GT(vexo_getFileThumb(wide(clip).c_str(), 256, 256, &width, &height, &stride, &pixels), 0);
    owned.reset(pixels);
    EXPECT_EQ(cv::Size(width, height), cv::Size(144, 256));
    int srcWidth = 0, srcHeight = 0;
    readImageMatFromCacheOrFile(tvexoitem(1, 0, wide(clip).c_str(), 1), tthumbrequest(), srcWidth, srcHeight);
    EXPECT_EQ(cv::Size(srcWidth, srcHeight), cv::Size(360, 640));
}

TEST_F(VideoThumbs, UnreadableFilesGiveNoApplicationThumbnail)
{
    std::string clip = makeClip("whole.mp4", 320, 240, 1.0);
    ASSERT_FALSE(clip.empty());
    std::vector<uint8_t> bytes = readBytes(clip);
    // Keeps the first third of the file, so the clip begins like a real one but ends too early.
    bytes.resize(bytes.size() / 3);
    writeBytes(pathOf("cut.mp4"), bytes);
    writeBytes(pathOf("zero.mp4"), {});
    writeBytes(pathOf("zero.jpg"), {});
    writeBytes(pathOf("noise.mp4"), std::vector<uint8_t>(5000, 0x42));
    for (const char* name : { "cut.mp4", "zero.mp4", "zero.jpg", "noise.mp4", "missing.mp4" }) {
        // The 5s show that a failure sets both sizes to 0. The pointer stays null, so there is
        // nothing to free.
        int width = 5, height = 5, stride = 0;
        uint8_t* pixels = nullptr;
        EXPECT_EQ(vexo_getFileThumb(wide(pathOf(name)).c_str(), 256, 256, &width, &height, &stride, &pixels), 0)
            << name;
        EXPECT_EQ(width, 0) << name;
        EXPECT_EQ(height, 0) << name;
        EXPECT_EQ(pixels, nullptr) << name;
    }
}

std::atomic<int> s_grabs { 0 };
// -1 means that no frame has been asked for yet.
std::atomic<int> s_lastPosition { -1 };
// Replaces the frame grabber: counts the call, remembers the position and gives a flat 160 x 90
// frame. 0 means success.
int fakeGrab(const char*, int positionMs, cv::Mat& frame)
{
    ++s_grabs;
    s_lastPosition = positionMs;
    frame = cv::Mat(90, 160, CV_8UC3, cv::Scalar(10, 20, 30));
    return 0;
}

// The second frame is cached unturned: the turned read grabs nothing and equals the first result
// turned. Unlike readImageMatFromCacheOrFile, this function reports the frame's own size for
// turned reads too.
TEST_F(VideoThumbs, SecondFrameIsTakenFiveSecondsLaterAndCached)
{
    vexo_setVideoFrameGrabStep(fakeGrab);
    // The second frames have a cache of their own, which the fixture does not clear; the test
    // empties it before and after.
    clearVideoSecondMatCache();
    int width = 0, height = 0;
    cv::Mat second = readVideoSecondMatFromFile(u"/v/clip.mp4", TURN_NONE, width, height);
    EXPECT_EQ(second.size(), cv::Size(64, 64));
    EXPECT_EQ(cv::Size(width, height), cv::Size(160, 90));
    EXPECT_EQ(s_lastPosition, 5000);
    cv::Mat turned = readVideoSecondMatFromFile(u"/v/clip.mp4", TURN_CW, width, height);
    EXPECT_EQ(s_grabs, 1);
    EXPECT_EQ(cv::norm(turned, turnThumbMat(second, TURN_CW), cv::NORM_INF), 0);
    EXPECT_EQ(cv::Size(width, height), cv::Size(160, 90)) << "sizes are not swapped";
    clearVideoSecondMatCache();
}

TEST_F(VideoThumbs, SecondFrameOfAnEditedFileIsTakenAgain)
{
    vexo_setVideoFrameGrabStep(fakeGrab);
    clearVideoSecondMatCache();
    // SetUp resets the decode counter but not this one.
    s_grabs = 0;
    const std::string clip = pathOf("second.mp4");
    writeBytes(clip, std::vector<uint8_t>(1000, 1));
    int width = 0, height = 0;
    readVideoSecondMatFromFile(wide(clip).c_str(), TURN_NONE, width, height);
    readVideoSecondMatFromFile(wide(clip).c_str(), TURN_NONE, width, height);
    EXPECT_EQ(s_grabs, 1);
    // 3000 bytes instead of 1000 make the cached frame stale. The new one takes its place, so the
    // cache still holds a single entry.
    writeBytes(clip, std::vector<uint8_t>(3000, 2));
    readVideoSecondMatFromFile(wide(clip).c_str(), TURN_NONE, width, height);
    EXPECT_EQ(s_grabs, 2) << "the file changed: its cached second frame is stale";
    EXPECT_EQ(g_video_second_mat_cache.size(), 1u);
    clearVideoSecondMatCache();
}

// Uses the real frame grabber on a clip of two seconds, where the usual position of five seconds
// does not exist. The caller still gets a thumbnail and the clip's true size.
TEST_F(VideoThumbs, ShortClipFallsBackToAnEarlyFrame)
{
    std::string clip = makeClip("short.mp4", 320, 240, 2.0);
    ASSERT_FALSE(clip.empty());
    clearVideoSecondMatCache();
    int width = 0, height = 0;
    cv::Mat second = readVideoSecondMatFromFile(wide(clip).c_str(), TURN_NONE, width, height);
    EXPECT_EQ(second.size(), cv::Size(64, 64)) << "5000 ms is past the end: frame 3 instead";
    EXPECT_EQ(cv::Size(width, height), cv::Size(320, 240));
    cv::Mat frame;
    // A file that does not exist must give a code other than 0, so the fallback cannot hide a real
    // failure.
    EXPECT_NE(vexo_readVideoFrameFromCV(wide(pathOf("missing.mp4")).c_str(), false, 500, frame, false), 0);
    clearVideoSecondMatCache();
}

} // namespace

// The rules of the pair score, and the byte and pixel identity checks.

#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>
#include "support/testprocess.h"
#include "vexolib/search/findimages_impl.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/search/tvexopair.h"
#include "vexolib/compare/vexocompare.h"
#include "vexolib/search/compareimage.h"
#include "vexolib/caches/vexothumbcache.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace {

// The file sizes and changed positions in the block boundary test lie on both sides of this
// length, so a slip of one byte at the edge shows.
const size_t MiB2 = 2u * 1024u * 1024u;

// Returns the string by value. Callers pass widePath(x).c_str() straight into a call, where the
// temporary lives until the full expression ends; a pointer kept longer would dangle.
TWideString widePath(const std::string& path)
{
    return fileNameToWide(path.c_str());
}

TEST(PairScore, SsimToScore)
{
    // The results fit adding a half and truncating toward zero: 999.9 becomes 1000 and 123.45
    // becomes 123, while -200 + 0.5 = -199.5 becomes -199. Negative values are kept, not clamped
    // to 0.
    struct {
        double ssim;
        int score;
    } cases[] = {
        { 1.0, 1000 }, { 0.9999, 1000 }, { 0.65, 650 }, { 0.651, 651 },
        { 0.0, 0 },    { -0.2, -199 },   { 0.85, 850 }, { 0.12345, 123 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexoscore::fromSsim(c.ssim), c.score) << c.ssim;
}

TEST(PairScore, AspectPenalty)
{
    // The ratio is width * 1000 / height in whole numbers: 401 * 1000 / 300 = 1336 is 3 away from
    // 1333 and passes, 1346 is 13 away and costs a fifth, 900 to 720. A zero in either size
    // switches the rule off, which also keeps a zero height out of the division.
    struct {
        int widthA, heightA, widthB, heightB, score;
    } cases[] = {
        { 400, 300, 401, 300, 900 },  // 1333 against 1336: within 5
        { 400, 300, 300, 400, 720 },  // 1333 against 750
        { 400, 300, 404, 300, 720 },  // 1333 against 1346
        { 0, 300, 300, 400, 900 },    // unknown size: no rule
        { 400, 300, 300, 0, 900 },
        { 100000, 1, 100000, 1, 900 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexoscore::aspectRule(900, c.widthA, c.heightA, c.widthB, c.heightB), c.score)
            << c.widthA << "x" << c.heightA << " " << c.widthB << "x" << c.heightB;
}

TEST(PairScore, SecondFrameRule)
{
    // Above 85 percent the score grows by an eighth, 800 to 900. Below 15 it falls to 70 percent,
    // 560, and below 10 to 30 percent, 240. The two reductions do not add up: 9.9 is below both
    // limits and still gives 240.
    struct {
        int d;
        float percent;
        int score;
    } cases[] = {
        { 900, 90.0f, 995 },  // 1012, capped
        { 800, 85.5f, 900 },
        { 800, 85.0f, 800 },  // not above 85
        { 800, 9.9f, 240 },
        { 800, 10.0f, 560 },  // not below 10, below 15
        { 800, 14.9f, 560 },
        { 800, 15.0f, 800 },
        { 999, 50.0f, 995 },  // the cap applies without a rule
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexoscore::secondFrameRule(c.d, c.percent), c.score) << c.d << " " << c.percent;
}

TEST(PairScore, DurationRule)
{
    // A difference above 10000 leaves 70 percent, 900 to 630. Below 1000 it adds a tenth, 990, and
    // below 10 a fifth, 700 to 840. 900 * 1.2 = 1080 is cut to 999, so this rule alone does not
    // reach 1000.
    struct {
        int d, difference, score;
    } cases[] = {
        { 900, 10001, 630 }, { 900, 10000, 900 }, { 900, 1000, 900 }, { 900, 999, 990 },
        { 900, 10, 990 },    { 900, 9, 999 },     { 700, 0, 840 },     { 995, 5, 999 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vexoscore::durationRule(c.d, c.difference), c.score) << c.d << " " << c.difference;
}

// Two videos whose thumbnails score 900, second frames 90 and durations 5 ms
// apart end at 999 before the identity rules.
TEST(PairScore, VideoRulesChain)
{
    // The order matters because the caps differ. 900 becomes 1012, cut to 995, and then 1194, cut
    // to 999. With the duration rule first, the second frame rule would cut the result back to
    // 995.
    int d = vexoscore::fromSsim(0.9);
    d = vexoscore::secondFrameRule(d, 90.0f);
    EXPECT_EQ(d, 995);
    EXPECT_EQ(vexoscore::durationRule(d, 5), 999);
}

TEST(PairScore, SameFileDataAtBlockBoundaries)
{
    std::string dir = testsupport::testDir("samefiledata");
    // One byte, then one less than a block, exactly one block and one more, and last two full
    // blocks with a short rest of 7 bytes.
    const size_t sizes[] = { 1, MiB2 - 1, MiB2, MiB2 + 1, 2 * MiB2 + 7 };
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        // 131 is odd, so the low byte runs through all 256 values before it repeats, starting 7,
        // 138, 13. A read that is off by one therefore meets different bytes.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 131u + 7u) & 0xFF);
        std::string a = dir + "/a.bin";
        ASSERT_TRUE(testsupport::writeFile(a, bytes));
        // A difference at each interesting place: none, the first byte, the
        // last byte of the first block, the first of the second, the last.
        std::vector<size_t> places = { size_t(-1), 0, MiB2 - 1, MiB2, size - 1 };
        for (size_t place : places) {
            // The list is the same for each size, so places past the end of a short file are left
            // out. Without this the write below would go outside the string.
            if (place != size_t(-1) && place >= size)
                continue;
            std::string other = bytes;
            // XOR with a nonzero value always changes the byte, whatever it held.
            if (place != size_t(-1))
                other[place] = char(other[place] ^ 0x5A);
            // The same path is rewritten with the same length each round, so an answer remembered
            // by path and size would fail here.
            std::string b = dir + "/b.bin";
            ASSERT_TRUE(testsupport::writeFile(b, other));
            EXPECT_EQ(isSameFileData(widePath(a).c_str(), widePath(b).c_str()), place == size_t(-1))
                << "size " << size << " difference at " << place;
        }
    }
}

TEST(PairScore, SameFileDataRefusals)
{
    std::string dir = testsupport::testDir("samefiledata");
    // The shorter file is a prefix of the longer one, 6 bytes against 7, so comparing only the
    // common part would wrongly call them equal.
    ASSERT_TRUE(testsupport::writeFile(dir + "/x.bin", "abcdef"));
    ASSERT_TRUE(testsupport::writeFile(dir + "/y.bin", "abcdefg"));
    ASSERT_TRUE(testsupport::writeFile(dir + "/empty1.bin", ""));
    ASSERT_TRUE(testsupport::writeFile(dir + "/empty2.bin", ""));
    EXPECT_FALSE(isSameFileData(widePath(dir + "/x.bin").c_str(), widePath(dir + "/y.bin").c_str()));
    EXPECT_FALSE(isSameFileData(widePath(dir + "/x.bin").c_str(), widePath(dir + "/missing.bin").c_str()));
    // The missing file is tried on each side, since either one can fail to open. Two empty files,
    // in contrast, count as equal.
    EXPECT_FALSE(isSameFileData(widePath(dir + "/missing.bin").c_str(), widePath(dir + "/x.bin").c_str()));
    EXPECT_TRUE(isSameFileData(widePath(dir + "/empty1.bin").c_str(), widePath(dir + "/empty2.bin").c_str()));
}

TEST(PairScore, SameMat)
{
    cv::Mat a(64, 64, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat same = a.clone();
    cv::Mat changed = a.clone();
    // One step in one channel of the very last pixel: the comparison has to reach the end and
    // allow no tolerance.
    changed.at<cv::Vec3b>(63, 63)[2] = 31;
    // Same rows and columns as a, but one channel instead of three, so only the type tells them
    // apart.
    cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(10));
    cv::Mat wider(64, 65, CV_8UC3, cv::Scalar(10, 20, 30));
    EXPECT_TRUE(isSameMat(cv::Mat(), cv::Mat()));
    EXPECT_FALSE(isSameMat(a, cv::Mat()));
    EXPECT_TRUE(isSameMat(a, same));
    EXPECT_FALSE(isSameMat(a, changed));
    EXPECT_FALSE(isSameMat(a, grey));
    EXPECT_FALSE(isSameMat(a, wider));
    // A view into a larger matrix compares its own pixels only.
    cv::Mat big(64, 80, CV_8UC3, cv::Scalar(10, 20, 30));
    // Rows of big start 240 bytes apart, but the view uses only 192 of them. Comparing the memory
    // as one run would meet these 48 zero bytes after the first row.
    big.colRange(64, 80).setTo(cv::Scalar(0, 0, 0));
    EXPECT_TRUE(isSameMat(a, big.colRange(0, 64)));
}

// A picture with structure at every scale, so that SSIM sees it.
cv::Mat testPicture(int width, int height)
{
    // OpenCV takes rows before columns here and in at(), but x before y in Point, Rect and Size.
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) =
                cv::Vec3b(uchar(x * 255 / width), uchar(y * 255 / height), uchar(((x / 16 + y / 16) % 2) * 200));
    cv::circle(picture, cv::Point(width / 3, height / 2), height / 4, cv::Scalar(0, 0, 255), -1);
    cv::rectangle(picture, cv::Rect(width / 2, height / 5, width / 4, height / 3), cv::Scalar(255, 255, 0), -1);
    return picture;
}

// Fills only the path and the size. The write time is left to the caller, and the cache test sets
// it by hand.
tvexoitem itemOf(const std::string& path)
{
    tvexoitem item;
    item.setPath(widePath(path).c_str());
    item.size = int64_t(testsupport::readFile(path).size());
    return item;
}

TEST(PairScore, CompareImageIdentityRules)
{
    // This is a global that keeps its value after the test, so each test that relies on it sets it
    // again.
    g_use_system_thumb = false;
    std::string dir = testsupport::testDir("compareimage");
    cv::Mat picture = testPicture(640, 480);
    ASSERT_TRUE(cv::imwrite(dir + "/a.png", picture, { cv::IMWRITE_PNG_COMPRESSION, 1 }));
    ASSERT_TRUE(testsupport::writeFile(dir + "/copy.png", testsupport::readFile(dir + "/a.png")));
    // The same pixels in different bytes.
    ASSERT_TRUE(cv::imwrite(dir + "/recompressed.png", picture, { cv::IMWRITE_PNG_COMPRESSION, 9 }));
    // If both compression levels wrote the same bytes, the file would be a plain copy and score
    // 1000, and the 1001 case would test nothing.
    ASSERT_NE(testsupport::readFile(dir + "/a.png"), testsupport::readFile(dir + "/recompressed.png"));
    cv::Mat other = testPicture(640, 480);
    // Flipping both axes turns the picture by 180 degrees. The size stays the same, so the low
    // score has to come from the content and not from the aspect rule.
    cv::flip(other, other, -1);
    ASSERT_TRUE(cv::imwrite(dir + "/other.png", other));
    cv::Mat portrait;
    // 640x480 gives the ratio 1333 and 480x640 gives 750, so the aspect rule leaves at most 1000 *
    // 0.8 = 800, the upper limit in the table.
    cv::resize(picture, portrait, cv::Size(480, 640));
    ASSERT_TRUE(cv::imwrite(dir + "/portrait.png", portrait));

    // Identity gives exact scores: 1000 for equal bytes, 1001 for equal pixels in different bytes.
    // Real comparisons get a range, and an unreadable file gives 0.
    struct {
        const char* b;
        int low, high;
    } cases[] = {
        { "copy.png", 1000, 1000 },
        { "recompressed.png", 1001, 1001 },
        { "other.png", -1000, 600 },
        { "portrait.png", -1000, 800 },  // the aspect rule lowers it
        { "missing.png", 0, 0 },
    };
    tvexoitem a = itemOf(dir + "/a.png");
    for (const auto& c : cases) {
        tvexoitem b = itemOf(dir + "/" + c.b);
        // Starting at -1 shows that compareImage fills in the size of a. That is expected even
        // when b is missing.
        int widthA = -1, heightA = -1, widthB = -1, heightB = -1;
        int score = compareImage(a, b, widthA, heightA, widthB, heightB, TURN_NONE, TURN_NONE);
        EXPECT_GE(score, c.low) << c.b;
        EXPECT_LE(score, c.high) << c.b;
        EXPECT_EQ(widthA, 640);
        EXPECT_EQ(heightA, 480);
    }
}

// The compare cache knows a file by its path, size and write time: a file
// edited or replaced under the same path is scored again.
TEST(PairScore, CompareCacheKeyHoldsSizeAndTime)
{
    g_use_system_thumb = false;
    std::string dir = testsupport::testDir("comparecache");
    ASSERT_TRUE(cv::imwrite(dir + "/a.png", testPicture(320, 240)));
    ASSERT_TRUE(testsupport::writeFile(dir + "/b.png", testsupport::readFile(dir + "/a.png")));
    tvexohashitem a;
    a.item = itemOf(dir + "/a.png");
    // Fixed times make a the older file, which decides the side it takes in the stored pair.
    a.item.time = 100;
    a.width = 320;
    a.height = 240;
    tvexomatch b;
    b.item = itemOf(dir + "/b.png");
    b.item.time = 200;
    b.width = 320;
    b.height = 240;
    // The counter is shared by the whole process, so the test compares against its value at the
    // start instead of expecting absolute numbers.
    std::atomic<int64_t>& scored = searchState().scored;

    int64_t before = scored.load();
    EXPECT_TRUE(findimages_thread::fineCompareImageHandle(1000, 850, &a, &b, TURN_NONE, TURN_NONE, false));
    EXPECT_EQ(scored.load(), before + 1);
    // Both orders are cached.
    tvexohashitem bAsRecord;
    bAsRecord.item = b.item;
    tvexomatch aAsMatch;
    aAsMatch.item = a.item;
    EXPECT_TRUE(findimages_thread::fineCompareImageHandle(1000, 850, &bAsRecord, &aAsMatch, TURN_NONE, TURN_NONE,
                                                          false));
    EXPECT_EQ(scored.load(), before + 1);
    // Another turn is another score.
    findimages_thread::fineCompareImageHandle(1000, 850, &a, &b, TURN_CW, TURN_NONE, false);
    EXPECT_EQ(scored.load(), before + 2);
    // A new write time, then a new size: scored again each time.
    b.item.time = 201;
    findimages_thread::fineCompareImageHandle(1000, 850, &a, &b, TURN_NONE, TURN_NONE, false);
    EXPECT_EQ(scored.load(), before + 3);
    // Only the item changes, not the file on disk: the key is built from the fields handed in.
    b.item.size += 1;
    findimages_thread::fineCompareImageHandle(1000, 850, &a, &b, TURN_NONE, TURN_NONE, false);
    EXPECT_EQ(scored.load(), before + 4);
    // Below the minimum the coarse similarity decides without any scoring.
    b.item.size += 1;
    // The size has just changed again, so no cached score can fit. The steady counter thus shows
    // that 849 against 850 is refused before any scoring.
    EXPECT_FALSE(findimages_thread::fineCompareImageHandle(849, 850, &a, &b, TURN_NONE, TURN_NONE, false));
    EXPECT_EQ(scored.load(), before + 4);

    // Stored once per orientation: the older file first; once b had grown
    // it outranked a and became the original of a second pair.
    tautolock guard(findimages_thread::result_lock());
    std::set<std::pair<std::string, std::string>> stored;
    for (const tvexopair* pair : *findimages_thread::result_getPairList(0))
        stored.insert({ fileNameToBytes(pair->original.path).c_str(), fileNameToBytes(pair->duplicate.path).c_str() });
    std::set<std::pair<std::string, std::string>> expected = { { dir + "/a.png", dir + "/b.png" },
                                                                { dir + "/b.png", dir + "/a.png" } };
    EXPECT_EQ(stored, expected);
    // The results outlive the test, so they are removed for whatever runs next in this process.
    clearResults();
}

} // namespace

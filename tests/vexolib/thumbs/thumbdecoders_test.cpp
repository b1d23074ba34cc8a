// The decoders behind the thumbnail caches: decoder order, the tiny-picture
// rule, transparency, masked ".dat" pictures, HEIC, GIF and PSD, reduced JPEG
// decoding with EXIF orientation, and the aspect fit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <opencv2/imgproc.hpp>
#include "vexolib/thumbfixtures.h"
#include "vexolib/thumbs/tmd5.h"
#include "vexolib/thumbs/vexopictureloader.h"
#include "vexolib/thumbs/vexosystemthumb.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "zarn_common/tansistring.h"

using namespace thumbfixtures;

namespace {

// OpenCV keeps colour channels in blue, green, red order, so (255, 0, 0) is blue. The pixel checks
// below read Vec3b values in the same order.
const cv::Scalar kBlue(255, 0, 0), kRed(0, 0, 255), kGreen(0, 255, 0), kWhite(255, 255, 255);

// Gives each test a desktop cache folder of its own. read() sends a file through readMatFromFile
// and gathers everything it answers, and putDesktopThumbnail() fills the cache by hand, which
// works only after SetUp has named and made the folder.
class ThumbDecoders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty desktop cache unless a test fills it.
        m_cache = pathOf("cache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder carries the test's name, so a thumbnail stored by one test is not found by
        // another.
        mkdir(m_cache.c_str(), 0755);
        // The last argument lets setenv replace a value that is already there, such as the folder
        // of the test that ran before in the same process.
        setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
    }

    // The source sizes start at -1, which no picture can have, so a read that leaves them
    // untouched shows up in a size check.
    struct tread {
        bool ok { false };
        cv::Mat mat;
        int srcWidth { -1 };
        int srcHeight { -1 };
    };
    static tread read(const std::string& path, int order, int width = 64, int height = 64, bool keepAspect = false)
    {
        tread r;
        // With keepAspect false the thumbnail fills the whole width x height box whatever the
        // shape of the source; with true the box is only an upper limit.
        r.ok = readMatFromFile(wide(path).c_str(), false, r.mat, r.srcWidth, r.srcHeight, keepAspect, width, height,
                               order, false, false);
        return r;
    }

    // A desktop-cache thumbnail of `file` in the "normal" folder.
    void putDesktopThumbnail(const std::string& file, const cv::Mat& picture, int64_t mtime)
    {
        std::string uri = freedesktopThumbnailUri(file.c_str());
        std::string folder = m_cache + "/thumbnails";
        // mkdir makes one level at a time, so "thumbnails" has to exist before "normal" can be
        // made inside it.
        mkdir(folder.c_str(), 0755);
        folder += "/normal";
        mkdir(folder.c_str(), 0755);
        std::vector<uint8_t> png;
        cv::imencode(".png", picture, png);
        // a tEXt chunk right after IHDR (8 + 25 bytes)
        std::string text = "Thumb::MTime";
        // In a tEXt chunk a zero byte parts the keyword from its text. It is added as a single
        // char because a std::string built from a literal would end at that byte.
        text += '\0';
        text += std::to_string(mtime);
        std::vector<uint8_t> chunk;
        // PNG numbers are big-endian: the shifts 24, 16, 8, 0 put the highest byte first, so 23
        // becomes 00 00 00 17 in hex.
        auto put32 = [&chunk](uint32_t v) { for (int s = 24; s >= 0; s -= 8) chunk.push_back(uint8_t(v >> s)); };
        // The length counts only the keyword, the zero byte and the text, not the chunk type or
        // the CRC. With a ten-digit time that is 12 + 1 + 10 = 23.
        put32(uint32_t(text.size()));
        std::string body = "tEXt" + text;
        chunk.insert(chunk.end(), body.begin(), body.end());
        put32(0);  // the CRC is not checked by the reader
        // The PNG signature takes 8 bytes, and IHDR takes 4 for its length, 4 for its type, 13 of
        // data and 4 of CRC. Offset 33 is therefore the first place where another chunk may begin.
        png.insert(png.begin() + 33, chunk.begin(), chunk.end());
        // The cache finds a thumbnail by its file name, the MD5 of the file's URI in hex. The URI
        // must be escaped exactly as the lookup does it, or the picture is never found.
        writeBytes(folder + "/" + tmd5::hexOf(uri.data(), uri.size()) + ".png", png);
    }

    // Gives whole seconds, the unit in which putDesktopThumbnail() writes the time into the PNG.
    static int64_t mtimeOf(const std::string& path)
    {
        struct stat st;
        stat(path.c_str(), &st);
        return st.st_mtim.tv_sec;
    }

    std::string m_cache;
};

// The smaller of the two scales decides: 300 x 100 into 64 x 10 is bound by the height, 10 / 100,
// and gives 30 x 10. Small pictures are enlarged, as 7 x 3 becoming 64 x 27 shows, and a source
// with a zero side gives 0 x 0.
TEST(AspectFit, Table)
{
    struct tcase {
        int W, H, w, h, outW, outH;
    } cases[] = {
        { 200, 100, 64, 64, 64, 32 }, { 100, 200, 64, 64, 32, 64 }, { 1920, 1080, 256, 256, 256, 144 },
        { 1080, 1920, 256, 256, 144, 256 }, { 100, 100, 64, 32, 32, 32 }, { 300, 100, 64, 10, 30, 10 },
        { 100, 300, 10, 64, 10, 30 }, { 0, 50, 64, 64, 0, 0 }, { 50, 0, 64, 64, 0, 0 }, { 7, 3, 64, 64, 64, 27 },
    };
    for (const tcase& c : cases) {
        cv::Size size = aspectFitSize(c.W, c.H, c.w, c.h);
        EXPECT_EQ(size, cv::Size(c.outW, c.outH)) << c.W << "x" << c.H << " into " << c.w << "x" << c.h;
    }
}

// Both reduced sides must still be at least twice the thumbnail's, and a reduced side is rounded
// up. For a 64 target the limit is 128: 1023 / 8 = 127.9 counts as 128 and allows 8, while 1015 /
// 8 = 126.9 counts as 127 and falls back to 4. Without a target size nothing is reduced.
TEST(JpegReduction, LargestThatKeepsTwiceTheTarget)
{
    struct tcase {
        int width, height, thumbWidth, thumbHeight, reduction;
    } cases[] = {
        { 4000, 3000, 64, 64, 8 }, { 2000, 1000, 64, 64, 4 }, { 1000, 1000, 64, 64, 4 }, { 500, 300, 64, 64, 2 },
        { 200, 200, 64, 64, 1 }, { 1920, 1080, 256, 144, 2 }, { 1024, 1024, 64, 64, 8 }, { 1023, 1023, 64, 64, 8 },
        { 1015, 1015, 64, 64, 4 }, { 4000, 3000, 0, 0, 1 },
    };
    for (const tcase& c : cases)
        EXPECT_EQ(chooseJpegReduction(c.width, c.height, c.thumbWidth, c.thumbHeight), c.reduction)
            << c.width << "x" << c.height;
}

TEST_F(ThumbDecoders, EveryOrderReadsAPlainPicture)
{
    std::string path = writePicture("plain.png", twoColourPicture(200, 100, kBlue, kRed));
    for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
        tread r = read(path, order);
        ASSERT_TRUE(r.ok) << order;
        EXPECT_EQ(r.mat.size(), cv::Size(64, 64));
        EXPECT_EQ(r.mat.type(), CV_8UC3);
        EXPECT_EQ(r.srcWidth, 200);
        EXPECT_EQ(r.srcHeight, 100);
        // at() takes the row first, then the column. Columns 4 and 60 lie well inside the left and
        // right halves, away from the blended seam in the middle.
        EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(32, 4), kBlue));
        EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(32, 60), kRed));
    }
    // Order 2 asks for the system thumbnail only, and there is none.
    tread r = read(path, THUMB_ORDER_SYSTEM_ONLY);
    EXPECT_FALSE(r.ok);
    // A failed read must also leave the picture empty, so a caller that looks only at the Mat sees
    // the failure too.
    EXPECT_TRUE(r.mat.empty());
}

TEST_F(ThumbDecoders, KeepAspectFitsTheSourceSize)
{
    std::string path = writePicture("wide.jpg", twoColourPicture(400, 100, kBlue, kRed));
    tread r = read(path, THUMB_ORDER_SYSTEM_FIRST, 64, 64, true);
    ASSERT_TRUE(r.ok);
    // 400 x 100 is bound by its width: 64 / 400 = 0.16, and 100 * 0.16 = 16 rows. The reported
    // source size stays that of the file.
    EXPECT_EQ(r.mat.size(), cv::Size(64, 16));
    EXPECT_EQ(r.srcWidth, 400);
    EXPECT_EQ(r.srcHeight, 100);
}

// A picture is refused as soon as one side is below 5 pixels, so 5 x 5 passes and 5 x 4 does not.
// With order 0 the refusal is final: the read fails and does not go on to the decoder that order 1
// uses.
TEST_F(ThumbDecoders, TinyPicturesAreRefusedByTheLoaderOnly)
{
    struct tcase {
        int width, height;
        bool refused;
    } cases[] = { { 4, 200, true }, { 200, 4, true }, { 5, 5, false }, { 5, 4, true }, { 6, 5, false } };
    for (const tcase& c : cases) {
        // The size is part of the name, so each case has its own file. The cv::Mat constructor
        // takes rows before columns, hence height first.
        std::string path = writePicture("tiny" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png",
                                        cv::Mat(c.height, c.width, CV_8UC3, kGreen));
        EXPECT_EQ(isTooSmallPicture(c.width, c.height), c.refused);
        tread first = read(path, THUMB_ORDER_SYSTEM_FIRST);
        EXPECT_EQ(first.ok, !c.refused) << c.width << "x" << c.height;
        // Order 1 goes straight to cv::imread, which takes any size.
        tread last = read(path, THUMB_ORDER_SYSTEM_LAST);
        ASSERT_TRUE(last.ok);
        EXPECT_EQ(last.mat.size(), cv::Size(64, 64));
        EXPECT_EQ(last.srcWidth, c.width);
        EXPECT_EQ(last.srcHeight, c.height);
    }
}

TEST_F(ThumbDecoders, TransparencyIsLaidOverWhite)
{
    // The clear pixels have black as their colour, so a decoder that merely dropped the alpha
    // channel would show black where white is expected.
    cv::Mat picture(80, 80, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    picture(cv::Rect(0, 0, 40, 80)).setTo(cv::Scalar(0, 0, 255, 255));   // opaque red left
    picture(cv::Rect(40, 40, 40, 40)).setTo(cv::Scalar(0, 0, 0, 128));   // half-transparent black
    std::string path = writePicture("alpha.png", picture);
    tread r = read(path, THUMB_ORDER_SYSTEM_FIRST);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(10, 10), kRed, 4));
    EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(10, 54), kWhite, 4));
    // Black with alpha 128 over white leaves 255 * (1 - 128 / 255) = 127 in each channel. Point 54
    // of 64 comes from about 67 of 80 in the source, inside the half-transparent corner.
    EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(54, 54), cv::Scalar(127, 127, 127), 4));
}

// Calls loadPictureThumb directly, so a failure of this loader cannot be hidden by another decoder
// that readMatFromFile might turn to. Whatever the depth and channel count of the file, callers
// get CV_8UC3.
TEST_F(ThumbDecoders, SixteenBitAndGreyPicturesBecomeEightBitColour)
{
    cv::Mat deep(60, 60, CV_16UC3, cv::Scalar(65535, 0, 32768));
    cv::Mat grey(60, 60, CV_8UC1, cv::Scalar(100));
    for (const auto& fixture : { std::make_pair(std::string("deep.png"), deep), std::make_pair(std::string("grey.png"), grey) }) {
        cv::Mat thumb;
        int width = 0, height = 0;
        ASSERT_EQ(loadPictureThumb(wide(writePicture(fixture.first, fixture.second)).c_str(), 64, 64, false, thumb, width,
                                   height),
                  PICTURE_LOADED);
        EXPECT_EQ(thumb.type(), CV_8UC3);
        EXPECT_EQ(cv::Size(width, height), cv::Size(60, 60));
    }
}

TEST_F(ThumbDecoders, JpegHeaderGivesTheSourceSizeOfAReducedDecode)
{
    std::string path = writePicture("big.jpg", twoColourPicture(2000, 1000, kBlue, kRed));
    std::vector<uint8_t> bytes = readBytes(path);
    int width = 0, height = 0;
    ASSERT_TRUE(readJpegHeaderSize(bytes.data(), bytes.size(), width, height));
    EXPECT_EQ(cv::Size(width, height), cv::Size(2000, 1000));
    cv::Mat thumb;
    // For a 64 x 64 thumbnail a 2000 x 1000 JPEG may be decoded at a quarter, 500 x 250. The
    // source size therefore has to come from the header and not from the decoded picture.
    ASSERT_EQ(loadPictureThumb(wide(path).c_str(), 64, 64, false, thumb, width, height), PICTURE_LOADED);
    EXPECT_EQ(cv::Size(width, height), cv::Size(2000, 1000));
    EXPECT_EQ(thumb.size(), cv::Size(64, 64));
    // Given only the first 100 bytes, the reader must answer false instead of looking past the
    // length it was told.
    EXPECT_FALSE(readJpegHeaderSize(bytes.data(), 100, width, height));
}

// Orientation 6 shows the stored picture turned 90 degrees clockwise: the
// stored left (blue) half ends up on top. Turned once, not twice.
TEST_F(ThumbDecoders, ExifOrientationTurnsAJpegOnce)
{
    ASSERT_EQ(run({ "exiftool", "-ver" }), 0) << "exiftool missing";
    std::string path = writePicture("turned.jpg", twoColourPicture(1600, 800, kBlue, kRed));
    // With -n exiftool takes 6 as the raw tag value and not as a description, and
    // -overwrite_original keeps it from leaving a backup copy beside the picture.
    ASSERT_EQ(run({ "exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", path }), 0);
    for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
        tread r = read(path, order);
        ASSERT_TRUE(r.ok);
        // Row 4 is near the top and row 60 near the bottom. A picture turned twice would have its
        // halves side by side again, and column 32 would fall on the seam.
        EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(4, 32), kBlue)) << order;
        EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(60, 32), kRed)) << order;
    }
    tread r = read(path, THUMB_ORDER_SYSTEM_FIRST);
    // The source size is the one after the turn: 1600 x 800 on disk is reported as 800 x 1600.
    EXPECT_EQ(cv::Size(r.srcWidth, r.srcHeight), cv::Size(800, 1600));
}

TEST_F(ThumbDecoders, HeicGifAndPsdTakeTheirOwnDecoders)
{
    cv::Mat picture = twoColourPicture(120, 80, kBlue, kRed);
    std::string png = writePicture("source.png", picture);
    // The PSD is written by the fixture code itself, while the other two files need outside tools.
    // They join the list only when their tool succeeds, and the count of 3 below turns a missing
    // one into a failure.
    std::vector<std::string> files { writePsd("layers.psd", picture) };
    if (run({ "heif-enc", "-q", "90", "-o", pathOf("photo.heic"), png }) == 0)
        files.push_back(pathOf("photo.heic"));
    if (run({ "ffmpeg", "-v", "quiet", "-y", "-i", png, pathOf("anim.gif") }) == 0)
        files.push_back(pathOf("anim.gif"));
    ASSERT_EQ(files.size(), 3u) << "heif-enc or ffmpeg failed";
    for (const std::string& file : files)
        for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
            tread r = read(file, order);
            ASSERT_TRUE(r.ok) << file << " order " << order;
            EXPECT_EQ(cv::Size(r.srcWidth, r.srcHeight), cv::Size(120, 80)) << file;
            // The wide tolerance of 40 leaves room for lossy HEIC coding and for the limited
            // palette of a GIF.
            EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(32, 4), kBlue, 40)) << file;
            EXPECT_TRUE(near(r.mat.at<cv::Vec3b>(32, 60), kRed, 40)) << file;
        }
}

TEST_F(ThumbDecoders, UnreadableFilesGiveNothing)
{
    writeBytes(pathOf("empty.jpg"), {});
    // 3000 equal bytes carry no PNG signature, so the file's extension alone must not make it
    // count as a picture.
    writeBytes(pathOf("noise.png"), std::vector<uint8_t>(3000, 0x37));
    std::vector<uint8_t> jpeg = readBytes(writePicture("whole.jpg", cv::Mat(300, 300, CV_8UC3, kGreen)));
    // The first 120 bytes keep the JPEG's opening markers, so the file still looks like a JPEG but
    // holds no picture that can be decoded.
    jpeg.resize(120);
    writeBytes(pathOf("cut.jpg"), jpeg);
    for (const char* name : { "empty.jpg", "noise.png", "cut.jpg", "missing.jpg" })
        for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
            tread r = read(pathOf(name), order);
            EXPECT_FALSE(r.ok) << name;
            EXPECT_TRUE(r.mat.empty()) << name;
        }
}

TEST_F(ThumbDecoders, DesktopThumbnailComesFirstOnlyWhenItsTimeMatches)
{
    std::string path = writePicture("withthumb.png", cv::Mat(300, 200, CV_8UC3, kBlue));
    // The picture is blue and the cached thumbnail red, so the two could not be confused. The
    // stored time equals the file's own, which is what makes the thumbnail valid.
    putDesktopThumbnail(path, cv::Mat(192, 128, CV_8UC3, kRed), mtimeOf(path));
    cv::Mat thumb = GetThumbnailEx(wide(path).c_str(), 64);
    ASSERT_FALSE(thumb.empty());
    // cv::Mat(192, 128) is 128 wide and 192 high. Fitted into 64 the height decides: 128 * 64 /
    // 192 = 42.67, cut down to 42.
    EXPECT_EQ(thumb.size(), cv::Size(42, 64));
    // A thumbnail of the larger folders only serves larger requests.
    EXPECT_TRUE(GetThumbnailEx(wide(path).c_str(), 200).empty());

    std::string stale = writePicture("stale.png", cv::Mat(300, 200, CV_8UC3, kBlue));
    // Ten seconds off stands for a picture that was changed after its thumbnail was made; such a
    // thumbnail must be ignored.
    putDesktopThumbnail(stale, cv::Mat(192, 128, CV_8UC3, kRed), mtimeOf(stale) - 10);
    EXPECT_TRUE(GetThumbnailEx(wide(stale).c_str(), 64).empty());
}

// These texts are hashed into cache file names, so one character escaped differently gives another
// digest and the thumbnail is missed. Slashes stay, hex digits are upper case, and a non-ASCII
// letter is escaped byte by byte, as the three UTF-8 bytes E5 9B BE show.
TEST(FreedesktopThumbnails, UriAndNameFollowTheThumbnailers)
{
    EXPECT_EQ(freedesktopThumbnailUri("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
    EXPECT_EQ(freedesktopThumbnailUri("/a b/c#d%e?f[g]"), "file:///a%20b/c%23d%25e%3Ff%5Bg%5D");
    EXPECT_EQ(freedesktopThumbnailUri("/x/\xE5\x9B\xBE.jpg"), "file:///x/%E5%9B%BE.jpg");
    EXPECT_EQ(freedesktopThumbnailUri("/k/!$&'()*+,-.:=@_~"), "file:///k/!$&'()*+,-.:=@_~");
    // The MD5 of the example URI that the freedesktop.org thumbnail standard gives.
    std::string uri = "file:///home/jens/photos/me.png";
    EXPECT_EQ(tmd5::hexOf(uri.data(), uri.size()), "c6ee772d9e49320e97ec29a7eb5b1697");
}

// MD5 works on blocks of 64 bytes. The empty text is padding alone, the two short ones fit into
// one block, and 1000 bytes make 15 full blocks with 40 bytes left over.
TEST(Md5, KnownDigests)
{
    struct tcase {
        std::string text, digest;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6" },
        { std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8" },
    };
    for (const tcase& c : cases)
        EXPECT_EQ(tmd5::hexOf(c.text.data(), c.text.size()), c.digest) << c.text.size();
}

// Orientations 1 to 4 keep the 3 x 2 shape, while 5 to 8 swap the sides. For 6, a clockwise
// quarter turn, the first column read upwards becomes the first row: 10, 0.
TEST(ExifOrientation, TableOfTurnsAndMirrors)
{
    // 2 x 3 picture, pixel value = 10 * row + column
    cv::Mat picture = (cv::Mat_<uint8_t>(2, 3) << 0, 1, 2, 10, 11, 12);
    struct tcase {
        int orientation;
        std::vector<uint8_t> rows;
        int width;
    } cases[] = {
        { 1, { 0, 1, 2, 10, 11, 12 }, 3 }, { 2, { 2, 1, 0, 12, 11, 10 }, 3 }, { 3, { 12, 11, 10, 2, 1, 0 }, 3 },
        { 4, { 10, 11, 12, 0, 1, 2 }, 3 }, { 5, { 0, 10, 1, 11, 2, 12 }, 2 }, { 6, { 10, 0, 11, 1, 12, 2 }, 2 },
        { 7, { 12, 2, 11, 1, 10, 0 }, 2 }, { 8, { 2, 12, 1, 11, 0, 10 }, 2 },
    };
    for (const tcase& c : cases) {
        // applyExifOrientation changes the Mat it is given, so each case starts from a fresh copy;
        // otherwise the turns would add up.
        cv::Mat turned = picture.clone();
        applyExifOrientation(turned, c.orientation);
        // Both shapes hold six values, so the list alone would not tell a 2 x 3 result from a 3 x
        // 2 one. The width is checked first.
        ASSERT_EQ(turned.cols, c.width) << c.orientation;
        std::vector<uint8_t> values(turned.begin<uint8_t>(), turned.end<uint8_t>());
        EXPECT_EQ(values, c.rows) << c.orientation;
    }
}

// A PNG without the wanted keyword and data that is no PNG at all get the same answer, an empty
// string, so callers need only one check.
TEST(PngText, ReadsTextChunksOnly)
{
    std::vector<uint8_t> png;
    cv::imencode(".png", cv::Mat(4, 4, CV_8UC3, kRed), png);
    EXPECT_EQ(readPngTextChunk(png, "Thumb::MTime"), "");
    std::vector<uint8_t> notPng(100, 7);
    EXPECT_EQ(readPngTextChunk(notPng, "Thumb::MTime"), "");
}

} // namespace

// Crafted files on the search's default road: text chunks of desktop
// thumbnails that lie about their layout, FIFOs where files are expected, and
// headers of a few bytes that declare pictures of gigabytes. Nothing may
// crash, block or take memory without bound.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <future>
#include "vexolib/core/filekinds.h"
#include "vexolib/thumbfixtures.h"
#include "vexolib/bombfixtures.h"
#include "vexolib/logcapture.h"
#include "vexolib/thumbs/tdecodepermit.h"
#include "vexolib/thumbs/tmd5.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/thumbs/vexopictureloader.h"
#include "vexolib/thumbs/vexosystemthumb.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "zarn_common/tfileutils.h"

using namespace bombfixtures;
using namespace thumbfixtures;

namespace {

// Feeds damaged or misleading files to the picture readers and checks that they come back with
// nothing instead of hanging, overrunning or allocating what a header claims. Text chunks are
// built byte by byte, FIFO tests run the reader on a second thread with a way to free it, and the
// limit tests watch tdecodepermit's budget and the log. The budget, the log level and
// XDG_CACHE_HOME are shared by the whole process, so a change to one reaches the tests that run
// later.
const cv::Scalar kRed(0, 0, 255);

// A PNG stream with one more chunk after IHDR (8 + 25 bytes); its CRC is not
// checked by the reader.
std::vector<uint8_t> pngWithChunk(const std::string& type, const std::string& data, uint32_t declaredLength)
{
    std::vector<uint8_t> png;
    cv::imencode(".png", cv::Mat(4, 4, CV_8UC3, kRed), png);
    std::vector<uint8_t> chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(uint8_t(declaredLength >> shift));
    std::string body = type + data;
    chunk.insert(chunk.end(), body.begin(), body.end());
    chunk.insert(chunk.end(), 4, 0);
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

std::vector<uint8_t> pngWithChunk(const std::string& type, const std::string& data)
{
    return pngWithChunk(type, data, uint32_t(data.size()));
}

TEST(PngTextChunk, MalformedChunksGiveNothingAndNeverReadPastTheirEnd)
{
    // The length is given because the keyword's closing NUL is part of the key: 12 letters and the
    // NUL make 13. Without it the string would end before the NUL.
    const std::string key("Thumb::MTime\0", 13);
    struct tcase {
        const char* what;
        std::vector<uint8_t> png;
        const char* value;
    } cases[] = {
        { "tEXt", pngWithChunk("tEXt", key + "1234"), "1234" },
        { "iTXt", pngWithChunk("iTXt", key + std::string("\0\0en\0\0", 6) + "1234"), "1234" },
        { "iTXt compressed", pngWithChunk("iTXt", key + std::string("\1\0\0\0", 4) + "x"), "" },
        // The flags, then neither the language nor the translated keyword ends.
        { "iTXt without NUL", pngWithChunk("iTXt", key + std::string("\0\0", 2) + std::string(64, 'A')), "" },
        { "iTXt with one NUL", pngWithChunk("iTXt", key + std::string("\0\0en\0", 5) + "1234"), "" },
        { "iTXt ending at the flags", pngWithChunk("iTXt", key + std::string("\0\0", 2)), "" },
        { "iTXt ending at the keyword", pngWithChunk("iTXt", key), "" },
        { "length beyond the stream", pngWithChunk("tEXt", key + "1234", 0x7FFFFFF0u), "" },
    };
    for (const tcase& c : cases) {
        // An exact-size copy, so a read past the end is an AddressSanitizer report.
        std::vector<uint8_t> png(c.png.begin(), c.png.end());
        EXPECT_EQ(readPngTextChunk(png, "Thumb::MTime"), c.value) << c.what;
        // Ends the stream two bytes after the keyword: 33 bytes up to the end of IHDR, 8 for
        // length and type, 13 for the key, then 2. The result does not matter here, only that
        // nothing is read beyond the cut.
        std::vector<uint8_t> cut(c.png.begin(), c.png.begin() + 33 + 8 + 13 + 2);
        readPngTextChunk(cut, "Thumb::MTime");
    }
}

// Runs `work` on another thread. When it does not come back, `release`
// unblocks it (by opening the FIFO's other end) so the test can fail cleanly.
bool finishesWithoutBlocking(const std::function<void()>& work, const std::function<void()>& release)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    release();
    done.wait();
    return false;
}

class Fifos : public ::testing::Test {
protected:
    // A FIFO at `path`; the release opens and closes its writing end, which
    // ends a reader's wait for a writer.
    static std::function<void()> makeFifo(const std::string& path)
    {
        unlink(path.c_str());
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        return [path] {
            // With O_NONBLOCK this open fails at once when no reader is there, instead of waiting
            // for one. When it succeeds, a reader stuck in open goes on, and the close then gives
            // it the end of the file.
            int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        };
    }
};

TEST_F(Fifos, ASearchedFileReplacedByAFifoGivesNoThumbnail)
{
    std::string path = pathOf("fifo-photo.jpg");
    auto release = makeFifo(path);
    // The order decides whether the system thumbnail is tried before or after the other ways, so
    // both are run to reach the FIFO by either road.
    for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
        // Starts as true, so the false expected below can only come from the reader.
        bool ok = true;
        EXPECT_TRUE(finishesWithoutBlocking(
            [&] {
                cv::Mat mat;
                int width = 0, height = 0;
                ok = readMatFromFile(wide(path).c_str(), false, mat, width, height, false, 64, 64, order, false, false);
            },
            release))
            << "order " << order;
        EXPECT_FALSE(ok);
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(tfileutils::readRegularFile(path.c_str(), 100, bytes));
    // A refused file gives -1, so there is no descriptor to close.
    EXPECT_EQ(tfileutils::openRegularFile(path.c_str()), -1);
}

TEST_F(Fifos, AVideoReplacedByAFifoGivesNoFrame)
{
    std::string path = pathOf("fifo-clip.mp4");
    auto release = makeFifo(path);
    bool ok = true;
    EXPECT_TRUE(finishesWithoutBlocking(
        [&] {
            cv::Mat mat;
            int width = 0, height = 0;
            ok = readMatFromFile(wide(path).c_str(), true, mat, width, height, false, 64, 64, 1, false, false);
        },
        release));
    EXPECT_FALSE(ok);
}

TEST_F(Fifos, ADesktopThumbnailThatIsAFifoIsPassedOver)
{
    std::string cache = pathOf("fifo-cache");
    mkdir(cache.c_str(), 0755);
    mkdir((cache + "/thumbnails").c_str(), 0755);
    mkdir((cache + "/thumbnails/normal").c_str(), 0755);
    // Sends the lookup of desktop thumbnails to the test's own folder. It is unset at the end so
    // that later tests do not search there.
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::string picture = writePicture("fifo-thumbed.png", cv::Mat(300, 200, CV_8UC3, kRed));
    std::string uri = freedesktopThumbnailUri(picture.c_str());
    // Desktop thumbnails are named by the MD5 of the file's URI. The name has to match, or the
    // FIFO would never be found and the test would pass without trying it.
    auto release = makeFifo(cache + "/thumbnails/normal/" + tmd5::hexOf(uri.data(), uri.size()) + ".png");
    cv::Mat thumb;
    EXPECT_TRUE(finishesWithoutBlocking([&] { thumb = GetThumbnailEx(wide(picture).c_str(), 64); }, release));
    EXPECT_TRUE(thumb.empty());
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(Fifos, ACachedThumbFileThatIsAFifoIsPassedOver)
{
    std::string path = pathOf("fifo-thumbfile");
    auto release = makeFifo(path);
    cv::Mat thumb;
    EXPECT_TRUE(finishesWithoutBlocking([&] { thumb = tvexodb::getThumbMatFromCache(wide(path), 64, 64); }, release));
    EXPECT_TRUE(thumb.empty());
}

TEST_F(Fifos, AMaskedPictureSniffOfAFifoFindsNothing)
{
    std::string folder = pathOf("FileStorage");
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/fifo.dat";
    auto release = makeFifo(path);
    // Neither null nor a picture type, so the null at the end shows that the function ran and gave
    // an answer.
    const char* type = "unset";
    EXPECT_TRUE(finishesWithoutBlocking([&] { type = isWeChatDatFile(wide(path).c_str(), nullptr); }, release));
    EXPECT_EQ(type, nullptr);
}

TEST(DecodeLimits, HeadersDeclaringHugePicturesAreReadAndRefusedOnceEach)
{
    // The inner call sets the budget to 0 and returns the old value, which the outer call puts
    // back, so the budget itself ends up unchanged.
    tdecodepermit::setBudget(tdecodepermit::setBudget(0)); // forgets earlier refusals
    std::string folder = pathOf("bombs");
    mkdir(folder.c_str(), 0755);
    tlogcapture log(folder);
    for (const tbomb& bomb : bombs()) {
        tpictureheader header;
        // Reading the header must succeed even for a huge picture, since the refusal rests on the
        // size found there.
        ASSERT_TRUE(readPictureHeader(bomb.bytes.data(), bomb.bytes.size(), header)) << bomb.name;
        EXPECT_EQ(cv::Size(header.width, header.height), cv::Size(bomb.width, bomb.height)) << bomb.name;
        std::string path = folder + "/" + bomb.name;
        writeBytes(path, bomb.bytes);
        for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
            cv::Mat mat;
            int width = 0, height = 0;
            EXPECT_FALSE(readMatFromFile(wide(path).c_str(), false, mat, width, height, false, 64, 64, order, false,
                                         false))
                << bomb.name;
        }
        // The third attempt on the same file, after one for each order.
        cv::Mat own;
        loadFileDataAsMat(own, wide(path).c_str());
        EXPECT_TRUE(own.empty()) << bomb.name;
        std::string line = "picture too large, not decoded:" + path + "," + std::to_string(bomb.width) + "x"
                         + std::to_string(bomb.height);
        // Three attempts leave one line, so a file that is met again and again does not fill the
        // log.
        EXPECT_EQ(log.count(line), 1) << log.text();
    }
    // A refused picture must not leave any bytes reserved, or later pictures would find less room.
    EXPECT_EQ(tdecodepermit::bytesInFlight(), 0);
}

TEST(DecodeLimits, ThePictureFitsTheBudgetOrIsRefused)
{
    std::vector<uint8_t> png;
    cv::imencode(".png", cv::Mat(600, 800, CV_8UC4, cv::Scalar(1, 2, 3, 4)), png);
    tpictureheader header;
    ASSERT_TRUE(readPictureHeader(png.data(), png.size(), header));
    EXPECT_EQ(header.channels, 4);
    int64_t bytes = tdecodepermit::estimateBytes(header, 1);
    // At least 800 x 600 x 7, that is 3,360,000 bytes.
    EXPECT_GE(bytes, int64_t(800) * 600 * 7);
    // The budget equals the estimate exactly, which must still be granted; one byte less, further
    // down, must be refused. The old budget is kept to be put back.
    int64_t previous = tdecodepermit::setBudget(bytes);
    {
        // The permit holds its bytes for as long as it lives. The block ends it, and the count
        // must then be back at 0.
        tdecodepermit permit(u"fits.png", png.data(), png.size());
        EXPECT_TRUE(permit.granted());
        EXPECT_EQ(tdecodepermit::bytesInFlight(), bytes);
    }
    EXPECT_EQ(tdecodepermit::bytesInFlight(), 0);
    tdecodepermit::setBudget(bytes - 1);
    EXPECT_FALSE(tdecodepermit(u"over.png", png.data(), png.size()).granted());
    tdecodepermit::setBudget(previous);
    // A reduced JPEG decode needs a fraction of the full one.
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(800, 800, CV_8UC3, kRed), jpeg);
    ASSERT_TRUE(readPictureHeader(jpeg.data(), jpeg.size(), header));
    // A reduction by 8 applies to both directions: 800 by 800 becomes 100 by 100, a 64th of the
    // pixels. 800 divides evenly by 8, so the equality is exact.
    EXPECT_EQ(tdecodepermit::estimateBytes(header, 8) * 64, tdecodepermit::estimateBytes(header, 1));
}

TEST(DecoderMessages, GoToTheLogAtTheDebugLevelNotToTheTerminal)
{
    std::string folder = pathOf("messages");
    mkdir(folder.c_str(), 0755);
    std::vector<uint8_t> jpeg, png;
    // Noise compresses badly, so the JPEG stays long enough to lose 4000 bytes and still hold a
    // good part of the picture.
    cv::Mat noise(300, 300, CV_8UC3);
    cv::randu(noise, 0, 255);
    cv::imencode(".jpg", noise, jpeg);
    jpeg.resize(jpeg.size() - 4000);
    png = pngWithChunk("tEXt", "Comment\0bad CRC"); // CRC 0
    tlogcapture log(folder);
    ::testing::internal::CaptureStderr();
    // By path: libjpeg's own file source warns of the early end.
    writeBytes(folder + "/cut.jpg", jpeg);
    cv::Mat cut = cv::imread(folder + "/cut.jpg");
    cv::Mat text = cv::imdecode(png, cv::IMREAD_COLOR);
    cv::Mat none = cv::imread(folder + "/missing.png");
    std::string terminal = ::testing::internal::GetCapturedStderr();
    // A file cut short still gives a picture, so the message is a warning and not a failed decode.
    EXPECT_FALSE(cut.empty());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(terminal, "");
    EXPECT_TRUE(log.has("Premature end of JPEG file")) << log.text();
    EXPECT_TRUE(log.has("warning:tEXt: CRC error")) << log.text();
    EXPECT_TRUE(log.has("can't open/read file")) << log.text();
    g_mlogLevel = MLOG_INFO;
    cv::imread(folder + "/cut.jpg");
    // The first reading logged the line at the debug level. The second, at MLOG_INFO, must add
    // none, so the count stays at 1.
    EXPECT_EQ(log.count("Premature end of JPEG file"), 1) << "a debug line";
}

} // namespace

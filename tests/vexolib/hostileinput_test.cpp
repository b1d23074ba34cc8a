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
#include "thumbfixtures.h"
#include "logcapture.h"
#include "vexolib/tdecodepermit.h"
#include "vexolib/tmd5.h"
#include "vexolib/tvexodb.h"
#include "vexolib/vexopictureloader.h"
#include "vexolib/vexosystemthumb.h"
#include "vexolib/vexothumbcache.h"
#include "vexolib/vexothumbdecoders.h"
#include "zarn_common/tfileutils.h"

using namespace thumbfixtures;

namespace {

const cv::Scalar kRed(0, 0, 255);

// A PNG stream with one more chunk after IHDR (8 + 25 bytes); its CRC is not
// checked by the reader.
std::vector<uint8_t> pngWithChunk(const std::string& type, const std::string& data, uint32_t declaredLength)
{
    // declaredLength is written as given and may disagree with the data, which is how a test makes
    // a chunk that claims to run past the stream.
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
    // The length is passed because the key contains its terminating NUL: 12 characters plus 1. In
    // an iTXt chunk the key is followed by a compression flag, a method byte, a language ending in
    // NUL, a translated keyword ending in NUL, and then the text; the iTXt cases below set the
    // flag or stop at different points of that layout.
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
        // Cuts the stream 2 bytes after the key: 33 + 8 for length and type + 13 + 2 = 56 bytes.
        // The chunk still declares its full length, so the reader has to stop at the end of the
        // stream; only that is tested here, not the value.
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
    // The wait must come before the return, because work may refer to local variables of the
    // caller that the thread is still using.
    done.wait();
    return false;
}

class Fifos : public ::testing::Test {
protected:
    // A FIFO at `path`; the release opens and closes its writing end, which
    // ends a reader's wait for a writer.
    static std::function<void()> makeFifo(const std::string& path)
    {
        // Removes a FIFO left by an earlier run, since mkfifo fails when the path exists.
        unlink(path.c_str());
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        return [path] {
            // O_NONBLOCK makes this open fail at once when no reader is there. With a reader
            // waiting it succeeds, and closing the descriptor then gives that reader end of file.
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
    for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
        // Starts as true so that the check below passes only if the call really reported failure.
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
    EXPECT_EQ(tfileutils::openRegularFile(path.c_str()), -1);
}

TEST_F(Fifos, ADesktopThumbnailThatIsAFifoIsPassedOver)
{
    std::string cache = pathOf("fifo-cache");
    mkdir(cache.c_str(), 0755);
    mkdir((cache + "/thumbnails").c_str(), 0755);
    mkdir((cache + "/thumbnails/normal").c_str(), 0755);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::string picture = writePicture("fifo-thumbed.png", cv::Mat(300, 200, CV_8UC3, kRed));
    std::string uri = freedesktopThumbnailUri(picture.c_str());
    // The freedesktop scheme names a thumbnail after the MD5 of the file's URI, so the FIFO sits
    // exactly where the lookup for this picture goes. XDG_CACHE_HOME has to be set before that
    // lookup.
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
    const char* type = "unset";
    EXPECT_TRUE(finishesWithoutBlocking([&] { type = isWeChatDatFile(wide(path).c_str(), nullptr); }, release));
    EXPECT_EQ(type, nullptr);
}

// Keeps the low 16 bits only, low byte first: 12000 is 0x2EE0 and becomes E0 2E.
void put16le(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), { uint8_t(v), uint8_t(v >> 8) }); }
void put32le(std::vector<uint8_t>& out, uint32_t v)
{
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
void put32be(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
void putText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The CRC-32 that PNG uses, computed bit by bit. 0u - (crc & 1) is all ones when the lowest bit is
// set and zero otherwise, so the polynomial is mixed in without a branch.
uint32_t crc32Of(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putPngChunk(std::vector<uint8_t>& png, const std::string& type, const std::vector<uint8_t>& data)
{
    put32be(png, uint32_t(data.size()));
    // Taken after the length is written, because a PNG chunk's CRC covers the type and the data
    // but not the length.
    size_t start = png.size();
    putText(png, type);
    png.insert(png.end(), data.begin(), data.end());
    put32be(png, crc32Of(png.data() + start, png.size() - start));
}

// Grey 8-bit: IHDR with good CRCs, an empty zlib stream, IEND.
std::vector<uint8_t> pngBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' }, ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), { 8, 0, 0, 0, 0 });
    putPngChunk(png, "IHDR", ihdr);
    putPngChunk(png, "IDAT", { 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 });
    putPngChunk(png, "IEND", {});
    return png;
}

// A 1 x 1 image on a canvas of width x height.
std::vector<uint8_t> gifBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> gif;
    putText(gif, "GIF89a");
    put16le(gif, width);
    put16le(gif, height);
    gif.insert(gif.end(), { 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B });
    return gif;
}

// A real small progressive JPEG whose frame header claims width x height.
std::vector<uint8_t> progressiveJpegBomb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, kRed), jpeg, { cv::IMWRITE_JPEG_PROGRESSIVE, 1 });
    // Starts after the two-byte start marker, and i + 9 < size keeps the writes up to i + 8 in
    // bounds. FF C2 marks a progressive frame; two length bytes and one precision byte follow,
    // then height before width, high byte first, so 20000 is written as 4E 20.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

std::vector<uint8_t> bmpBomb(uint32_t width, uint32_t height)
{
    // The file ends where its pixels would start: 14 + 40 header bytes make 54, and both the file
    // size and the pixel offset say so. The calls below write 30 bytes, and resize adds the
    // remaining 24 as zeros.
    std::vector<uint8_t> bmp;
    putText(bmp, "BM");
    put32le(bmp, 54);
    put32le(bmp, 0);
    put32le(bmp, 54);
    put32le(bmp, 40);
    put32le(bmp, width);
    put32le(bmp, height);
    put16le(bmp, 1);
    put16le(bmp, 24);
    bmp.resize(54, 0);
    return bmp;
}

std::vector<uint8_t> webpBomb(uint32_t width, uint32_t height)
{
    // The RIFF size 22 is 4 for WEBP, 8 for the chunk's name and length, and 10 for its content: 4
    // bytes of flags and two 3-byte sides. VP8X stores each side minus one, so 16384 is written as
    // FF 3F 00.
    std::vector<uint8_t> webp;
    putText(webp, "RIFF");
    put32le(webp, 22);
    putText(webp, "WEBPVP8X");
    put32le(webp, 10);
    put32le(webp, 0);
    for (uint32_t side : { width - 1, height - 1 })
        webp.insert(webp.end(), { uint8_t(side), uint8_t(side >> 8), uint8_t(side >> 16) });
    return webp;
}

std::vector<uint8_t> tiffBomb(uint32_t width, uint32_t height)
{
    // A little-endian TIFF whose directory starts at offset 8 and holds width (256), height (257)
    // and samples per pixel (277), in the ascending tag order that TIFF asks for. Each is one
    // 32-bit value, and the closing zero says that no directory follows.
    std::vector<uint8_t> tiff;
    putText(tiff, std::string("II*\0", 4));
    put32le(tiff, 8);
    put16le(tiff, 3);
    for (uint32_t tag : { 256u, 257u, 277u }) {
        put16le(tiff, tag);
        put16le(tiff, 4);
        put32le(tiff, 1);
        put32le(tiff, tag == 256 ? width : tag == 257 ? height : 3);
    }
    put32le(tiff, 0);
    return tiff;
}

struct tbomb {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;
};

// The declared sizes are far out of proportion to the bytes: wide.bmp is 54 bytes long but would
// decode to 40000 * 40000 * 3 = 4.8 billion bytes.
std::vector<tbomb> bombs()
{
    return {
        { "canvas.gif", gifBomb(12000, 12000), 12000, 12000 },
        { "progressive.jpg", progressiveJpegBomb(20000, 20000), 20000, 20000 },
        { "grey.png", pngBomb(30000, 30000), 30000, 30000 },
        { "wide.bmp", bmpBomb(40000, 40000), 40000, 40000 },
        { "canvas.webp", webpBomb(16384, 16384), 16384, 16384 },
        { "strip.tif", tiffBomb(60000, 60000), 60000, 60000 },
    };
}

TEST(DecodeLimits, HeadersDeclaringHugePicturesAreReadAndRefusedOnceEach)
{
    // The inner call sets the budget to 0 and returns the old one, which the outer call puts back,
    // so the limit itself is unchanged.
    tdecodepermit::setBudget(tdecodepermit::setBudget(0)); // forgets earlier refusals
    std::string folder = pathOf("bombs");
    mkdir(folder.c_str(), 0755);
    tlogcapture log(folder);
    for (const tbomb& bomb : bombs()) {
        tpictureheader header;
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
        // A third attempt on the same file, this time through loadFileDataAsMat. Together with the
        // two orders above it must leave just one log line, so the refusal has to be remembered
        // between calls.
        cv::Mat own;
        loadFileDataAsMat(own, wide(path).c_str());
        EXPECT_TRUE(own.empty()) << bomb.name;
        std::string line = "picture too large, not decoded:" + path + "," + std::to_string(bomb.width) + "x"
                         + std::to_string(bomb.height);
        EXPECT_EQ(log.count(line), 1) << log.text();
    }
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
    EXPECT_GE(bytes, int64_t(800) * 600 * 7);
    // The budget equals the estimate exactly, which fixes the boundary: an equal need is granted,
    // and with one byte less the same picture size is refused.
    int64_t previous = tdecodepermit::setBudget(bytes);
    {
        // The inner scope ends the permit, whose destructor has to give its bytes back before the
        // check that none are in flight.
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
    // Reduced by 8, each side shrinks from 800 to 100, which leaves 1/64 of the pixels. The sides
    // divide evenly by 8, so no rounding disturbs the exact comparison.
    EXPECT_EQ(tdecodepermit::estimateBytes(header, 8) * 64, tdecodepermit::estimateBytes(header, 1));
}

} // namespace

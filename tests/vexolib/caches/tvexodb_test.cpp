// The hash and thumbnail cache database: keys, thumb-file names and format,
// the validity key, what the database holds (read back with the sqlite3
// command), and the look-ups a search makes.

#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "CppSQLite/cppsqlite3db.h"
#include "support/logcapture.h"
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/tfileutils.h"

using namespace cachefixtures;

namespace {

// The seed shifts channel 0 by seed and channel 2 by twice the seed, modulo 256, so different
// small seeds give pictures that can be told apart: pixel (0,0) is (0,0,0) for seed 0 and
// (40,0,80) for seed 40. Seeds 256 apart give the same picture. The freshly allocated Mat is
// continuous, so its 64 * 64 * 3 = 12288 bytes can be compared or copied in one piece.
cv::Mat gradientThumb(int seed)
{
    cv::Mat thumb(64, 64, CV_8UC3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            thumb.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x * 4 + seed), uint8_t(y * 4), uint8_t((x + y + seed) * 2));
    return thumb;
}

// Returns the path unchanged when it does not start with folder, so a thumb file in the wrong
// place shows its full path in the failed comparison.
std::string relativeThumb(const std::string& folder, const TWideString& thumb)
{
    std::string path = fileNameToBytes(thumb).c_str();
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

// Creates the parent folder first, taking everything before the last "/". The path must therefore
// contain a "/": without one, rfind gives npos and mkdir would make a folder with the file's own
// name.
void writeBytes(const std::string& path, const std::string& bytes)
{
    testsupport::runProcess({ "mkdir", "-p", path.substr(0, path.rfind('/')) });
    testsupport::writeFile(path, bytes);
}

// Builds the six bytes before the pixels: a zero, the OpenCV type, then the values per row as 32
// bits, low byte first. For CV_8UC3 (16) and 192 values that is 00 10 c0 00 00 00. The type and
// row values are parameters so that damaged headers can be made too.
std::string thumbHeader(uint32_t rowValues, uint8_t type = CV_8UC3)
{
    std::string header(6, '\0');
    header[1] = char(type);
    for (int i = 0; i < 4; ++i)
        header[2 + i] = char(rowValues >> (8 * i));
    return header;
}

// The three hashes differ from each other so that a swap of the imagehash columns would show in
// the hex read back from the database.
const uint8_t kHash1[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
const uint8_t kHash2[16] = { 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf };
const uint8_t kZero[16] = {};

class TvexodbTest : public CacheTest {
protected:
    // Inserts one row the way the dump does, inside a transaction.
    void insert(const std::string& path, const cv::Mat& thumb, uint64_t validityKey, const char* minfo = nullptr)
    {
        tvexodb* handle = tvexodb::singletonInThread();
        // ASSERT in a helper leaves only the helper: the calling test goes on after a failure
        // here, without its row.
        ASSERT_NE(handle, nullptr);
        handle->connection()->beginTransaction();
        // The path goes in without a size suffix; the 64, 64 arguments become the "|64.64" of the
        // stored filename, while 1920 x 1080 lands in the width and height columns. The file
        // itself need not exist, as the validity key is passed in by the caller.
        tvexodb::insertFileThumb(handle, wide(path).c_str(), thumb, validityKey, 64, 64, 1920, 1080, kHash1, kHash2,
                                 kZero, minfo);
        handle->connection()->commitTransaction();
    }
};

} // namespace

TEST(TvexodbNames, GoldenThumbFileNames)
{
    // Subfolder digits from an independent SuperFastHash over UTF-16 units;
    // the names as caches before the whole-key hash have them.
    struct tcase {
        const char16_t* key;
        // Appears in the file name as 16 hex digits, low byte first: (1 << 32) + 2 becomes
        // 0200000001000000.
        uint64_t validityKey;
        const char* expected;
    } cases[] = {
        { u"/photos/a b.jpg|64.64", (uint64_t(1) << 32) + 2, "09/a-b.jpg-64.64.0200000001000000.dat" },
        { u"/photos/a b.jpg|64.64", 0x0102030405060708ULL, "09/a-b.jpg-64.64.0807060504030201.dat" },
        // Linux: "\" and ":" are parts of the name, only "/" separates.
        { u"/data/D:\\a.jpg|64.64", 0, "19/D-a.jpg-64.64.0000000000000000.dat" },
        { u"/p/x?y*z=w:v.png|64.64", 255, "36/x-y-z-w-v.png-64.64.ff00000000000000.dat" },
        { u"/照片/猫.jpg|64.64", 1, "03/猫.jpg-64.64.0100000000000000.dat" },
        { u"", 0, "00/.0000000000000000.dat" },
    };
    // The cases include Chinese file names, so the C library's multibyte conversions are set to
    // UTF-8 before any name is converted.
    setlocale(LC_CTYPE, "C.UTF-8");
    vexo_init(u"/cache/root/");
    for (const tcase& c : cases) {
        // Characters unsuited to a file name become "-", and neighbouring ones collapse into a
        // single "-": the ":\" in "D:\a.jpg|64.64" gives "D-a.jpg-64.64", not two dashes. Folders
        // before the last "/" show up only through the two subfolder digits.
        TWideString path = tvexodb::getSharedThumbFilePath(TWideString(c.key), c.validityKey);
        EXPECT_EQ(relativeThumb("/cache/root/vaxi/cachedatas/", path), c.expected) << fileNameToBytes(c.key).c_str();
    }
    // A null pointer is allowed when the length is 0, and the hash 0 agrees with the "00/"
    // subfolder expected for the empty key.
    EXPECT_EQ(thumbKeyHash(nullptr, 0), 0u);
    // A row's own file adds the key's 64-bit FNV-1a over its UTF-16LE bytes
    // (computed independently), low byte first.
    const tcase own[] = {
        { u"/photos/a b.jpg|64.64", (uint64_t(1) << 32) + 2, "09/a-b.jpg-64.64.0200000001000000.707d6c2467cb65cf.dat" },
        { u"/data/D:\\a.jpg|64.64", 0, "19/D-a.jpg-64.64.0000000000000000.9fd1442b5c32d5e9.dat" },
        { u"/照片/猫.jpg|64.64", 1, "03/猫.jpg-64.64.0100000000000000.f728e70e791d8446.dat" },
        { u"", 0, "00/.0000000000000000.25232284e49cf2cb.dat" },
    };
    for (const tcase& c : own) {
        TWideString path = tvexodb::getThumbFilePath(TWideString(c.key), c.validityKey, false);
        EXPECT_EQ(relativeThumb("/cache/root/vaxi/cachedatas/", path), c.expected) << fileNameToBytes(c.key).c_str();
    }
}

// Same name, size and write time in other folders: under the older names
// about one pair in 256 shared a thumb file. Each row now has its own, and a
// shared file left by an older cache serves only the row whose hash it gives.
TEST_F(TvexodbTest, ThumbFilesServeOnlyTheirOwnRow)
{
    // Any fixed value does for the search: it is the same on both sides of the comparison, as is
    // the "page.bmp-64.64" part, so two names are equal exactly when their subfolder digits are.
    const uint64_t key = 77;
    auto cacheKey = [](const std::string& path) { return wide(path + "|64.64"); };
    // Two folders whose page.bmp keys fell into one older thumb file.
    std::vector<std::string> paths;
    const TWideString target = tvexodb::getSharedThumbFilePath(cacheKey(file("d0/page.bmp")), key);
    paths.push_back(file("d0/page.bmp"));
    // Stops at the first folder that collides with d0. At about one chance in 256 for each of up
    // to 4999 folders, some 20 matches are expected, so running out of candidates is very
    // unlikely.
    for (int i = 1; paths.size() < 2 && i < 5000; ++i) {
        const std::string path = file("d" + std::to_string(i) + "/page.bmp");
        if (tvexodb::getSharedThumbFilePath(cacheKey(path), key) == target)
            paths.push_back(path);
    }
    ASSERT_EQ(paths.size(), 2u);
    tvexodb* handle = tvexodb::singletonInThread();
    ASSERT_NE(handle, nullptr);
    for (size_t i = 0; i < paths.size(); ++i) {
        testsupport::runProcess({ "mkdir", "-p", paths[i].substr(0, paths[i].rfind('/')) });
        testsupport::writeFile(paths[i], std::string(200000, 'p'));
        // Equal size and equal write time give both files the same validity key, which leaves the
        // folder as the only difference between the two rows.
        setFileTime(paths[i], 132000000000000000ULL);
        const uint64_t validity = getFileHashId(wide(paths[i]).c_str(), g_use_system_thumb);
        uint8_t hash[16];
        // Stores the real DCT hash of the thumbnail instead of kHash1, because a shared file is
        // accepted for a row only when its picture gives the hash in that row.
        storeHash(hash, calculateImageHash(gradientThumb(int(i) * 40), IMAGE_HASH_DCT));
        handle->connection()->beginTransaction();
        tvexodb::insertFileThumb(handle, wide(paths[i]).c_str(), gradientThumb(int(i) * 40), validity, 64, 64, 300,
                                 200, hash, kHash2, kZero, nullptr);
        handle->connection()->commitTransaction();
    }
    // Precondition for the rest of the test: with different validity keys the two rows would never
    // have had the same shared file name.
    ASSERT_EQ(getFileHashId(wide(paths[0]).c_str(), g_use_system_thumb),
              getFileHashId(wide(paths[1]).c_str(), g_use_system_thumb));
    // Loads the inserted rows into g_thumbdb_cache before the look-ups that follow.
    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    auto thumbOf = [handle](const std::string& path) {
        int width = 0, height = 0;
        return handle->getThumb(wide(path).c_str(), 64, 64, width, height);
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        cv::Mat thumb = thumbOf(paths[i]);
        ASSERT_FALSE(thumb.empty()) << i;
        // An infinity norm of 0 means every channel of every pixel is equal. Had both rows written
        // to one file, the first row would now give the picture of seed 40 instead of seed 0.
        EXPECT_EQ(cv::norm(thumb, gradientThumb(int(i) * 40), cv::NORM_INF), 0) << paths[i];
    }

    // An older cache: both rows' thumbnails in the one shared file, the
    // second row's written last.
    const uint64_t validity = getFileHashId(wide(paths[0]).c_str(), g_use_system_thumb);
    // The name is built from the first path but holds for the second as well, since the two keys
    // were picked to collide and the validity keys are equal.
    const std::string shared = fileNameToBytes(tvexodb::getSharedThumbFilePath(cacheKey(paths[0]), validity)).c_str();
    for (const std::string& path : paths) {
        const std::string own = fileNameToBytes(tvexodb::getThumbFilePath(cacheKey(path), validity, false)).c_str();
        // Afterwards neither row has its own file, so both look-ups below depend on the shared
        // one, which holds the second row's picture.
        if (path == paths[1])
            ASSERT_EQ(rename(own.c_str(), shared.c_str()), 0);
        else
            unlink(own.c_str());
    }
    EXPECT_TRUE(thumbOf(paths[0]).empty()) << "the shared file holds the other row's thumbnail";
    cv::Mat second = thumbOf(paths[1]);
    ASSERT_FALSE(second.empty()) << "an older cache stays readable";
    EXPECT_EQ(cv::norm(second, gradientThumb(40), cv::NORM_INF), 0);
}

TEST(TvexodbNames, KeysAndSplit)
{
    EXPECT_STREQ(makeThumbCacheKey(u"/photos/a b.jpg", 64, 64).c_str(), "/photos/a b.jpg|64.64");
    EXPECT_STREQ(makeThumbCacheKey(u"/x/D:\\a.jpg", 80, 80).c_str(), "/x/D:\\a.jpg|80.80");
    // The split is at the last "|", so "/a|b/c.jpg|64.64" keeps the bar in its folder name. Only a
    // missing "|" makes it fail: a missing height or sizes that are not numbers still succeed,
    // with 0 in their place.
    struct tcase {
        const char16_t* key;
        bool ok;
        const char16_t* path;
        int width, height;
    } cases[] = {
        { u"/a|b/c.jpg|64.64", true, u"/a|b/c.jpg", 64, 64 },
        { u"/c.jpg|80.80", true, u"/c.jpg", 80, 80 },
        { u"/c.jpg|64", true, u"/c.jpg", 64, 0 },
        { u"/c.jpg|x.y", true, u"/c.jpg", 0, 0 },
        { u"/c.jpg", false, u"", 0, 0 },
    };
    for (const tcase& c : cases) {
        TWideString path;
        // Starting from -1 shows that both sizes are written on failure too: a key without "|"
        // must leave 0 and 0, not the old values.
        int width = -1, height = -1;
        EXPECT_EQ(splitCacheKey(TWideString(c.key), path, width, height), c.ok);
        if (c.ok) {
            EXPECT_TRUE(path == c.path);
        }
        EXPECT_EQ(width, c.ok ? c.width : 0);
        EXPECT_EQ(height, c.ok ? c.height : 0);
    }
}

TEST_F(TvexodbTest, ValidityKeyFromSizeWriteTimeAndKind)
{
    // Write time with high dword 30408704 and low dword 5.
    const uint64_t fileTime = (uint64_t(30408704) << 32) + 5;
    std::string picture = file("p.jpg"), video = file("v.mp4");
    testsupport::writeFile(picture, std::string(1000, 'x'));
    testsupport::writeFile(video, std::string(1000, 'x'));
    setFileTime(picture, fileTime);
    setFileTime(video, fileTime);
    int64_t size = 0;
    // The key is the sum of the size and the two halves of the write time: 1000 + 5 + 30408704 =
    // 30409709. Being a sum, it can be equal for different files, so it tells whether a known path
    // has changed and does not identify a file.
    EXPECT_EQ(getFileHashId(wide(picture).c_str(), false, &size), 1000u + 5u + 30408704u);
    EXPECT_EQ(size, 1000);
    // The same picture with the system thumbnail flag on gets a key one higher, so rows made under
    // one setting do not match under the other.
    EXPECT_EQ(getFileHashId(wide(picture).c_str(), true), 1000u + 5u + 30408704u + 1u);
    g_grab_posms = 3000;
    // A video adds the grab position instead, and the flag's extra 1 is not added: 30409709 + 3000
    // = 30412709. Changing g_grab_posms thus makes the rows of videos out of date.
    EXPECT_EQ(getFileHashId(wide(video).c_str(), true), 1000u + 5u + 30408704u + 3000u);
    // No path is given here, so the key comes from the passed facts alone and must equal the one
    // worked out from the file on disk.
    EXPECT_EQ(getFileHashIdFromFacts(1000, fileTime, true, true), 1000u + 5u + 30408704u + 3000u);
    EXPECT_EQ(getFileHashIdFromFacts(1000, fileTime, false, false), 1000u + 5u + 30408704u);
    // A file that cannot be found has key 0.
    EXPECT_EQ(getFileHashId(wide(file("missing.jpg")).c_str(), true), 0u);
}

TEST_F(TvexodbTest, DatabaseHoldsSchemaVersionKeysAndBlobs)
{
    // The rows expected below have frameindex 0, and another test sets this global to 3000.
    g_grab_posms = 0;
    std::string picture = makeNoisePicture(file("a b.png"), 1);
    insert(picture, gradientThumb(0), 0x0102030405060708ULL, "{\"w\":1}");
    // This file is never created, and the null minfo must arrive as SQL NULL, not as an empty
    // blob; typeof(minfo) in the query tells the two apart.
    insert(file("no facts.png"), gradientThumb(1), 7);
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;"), "4");
    // The column order matters beyond this comparison: UnusableRowsAreDroppedOnLoad inserts its
    // rows by position, without naming columns.
    EXPECT_EQ(sqlite(imghashDb(), ".schema imghash"),
              "CREATE TABLE imghash(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),hashid INTEGER,"
              "frameindex INTEGER,width INTEGER,height INTEGER,imagehash BLOB,imagehash2 BLOB,imagehash3 BLOB,"
              "minfo BLOB);\n"
              "CREATE INDEX imghash_filename_idx on imghash(filename) ;");
    // hex() shows the raw bytes. Although hashid is declared INTEGER, it holds an 8-byte blob, low
    // byte first, so 0x0102030405060708 reads 0807060504030201.
    EXPECT_EQ(sqlite(imghashDb(),
                     "SELECT filename,hex(hashid),frameindex,width,height,hex(imagehash),hex(imagehash2),"
                     "hex(imagehash3),typeof(minfo),CAST(minfo AS TEXT) FROM imghash ORDER BY IID;"),
              picture + "|64.64|0807060504030201|0|1920|1080|0102030405060708090A0B0C0D0E0F10|"
                        "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF|00000000000000000000000000000000|blob|{\"w\":1}\n"
                  + file("no facts.png") + "|64.64|0700000000000000|0|1920|1080|0102030405060708090A0B0C0D0E0F10|"
                                           "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF|00000000000000000000000000000000|null|");
    // The thumb file: 0, the type, 192 values a row, the pixels.
    TWideString key = wide(picture + "|64.64");
    std::string thumb = fileNameToBytes(tvexodb::getThumbFilePath(key, 0x0102030405060708ULL, false)).c_str();
    std::string bytes = testsupport::readFile(thumb);
    // 6 header bytes and 64 rows of 192 bytes: 6 + 12288 = 12294.
    ASSERT_EQ(bytes.size(), size_t(12294));
    EXPECT_EQ(bytes.substr(0, 6), thumbHeader(192));
    cv::Mat expected = gradientThumb(0);
    EXPECT_EQ(memcmp(bytes.data() + 6, expected.data, 12288), 0);
}

TEST_F(TvexodbTest, ThumbFilesReadBackAndDamagedOnesAreRefused)
{
    std::string folder = thumbFolder() + "t/";
    cv::Mat thumb = gradientThumb(3);
    std::string good = thumbHeader(192) + std::string(reinterpret_cast<const char*>(thumb.data), 12288);
    writeBytes(folder + "good.dat", good);
    cv::Mat back = tvexodb::getThumbMatFromCache(wide(folder + "good.dat"), 64, 64);
    ASSERT_EQ(back.rows, 64);
    EXPECT_EQ(cv::norm(back, thumb, cv::NORM_INF), 0);

    testsupport::logCapture log("thumbfiles");
    // A sound thumbnail of another size is not refused: it is logged and comes back in the size
    // asked for.
    cv::Mat small = tvexodb::getThumbMatFromCache(wide(folder + "good.dat"), 32, 32);
    EXPECT_EQ(small.cols, 32);
    EXPECT_EQ(small.rows, 32);
    EXPECT_TRUE(log.contains("misatch thumbsize(64,64)->(32,32)"));

    // Each case breaks one rule: the file must hold the whole header, the type must have three
    // channels, the row values must be non-zero and a multiple of 3 (191 is not), and the pixel
    // bytes must fill whole rows. 12289 and 1048576 bytes both leave a remainder when divided by
    // 192. An empty file is refused as well, but without a log line.
    struct tcase {
        const char* name;
        std::string bytes;
        bool logged;
    } cases[] = {
        { "empty.dat", "", false },
        { "three.dat", std::string("\0\x10\xc0", 3), true },
        { "zero-row-values.dat", thumbHeader(0) + std::string(12288, 'x'), true },
        { "not-three-channels.dat", thumbHeader(192, CV_8UC1) + std::string(12288, 'x'), true },
        { "one-byte-too-long.dat", good + "x", true },
        { "huge.dat", thumbHeader(192) + std::string(1 << 20, 'x'), true },
        { "row-values-not-whole-pixels.dat", thumbHeader(191) + std::string(12288, 'x'), true },
    };
    for (const tcase& c : cases) {
        writeBytes(folder + c.name, c.bytes);
        EXPECT_TRUE(tvexodb::getThumbMatFromCache(wide(folder + c.name), 64, 64).empty()) << c.name;
        // The full path is part of the logged text, so each case finds its own line although one
        // capture serves them all.
        EXPECT_EQ(log.contains(std::string("invalid thumbdata:") + folder + c.name), c.logged) << c.name;
    }
    EXPECT_TRUE(tvexodb::getThumbMatFromCache(wide(folder + "missing.dat"), 64, 64).empty());
}

TEST_F(TvexodbTest, LookUpsServeOnlyRowsOfUnchangedFiles)
{
    std::string picture = makeNoisePicture(file("p.png"), 2);
    cv::Mat thumb = gradientThumb(5);
    // Here the row gets the file's real validity key, not a made-up number, because the look-ups
    // with an item and for the thumbnail compare it with the file.
    insert(picture, thumb, getFileHashId(wide(picture).c_str(), g_use_system_thumb));
    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    tvexodb* handle = tvexodb::singletonInThread();

    uint8_t hash[16];
    int width = 0, height = 0;
    uint64_t hashid = 0;
    ASSERT_TRUE(tvexodb::findCachedRecord(wide(picture).c_str(), 64, 64, hash, &width, &height, &hashid));
    EXPECT_EQ(memcmp(hash, kHash1, 16), 0);
    EXPECT_EQ(width, 1920);
    // The size is part of the key, so a row for 64 x 64 does not answer for 32 x 32. The null
    // outputs show that a caller may leave out what it does not need.
    EXPECT_FALSE(tvexodb::findCachedRecord(wide(picture).c_str(), 32, 32, hash, nullptr, nullptr, nullptr));

    struct stat st;
    ASSERT_EQ(stat(picture.c_str(), &st), 0);
    // Size and write time come from stat, with the time converted to the unit the validity key is
    // built from; a different conversion would make an unchanged file look changed.
    tvexoitem item(int64_t(st.st_size), uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)), wide(picture).c_str(),
                   0);
    EXPECT_TRUE(tvexodb::findValidCachedRecord(item, 64, 64, hash, &width, &height));
    int srcWidth = 0, srcHeight = 0;
    cv::Mat cached = handle->getThumb(wide(picture).c_str(), 64, 64, srcWidth, srcHeight);
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(cv::norm(cached, thumb, cv::NORM_INF), 0);
    EXPECT_EQ(srcHeight, 1080);

    // The file is written again: its row no longer describes it.
    makeNoisePicture(picture, 3);
    // Moves the write time on by 10000000 units of 100 ns, one second, so the change does not
    // depend on how quickly the test rewrites the file.
    setFileTime(picture, uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)) + 10000000);
    ASSERT_EQ(stat(picture.c_str(), &st), 0);
    tvexoitem changed(int64_t(st.st_size), uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)),
                      wide(picture).c_str(), 0);
    // The cache was not loaded again, so the old row is still there; it is refused because its
    // validity key no longer fits the file.
    EXPECT_FALSE(tvexodb::findValidCachedRecord(changed, 64, 64, hash, &width, &height));
    EXPECT_TRUE(handle->getThumb(wide(picture).c_str(), 64, 64, srcWidth, srcHeight).empty());
}

TEST_F(TvexodbTest, LoadKeepsTheNewestRowOfAKeyAndDropsOlderOnes)
{
    std::string picture = makeNoisePicture(file("p.png"), 4);
    // Both inserts use the same path and size and so the same filename key; the second has the
    // higher IID and is the one to keep.
    insert(picture, gradientThumb(1), 11);
    insert(picture, gradientThumb(2), 22);
    insert(file("other.png"), gradientThumb(3), 33);
    testsupport::logCapture log("newest");
    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    uint64_t hashid = 0;
    ASSERT_TRUE(tvexodb::findCachedRecord(wide(picture).c_str(), 64, 64, nullptr, nullptr, nullptr, &hashid));
    EXPECT_EQ(hashid, 22u);
    // The older row must be gone from the table, not only from memory. 22 is 0x16 and 33 is 0x21,
    // so the first row, 0x0b, is the one missing.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT hex(hashid) FROM imghash ORDER BY IID;"),
              "1600000000000000\n2100000000000000");
    EXPECT_TRUE(log.contains("移除1条重复文件缓冲记录。"));
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_LOADED);
}

TEST_F(TvexodbTest, FilterMatchesItsTextLiterally)
{
    const char* names[] = { "it's.png", "100%.png", "1000.png", "a_b.png", "axb.png", "Case.PNG" };
    for (const char* name : names)
        insert(file(name), gradientThumb(0), 1);
    // As LIKE patterns, "100%" would also find 1000.png, "a_b" would find axb.png and "%" would
    // find all six. "case.png" finds Case.PNG, so letter case is ignored, and "/files/" shows that
    // the folder part of the key is searched too.
    struct tcase {
        const char* filter;
        size_t expected;
    } cases[] = {
        { "it's", 1 }, { "100%", 1 }, { "a_b", 1 }, { "case.png", 1 }, { "/files/", 6 }, { "%", 1 },
    };
    for (const tcase& c : cases) {
        // Filtered loads go into g_thumbdb_rows, apart from the look-up cache. Each load replaces
        // the rows of the one before, otherwise the counts would add up from case to case.
        tvexodb::updateLoadCacheStatic(&g_thumbdb_rows, true, c.filter);
        EXPECT_EQ(g_thumbdb_rows.rows.size(), c.expected) << c.filter;
    }
    // The rows are global and would otherwise outlive this test.
    g_thumbdb_rows.rows.clear();
}

TEST_F(TvexodbTest, UnusableRowsAreDroppedOnLoad)
{
    insert(file("good.png"), gradientThumb(0), 1);
    // Each row has one flaw and is otherwise usable: a hashid must be exactly 8 bytes, imagehash
    // exactly 16, and filename must not be NULL. The leading NULL lets SQLite assign the IID.
    sqlite(imghashDb(), "INSERT INTO imghash VALUES(NULL,'/short/hashid.png|64.64',x'0102',0,1,1,zeroblob(16),NULL,NULL,NULL);"
                        "INSERT INTO imghash VALUES(NULL,'/short/hash.png|64.64',zeroblob(8),0,1,1,x'01',NULL,NULL,NULL);"
                        "INSERT INTO imghash VALUES(NULL,NULL,zeroblob(8),0,1,1,zeroblob(16),NULL,NULL,NULL);"
                        // Longer than written: not a hash cut to its first bytes either.
                        "INSERT INTO imghash VALUES(NULL,'/long/hash.png|64.64',zeroblob(8),0,1,1,zeroblob(17),NULL,NULL,NULL);"
                        "INSERT INTO imghash VALUES(NULL,'/long/hashid.png|64.64',zeroblob(9),0,1,1,zeroblob(16),NULL,NULL,NULL);");
    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    EXPECT_EQ(g_thumbdb_cache.rows.size(), 1u);
    // The five unusable rows are deleted from the database as well, so the next load does not meet
    // them again.
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash;"), "1");
}

TEST_F(TvexodbTest, DroppedTableIsCreatedAgain)
{
    insert(file("good.png"), gradientThumb(0), 1);
    // Gives up this thread's connection before the table is dropped from outside, so that the next
    // singletonInThread opens the file anew and checks for the table.
    tvexodb::releaseInstanceInThread();
    sqlite(imghashDb(), "DROP TABLE imghash;");
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    // DROP TABLE leaves user_version at 4, so the version alone cannot tell whether the table
    // exists.
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;SELECT count(*) FROM imghash;"), "4\n0");
    insert(file("again.png"), gradientThumb(1), 2);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash;"), "1");
}

// Another process holding the file (busy past the check's wait) is not a
// damaged database: the cache must not be set aside and lost.
TEST_F(TvexodbTest, BusyDatabaseIsNotSetAside)
{
    insert(file("kept.png"), gradientThumb(0), 1);
    // A second connection in this process stands in for the other program; SQLite's locks work
    // between connections, so the effect is the same.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(imghashDb().c_str(), &other), SQLITE_OK);
    // The exclusive transaction keeps its lock until the ROLLBACK below. The DELETE is never
    // committed, so the row must be back at the end.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM imghash;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string reason;
    EXPECT_FALSE(isDatabaseFileDamaged(imghashDb(), &reason)) << reason;
    EXPECT_FALSE(setAsideDamagedDatabase(imghashDb(), "test"));
    EXPECT_FALSE(exists(imghashDb() + ".damaged"));
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash;"), "1");
}

TEST_F(TvexodbTest, NoDatabaseLeavesTheCacheUnloadedForALaterTry)
{
    // A file where the data folder's "vaxi" should be: nothing can be opened.
    testsupport::writeFile(m_root + "vaxi", "in the way");
    testsupport::logCapture log("nodatabase");
    tvexodb::updateloadcacheIfNeeded();
    // The load has to finish before its state is read.
    tvexodb::waitUpdateLoadCacheFinished();
    // A failed load goes back to NONE, not LOADED, and that is what lets the second
    // updateloadcacheIfNeeded below try again.
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_NONE);
    EXPECT_EQ(tvexodb::singletonInThread(), nullptr);
    EXPECT_TRUE(log.contains("tvexodb::singletonInThread(),initdb failed."));
    unlink((m_root + "vaxi").c_str());
    tvexodb::updateloadcacheIfNeeded();
    tvexodb::waitUpdateLoadCacheFinished();
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_LOADED);
    // The earlier failure is not remembered for the thread: once the obstacle is gone, the same
    // call opens a database.
    EXPECT_NE(tvexodb::singletonInThread(), nullptr);
}

TEST_F(TvexodbTest, DamagedDatabaseFilesAreSetAsideAndStartedAgain)
{
    // A cache that was written, then cut short; and one of random bytes.
    for (int i = 0; i < 300; ++i)
        insert(file("p" + std::to_string(i) + ".png"), gradientThumb(i), uint64_t(i + 1));
    // The connection must be closed before the file is cut, or the test would change a database
    // still in use.
    tvexodb::releaseInstanceInThread();
    const int64_t size = fileSize(imghashDb());
    // With more than 8192 bytes, the half that is kept exceeds 4096 and still holds SQLite's
    // 100-byte header, so the file begins like a database and the damage lies further in.
    ASSERT_GT(size, 8192);
    ASSERT_EQ(truncate(imghashDb().c_str(), size / 2), 0);
    // Opening the media database once creates its file and folder; it is released again before
    // noise is written over it.
    tmediainfodb::singletonInThread();
    tmediainfodb::releaseInstanceInThread();
    std::string noise(20000, '\0');
    // The bytes look random but are the same on every run, which lets the set-aside copy be
    // compared exactly below.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) >> 3);
    testsupport::writeFile(exifDb(), noise);

    testsupport::logCapture log("damaged");
    // Opening is what triggers the repair: the damaged file is renamed with ".damaged" added, and
    // a new, empty database takes its place.
    tvexodb* handle = tvexodb::singletonInThread();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(tmediainfodb::singletonInThread(), nullptr);
    EXPECT_TRUE(log.contains("damaged database " + imghashDb()));
    EXPECT_TRUE(log.contains("damaged database " + exifDb()));
    // The damaged files are kept as they were: the cut one still has half its size, and the noise
    // is unchanged byte for byte.
    EXPECT_EQ(fileSize(imghashDb() + ".damaged"), size / 2);
    EXPECT_EQ(testsupport::readFile(exifDb() + ".damaged"), noise);
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;SELECT count(*) FROM imghash;"), "4\n0");
    EXPECT_EQ(sqlite(exifDb(), "PRAGMA user_version;SELECT count(*) FROM mediainfotb;"), "1\n0");
    // The 300 old rows are not recovered from the damaged file, so the load finds nothing.
    tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, true, nullptr);
    EXPECT_TRUE(g_thumbdb_cache.rows.empty());
}

TEST_F(TvexodbTest, EmptyMediaDatabaseFileGetsItsTable)
{
    testsupport::runProcess({ "mkdir", "-p", m_root + "mediacom" });
    // SQLite takes a file of zero bytes as a valid empty database, so it is not damaged; the table
    // and version still have to be created although the file already exists.
    testsupport::writeFile(exifDb(), "");
    ASSERT_NE(tmediainfodb::singletonInThread(), nullptr);
    EXPECT_EQ(sqlite(exifDb(), "PRAGMA user_version;SELECT count(*) FROM mediainfotb;"), "1\n0");
}

TEST_F(TvexodbTest, CacheInformationCountsRowsAndThumbFileBytes)
{
    insert(file("a.png"), gradientThumb(1), 1);
    insert(file("b.png"), gradientThumb(2), 2);
    EXPECT_EQ(vexo_getThumbCacheCount(), 2);
    // Two paths give two thumb files, each with 6 header bytes and 12288 pixel bytes, 24588 in
    // all. The size of the database file is not part of this sum.
    EXPECT_EQ(vexo_getThumbCacheDataFilesSize(), 2 * kThumbFileSize);
}

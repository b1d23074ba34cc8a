// Whole searches with the caches, each in its own process through the search
// driver (bench/yarv_search) as the program would run them on two days: a
// second search over the same folder is served from the caches with the same
// result; a picture edited in between is decoded again; damaged cache
// databases change nothing but the time it takes; pictures of one name, size
// and write time in many folders keep their own thumbnails. The pictures are
// made here, so no network is needed.

#include <gtest/gtest.h>
#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>
#include "support/searchresult.h"
#include "zarn_common/tfileutils.h"
#include "tests/vexolib/cachefixtures.h"

using namespace cachefixtures;

namespace {

class CacheSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::string(ZARN_TEST_BINARY_DIR) + "/bench/yarv_search";
        ASSERT_EQ(access(m_driver.c_str(), X_OK), 0) << "the search driver is not built";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_base = freshFolder(std::string("search.") + info->name());
        testsupport::runProcess({ "mkdir", "-p", m_base + "/photos" });
        for (unsigned seed : { 3u, 4u, 5u })
            m_photos.push_back(makeScene(seed));
        // Pictures and a smaller copy of the first: one pair.
        for (size_t i = 0; i < m_photos.size(); ++i)
            write("p" + std::to_string(i) + ".png", m_photos[i]);
        write("copy.png", shrink(m_photos[0], 700));
    }

    static cv::Mat shrink(const cv::Mat& photo, int width)
    {
        cv::Mat small;
        cv::resize(photo, small, cv::Size(width, photo.rows * width / photo.cols), 0, 0, cv::INTER_AREA);
        return small;
    }

    void write(const std::string& name, const cv::Mat& picture)
    {
        const std::string path = photo(name);
        ASSERT_TRUE(cv::imwrite(path, picture));
        ASSERT_GT(fileSize(path), kThumbCacheMinFileSize) << name;
    }

    std::string photo(const std::string& name) const { return m_base + "/photos/" + name; }

    // The pairs and groups of a search with the data folder, as JSON.
    std::string search(const std::string& data, const std::string& folder = "")
    {
        testsupport::runProcess({ "mkdir", "-p", data });
        const std::string json = data + ".json";
        unlink(json.c_str());
        EXPECT_EQ(testsupport::runProcess({ m_driver, "--data", data, "--json", json, "--quiet",
                                            folder.empty() ? m_base + "/photos" : folder }),
                  0);
        return testsupport::normalizedSearchResult(testsupport::readFile(json));
    }

    std::string rows(const std::string& data, const char* table, const char* database)
    {
        return sqlite(data + "/" + database, std::string("SELECT count(*) FROM ") + table + ";");
    }

    std::string m_driver;
    std::string m_base;
    std::vector<cv::Mat> m_photos;
};

} // namespace

TEST_F(CacheSearchTest, SecondSearchIsServedFromTheCaches)
{
    const std::string data = m_base + "/data";
    const std::string first = search(data);
    EXPECT_NE(first.find("copy.png"), std::string::npos);
    EXPECT_EQ(rows(data, "imghash", "vaxi/imghash.db"), "4");
    const std::string facts = rows(data, "mediainfotb", "mediacom/exif.db");
    std::string thumbs;
    testsupport::runProcess({ "sh", "-c", "find \"$0\" -name '*.dat' | wc -l", data + "/vaxi/cachedatas" }, &thumbs);
    EXPECT_EQ(thumbs, "4\n");
    // Nothing decoded again: the dumps have nothing new to append.
    EXPECT_EQ(search(data), first);
    EXPECT_EQ(rows(data, "imghash", "vaxi/imghash.db"), "4");
    EXPECT_EQ(rows(data, "mediainfotb", "mediacom/exif.db"), facts);
}

TEST_F(CacheSearchTest, PictureEditedBetweenSearchesIsDecodedAgain)
{
    const std::string data = m_base + "/data";
    const std::string before = search(data);
    ASSERT_NE(before.find("copy.png"), std::string::npos);
    // The copy becomes a copy of the second photo, a second later.
    struct stat st;
    ASSERT_EQ(stat(photo("copy.png").c_str(), &st), 0);
    write("copy.png", shrink(m_photos[1], 700));
    setFileTime(photo("copy.png"), uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)) + 10000000);

    const std::string after = search(data);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, search(m_base + "/fresh"));
    // The dump appended the new row; the next load keeps only it.
    EXPECT_EQ(rows(data, "imghash", "vaxi/imghash.db"), "5");
    EXPECT_EQ(search(data), after);
    EXPECT_EQ(rows(data, "imghash", "vaxi/imghash.db"), "4");
}

TEST_F(CacheSearchTest, DamagedCacheDatabasesChangeNothingButTheTime)
{
    const std::string data = m_base + "/data";
    const std::string first = search(data);
    const std::string imghash = data + "/vaxi/imghash.db", exif = data + "/mediacom/exif.db";
    ASSERT_EQ(truncate(imghash.c_str(), fileSize(imghash) / 2), 0);
    std::string noise(int(fileSize(exif)), '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    testsupport::writeFile(exif, noise);

    EXPECT_EQ(search(data), first);
    EXPECT_TRUE(exists(imghash + ".damaged"));
    EXPECT_TRUE(exists(exif + ".damaged"));
    EXPECT_EQ(rows(data, "imghash", "vaxi/imghash.db"), "4");
    EXPECT_EQ(search(data), first);
}

// 300 folders with one page.bmp each: 150 pictures, each in two folders, all
// of one size and one write time. The second search, served from the caches,
// gives the same pairs as a search without them.
TEST_F(CacheSearchTest, SameNamesSizesAndTimesInManyFoldersKeepTheirOwnThumbnails)
{
    const std::string pages = m_base + "/pages";
    const uint64_t fileTime = 132000000000000000ULL;
    for (int i = 0; i < 150; ++i) {
        const cv::Mat page = makeScene(unsigned(1000 + i), 300, 200);
        for (int copy = 0; copy < 2; ++copy) {
            const std::string folder = pages + "/f" + std::to_string(2 * i + copy);
            testsupport::runProcess({ "mkdir", "-p", folder });
            ASSERT_TRUE(cv::imwrite(folder + "/page.bmp", page));
            setFileTime(folder + "/page.bmp", fileTime);
        }
    }
    ASSERT_GT(fileSize(pages + "/f0/page.bmp"), kThumbCacheMinFileSize);
    const std::string data = m_base + "/data";
    const std::string first = search(data, pages);
    const size_t groupsAt = first.find("groups:");
    ASSERT_NE(groupsAt, std::string::npos);
    EXPECT_EQ(std::count(first.begin(), first.begin() + long(groupsAt), '\n'), 1 + 150) << "150 pairs";
    EXPECT_EQ(search(data, pages), first);
    EXPECT_EQ(search(m_base + "/fresh", pages), first);
}

// Two clips of one scene at two sizes: the comparison of the pair takes each
// clip's second frame, which the first search grabs and keeps in the cache
// database and the second search takes from there. A clip encoded again (at
// another size) is grabbed again.
TEST_F(CacheSearchTest, SecondFramesOfVideosComeFromTheCacheDatabase)
{
    const std::string videos = m_base + "/videos";
    testsupport::runProcess({ "mkdir", "-p", videos });
    auto makeClip = [&videos](const std::string& name, const char* quality, int width) {
        const std::string path = videos + "/" + name;
        EXPECT_EQ(testsupport::runProcess({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc=size=640x360:rate=15", "-t", "7", "-vf",
                                            "scale=" + std::to_string(width) + ":-2", "-c:v", "mpeg4", "-q:v", quality,
                                            path }),
                  0);
        return path;
    };
    makeClip("scene.avi", "2", 640);
    const std::string small = makeClip("scene_small.avi", "2", 320);
    ASSERT_GT(fileSize(small), kThumbCacheMinFileSize);

    const std::string data = m_base + "/data";
    const std::string first = search(data, videos);
    EXPECT_NE(first.find("scene_small.avi"), std::string::npos) << first;
    const std::string frames = sqlite(data + "/vaxi/imghash.db", "SELECT IID, filename, hex(hashid) FROM videoframe ORDER BY IID;");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 1) << frames;

    EXPECT_EQ(search(data, videos), first);
    EXPECT_EQ(sqlite(data + "/vaxi/imghash.db", "SELECT IID, filename, hex(hashid) FROM videoframe ORDER BY IID;"), frames)
        << "nothing grabbed again, nothing written";
    EXPECT_EQ(search(m_base + "/fresh", videos), first);

    struct stat st;
    ASSERT_EQ(stat(small.c_str(), &st), 0);
    makeClip("scene_small.avi", "2", 400);
    ASSERT_GT(fileSize(small), kThumbCacheMinFileSize);
    setFileTime(small, uint64_t(tfileutils::fileTimeFromTimespec(st.st_mtim)) + 10000000);
    const std::string after = search(data, videos);
    EXPECT_EQ(after, search(m_base + "/fresh2", videos));
    EXPECT_NE(sqlite(data + "/vaxi/imghash.db", "SELECT IID, filename, hex(hashid) FROM videoframe ORDER BY IID;"), frames);
}

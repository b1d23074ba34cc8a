// Whole searches with the caches, each in its own process through the search
// driver (bench/yarv_search) as the program would run them on two days: a
// second search over the same folder is served from the caches with the same
// result; a picture edited in between is decoded again; damaged cache
// databases change nothing but the time it takes.

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>
#include "support/debsamples.h"
#include "support/searchresult.h"
#include "zarn_common/tfileutils.h"
#include "tests/vexolib/cachefixtures.h"

using namespace cachefixtures;

namespace {

const char* const kPhotos[] = { "nature/Aqua.jpg", "nature/Dune.jpg", "nature/GreenMeadow.jpg" };

class CacheSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::string(ZARN_TEST_BINARY_DIR) + "/bench/yarv_search";
        if (access(m_driver.c_str(), X_OK) != 0)
            GTEST_SKIP() << "the search driver is not built";
        std::string package = testsupport::debianPackageFolder("mate-backgrounds");
        if (package.empty())
            GTEST_SKIP() << "mate-backgrounds cannot be had";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_base = freshFolder(std::string("search.") + info->name());
        testsupport::runProcess({ "mkdir", "-p", m_base + "/photos" });
        for (const char* name : kPhotos) {
            cv::Mat photo = cv::imread(package + "/usr/share/backgrounds/mate/" + name);
            ASSERT_FALSE(photo.empty()) << name;
            m_photos.push_back(shrink(photo, 800));
        }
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
    std::string search(const std::string& data)
    {
        testsupport::runProcess({ "mkdir", "-p", data });
        const std::string json = data + ".json";
        unlink(json.c_str());
        EXPECT_EQ(testsupport::runProcess({ m_driver, "--data", data, "--json", json, "--quiet", m_base + "/photos" }),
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

// Whole searches through the search driver (bench/yarv_search) over the test
// photo tree, each in its own process with empty caches: how the hashing is
// shared out among the workers changes nothing of the pairs, their
// similarities and the groups, with system thumbnails on and off. The one
// worker's search, which hashes the files one after another in scan order,
// is the reference.

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "support/photofixture.h"
#include "support/searchresult.h"
#include "support/testprocess.h"

namespace {

class SearchHandoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::string(ZARN_TEST_BINARY_DIR) + "/bench/yarv_search";
        ASSERT_EQ(access(m_driver.c_str(), X_OK), 0) << "the search driver is not built: " << m_driver;
        std::string why;
        m_root = photofixture::searchFixture(&why);
        ASSERT_FALSE(m_root.empty()) << "no test photos: " << why;
        m_work = testsupport::testDir("search_handout");
    }

    // The pairs (with similarities) and groups, sorted, of a search with
    // `threads` workers and a data folder of its own.
    std::string search(int threads, const char* systemThumbs)
    {
        const std::string name = std::string(systemThumbs) + "." + std::to_string(threads);
        const std::string data = m_work + "/" + name, json = data + ".json";
        testsupport::runProcess({ "rm", "-rf", data, json });
        testsupport::runProcess({ "mkdir", "-p", data });
        EXPECT_EQ(testsupport::runProcess({ m_driver, "--data", data, "--json", json, "--threads",
                                            std::to_string(threads), "--system-thumbs", systemThumbs, "--quiet",
                                            m_root + "/tree" }),
                  0)
            << name;
        return testsupport::normalizedSearchResult(testsupport::readFile(json));
    }

    std::string m_driver;
    std::string m_root;
    std::string m_work;
};

} // namespace

TEST_F(SearchHandoutTest, EightWorkersFindWhatOneFinds)
{
    for (const char* systemThumbs : { "on", "off" }) {
        const std::string reference = search(1, systemThumbs);
        // The tree's duplicates: both copies of dune, the garden variants, a clip.
        EXPECT_NE(reference.find("dune_copy.jpg"), std::string::npos) << systemThumbs << "\n" << reference;
        EXPECT_NE(reference.find("garden_rot90.jpg"), std::string::npos) << systemThumbs << "\n" << reference;
        EXPECT_NE(reference.find("wood_clip_reencoded.mp4"), std::string::npos) << systemThumbs << "\n" << reference;
        EXPECT_EQ(search(8, systemThumbs), reference) << "system thumbnails " << systemThumbs;
    }
}

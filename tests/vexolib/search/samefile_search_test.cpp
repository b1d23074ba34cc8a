// Whole searches through the search driver over folders that reach the same
// files by more than one path: the folder listed twice under other spellings,
// through a symbolic link, and hard links. One file is never its own
// duplicate, and a listed folder that is a link is followed. The pictures
// are made here, so no network is needed.

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include "support/searchresult.h"
#include "support/testprocess.h"
#include "tests/vexolib/cachefixtures.h"

using namespace cachefixtures;

namespace {

class SameFileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::string(ZARN_TEST_BINARY_DIR) + "/bench/yarv_search";
        ASSERT_EQ(access(m_driver.c_str(), X_OK), 0) << "the search driver is not built: " << m_driver;
        m_base = freshFolder(std::string("samefile.") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        testsupport::runProcess({ "mkdir", "-p", m_base + "/real" });
        makeNoisePicture(m_base + "/real/a.png", 7);
        ASSERT_TRUE(testsupport::writeFile(m_base + "/real/b.png", testsupport::readFile(m_base + "/real/a.png")));
        makeNoisePicture(m_base + "/real/other.png", 8);
        ASSERT_EQ(symlink("real", (m_base + "/alias").c_str()), 0);
    }

    // The pairs of one search over the entries, each "original duplicate similarity".
    std::vector<std::string> pairs(const std::vector<std::string>& entries, const char* workingDir = nullptr)
    {
        const std::string json = m_base + "/result.json";
        unlink(json.c_str());
        std::vector<std::string> args { m_driver, "--data", m_base + "/data", "--json", json, "--quiet" };
        args.insert(args.end(), entries.begin(), entries.end());
        testsupport::tchildio io;
        io.workingDir = workingDir;
        EXPECT_EQ(testsupport::runChild(args, io), 0);
        std::string normal = testsupport::normalizedSearchResult(testsupport::readFile(json));
        std::vector<std::string> out;
        std::istringstream lines(normal.substr(0, normal.find("groups:")));
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, 3, "  [") == 0)
                out.push_back(line);
        return out;
    }

    std::string m_driver;
    std::string m_base;
};

} // namespace

TEST_F(SameFileSearchTest, AFolderListedUnderSeveralPathsGivesEachPairOnce)
{
    struct {
        std::vector<std::string> entries;
        const char* workingDir;
    } cases[] = {
        { { m_base + "/real", m_base + "/real/./", m_base + "/alias/" }, nullptr },
        { { m_base + "/real", "/" + m_base + "/real/", "real" }, m_base.c_str() },
    };
    for (const auto& c : cases) {
        std::vector<std::string> found = pairs(c.entries, c.workingDir);
        ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
        EXPECT_NE(found[0].find("a.png"), std::string::npos) << found[0];
        EXPECT_NE(found[0].find("b.png"), std::string::npos) << found[0];
        EXPECT_NE(found[0].find("/real/"), std::string::npos) << "the first spelling names the files: " << found[0];
    }
}

TEST_F(SameFileSearchTest, AListedFolderThatIsALinkIsFollowed)
{
    for (const std::string& entry : { m_base + "/alias", m_base + "/alias/" }) {
        std::vector<std::string> found = pairs({ entry });
        ASSERT_EQ(found.size(), 1u) << entry << ": " << ::testing::PrintToString(found);
        EXPECT_NE(found[0].find("/alias/a.png"), std::string::npos) << found[0];
        EXPECT_NE(found[0].find("/alias/b.png"), std::string::npos) << found[0];
    }
}

TEST_F(SameFileSearchTest, AHardLinkIsNotACopy)
{
    unlink((m_base + "/real/b.png").c_str());
    ASSERT_EQ(link((m_base + "/real/a.png").c_str(), (m_base + "/real/hard.png").c_str()), 0);
    testsupport::runProcess({ "mkdir", "-p", m_base + "/elsewhere" });
    ASSERT_EQ(link((m_base + "/real/a.png").c_str(), (m_base + "/elsewhere/a.png").c_str()), 0);
    EXPECT_TRUE(pairs({ m_base + "/real" }).empty());
    EXPECT_TRUE(pairs({ m_base + "/real", m_base + "/elsewhere" }).empty());
    // Same-name search: a.png twice, but one file.
    EXPECT_TRUE(pairs({ "--kind", "names", m_base + "/real", m_base + "/elsewhere" }).empty());
}

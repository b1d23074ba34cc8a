// The search driver's answers to arguments it cannot use: a message that
// names the argument and a non-zero exit, never an empty result with exit 0;
// and file names on the terminal with their control characters escaped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/testprocess.h"

namespace {

// The tests share one base folder, and SetUp brings its photos folder back to empty before each of
// them.
class SearchDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::string(ZARN_TEST_BINARY_DIR) + "/bench/yarv_search";
        ASSERT_EQ(access(m_driver.c_str(), X_OK), 0) << "the search driver is not built";
        m_base = testsupport::testDir("searchdriver");
        // symlink in the first test fails if a loop link is still there, and a picture left in
        // photos would be searched along with the new ones.
        testsupport::runProcess({ "rm", "-rf", m_base + "/photos", m_base + "/loop" });
        mkdir((m_base + "/photos").c_str(), 0755);
    }

    // Exit status; *output receives standard output and error together.
    int run(std::vector<std::string> args, std::string* output)
    {
        // The insertion changes only this function's copy, so the caller can still print
        // c.args.back() after the run.
        args.insert(args.begin(), { m_driver, "--data", m_base + "/data" });
        testsupport::tchildio io;
        io.output = output;
        // Messages about bad arguments may come on either stream; joined, one search in the output
        // finds them.
        io.errorsToOutput = true;
        return testsupport::runChild(args, io);
    }

    std::string m_driver;
    std::string m_base;
};

TEST_F(SearchDriver, ArgumentsItCannotUseAreNamedWithANonZeroExit)
{
    std::string photos = m_base + "/photos", loop = m_base + "/loop";
    // Resolving this link leads back to itself, so a path through it fails although the link
    // exists.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    // The last part alone is 300 characters, above the usual limit of 255 bytes for a name, and
    // the system's own error text is what the case expects.
    std::string tooLong = photos + "/" + std::string(300, 'n');
    struct tcase {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        { { photos, m_base + "/missing" }, m_base + "/missing" },
        { { loop + "/" }, loop + "/" },
        { { m_base + "/nowhere/*.jpg" }, m_base + "/nowhere/*.jpg" },
        { { tooLong }, "File name too long" },
        { { "--compare-index", "2", photos, photos }, "--compare-index 2" },
        { { "--compare-index", "1", photos, "-" + photos }, "--compare-index 1" },
        { { "--minsim", "abc", photos }, "'abc'" },
        { { "--minsim", "85x", photos }, "'85x'" },
        { { "--minsim", "101", photos }, "'101'" },
        { { "--threads", "-3", photos }, "'-3'" },
    };
    for (const tcase& c : cases) {
        // A fresh string for each case, so a message from one run cannot satisfy the check of the
        // next.
        std::string output;
        EXPECT_NE(run(c.args, &output), 0) << c.args.back();
        EXPECT_NE(output.find(c.named), std::string::npos) << output;
        EXPECT_EQ(output.find("\"pairs\""), std::string::npos) << "no result: " << output;
    }
    std::string output;
    // Index 0 is accepted with the very list for which index 2 is refused above.
    EXPECT_EQ(run({ "--quiet", "--minsim", "90", "--compare-index", "0", photos, photos }, &output), 0) << output;
    unlink(loop.c_str());
}

TEST_F(SearchDriver, FileNamesOnTheTerminalHaveTheirControlCharactersEscaped)
{
    // Unreadable pictures are named on the terminal even with --quiet.
    std::string name = "evil\x1b]0;title\x07\x1b[2J\x9b" "31m.jpg";
    // 20000 times the letter x is no picture in any format, so the file cannot be decoded and its
    // name gets reported.
    ASSERT_TRUE(testsupport::writeFile(m_base + "/photos/" + name, std::string(20000, 'x')));
    std::string output;
    EXPECT_EQ(run({ "--quiet", "--minsim", "90", m_base + "/photos" }, &output), 0) << output;
    EXPECT_NE(output.find("evil\\x1B]0;title\\x07\\x1B[2J\\x9B31m.jpg"), std::string::npos) << output;
    // Finding the escaped name is not enough: the raw bytes must not appear anywhere else in the
    // output either.
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    EXPECT_EQ(output.find('\x07'), std::string::npos);
}

} // namespace

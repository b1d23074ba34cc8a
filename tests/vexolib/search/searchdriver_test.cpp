// The search driver's answers to arguments it cannot use: a message that
// names the argument and a non-zero exit, never an empty result with exit 0;
// file names on the terminal with their control characters escaped; and a
// folder of decompression bombs and a FIFO beside photos searched in bounded
// memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "vexolib/bombfixtures.h"
#include "support/testprocess.h"

namespace {

// Each test starts with the driver's path and an empty photos folder of its own. Most runs go
// through run, which collects the text output; the memory test uses runMeasured instead, which
// drops the text and measures the process.
class SearchDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = std::string(ZARN_TEST_BINARY_DIR) + "/bench/yarv_search";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing driver is
        // reported once and not as a string of failed runs.
        ASSERT_EQ(access(m_driver.c_str(), X_OK), 0) << "the search driver is not built";
        // One folder per test: CTest runs these tests at the same time.
        testsupport::testDir("searchdriver");
        m_base = testsupport::testDir(std::string("searchdriver/")
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run have to go first: symlink and mkfifo fail when their path
        // already exists, and old pictures would join the search.
        testsupport::runProcess({ "rm", "-rf", m_base + "/photos", m_base + "/loop" });
        mkdir((m_base + "/photos").c_str(), 0755);
    }

    // Exit status; *output receives standard output and error together.
    int run(std::vector<std::string> args, std::string* output)
    {
        // args is a copy, so putting the driver and its data folder in front leaves the caller's
        // case table as it was. The driver must come first, as the program to run.
        args.insert(args.begin(), { m_driver, "--data", m_base + "/data" });
        testsupport::tchildio io;
        io.output = output;
        io.errorsToOutput = true;
        return testsupport::runChild(args, io);
    }

    std::string m_driver;
    std::string m_base;
};

TEST_F(SearchDriver, ArgumentsItCannotUseAreNamedWithANonZeroExit)
{
    std::string photos = m_base + "/photos", loop = m_base + "/loop";
    // A link that points to itself can never be resolved: following it ends in the system's "too
    // many levels" error, not in "no such file".
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    // 300 characters exceed the 255 bytes that common file systems allow for one name, so the
    // system itself refuses the path, with the error text expected below.
    std::string tooLong = photos + "/" + std::string(300, 'n');
    // named is the text that the output must contain. Numbers have to be refused whole: "85x" must
    // not pass as 85, and 101 lies just above the percent range.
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
        std::string output;
        EXPECT_NE(run(c.args, &output), 0) << c.args.back();
        EXPECT_NE(output.find(c.named), std::string::npos) << output;
        // The quoted key would show that a JSON result was printed in spite of the bad argument.
        EXPECT_EQ(output.find("\"pairs\""), std::string::npos) << "no result: " << output;
    }
    std::string output;
    // The counterpart to the refusals: the same options with usable values, and the same folder
    // listed twice, end with 0. So the cases above fail for their values and not for the options
    // themselves.
    EXPECT_EQ(run({ "--quiet", "--minsim", "90", "--compare-index", "0", photos, photos }, &output), 0) << output;
    unlink(loop.c_str());
}

TEST_F(SearchDriver, TheTerminalShowsEscapedFileNamesAndNoDecoderMessages)
{
    // Unreadable pictures are named on the terminal even with --quiet.
    std::string name = "evil\x1b]0;title\x07\x1b[2J\x9b" "31m.jpg";
    // The name holds ESC, BEL and the single byte 0x9B, which some terminals take as the start of
    // a control sequence. Its literal is split before "31m" because a hex escape would swallow the
    // digits 3 and 1 too.
    ASSERT_TRUE(testsupport::writeFile(m_base + "/photos/" + name, std::string(20000, 'x')));
    // Half a JPEG: libjpeg warns of its premature end, OpenCV of the
    // multi-channel similarity, in the log only.
    std::vector<uint8_t> jpeg;
    // Noise compresses badly, so the encoded picture is far longer than the 4000 bytes cut from
    // its end below.
    cv::Mat noise(300, 300, CV_8UC3);
    cv::randu(noise, 0, 255);
    cv::imencode(".jpg", noise, jpeg);
    ASSERT_TRUE(testsupport::writeFile(m_base + "/photos/cut.jpg", std::string(jpeg.begin(), jpeg.end() - 4000)));
    ASSERT_TRUE(testsupport::writeFile(m_base + "/photos/whole.jpg", std::string(jpeg.begin(), jpeg.end())));
    std::string output;
    // The cut picture lacks its last rows, so the threshold is low enough for it to pair with the
    // whole one all the same.
    EXPECT_EQ(run({ "--quiet", "--minsim", "50", m_base + "/photos" }, &output), 0) << output;
    // Each control byte becomes four visible characters, a backslash, x and two upper-case hex
    // digits, while the printable rest such as "[2J" stays as it is.
    EXPECT_NE(output.find("evil\\x1B]0;title\\x07\\x1B[2J\\x9B31m.jpg"), std::string::npos) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    EXPECT_EQ(output.find('\x07'), std::string::npos);
    EXPECT_NE(output.find("whole.jpg"), std::string::npos) << "the two pictures pair: " << output;
    for (const char* message : { "Premature end", "libjpeg", "libpng", "WARN", "MatExpr" })
        EXPECT_EQ(output.find(message), std::string::npos) << output;
}

// The exit status and the peak resident memory in KiB of a run, output
// dropped.
std::pair<int, long> runMeasured(const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // argv only points into the strings of args, so args must stay unchanged until the spawn is
    // done. The cast is needed because posix_spawn takes pointers to non-const char.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, and takes argv[0] as a path without searching
    // PATH.
    int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return { -1, 0 };
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, so the memory of the test process and of other
    // children does not count.
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal, for example killed for lack of memory, gives -1 and so fails the
    // check for 0.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss };
}

TEST_F(SearchDriver, BombsAndAFifoBesidePhotosAreSearchedInBoundedMemory)
{
    std::string folder = m_base + "/photos";
    for (const bombfixtures::tbomb& bomb : bombfixtures::bombs())
        ASSERT_TRUE(testsupport::writeFile(folder + "/" + bomb.name, std::string(bomb.bytes.begin(), bomb.bytes.end())));
    // Opening a FIFO for reading blocks until somebody writes to it, and nobody does here: a
    // search that opened it like a photo would hang.
    ASSERT_EQ(mkfifo((folder + "/fifo.jpg").c_str(), 0644), 0);
    cv::Mat noise(600, 800, CV_8UC3), half;
    cv::randu(noise, 0, 255);
    // The blur removes detail finer than the half-size copy can hold; unblurred noise would
    // average out to a rather different picture.
    cv::GaussianBlur(noise, noise, cv::Size(9, 9), 3);
    cv::resize(noise, half, cv::Size(400, 300), 0, 0, cv::INTER_AREA);
    ASSERT_TRUE(cv::imwrite(folder + "/photo.jpg", noise));
    ASSERT_TRUE(cv::imwrite(folder + "/photo_half.png", half));
    std::string json = m_base + "/bombs.json";
    // Without this, a result left by an earlier run could satisfy the checks below.
    unlink(json.c_str());
    std::pair<int, long> run = runMeasured({ m_driver, "--data", m_base + "/data", "--json", json, folder });
    EXPECT_EQ(run.first, 0);
    // 1536 * 1024 KiB is 1.5 GiB; Linux gives ru_maxrss in KiB.
    EXPECT_LT(run.second, 1536L * 1024) << "peak resident KiB";
    std::string result = testsupport::readFile(json);
    EXPECT_NE(result.find("photo_half.png"), std::string::npos) << result;
    for (const bombfixtures::tbomb& bomb : bombfixtures::bombs())
        EXPECT_EQ(result.find(bomb.name), std::string::npos) << result;
}

} // namespace

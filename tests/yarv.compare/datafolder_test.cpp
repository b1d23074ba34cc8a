// The data folder: beside the executable when "datas/" is there, else the
// user's data folder; settled once per run.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "apptestsupport.h"
#include "support/scopedenv.h"
#include "yarv.compare/appentry.h"
#include "zarn_common/tfileutils.h"

namespace {

std::string bytesOf(const TWideString& text) { return tfileutils::pathBytes(text.c_str()); }

TWideString wide(const std::string& bytes) { return tfileutils::pathWide(bytes); }

} // namespace

TEST(DataFolder, BesideTheExecutableOrInTheUserDataFolder)
{
    apptest::tempFolder tmp;
    const std::string exe = "/bin/yarv.compare";
    struct tcase {
        const char* what;
        const char* datas; // what stands at bin/datas: "folder", "file" or nothing
        const char* dataHome;
        std::string expected;
    } const cases[] = {
        { "datas folder", "folder", nullptr, tmp / "bin/datas/" },
        { "no datas folder", nullptr, "/home/u/data", "/home/u/data/dulkavon/" },
        { "datas is a file", "file", "/home/u/data", "/home/u/data/dulkavon/" },
        { "no data home", nullptr, nullptr, "/home/someone/.local/share/dulkavon/" },
        { "relative data home", nullptr, "relative", "/home/someone/.local/share/dulkavon/" },
    };
    testsupport::scopedEnv home("HOME", "/home/someone");
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::runProcess({ "rm", "-rf", tmp / "bin" });
        ASSERT_EQ(mkdir((tmp / "bin").c_str(), 0755), 0);
        if (c.datas && std::string(c.datas) == "folder") {
            ASSERT_EQ(mkdir((tmp / "bin/datas").c_str(), 0755), 0);
        }
        if (c.datas && std::string(c.datas) == "file") {
            ASSERT_TRUE(testsupport::writeFile(tmp / "bin/datas", ""));
        }
        testsupport::scopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(bytesOf(dataFolderFor(wide(tmp.path() + exe))), c.expected);
    }
    // A folder name that is not UTF-8 keeps its bytes.
    const std::string odd = tmp / "b\xff";
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((odd + "/datas").c_str(), 0755), 0);
    EXPECT_EQ(bytesOf(dataFolderFor(wide(odd + "/yarv.compare"))), odd + "/datas/");
}

// Run in a child process by DataFolder.SettledOncePerRun: the expected folder
// comes in YARV_TEST_DATA_FOLDER.
TEST(DataFolderChild, DISABLED_SettledOnce)
{
    const char* expected = getenv("YARV_TEST_DATA_FOLDER");
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(bytesOf(getDataFolder()), expected);
    EXPECT_EQ(bytesOf(getLogFilePath()), std::string(expected) + "vaxi/log.txt");
    // Later changes of the environment or of the folders do not move it.
    setenv("XDG_DATA_HOME", "/elsewhere", 1);
    const std::string besides = bytesOf(tfileutils::getFileDir(tfileutils::getModuleFileName().c_str()));
    rename((besides + "datas").c_str(), (besides + "datas.moved").c_str());
    EXPECT_EQ(bytesOf(getDataFolder()), expected);
}

TEST(DataFolder, SettledOncePerRun)
{
    const std::string self = testsupport::selfExecutable();
    ASSERT_FALSE(apptest::exists(bytesOf(tfileutils::getFileDir(wide(self).c_str())) + "datas"));
    apptest::tempFolder data;
    const pid_t plain = apptest::startChildTest(self, "DataFolderChild.DISABLED_SettledOnce",
                                                { "XDG_DATA_HOME=" + data.path(),
                                                  "YARV_TEST_DATA_FOLDER=" + data.path() + "/dulkavon/" });
    ASSERT_GT(plain, 0);
    EXPECT_EQ(testsupport::waitChildStatus(plain), 0);

    // The same program in a folder with "datas/" beside it: a hard link in the
    // build tree (the same file system as the program).
    const std::string bin = testsupport::testDir("datafolder") + "/" + std::to_string(getpid());
    testsupport::runProcess({ "rm", "-rf", bin });
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((bin + "/datas").c_str(), 0755), 0);
    ASSERT_EQ(link(self.c_str(), (bin + "/yarv_compare_tests").c_str()), 0);
    const pid_t beside = apptest::startChildTest(bin + "/yarv_compare_tests", "DataFolderChild.DISABLED_SettledOnce",
                                                 { "XDG_DATA_HOME=" + data.path(),
                                                   "YARV_TEST_DATA_FOLDER=" + bin + "/datas/" });
    ASSERT_GT(beside, 0);
    EXPECT_EQ(testsupport::waitChildStatus(beside), 0);
    EXPECT_TRUE(apptest::exists(bin + "/datas.moved")); // the child did move it
    testsupport::runProcess({ "rm", "-rf", bin });
}

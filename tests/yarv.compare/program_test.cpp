// The program's entry without a window: a missing or unreadable resource
// package ends the run with 1 and a message, before anything is shown. The
// runs happen in child processes that run this program again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "apptestsupport.h"
#include "yarv.compare/appmain.h"
#include "yarv.compare/appresources.h"

namespace {

const char* const kChildTest = "programEntry.DISABLED_RunWithPackage";

// The child: runs the entry with the package the parent names.
TEST(programEntry, DISABLED_RunWithPackage)
{
    const std::string which = getenv("YARV_TEST_PACKAGE") ? getenv("YARV_TEST_PACKAGE") : "";
    static const unsigned char notAZip[] = "PK\x03\x04 this is not an archive";
    char name[] = "yarv.compare";
    char* argv[] = { name, nullptr };
    int code = 99;
    if (which == "none")
        code = runYarvCompare(1, argv, nullptr, 0);
    else if (which == "garbage")
        code = runYarvCompare(1, argv, notAZip, sizeof notAZip);
    else if (which == "truncated")
        code = runYarvCompare(1, argv, yarv_app_res, yarv_app_res_size / 3);
    _exit(code);
}

TEST(programEntry, MissingOrBrokenPackageExitsWithOne)
{
    for (const char* which : { "none", "garbage", "truncated" }) {
        apptest::tempFolder folder;
        // A file log only where a marker asks for one.
        testsupport::runProcess({ "mkdir", "-p", folder / "data/dulkavon/vaxi" });
        testsupport::writeFile(folder / "data/dulkavon/vaxi/finfo", "");
        std::string output;
        testsupport::tchildio io;
        io.output = &output;
        io.errorsToOutput = true;
        const int code = testsupport::runChild({ "env", "-u", "DISPLAY", "HOME=" + folder.path(),
            "XDG_DATA_HOME=" + (folder / "data"), "XDG_CONFIG_HOME=" + (folder / "config"),
            std::string("YARV_TEST_PACKAGE=") + which, testsupport::selfExecutable(),
            "--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + kChildTest }, io);
        EXPECT_EQ(1, code) << which << "\n" << output;
        EXPECT_NE(std::string::npos, output.find("resource package is missing or unreadable")) << which;
        // The log says it too.
        const std::string log = testsupport::readFile(folder / "data/dulkavon/vaxi/log.txt");
        EXPECT_NE(std::string::npos, log.find("resource package not loaded")) << which;
    }
}

} // namespace

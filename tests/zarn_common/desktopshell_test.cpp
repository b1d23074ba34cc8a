// The desktop shell: the command lines of its actions and the recorder that
// tests put in its place.

#include <gtest/gtest.h>

#include <unistd.h>

#include "files_test_helpers.h"
#include "support/recordingshell.h"
#include "zarn_common/tdesktopshell.h"
#include "zarn_common/tfileutils.h"

using namespace filestest;

namespace {

const std::vector<std::string> kShowItems = { "gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                              "--object-path", "/org/freedesktop/FileManager1", "--method",
                                              "org.freedesktop.FileManager1.ShowItems" };

std::string workingFolder()
{
    char cwd[4096] = {};
    return getcwd(cwd, sizeof(cwd)) ? cwd : "";
}

} // namespace

TEST(DesktopShell, CommandLinesNeverGoThroughAShell)
{
    using V = std::vector<std::string>;
    const std::string odd = "/tmp/a b//'q\"$(x)\\:;|&.jpg";
    const std::string oddOnce = "/tmp/a b/'q\"$(x)\\:;|&.jpg";
    struct tcase {
        int action;
        std::string target;
        V program;
        V fallback;
    } const cases[] = {
        { tdesktopshell::OPEN, odd, { "xdg-open", oddOnce }, {} },
        { tdesktopshell::OPEN_FOLDER, "/tmp/dir//", { "xdg-open", "/tmp/dir" }, {} },
        { tdesktopshell::OPEN_FOLDER, "/", { "xdg-open", "/" }, {} },
        // A relative name that looks like an option is made absolute.
        { tdesktopshell::OPEN, "-x.jpg", { "xdg-open", workingFolder() + "/-x.jpg" }, {} },
        { tdesktopshell::OPEN_URL, "https://example.org/help?a=1&b=2", { "xdg-open", "https://example.org/help?a=1&b=2" },
          {} },
        // Refused: nothing to open, or a URL that would be read as an option.
        { tdesktopshell::OPEN, "", {}, {} },
        { tdesktopshell::OPEN_URL, "--help", {}, {} },
        { 99, "/tmp/x", {}, {} },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.target);
        const tdesktopshell::tcommand command = tdesktopshell::commandFor(c.action, wide(c.target).c_str());
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.fallback, c.fallback);
    }

    // Showing a file: ShowItems with the file's URI, the folder as fallback.
    const auto show = tdesktopshell::commandFor(tdesktopshell::SHOW_IN_FOLDER, wide(odd).c_str());
    ASSERT_EQ(show.program.size(), kShowItems.size() + 2);
    EXPECT_EQ(V(show.program.begin(), show.program.begin() + kShowItems.size()), kShowItems);
    EXPECT_EQ(show.program[kShowItems.size()], "['file:///tmp/a%20b/%27q%22%24%28x%29%5C%3A%3B%7C%26.jpg']");
    EXPECT_EQ(show.program.back(), "");
    EXPECT_EQ(show.fallback, (V { "xdg-open", "/tmp/a b" }));
    EXPECT_EQ(tdesktopshell::commandFor(tdesktopshell::SHOW_IN_FOLDER, u"/top.jpg").fallback, (V { "xdg-open", "/" }));
    // Names that are not UTF-8 keep their bytes.
    const auto bytes = tdesktopshell::commandFor(tdesktopshell::SHOW_IN_FOLDER, wide("/tmp/\xff.jpg").c_str());
    EXPECT_EQ(bytes.program[kShowItems.size()], "['file:///tmp/%FF.jpg']");
}

TEST(DesktopShell, FileFunctionsGoThroughTheInstalledShell)
{
    using tcall = testsupport::recordingShell::tcall;
    tdesktopshell* const before = &tdesktopshell::current();
    {
        testsupport::recordingShell recorder;
        EXPECT_EQ(&tdesktopshell::current(), &recorder);
        tfileutils::openInExplorer(u"/tmp/a.jpg");
        tfileutils::openFolderInExplorer(u"/tmp/dir/");
        tfileutils::selectInExplorer(u"/tmp/b c.mp4");
        EXPECT_TRUE(tdesktopshell::current().perform(tdesktopshell::OPEN_URL, u"https://example.org/"));
        EXPECT_EQ(recorder.calls, (std::vector<tcall> { { tdesktopshell::OPEN, "/tmp/a.jpg" },
                                                        { tdesktopshell::OPEN_FOLDER, "/tmp/dir/" },
                                                        { tdesktopshell::SHOW_IN_FOLDER, "/tmp/b c.mp4" },
                                                        { tdesktopshell::OPEN_URL, "https://example.org/" } }));
        {
            // A second recorder stacks on the first and gives it back.
            testsupport::recordingShell inner;
            inner.answer = false;
            EXPECT_FALSE(tdesktopshell::current().perform(tdesktopshell::OPEN, u"/x"));
            EXPECT_EQ(inner.calls.size(), 1u);
        }
        EXPECT_EQ(&tdesktopshell::current(), &recorder);
        EXPECT_EQ(recorder.calls.size(), 4u);
    }
    EXPECT_EQ(&tdesktopshell::current(), before);
    // The desktop's own shell refuses what it has no command for, without starting anything.
    EXPECT_FALSE(tdesktopshell::current().perform(tdesktopshell::OPEN_URL, u"-oops"));
    EXPECT_FALSE(tdesktopshell::current().perform(tdesktopshell::OPEN, u""));
}

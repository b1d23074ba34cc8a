// The file and folder dialogs without a desktop: the scripted provider that
// $KELM_FILE_DIALOGS chooses, the rules around it (cancel, no filter, the
// ".csv" name) and the zenity arguments of each request.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelm/platform/filedialogs.h"
#include "kelm/port/x11/zenitydialogs.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "zarn_common/twidestrings.h"

using namespace kelm;

namespace {

// Runs the dialog functions on scripted answers and checks both what they return and what they
// asked for. A test queues answers in the one shared script object, calls the select functions,
// then reads the recorded requests in call order. The fixture empties that object around each test
// and holds the environment variable that selects the script; the test with an answer file does
// both by itself. The last test shows no dialog and compares only the argument vectors built for
// zenity.
std::string utf8(const TWideString& text) { return text.toUtf8().c_str(); }

// The script object outlives a single test, so answers or requests left over would shift the next
// test's queue and its request counts. The variable is set when the fixture is constructed, before
// SetUp, and lasts until after TearDown.
class scriptedDialogTest : public ::testing::Test {
protected:
    void SetUp() override { scriptedFileDialogs().clear(); }
    void TearDown() override { scriptedFileDialogs().clear(); }
    testsupport::scopedEnv env { "KELM_FILE_DIALOGS", "scripted" };
    ScriptedFileDialogs& script { scriptedFileDialogs() };
};

TEST_F(scriptedDialogTest, cancelGivesAnEmptyResultInEveryDialog)
{
    // Four cancels for the five calls below: the fifth call finds the queue empty. A cancelled
    // dialog still records its request, which is why five are counted.
    for (int i = 0; i < 4; ++i)
        script.pushCancel();
    EXPECT_TRUE(selectFolder(u"/tmp").isEmpty());
    EXPECT_TRUE(selectFolderAnsi().isEmpty());
    EXPECT_TRUE(selectOpenFile(TWideStrings()).isEmpty());
    EXPECT_TRUE(selectSaveCsvFile(u"pairs").isEmpty()) << "no \".csv\" on nothing";
    EXPECT_TRUE(selectFolder(nullptr).isEmpty()) << "an empty queue cancels too";
    ASSERT_EQ(5u, script.requests().size());
    EXPECT_EQ(tFileDialogRequest::Folder, script.requests()[0].kind);
    EXPECT_EQ("/tmp", utf8(script.requests()[0].startFolder));
}

// Only the last part of the path is searched for an extension, and a dot at its very start does
// not count: ".hidden" becomes ".hidden.csv", while "pairs.txt" keeps the ending the user chose.
TEST_F(scriptedDialogTest, theSaveNameGetsCsvUnlessItHasAnExtension)
{
    struct {
        const char* answer;
        const char* expected;
    } const cases[] = {
        { "/home/u/pairs", "/home/u/pairs.csv" },
        { "/home/u/pairs.csv", "/home/u/pairs.csv" },
        { "/home/u/pairs.txt", "/home/u/pairs.txt" },
        { "/home/u.d/pairs", "/home/u.d/pairs.csv" }, // a dot in a folder is no extension
        { "/home/u/.hidden", "/home/u/.hidden.csv" },
        { "/home/u/结果", "/home/u/结果.csv" },
    };
    for (const auto& c : cases) {
        script.pushAnswer(TWideString().fromUtf8(c.answer));
        EXPECT_EQ(c.expected, utf8(selectSaveCsvFile(u"pairs"))) << c.answer;
    }
    // The request of the last case; each case asks with the same name. The name goes out as plain
    // "pairs", because ".csv" is added to the answer and not to the suggestion.
    const tFileDialogRequest& request = script.requests().back();
    EXPECT_EQ(tFileDialogRequest::Save, request.kind);
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_EQ("pairs", utf8(request.initialName));
    ASSERT_EQ(2u, request.filters.size());
    EXPECT_EQ("csv文件(*.csv)", utf8(request.filters[0].first));
    EXPECT_EQ("*.csv", utf8(request.filters[0].second));
}

TEST_F(scriptedDialogTest, openFileFiltersComeInPairsAndAnEmptyListUsesNone)
{
    script.pushAnswer(TWideString().fromUtf8("/pictures/a.JPG"));
    script.pushAnswer(TWideString().fromUtf8("/x"));
    TWideStrings items;
    // A flat list of name, pattern, name, pattern: four items make two filters, with the name in
    // first and the pattern in second.
    for (const char* item : { "图片文件", "*.jpg;*.png", "所有文件", "*.*" })
        items.add(TWideString().fromUtf8(item));
    EXPECT_EQ("/pictures/a.JPG", utf8(selectOpenFile(items)));
    EXPECT_EQ("/x", utf8(selectOpenFile(TWideStrings())));
    ASSERT_EQ(2u, script.requests().size());
    const auto& filters = script.requests()[0].filters;
    ASSERT_EQ(2u, filters.size());
    EXPECT_EQ("图片文件", utf8(filters[0].first));
    EXPECT_EQ("*.jpg;*.png", utf8(filters[0].second));
    EXPECT_EQ("*.*", utf8(filters[1].second));
    EXPECT_TRUE(script.requests()[1].filters.empty()) << "no filter at all";
}

TEST_F(scriptedDialogTest, longAndOddPathsComeBackWhole)
{
    // A folder name of 400 characters is longer than the 255 bytes Linux file systems commonly
    // allow, so no such path needs to exist. It comes back equal only if nothing cuts it or looks
    // for it on disk.
    const std::string longPath = "/data/" + std::string(400, 'p') + "/文件夹 名";
    script.pushAnswer(TWideString().fromUtf8(longPath.c_str()));
    EXPECT_EQ(longPath, utf8(selectFolder(nullptr)));
}

TEST(scriptedDialogFile, answersComeFromTheNamedFile)
{
    testsupport::tempFolder dir;
    const std::string file = dir / "answers.txt";
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    // The first line ends in "\r\n" and the others in "\n", so the reader has to drop the carriage
    // return too. "<cancel>" stands for a closed dialog, not for a path.
    fputs("/first/folder\r\n<cancel>\n/third.csv\n", out);
    fclose(out);
    // Emptied before the variable names the file, so the three answers below can only come from
    // that file.
    scriptedFileDialogs().clear();
    {
        testsupport::scopedEnv env("KELM_FILE_DIALOGS", ("scripted:" + file).c_str());
        EXPECT_EQ("/first/folder", utf8(selectFolder(nullptr)));
        EXPECT_TRUE(selectFolder(nullptr).isEmpty());
        EXPECT_EQ("/third.csv", utf8(selectSaveCsvFile(nullptr)));
    }
    scriptedFileDialogs().clear();
}

TEST(zenityArguments, eachRequestBecomesItsArgumentVector)
{
    // The start folder gets a slash at its end, which marks it as a folder to open and not as a
    // file name to preselect.
    tFileDialogRequest folder;
    folder.kind = tFileDialogRequest::Folder;
    folder.startFolder = TWideString().fromUtf8("/home/u/图片");
    EXPECT_EQ((std::vector<std::string> { "--file-selection", "--directory", "--filename=/home/u/图片/" }),
              ZenityFileDialogs::argumentsOf(folder));

    tFileDialogRequest open;
    // The kind is left at its default, which yields neither "--directory" nor "--save". Zenity
    // separates a filter's name from its patterns with "|", so the one inside the name becomes
    // "/". Semicolons turn into spaces and each pattern is given in lower and upper case: "*.Png"
    // becomes "*.png *.PNG", while "*.*" has no letters and stays single.
    open.filters.emplace_back(TWideString().fromUtf8("图片 | 视频"), TWideString(u"*.jpg; *.Png"));
    open.filters.emplace_back(TWideString(u"all"), TWideString(u"*.*"));
    EXPECT_EQ((std::vector<std::string> { "--file-selection", "--file-filter=图片 / 视频 | *.jpg *.JPG *.png *.PNG",
                                          "--file-filter=all | *.*" }),
              ZenityFileDialogs::argumentsOf(open));

    tFileDialogRequest save;
    save.kind = tFileDialogRequest::Save;
    save.confirmOverwrite = true;
    // The semicolon and the tilde mean something only to a shell; as part of one vector element
    // they stay plain text.
    save.initialName = TWideString(u"pairs; rm -rf ~");
    EXPECT_EQ((std::vector<std::string> { "--file-selection", "--save", "--confirm-overwrite",
                                          "--filename=pairs; rm -rf ~" }),
              ZenityFileDialogs::argumentsOf(save))
        << "a name is one argument, never a command";
}

} // namespace

// The main window's folder list on the null port: folder texts as the list
// keeps them, the file vaxi/folderlist.ini, removing rows, drops, the row
// buttons and the double click.

#include <string>
#include <sys/stat.h>

#include "kelm/control/listview.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "programfixture.h"
#include "support/recordingshell.h"

namespace apptest {
namespace {

// The main window with its own folder operations; the searches they start
// are recorded.
class folderWindow : public tmainwindow {
public:
    std::vector<std::string> searches;
    // Returning true makes the caller believe that the search began, while only the call and its
    // two numbers are noted.
    bool startSearch(int index, int type) override
    {
        searches.push_back("startSearch(" + std::to_string(index) + "," + std::to_string(type) + ")");
        return true;
    }
    // Every path is followed by a semicolon, the last one too, so two pictures read
    // "searchPictureList(a;b;)".
    void searchPictureList(const std::vector<TWideString>& pictures) override
    {
        std::string text = "searchPictureList(";
        for (const TWideString& picture : pictures)
            text += std::string(picture.toUtf8().c_str()) + ";";
        searches.push_back(text + ")");
    }
};

using folderList = programTest;

// The folders become standard strings so that whole lists can be compared with literals and
// printed when they differ.
std::vector<std::string> texts(const std::vector<TAnsiString>& folders)
{
    std::vector<std::string> out;
    for (const TAnsiString& folder : folders)
        out.emplace_back(folder.c_str());
    return out;
}

TEST_F(folderList, FolderTextsAreNormalised)
{
    // Outer blanks go, runs of slashes shrink to one, and a closing slash is added. So "///"
    // becomes "/", but a blank text stays empty and does not turn into the root. Blanks inside the
    // path are kept, as in the last row, where only the final one is dropped.
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        { "  /home/u//Photos/2020 ", "/home/u/Photos/2020/" },
        { "/home/u/Photos/2020/", "/home/u/Photos/2020/" },
        { "///", "/" },
        { "/a\\\\b//c\\", "/a\\\\b/c\\/" }, // '\' is a file-name character
        { "   ", "" },
        { "", "" },
        { "/照片/ 二〇二〇 ", "/照片/ 二〇二〇/" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.kept, tmainwindow::normalizeFolder(c.given).c_str()) << c.given;
    EXPECT_STREQ("", tmainwindow::normalizeFolder(nullptr).c_str());
}

TEST_F(folderList, AddingKeepsOrderSavesAndIgnoresDuplicates)
{
    folderWindow* main = showWindowOf<folderWindow>();
    const std::string file = dataFolder() + "vaxi/folderlist.ini";
    main->addFolder(TAnsiString(" /home/u//Photos/2020 "));
    main->addFolder(TAnsiString("/home/u/Videos"));
    EXPECT_EQ((std::vector<std::string> { "/home/u/Photos/2020/", "/home/u/Videos/" }), texts(main->folders()));
    // The saved lines are parted by a newline, with none after the last folder.
    EXPECT_EQ("/home/u/Photos/2020/\n/home/u/Videos/", testsupport::readFile(file));

    // The same folder again (and a case variant, which is another folder
    // here) : the duplicate changes nothing and leaves the file alone.
    ASSERT_TRUE(testsupport::writeFile(file, "marker"));
    // This spelling has no closing slash and still counts as a duplicate, so texts are compared
    // after normalising. The blank text in the next call normalises to nothing and is not added
    // either.
    main->addFolder(TAnsiString("/home/u/Photos/2020"));
    main->addFolder(TAnsiString("   "));
    // A save would have replaced the marker with the folder list, so its survival shows that
    // nothing was written.
    EXPECT_EQ("marker", testsupport::readFile(file));
    main->addFolder(TAnsiString("/home/U/Videos/"));
    EXPECT_EQ(3u, main->folders().size());

    // The cast gives null both when the view is missing and when it has another class; the
    // assertion after it stops the test before the pointer is used.
    kelm::ListView* list = dynamic_cast<kelm::ListView*>(main->boundView("folderlistview"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(3, list->getItemsCount());
}

TEST_F(folderList, CrLfAndLfFilesLoadTheSameFoldersWithoutEmptyLines)
{
    const std::string file = dataFolder() + "vaxi/folderlist.ini";
    const std::vector<std::string> expected { "/a/", "/b c/", "/d/" };
    using namespace std::string_literals;
    // The texts need the s suffix because the last one holds a zero byte, where a string made from
    // a plain literal would end. Loading stops at that byte, so /e/ is not expected. The third
    // text also ends a line with a lone carriage return.
    for (const std::string& text : { "/a/\n/b c/\n/d/"s, "/a/\r\n/b c/\r\n/d/\r\n"s, "/a/\r/b c/\r\n\r\n\n/d/\n"s,
             "\n/a/\n\n/b c/\n/d/\n\n"s, "/a/\n/b c/\n/d/\0/e/"s }) {
        testsupport::runProcess({ "mkdir", "-p", dataFolder() + "vaxi" });
        ASSERT_TRUE(testsupport::writeFile(file, text));
        // The list is read when a window opens, so each text gets a window of its own, closed
        // before the next file is written.
        folderWindow* main = showWindowOf<folderWindow>();
        EXPECT_EQ(expected, texts(main->folders())) << text;
        closeWindow();
    }
}

TEST_F(folderList, RemovingRowsKeepsTheOthersInOrder)
{
    folderWindow* main = showWindowOf<folderWindow>();
    for (const char* folder : { "/0", "/1", "/2", "/3" })
        main->addFolder(TAnsiString(folder));
    // Both rows are numbers in the list as it stands before the call. Removing row 0 first and
    // then row 2 of the shortened list would take /3/ and leave /2/.
    main->removeFolderRows({ 0, 2 });
    EXPECT_EQ((std::vector<std::string> { "/1/", "/3/" }), texts(main->folders()));
    EXPECT_EQ("/1/\n/3/", testsupport::readFile(dataFolder() + "vaxi/folderlist.ini"));

    // The selected rows of the list are what "移除文件夹" removes.
    kelm::ListView* list = dynamic_cast<kelm::ListView*>(main->boundView("folderlistview"));
    ASSERT_NE(nullptr, list);
    // After the removal above, row 1 is /3/, so /1/ is what remains.
    list->setSelectIndex(1, true);
    main->removeSelectedFolders(0);
    EXPECT_EQ((std::vector<std::string> { "/1/" }), texts(main->folders()));
}

TEST_F(folderList, RemovingWithNothingSelectedSaysSoInRed)
{
    folderWindow* main = showWindowOf<folderWindow>();
    main->removeSelectedFolders(0);
    EXPECT_EQ("未选定文件夹", std::string(main->boundView("hintLable")->getText().toUtf8().c_str()));
    EXPECT_TRUE(main->folders().empty());
}

TEST_F(folderList, RowButtonsActOnTheirFolderByText)
{
    folderWindow* main = showWindowOf<folderWindow>();
    int boxes = 0;
    std::u16string said;
    // The answerer notes the text and replies 1 in place of a user. It refers to local variables,
    // so it must not be called once this test has returned.
    setMessageBoxAnswerer([&](const tmessageboxrequest& request) {
        ++boxes;
        said = request.text;
        return 1;
    });
    main->addFolder(TAnsiString("/only"));
    // With a single folder in the list there is nothing to compare it with: one message box
    // appears and no search is started.
    main->searchOnlyFolder(TAnsiString("/only/"));
    EXPECT_EQ(1, boxes);
    EXPECT_EQ(u"文件夹识图功能需要列表中有两个文件夹以上才行\n请添加其它文件夹后重试。", said);
    EXPECT_TRUE(main->searches.empty());

    main->addFolder(TAnsiString("/second"));
    main->addFolder(TAnsiString("/third"));
    main->searchOnlyFolder(TAnsiString("/third/"));
    // "/third/" is the third folder, index 2 counted from 0; the 3 is the search type passed along
    // with it.
    EXPECT_EQ(std::vector<std::string> { "startSearch(2,3)" }, main->searches);

    // "移除" names its folder, not a row captured when it was bound.
    EXPECT_TRUE(main->removeFolder(TAnsiString("/second/")));
    // The folder is already gone, so the second call finds no such text, returns false and leaves
    // the other rows alone.
    EXPECT_FALSE(main->removeFolder(TAnsiString("/second/")));
    EXPECT_EQ((std::vector<std::string> { "/only/", "/third/" }), texts(main->folders()));
}

TEST_F(folderList, RowsShowTheirButtonsOnlyWhileHovered)
{
    folderWindow* main = showWindowOf<folderWindow>();
    main->addFolder(TAnsiString("/row/zero"));
    // The row's view is looked up only after the pending events have run, so that the list has had
    // its turn to build it.
    port->pumpUntilIdle();
    kelm::ListView* list = dynamic_cast<kelm::ListView*>(main->boundView("folderlistview"));
    ASSERT_NE(nullptr, list);
    kelm::View* row = list->getItemView(0);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ("/row/zero/", std::string(row->findViewByName("foldername", true)->getText().toUtf8().c_str()));
    kelm::View* panel = row->findViewByName("controlpanel", true);
    kelm::View* remove = row->findViewByName("remove", true);
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, remove);
    EXPECT_NE(kelm::VISIBILITY_SHOWN, panel->getVisibility());
    // The hover state is set directly on the row, with no mouse involved. Only the hovered bit
    // changes; the row's other states are passed through.
    row->setControlStates(kelm::setControlState(row->getControlStates(), kelm::STATE_HOVERED, true));
    EXPECT_EQ(kelm::VISIBILITY_SHOWN, panel->getVisibility());
    EXPECT_EQ(kelm::VISIBILITY_SHOWN, remove->getVisibility());
    row->setControlStates(kelm::setControlState(row->getControlStates(), kelm::STATE_HOVERED, false));
    EXPECT_NE(kelm::VISIBILITY_SHOWN, panel->getVisibility());
    EXPECT_EQ(kelm::VISIBILITY_GHOST, remove->getVisibility());
}

TEST_F(folderList, DroppedFoldersAreAddedAndFilesSearched)
{
    folderWindow* main = showWindowOf<folderWindow>();
    testsupport::runProcess({ "mkdir", "-p", folder / "drop/one", folder / "drop/two" });
    ASSERT_TRUE(testsupport::writeFile(folder / "drop/picture.jpg", "x"));
    std::vector<TWideString> paths;
    // The drop order is mixed on purpose: folders are added in the order they were dropped, "two"
    // before "one". A path that is not an existing folder goes to the picture search, so the
    // missing one is handed on as well.
    for (const char* name : { "drop/two", "drop/picture.jpg", "drop/one", "drop/missing" })
        paths.push_back(TWideString().fromUtf8((folder / name).c_str()));
    EXPECT_TRUE(main->onFilesDropped(paths));
    EXPECT_EQ((std::vector<std::string> { folder / "drop/two/", folder / "drop/one/" }), texts(main->folders()));
    ASSERT_EQ(1u, main->searches.size());
    EXPECT_EQ("searchPictureList(" + (folder / "drop/picture.jpg") + ";" + (folder / "drop/missing") + ";)",
        main->searches[0]);
}

TEST_F(folderList, DoubleClickOpensTheFolder)
{
    // The recorder has to exist before the first openFolder call, since it is what notes the call
    // and its target.
    testsupport::recordingShell shell;
    folderWindow* main = showWindowOf<folderWindow>();
    main->addFolder(TAnsiString("/srv/照片"));
    main->openFolder(0);
    // With one folder, 1 is just past the end and -1 lies before the start. Both must be ignored,
    // which leaves the single recorded call.
    main->openFolder(1);
    main->openFolder(-1);
    ASSERT_EQ(1u, shell.calls.size());
    EXPECT_EQ("/srv/照片/", shell.calls[0].target);
}

} // namespace
} // namespace apptest

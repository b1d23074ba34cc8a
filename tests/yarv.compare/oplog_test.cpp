// The main window's operation log on the null port: the file's records read
// back, refreshes and writes batched, clearing, and the log rows' colours
// and hover buttons.

#include <string>
#include <sys/stat.h>

#include "apptestsupport.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "programfixture.h"

namespace apptest {
namespace {

using operationLog = programTest;

// A main window whose log is the one under test.
class logWindow : public tmainwindow {};

// The log page is shown: its list lays out rows.
void showLogPage(tmainwindow* main)
{
    auto* tabs = dynamic_cast<kelm::TabBar*>(main->boundView("titleTabbar"));
    // A failed assertion leaves only this helper and not the calling test, which then goes on with
    // the log page not shown.
    ASSERT_NE(nullptr, tabs);
    tabs->setTabIndex(3);
    // The tab change has to be worked off before callers ask the list for row views, which exist
    // only once it has laid out its rows.
    kelm::PlatformPort_Null::instance()->pumpUntilIdle();
}

TEST_F(operationLog, RecordsReadBackWithCrLfBlankLinesAndSpecialCharacters)
{
    // The texts carry what would break a simple split at commas or line ends: commas, both kinds
    // of quotes, and LF and CR LF inside a field. Empty fields and a type without a name of its
    // own, 7, must come back unchanged too.
    const struct {
        int type;
        const char16_t* text;
        const char16_t* detail;
    } entries[] = {
        { 0, u"启动程序,版本:2.6.25.1091", u"" },
        { 3, u"文件错误:/p/a,b.jpg", u"/p/a,b.jpg" },
        { 4, u"say \"hi\" and 'bye'", u"/p/\"quoted\".png" },
        { 5, u"two\nlines\r\nhere", u"/p/line\nbreak.jpg" },
        { 1, u"plain", u"" },
        { 7, u"", u"" },
    };
    std::string file;
    std::vector<toplogentry> written;
    for (const auto& e : entries) {
        toplogentry entry;
        entry.time = TDateTime::now();
        entry.type = e.type;
        entry.text = e.text;
        entry.detail = e.detail;
        written.push_back(entry);
        // The line end is added here, outside the record, so the same records can also be read
        // with blank lines around them.
        file += std::string(tmainwindow::opLogRecord(entry).c_str()) + "\n";
    }
    // Blank lines before, between and after records; CR LF ends below.
    for (const std::string& text : { file, std::string("\n") + file + "\n\n" }) {
        const std::vector<toplogentry> read = tmainwindow::parseOpLog(text.c_str());
        // The loop below uses one index for both lists, so their sizes must match before it runs.
        ASSERT_EQ(written.size(), read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(written[i].time.value(), read[i].time.value()) << i;
            EXPECT_EQ(written[i].type, read[i].type) << i;
            EXPECT_EQ(utf8(written[i].text), utf8(read[i].text)) << i;
            EXPECT_EQ(utf8(written[i].detail), utf8(read[i].detail)) << i;
        }
    }
    // This text holds six records, and the table above happens to have six as well, so a change to
    // the table's length has to be matched here. The last record has no line end and must still be
    // counted.
    EXPECT_EQ(written.size(), tmainwindow::parseOpLog("\r\n1,0,a,\r\n\r\n2,0,b,\r\n3,0,c,\r\n4,0,d,\r\n5,0,e,\r\n6,0,f,")
                                  .size());
    // Chinese text is always quoted.
    toplogentry chinese;
    chinese.text = u"信息";
    EXPECT_NE(std::string::npos, std::string(tmainwindow::opLogRecord(chinese).c_str()).find("\"信息\""));
}

TEST_F(operationLog, AnOlderBuildsGb18030TextAndTimePackingStillLoad)
{
    // "删除文件" in GB18030, as an older build wrote it.
    const std::string gb = "\xc9\xbe\xb3\xfd\xce\xc4\xbc\xfe";
    TDateTime when;
    when.setDateTime(2024, 7, 31, 9, 5, 7);
    // The other packing: seconds from bit 0, milliseconds in bits 38-47.
    const uint64_t current = when.value() | 123; // 123 ms
    // Shifting right by 10 drops the milliseconds and moves the seconds down to bit 0. The mask
    // keeps the lowest 38 bits, so that nothing overlaps the 123 placed at bit 38.
    const uint64_t other = ((current >> 10) & ((uint64_t(1) << 38) - 1)) | (uint64_t(123) << 38);
    // Both records stand for the same moment, one in each packing, so reading them has to give the
    // same value twice.
    const std::string text = std::to_string(other) + ",2,\"" + gb + "\",\n" + std::to_string(current) + ",0,x,";
    const std::vector<toplogentry> read = tmainwindow::parseOpLog(text.c_str());
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ("删除文件", utf8(read[0].text));
    EXPECT_EQ(current, read[0].time.value());
    EXPECT_EQ(current, read[1].time.value());
    // A current packing with a year outside 2020 to 2028 moves as well.
    TDateTime old;
    old.setDateTime(2019, 1, 1, 0, 0, 0);
    // The year decides which packing is assumed, so a 2019 date in the current packing is taken
    // for the other one. Only the fact that the value changes is checked here.
    EXPECT_NE(old.value(), tmainwindow::opLogTime(static_cast<int64_t>(old.value())));
}

TEST_F(operationLog, TypesHaveTheirNamesAndColours)
{
    // Types share names and colours in pairs: 0 with 5, 1 with 4, and 2 with 3. Colour 0 is
    // returned both for the information types and for numbers outside the known ones, including
    // negative numbers.
    const struct {
        int type;
        const char16_t* name;
        uint32_t colour;
    } cases[] = {
        { 0, u"信息", 0 }, { 1, u"警告", 0xFFCC6633 }, { 2, u"错误", 0xFFFF0000 }, { 3, u"错误", 0xFFFF0000 },
        { 4, u"警告", 0xFFCC6633 }, { 5, u"信息", 0 }, { 7, u"未知", 0 }, { -1, u"未知", 0 },
    };
    for (const auto& c : cases) {
        // Wrapping both sides in strings compares the characters; the bare pointers would compare
        // addresses.
        EXPECT_EQ(std::u16string(c.name), std::u16string(tmainwindow::opLogTypeName(c.type))) << c.type;
        EXPECT_EQ(c.colour, tmainwindow::opLogTypeColor(c.type)) << c.type;
    }
}

TEST_F(operationLog, ManyEntriesInASecondGiveOneRefreshAndAtMostOneWrite)
{
    logWindow* main = showWindowOf<logWindow>();
    const std::string file = dataFolder() + "vaxi/oplogs.txt";
    // Showing the window may already have refreshed the list, so the check below counts from here.
    const int refreshes = main->logListRefreshCount();
    struct stat before {};
    // The file may or may not be there at this point, so the test compares its presence before and
    // after instead of expecting one of the two.
    const bool existed = stat(file.c_str(), &before) == 0;
    for (int i = 0; i < 10; ++i)
        main->addOpLog(0, TWideString().fromUtf8(("entry " + std::to_string(i)).c_str()));
    struct stat after {};
    const bool exists = stat(file.c_str(), &after) == 0;
    // The window was made moments ago: the five seconds since the last
    // write have not passed.
    EXPECT_EQ(existed, exists);
    // The ten additions only left a refresh pending. Running the queue carries it out once, so the
    // counter rises by 1 and not by 10.
    port->pumpUntilIdle();
    EXPECT_EQ(refreshes + 1, main->logListRefreshCount());
    showLogPage(main);
    kelm::ListView* list = dynamic_cast<kelm::ListView*>(main->boundView("loglistview"));
    ASSERT_NE(nullptr, list);
    // The list has to show the whole log, which also holds the window's start entry besides the
    // ten added here.
    EXPECT_EQ(static_cast<int>(main->opLogs().size()), list->getItemsCount());
    // Newest first.
    kelm::View* row = list->getItemView(0);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ("entry 9", utf8(row->findViewByName("logcontent", true)->getText()));
}

TEST_F(operationLog, ClosingWritesTheLogAndAClearedLogRestartsWithTheStartEntryOnly)
{
    logWindow* main = showWindowOf<logWindow>();
    main->addOpLog(2, TWideString(u"坏了"));
    // Closing has to write out what is still pending, since the entry was added only a moment ago
    // and no batched write was due.
    closeWindow();
    const std::string file = testsupport::readFile(dataFolder() + "vaxi/oplogs.txt");
    EXPECT_NE(std::string::npos, file.find("坏了"));

    main = showWindowOf<logWindow>();
    // The second window reads the file of the first, so the log holds at least the first start,
    // the added entry and the new start.
    ASSERT_GE(main->opLogs().size(), 3u);
    int asked = 0;
    setMessageBoxAnswerer([&](const tmessageboxrequest& request) {
        ++asked;
        EXPECT_TRUE(request.withCancel);
        // The question names the number of entries at the moment of asking, so the expected text
        // is built inside the answerer, before the log is emptied.
        EXPECT_EQ(u"将清空" + std::u16string(TWideString().fromUtf8(std::to_string(main->opLogs().size()).c_str()).c_str())
                + u"条日志记录",
            std::u16string(request.text));
        return asked == 1 ? 2 : 1;
    });
    const size_t count = main->opLogs().size();
    main->clearOpLog(); // "no" keeps everything
    EXPECT_EQ(count, main->opLogs().size());
    main->clearOpLog();
    EXPECT_TRUE(main->opLogs().empty());
    // The file is read straight after the call without running the queue, so clearing has to empty
    // it at once and not with the next batched write.
    EXPECT_EQ("", testsupport::readFile(dataFolder() + "vaxi/oplogs.txt"));
    closeWindow();

    // Nothing from before the clearing: the closing's own entry and the new start.
    main = showWindowOf<logWindow>();
    ASSERT_EQ(2u, main->opLogs().size());
    EXPECT_EQ("退出程序", utf8(main->opLogs()[0].text));
    EXPECT_EQ("启动程序,版本:2.6.25.1091", utf8(main->opLogs()[1].text));
}

TEST_F(operationLog, RowsOfferButtonsByTypeAndFadeWhenTheFileIsGone)
{
    const std::string present = folder / "present.jpg";
    ASSERT_TRUE(testsupport::writeFile(present, "x"));
    const std::string gone = folder / "gone.jpg";
    logWindow* main = showWindowOf<logWindow>();
    // Entries are added oldest first, but the list shows the newest on top, so this error ends up
    // in row 3 and the plain entry in row 0.
    main->addOpLog(3, TWideString(u"error"), TWideString().fromUtf8(present.c_str()));
    main->addOpLog(5, TWideString(u"info"), TWideString().fromUtf8(present.c_str()));
    main->addOpLog(4, TWideString(u"warning"), TWideString().fromUtf8(gone.c_str()));
    main->addOpLog(0, TWideString(u"plain"));
    port->pumpUntilIdle();
    showLogPage(main);
    kelm::ListView* list = dynamic_cast<kelm::ListView*>(main->boundView("loglistview"));
    ASSERT_NE(nullptr, list);
    // The panel needs a detail that names an existing file, and the delete button needs an error
    // type as well. A row fades when its file is gone, but a row without any detail has no file to
    // miss and stays normal.
    const struct {
        int row;
        const char* content;
        bool panel;
        bool deleteButton;
        bool faded;
    } cases[] = {
        { 0, "plain", false, false, false },
        { 1, "warning", false, false, true },
        { 2, "info", true, false, false },
        { 3, "error", true, true, false },
    };
    for (const auto& c : cases) {
        kelm::View* row = list->getItemView(c.row);
        ASSERT_NE(nullptr, row) << c.row;
        kelm::View* content = row->findViewByName("logcontent", true);
        EXPECT_EQ(c.content, utf8(content->getText()));
        kelm::tAttrValue first;
        if (!content->getTextColor().items().empty())
            first = content->getTextColor().items().front().value;
        // The top byte is the alpha, and 0x7F is 127 of 255, so a faded row is drawn at about half
        // opacity.
        EXPECT_EQ(c.faded, (first.readColor(nullptr) >> 24) == 0x7F) << c.content;
        // Setting the state bit stands in for the mouse. The panel may be visible only while the
        // row is hovered, so the bit is cleared again below and the panel has to disappear.
        row->setControlStates(kelm::setControlState(row->getControlStates(), kelm::STATE_HOVERED, true));
        kelm::View* panel = row->findViewByName("controlpanel", true);
        EXPECT_EQ(c.panel, panel->getVisibility() == kelm::VISIBILITY_SHOWN) << c.content;
        if (c.panel)
            EXPECT_EQ(c.deleteButton,
                row->findViewByName("btnDeleteFile", true)->getVisibility() == kelm::VISIBILITY_SHOWN)
                << c.content;
        row->setControlStates(kelm::setControlState(row->getControlStates(), kelm::STATE_HOVERED, false));
        EXPECT_NE(kelm::VISIBILITY_SHOWN, panel->getVisibility()) << c.content;
    }
}

TEST_F(operationLog, DeletingALoggedFileTrashesThatFile)
{
    // The desktop trash lies under XDG_DATA_HOME, so this keeps the deleted file inside the test's
    // folder and out of the user's own trash. It has to be set before the first deletion.
    testsupport::scopedEnv trashHome { "XDG_DATA_HOME", (folder.path() + "/trashhome").c_str() };
    const std::string victim = folder / "victim.jpg";
    ASSERT_TRUE(testsupport::writeFile(victim, "x"));
    logWindow* main = showWindowOf<logWindow>();
    int asked = 0;
    setMessageBoxAnswerer([&](const tmessageboxrequest& request) {
        ++asked;
        EXPECT_EQ(u"将删除错误文件:" + std::u16string(TWideString().fromUtf8(victim.c_str()).c_str()),
            std::u16string(request.text));
        return asked == 1 ? 2 : 1;
    });
    // The first answer is 2, which declines, and later answers are 1. The queue is run after each
    // call, so that work put off until later has finished before the disk is checked.
    main->deleteErrorFile(TWideString().fromUtf8(victim.c_str()));
    port->pumpUntilIdle();
    EXPECT_TRUE(exists(victim)); // "no"
    main->deleteErrorFile(TWideString().fromUtf8(victim.c_str()));
    port->pumpUntilIdle();
    EXPECT_FALSE(exists(victim));
    EXPECT_TRUE(exists(folder.path() + "/trashhome/Trash/files/victim.jpg"));
    EXPECT_EQ("成功删除 1 个文件", utf8(main->boundView("hintLable")->getText()));
    // The file is in the trash by now, so the same call ends with the failure text in the status
    // line.
    main->deleteErrorFile(TWideString().fromUtf8(victim.c_str()));
    port->pumpUntilIdle();
    EXPECT_EQ("文件删除失败", utf8(main->boundView("hintLable")->getText()));
}

TEST_F(operationLog, TheDeleteButtonTrashesTheFileOfTheRowItWasClickedOn)
{
    testsupport::scopedEnv trashHome { "XDG_DATA_HOME", (folder.path() + "/trashhome").c_str() };
    const std::string clicked = folder / "clicked.jpg";
    const std::string newer = folder / "newer.jpg";
    ASSERT_TRUE(testsupport::writeFile(clicked, "x"));
    ASSERT_TRUE(testsupport::writeFile(newer, "y"));
    logWindow* main = showWindowOf<logWindow>();
    // The entry is of an error type and its file exists, which are the conditions under which the
    // row offers its delete button.
    main->addOpLog(3, TWideString(u"clicked"), TWideString().fromUtf8(clicked.c_str()));
    port->pumpUntilIdle();
    showLogPage(main);
    kelm::ListView* list = dynamic_cast<kelm::ListView*>(main->boundView("loglistview"));
    ASSERT_NE(nullptr, list);
    kelm::View* row = list->getItemView(0);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ("clicked", utf8(row->findViewByName("logcontent", true)->getText()));
    // While the confirmation is up, a newer entry takes row 0.
    setMessageBoxAnswerer([&](const tmessageboxrequest&) {
        // The new entry is added and shown while the click is still being handled, so row 0 stands
        // for another file by the time the answer 1 confirms the deletion.
        main->addOpLog(3, TWideString(u"newer"), TWideString().fromUtf8(newer.c_str()));
        port->pumpUntilIdle();
        return 1;
    });
    row->findViewByName("btnDeleteFile", true)->fireNotify("vc", 0);
    port->pumpUntilIdle();
    // The path therefore has to be settled before the question is asked. Reading it from row 0
    // afterwards would trash newer.jpg instead.
    EXPECT_FALSE(exists(clicked));
    EXPECT_TRUE(exists(newer));
}

} // namespace
} // namespace apptest

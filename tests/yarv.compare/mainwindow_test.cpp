// The main window on the null port: the layout declares every view the
// window binds, with its class; the dispatch tables of the layout's actions
// and of clicks; closing while a file operation runs; the status line.

#include <algorithm>
#include <cstring>
#include <functional>

#include <map>

#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "zarn_common/tdatabuffer.h"
#include "kelm/control/popupmenu.h"
#include "kelm/view/message.h"
#include "kelm/window/layouttags.h"
#include "programfixture.h"

namespace apptest {
namespace {

using mainWindow = programTest;

// The element tag of every named element of a layout's XML text.
void collectTags(kelm::XmlNode* node, std::map<std::string, std::string>& tags)
{
    // The loop covers siblings and the recursion covers children, so the given node and everything
    // below it and after it are visited. A null node ends the walk at once, which is why a first
    // child is passed on unchecked. Nodes that are not elements are skipped.
    for (; node; node = node->nextSibling()) {
        if (!node->isElement())
            continue;
        // An element without a name is not recorded, but its children are still searched. When a
        // name occurs twice, the element met later in the text overwrites the earlier tag.
        if (kelm::XmlAttribute* name = node->attribute("name", true))
            tags[name->value()] = node->name();
        collectTags(node->firstChild(), tags);
    }
}

// Reads the layout through the application's resources, the same way the other tests here reach
// packaged files. A text that does not parse gives an empty map, so a caller has to check for that
// before it looks up names.
std::map<std::string, std::string> layoutTags(const char* layout)
{
    const tdatabuffer bytes = kelm::Resources::appResources()->getResourceData(layout);
    // The parser takes a C string, and copying the bytes into a std::string supplies the
    // terminating zero that the raw buffer is not known to have.
    const std::string text(reinterpret_cast<const char*>(bytes.data), bytes.length);
    // The node tree lives only as long as this call. The map holds its own strings, so it can be
    // returned after the tree is gone.
    kelm::XmlNode root;
    std::map<std::string, std::string> tags;
    if (kelm::parseResourceXmlText(text.c_str(), static_cast<int>(text.size()), "test", root))
        collectTags(&root, tags);
    return tags;
}

// Three sources have to agree for each row: the window's table of bound views, the live view tree
// and the layout's text. A view added to the table therefore needs a named element of the right
// tag in mainwindow.xml too.
TEST_F(mainWindow, LayoutDeclaresEveryBoundViewWithItsClass)
{
    recordingMainWindow* main = showMainWindow();
    const std::map<std::string, std::string> tags = layoutTags("mainwindow.xml");
    ASSERT_FALSE(tags.empty());
    for (const tmainwindow::tboundview& row : tmainwindow::boundViews()) {
        kelm::View* view = main->findViewByName(row.name, true);
        ASSERT_NE(nullptr, view) << row.name;
        // Finding some view of that name is not enough: the bound pointer has to be the very
        // object that the search through the tree returns.
        EXPECT_EQ(view, main->boundView(row.name)) << row.name;
        const auto tag = tags.find(row.name);
        // This stops the test before tag->second is read, as the end iterator must not be
        // dereferenced.
        ASSERT_NE(tags.end(), tag) << row.name;
        // Classes whose control the framework does not have yet load as
        // plain views: then the layout's tag says what the view will be.
        if (!kelm::isLayoutTagBuilt(tag->second.c_str()))
            EXPECT_STREQ(row.className, tag->second.c_str()) << row.name;
        else
            EXPECT_STREQ(row.className, view->className()) << row.name;
    }
}

TEST_F(mainWindow, PackageHoldsEveryFileTheCodeLoadsByName)
{
    const char* const files[] = { "app.xml", "mainwindow.xml", "resultListViewItem.xml",
        "resultGroupListViewItem.xml", "logslistviewitemMode.xml", "listviewitem.xml", "similarResultListViewItem.xml",
        "imageExplorer.xml", "settingsWindow.xml", "selassistWindow.xml", "selGroupAssistWindow.xml",
        "changeFileNameDialog.xml", "aboutWindow.xml", "drawable/ic_baseline_block_24.xml", "drawable/ic_video.xml",
        "drawable/iconwhitethemeframe.xml", "drawable/icongraythemeframe.xml", "drawable/iconblackthemeframe.xml",
        "drawable/loading.xml", "drawable/appicon.xml", "ani/loading_rotate.xml" };
    // An absent or empty file ends the test at once, while a file that does not parse is only
    // recorded, so one run lists the broken files up to the first absent one.
    for (const char* file : files) {
        const tdatabuffer bytes = kelm::Resources::appResources()->getResourceData(file);
        ASSERT_GT(bytes.length, 0) << file;
        // Each file gets a fresh root, so that nodes of one document do not mix with those of the
        // next.
        kelm::XmlNode root;
        EXPECT_TRUE(kelm::parseResourceXmlText(reinterpret_cast<const char*>(bytes.data),
            static_cast<int>(bytes.length), "test", root))
            << file;
    }
    // The values the layouts refer to by name.
    kelm::tAttrValue text("@string/deletecachefiles");
    // The value starts out as the reference text and is replaced in place when it resolves. The
    // assertion guards the comparison below, which would otherwise read the unresolved reference.
    ASSERT_TRUE(kelm::Resources::appResources()->resolveReference(text, "@string/deletecachefiles"));
    EXPECT_STREQ("删除缓存", text.readText(nullptr).c_str());
    for (const char* drawable : { "@drawable/loading", "@drawable/appicon", "@drawable/ic_video",
             "@drawable/iconblackthemeframe" }) {
        // For drawables only the success of the lookup is checked, not what they load.
        kelm::tAttrValue value(drawable);
        EXPECT_TRUE(kelm::Resources::appResources()->resolveReference(value, drawable)) << drawable;
    }
}

TEST_F(mainWindow, RootIsTheSizedResizableWindowTitledWithTheAppName)
{
    recordingMainWindow* main = showMainWindow();
    EXPECT_EQ(1054, main->getRect().width);
    EXPECT_EQ(700, main->getRect().height);
    EXPECT_EQ("洛卡维诺", std::string(main->getTitle().toUtf8().c_str()));
    kelm::View* label = main->boundView("titleLabel");
    ASSERT_NE(nullptr, label);
    // The label shows the short version 2.6 after the name, the window title shows the name alone,
    // and the log's start entry has the full 2.6.25.1091. A new version number means changing
    // these texts and the start entries expected in the operation log tests.
    EXPECT_EQ("洛卡维诺 V2.6", std::string(label->getText().toUtf8().c_str()));
    ASSERT_FALSE(main->opLogs().empty());
    EXPECT_EQ("启动程序,版本:2.6.25.1091", std::string(main->opLogs().front().text.toUtf8().c_str()));
}

// The rows of a popup menu of the window that are visible, by caption.
std::vector<std::string> visibleRows(tmainwindow* main, const char* menuName)
{
    std::vector<std::string> rows;
    // A name that is missing or belongs to another kind of view gives an empty list and no
    // failure, so a test that expects a row to be absent must also check that the list is not
    // empty.
    auto* menu = dynamic_cast<kelm::PopupMenu*>(main->findViewByName(menuName, true));
    if (!menu)
        return rows;
    kelm::PopupMenuListView* list = menu->getListView();
    for (int i = 0; i < list->getItemsCount(); ++i) {
        // The index counts hidden rows as well, and the caption is fetched with that same index,
        // so captions stay matched to their items when rows in between are hidden.
        if (kelm::tPopupMenuItemDatas* item = list->getItem(i); item && item->visible)
            rows.push_back(menu->getItemCaption(i).toUtf8().c_str());
    }
    return rows;
}

// Without vaxi/debug.txt in the data folder the search drop list shows its
// five rows, the pair menu has no debug row and the title no test-mode note.
TEST_F(mainWindow, DebugRowsAreHiddenWithoutTheMarkerFile)
{
    // The rows expected below hold only outside debug mode, so the test stops here if the
    // fixture's application is in it.
    ASSERT_FALSE(app->isDebug());
    recordingMainWindow* main = showMainWindow();
    // Order and count both matter. The row captioned "-" counts as visible and takes index 3, so
    // the picture search is row 4, which is the item number the click test uses for it.
    EXPECT_EQ((std::vector<std::string> { "仅查找图片", "仅查找视频", "只在同名文件中查找", "-", "以图找图..." }),
        visibleRows(main, "comparedropdownList"));
    const std::vector<std::string> rows = visibleRows(main, "filePopupMenu");
    // Without this check a missing menu would give an empty list, and the next line would pass
    // without having looked at anything.
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows.end(), std::find(rows.begin(), rows.end(), "debug.dump.thumb"));
    const std::string title = main->boundView("titleLabel")->getText().toUtf8().c_str();
    EXPECT_EQ(std::string::npos, title.find("测试模式")) << title;
}

TEST_F(mainWindow, LayoutActionsReachTheirOperations)
{
    recordingMainWindow* main = showMainWindow();
    // The last three rows hold rules rather than plain pairs: command names match whatever their
    // letter case, and an argument that is not a number, such as "x", counts as 0.
    const struct {
        const char* command;
        const char* arg;
        const char* call;
    } cases[] = {
        { "onDeleteDupFiles", nullptr, "deleteSelectedFiles(0)" },
        { "onDeleteSrcFiles", nullptr, "deleteSelectedFiles(1)" },
        { "onDeleteSrcDupFiles", nullptr, "deleteSelectedFiles(2)" },
        { "onMoveToFolder", nullptr, "moveSelectFilesToFolder(1)" },
        { "onSrcOverwriteDupFiles", nullptr, "replaceSelectedFiles(1)" },
        { "onDupOverwriteSrcFiles", nullptr, "replaceSelectedFiles(2)" },
        { "onDeleteGroupSelectFiles", nullptr, "onDeleteGroupSelectFiles()" },
        { "onDeleteGroup", nullptr, "onDeleteGroup()" },
        { "ondebugdumthumb", nullptr, "ondebugdumthumb()" },
        { "onChangeFileName", "1", "onChangeFileName(1)" },
        { "onChangeFileName", "0", "onChangeFileName(0)" },
        { "onchangefilename", "x", "onChangeFileName(0)" },
        { "ONDELETEGROUP", nullptr, "onDeleteGroup()" },
    };
    for (const auto& c : cases) {
        // The recording window appends each operation to its list, so the list is emptied per
        // case. Comparing it with a list of one then proves that the operation ran once and that
        // no other ran with it.
        main->calls.clear();
        EXPECT_TRUE(main->doCommand(c.command, c.arg)) << c.command;
        EXPECT_EQ(std::vector<std::string> { c.call }, main->calls) << c.command;
    }
    main->calls.clear();
    main->doCommand("onNothingKnown");
    // For an unknown command only the absence of calls is checked; what doCommand returns is left
    // open.
    EXPECT_TRUE(main->calls.empty());
}

TEST_F(mainWindow, ClicksReachTheirOperations)
{
    recordingMainWindow* main = showMainWindow();
    // The item is the row index for popup menus and 0 for plain buttons. The answer is what
    // onBtnClick returns, and it does not tell whether the click was handled: selAllBtn runs its
    // operation and still gives false, while btnCompare and btnDelDupFile give true.
    const struct {
        const char* name;
        int64_t item;
        const char* call; // empty: nothing is called
        bool answer;
    } cases[] = {
        { "selAllBtn", 0, "selectAllPairs()", false },
        { "selAllBtnGroup", 0, "setAllGroupChecks(0)", false },
        { "deSelBtnGroup", 0, "setAllGroupChecks(1)", false },
        { "showSelBtn", 0, "toggleShowCheckedOnly()", false },
        { "deSelBtn", 0, "invertPairSelection()", false },
        { "delAllLogBtn", 0, "clearOpLog()", false },
        { "btnHelp", 0, "openHelpPage()", false },
        { "btnAbout", 0, "", false },
        { "btnSelectorAssist", 0, "openSelectionAssistant()", false },
        { "settingsMenu", 2, "", false },
        { "fileGroupResultOperationPopupMenu", 0, "moveSelectFilesToFolder(1)", false },
        { "fileGroupResultOperationPopupMenu", 1, "", false },
        { "menutItemSearchImageWithObject", 0, "searchByPictureFromMenu()", false },
        { "menutItemSearchImageWithContour", 0, "searchByPictureFromMenu()", false },
        { "comparedropdownList", 0, "startSearch(-1,1)", false },
        { "comparedropdownList", 1, "startSearch(-1,2)", false },
        { "comparedropdownList", 2, "startSearch(-1,7)", false },
        { "comparedropdownList", 3, "", false },
        { "comparedropdownList", 4, "searchFromDropList(4)", false },
        { "comparedropdownList", 7, "searchFromDropList(7)", false },
        { "comparedropdownList", 8, "searchFromDropList(8)", false },
        { "comparedropdownList", 9, "", false },
        { "srcImageView", 0, "showPreviewFileInFileManager(1)", false },
        { "dupImageView", 0, "showPreviewFileInFileManager(0)", false },
        { "btnExchange", 0, "exchangeSelectedPairs()", false },
        { "btnAddFolder", 0, "chooseAndAddFolder()", false },
        { "btnRemoveFolder", 0, "removeSelectedFolders(0)", false },
        { "btnCompare", 0, "startSearch(-1,3)", true },
        { "btnDelDupFile", 0, "deleteSelectedFiles(0)", true },
        { "titleLabel", 0, "", false },
    };
    for (const auto& c : cases) {
        // The window's own view is passed along with its name, because several clicks are matched
        // by the view itself and would do nothing for a different object, as the next test shows.
        kelm::View* view = main->findViewByName(c.name, true);
        main->calls.clear();
        EXPECT_EQ(c.answer, main->onBtnClick(view, c.name, kelm::PointInt(), c.item, 0)) << c.name << " " << c.item;
        // An empty call text turns into an empty list, so such a row demands that nothing ran. For
        // example, drop list row 3 expects no call, while row 2 expects exactly startSearch(-1,7).
        const std::vector<std::string> expected = *c.call ? std::vector<std::string> { c.call }
                                                            : std::vector<std::string> {};
        EXPECT_EQ(expected, main->calls) << c.name << " " << c.item;
    }
}

TEST_F(mainWindow, ClicksMatchedByIdentityIgnoreOtherViewsOfThatName)
{
    recordingMainWindow* main = showMainWindow();
    kelm::View* impostor = new kelm::View(nullptr);
    // Views are reference counted. The test holds its own reference while the view goes through
    // the click handler, and gives it back with the release at the end.
    impostor->addRef();
    // The previous test shows that these names do start operations when the window's own views are
    // passed, so the silence here comes from the view being a different object.
    for (const char* name : { "btnCompare", "selAllBtn", "btnExchange", "srcImageView", "btnSelectorAssist" }) {
        main->calls.clear();
        main->onBtnClick(impostor, name, kelm::PointInt(), 0, 0);
        EXPECT_TRUE(main->calls.empty()) << name;
    }
    // Rows matched by name take any view of that name.
    main->calls.clear();
    main->onBtnClick(impostor, "deSelBtn", kelm::PointInt(), 0, 0);
    EXPECT_EQ(std::vector<std::string> { "invertPairSelection()" }, main->calls);
    impostor->release();
}

TEST_F(mainWindow, DeleteKeyActsByPage)
{
    recordingMainWindow* main = showMainWindow();
    // The index is the page number: page 0 removes folders, page 1 deletes the selected files of
    // the pair list, page 2 deletes the files selected in groups, and page 3 ignores the key.
    const char* const expected[] = { "removeSelectedFolders(0)", "deleteSelectedFiles(0)", "onDeleteGroupSelectFiles()",
        "" };
    for (int page = 0; page < 4; ++page) {
        main->page = page;
        main->calls.clear();
        main->onDeleteKey();
        const std::vector<std::string> calls = *expected[page] ? std::vector<std::string> { expected[page] }
                                                               : std::vector<std::string> {};
        EXPECT_EQ(calls, main->calls) << page;
    }
}

TEST_F(mainWindow, CanCloseAsksOnlyWhileAFileOperationRuns)
{
    recordingMainWindow* main = showMainWindow();
    int asked = 0;
    // The answerer reads this variable by reference, so assigning it later changes what the next
    // box returns. The checks below show the meaning: 2 refuses the closing and 1 confirms it.
    int answer = 2;
    std::u16string question;
    setMessageBoxAnswerer([&](const tmessageboxrequest& request) {
        ++asked;
        question = request.text;
        EXPECT_TRUE(request.withCancel);
        return answer;
    });
    // With nothing running, canClose agrees without asking. It also writes the exit entry to the
    // log, so the call has a side effect and is not a mere query.
    EXPECT_TRUE(main->canClose());
    EXPECT_EQ(0, asked);
    EXPECT_EQ("退出程序", std::string(main->opLogs().back().text.toUtf8().c_str()));

    // Showing the wait icon is enough to make canClose treat a file operation as running; no real
    // operation is started.
    main->boundView("waitHintIcon")->setVisibility(kelm::VISIBILITY_SHOWN);
    // The count is taken after the first call has logged its exit entry. A refused closing must
    // leave it unchanged, and a confirmed one must add exactly one entry.
    const size_t entries = main->opLogs().size();
    EXPECT_FALSE(main->canClose());
    EXPECT_EQ(1, asked);
    EXPECT_EQ(u"有操作还没完成，确认退出程序吗?", question);
    EXPECT_EQ(entries, main->opLogs().size());
    answer = 1;
    EXPECT_TRUE(main->canClose());
    EXPECT_EQ(2, asked);
    EXPECT_EQ(entries + 1, main->opLogs().size());
}

TEST_F(mainWindow, RightStatusTexts)
{
    // The two texts follow different rules. With 0 of 12 selected the pair text still reports the
    // total, but the group text is empty. Exactly one selected row has its own wording, which
    // differs between the two, larger numbers share one wording, and an empty list gives no text
    // in either.
    const struct {
        int64_t selected;
        int64_t items;
        const char* pairs;
        const char* groups;
    } cases[] = {
        { 1, 12, "选中1行，一共12行", "选定1行，一共12行" },
        { 0, 12, "已选择0行，一共12行", "" },
        { 3, 12, "已选择3行，一共12行", "已选择3行，一共12行" },
        { 0, 0, "", "" },
        { 1, 1, "选中1行，一共1行", "选定1行，一共1行" },
        { 250000, 250000, "已选择250000行，一共250000行", "已选择250000行，一共250000行" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pairs, std::string(tmainwindow::pairSelectionText(c.selected, c.items).toUtf8().c_str()))
            << c.selected << "/" << c.items;
        EXPECT_EQ(c.groups, std::string(tmainwindow::groupSelectionText(c.selected, c.items).toUtf8().c_str()))
            << c.selected << "/" << c.items;
    }
}

std::string textOf(tmainwindow* main, const char* name)
{
    // The placeholder keeps a missing view from passing as an empty text, since several checks
    // below expect "".
    kelm::View* view = main->boundView(name);
    return view ? std::string(view->getText().toUtf8().c_str()) : std::string("(missing)");
}

bool shown(tmainwindow* main, const char* name)
{
    // A missing view counts as not shown, so a false result alone does not prove that the view
    // exists; the layout test at the top covers that.
    kelm::View* view = main->boundView(name);
    return view && view->getVisibility() == kelm::VISIBILITY_SHOWN;
}

bool enabled(tmainwindow* main, const char* name)
{
    kelm::View* view = main->boundView(name);
    return view && view->isEnabled();
}

TEST_F(mainWindow, SelectionStatusSetsButtonsAndRightTextByPage)
{
    recordingMainWindow* main = showMainWindow();
    // The selection is handed over as plain numbers and flags, so the buttons can be tested
    // without filling any list or selecting rows in it.
    tmainwindow::tselectionfacts facts;

    facts.page = 1;
    facts.pairItems = 12;
    facts.pairSelected = 1;
    facts.pairHasCurrent = true;
    main->applySelectionStatus(facts);
    EXPECT_EQ("选中1行，一共12行", textOf(main, "rightHintLable"));
    EXPECT_TRUE(shown(main, "btnExchange"));
    EXPECT_TRUE(enabled(main, "btnExchange"));
    EXPECT_EQ("对换重复文件", textOf(main, "btnExchange"));
    EXPECT_EQ("删除重复文件", textOf(main, "btnDelDupFile"));
    EXPECT_TRUE(enabled(main, "btnDelDupFile"));
    EXPECT_TRUE(enabled(main, "btnSelectorAssist"));
    EXPECT_FALSE(enabled(main, "btnRemoveFolder"));
    EXPECT_TRUE(shown(main, "selAllBtn"));
    EXPECT_EQ("显示选中", textOf(main, "showSelBtn"));

    // Both facts change together, so the two disabled buttons below do not tell which fact
    // switched them off.
    facts.pairSelected = 0;
    facts.pairHasCurrent = false;
    main->applySelectionStatus(facts);
    EXPECT_EQ("已选择0行，一共12行", textOf(main, "rightHintLable"));
    EXPECT_FALSE(enabled(main, "btnExchange"));
    EXPECT_FALSE(enabled(main, "btnDelDupFile"));

    // An empty list differs from a list without a selection: the text disappears instead of
    // reading 0 of 12, the selection buttons are hidden, and the assistant is disabled.
    facts.pairItems = 0;
    main->applySelectionStatus(facts);
    EXPECT_EQ("", textOf(main, "rightHintLable"));
    EXPECT_FALSE(enabled(main, "btnSelectorAssist"));
    EXPECT_FALSE(shown(main, "selAllBtn"));
    EXPECT_FALSE(shown(main, "deSelBtn"));

    // Resetting the whole struct clears the pair fields, so page 2 is judged by its group numbers
    // only.
    facts = {};
    facts.page = 2;
    facts.groupTotal = 9;
    facts.groupChecked = 1;
    main->applySelectionStatus(facts);
    EXPECT_EQ("选定1行，一共9行", textOf(main, "rightHintLable"));
    // The same two buttons serve both pages and only change their captions. With one file checked
    // the delete button is enabled, but the exchange button stays disabled for these facts.
    EXPECT_EQ("对换预览", textOf(main, "btnExchange"));
    EXPECT_EQ("删除剔勾选定文件", textOf(main, "btnDelDupFile"));
    EXPECT_TRUE(enabled(main, "btnDelDupFile"));
    EXPECT_FALSE(enabled(main, "btnExchange"));
    EXPECT_TRUE(shown(main, "selAllBtnGroup"));
    EXPECT_FALSE(shown(main, "showSelBtnGroup"));

    // With nothing checked the group page shows no text, although there are still 9 files; the
    // pair page would report 0 selected here.
    facts.groupChecked = 0;
    main->applySelectionStatus(facts);
    EXPECT_EQ("", textOf(main, "rightHintLable"));
    EXPECT_FALSE(enabled(main, "btnDelDupFile"));

    for (int page : { 0, 3 }) {
        facts = {};
        facts.page = page;
        // Two folders count as selected on both pages, so the page alone decides that the remove
        // button is enabled on page 0 and disabled on page 3.
        facts.folderSelected = 2;
        main->applySelectionStatus(facts);
        EXPECT_EQ("", textOf(main, "rightHintLable")) << page;
        EXPECT_FALSE(shown(main, "btnExchange")) << page;
        EXPECT_FALSE(shown(main, "btnDelDupFile")) << page;
        EXPECT_FALSE(shown(main, "btnSelectorAssist")) << page;
        EXPECT_EQ(page == 0, enabled(main, "btnRemoveFolder")) << page;
    }
}

TEST_F(mainWindow, StatusTextColourAndOperationLogByLevel)
{
    recordingMainWindow* main = showMainWindow();
    kelm::View* label = main->boundView("hintLable");
    ASSERT_NE(nullptr, label);
    // The level and the type of the log entry are separate scales: levels 2 and 3 show red and are
    // logged as type 1, levels 4 and 5 are not red and are logged as type 0. The red text does not
    // depend on whether an entry is logged.
    const struct {
        int level;
        bool log;
        int entryType; // -1: no entry
        bool red;
    } cases[] = {
        { 2, false, -1, true },
        { 2, true, 1, true },
        { 3, true, 1, true },
        { 4, false, -1, false },
        { 4, true, 0, false },
        { 5, true, 0, false },
    };
    for (const auto& c : cases) {
        const size_t before = main->opLogs().size();
        main->showStatusText(TWideString(u"状态文字"), c.level, c.log);
        EXPECT_EQ("状态文字", std::string(label->getText().toUtf8().c_str()));
        kelm::tAttrValue first;
        // The text colour is a list of items, and the first one is taken as the colour in effect.
        // An empty list has no front, so the value then stays default-constructed.
        if (!label->getTextColor().items().empty())
            first = label->getTextColor().items().front().value;
        const uint32_t colour = first.readColor(nullptr);
        // The colour has alpha in its top byte followed by red, green and blue, so 0xFFFF0000 is
        // fully opaque red.
        EXPECT_EQ(c.red, colour == 0xFFFF0000u) << c.level;
        if (c.entryType < 0) {
            EXPECT_EQ(before, main->opLogs().size()) << c.level;
        } else {
            // If no entry had been added, back() would return an older one, so the count has to be
            // right before the type is compared.
            ASSERT_EQ(before + 1, main->opLogs().size()) << c.level;
            EXPECT_EQ(c.entryType, main->opLogs().back().type) << c.level;
        }
    }
    main->showStatusText("narrow text", 4, false);
    EXPECT_EQ("narrow text", std::string(label->getText().toUtf8().c_str()));
}

TEST_F(mainWindow, ProgressBarShowsFromBeginToEnd)
{
    recordingMainWindow* main = showMainWindow();
    EXPECT_FALSE(shown(main, "pb"));
    // Setting progress shows the bar without a preceding beginProgress and puts its text into the
    // status line. The last step shows that beginProgress can bring the bar back after it was
    // ended.
    main->setProgress(3, 10, "hashing");
    EXPECT_TRUE(shown(main, "pb"));
    EXPECT_EQ("hashing", textOf(main, "hintLable"));
    main->endProgress();
    EXPECT_FALSE(shown(main, "pb"));
    main->beginProgress();
    EXPECT_TRUE(shown(main, "pb"));
}

} // namespace
} // namespace apptest

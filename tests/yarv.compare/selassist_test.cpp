// The two selection assistants over the real main window and a result model
// filled by the test: what the first opening shows, the side toggle and
// "取当前选定文件夹", the rules that mark pairs and group members, choices
// remembered from one opening to the next, "确定" disabled without a rule,
// and the keys.

#include "apptestsupport.h"
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/edit.h"
#include "resultsfixture.h"
#include "windowinput.h"
#include "yarv.compare/tselassistwindow.h"
#include "yarv.compare/tselgroupassistwindow.h"

namespace apptest {
namespace {

class selectionAssistants : public resultsTest {
protected:
    void SetUp() override
    {
        tselassistwindow::resetOptions();
        tselgroupAssistWindow::resetOptions();
        resultsTest::SetUp();
        showPage(1);
    }
    void TearDown() override
    {
        closeAssistant();
        resultsTest::TearDown();
        tselassistwindow::resetOptions();
        tselgroupAssistWindow::resetOptions();
    }

    // Opens the assistant of class T over its layout, as the application does.
    template <typename T>
    T* open(const char* layout)
    {
        closeAssistant();
        T* made = new T(window);
        assistant = made;
        assistant->addRef();
        assistant->load(layout, app->getResContext());
        assistant->show();
        port->pumpUntilIdle();
        return made;
    }
    void closeAssistant()
    {
        if (!assistant)
            return;
        kelm::Window* closing = assistant;
        assistant = nullptr;
        closing->close(true);
        closing->release();
        port->pumpUntilIdle();
    }
    // The assistant's platform window is gone (the test still holds it).
    bool closed() { return !assistant || assistant->getPlatformHandle() == 0; }

    kelm::View* view(const char* name) { return assistant->findViewByName(name, true); }
    std::string text(const char* name) { return utf8(view(name)->getText()); }
    bool checked(const char* name) { return view(name)->isChecked(); }
    void setText(const char* name, const char* utf8Text) { view(name)->setText(TWideString().fromUtf8(utf8Text)); }
    void click(const char* name) { ASSERT_TRUE(clickView(assistant, port, name)) << name; }
    // Clicks the check box when its state is not `on`.
    void setCheck(const char* name, bool on)
    {
        if (checked(name) != on)
            click(name);
        ASSERT_EQ(on, checked(name)) << name;
    }

    // The pairs' marks in list order, as "1" and "0".
    std::string pairMarks()
    {
        std::string marks;
        tautolock guard(findimages_thread::result_lock());
        for (tvexopair* pair : *findimages_thread::result_getPairList(0))
            marks += pair->checked ? '1' : '0';
        return marks;
    }

    kelm::Window* assistant { nullptr };
};

// Pairs with distinct similarities so that the list order is known: the
// list is sorted by similarity, highest first.
void addPairs(filetree::ttree& tree, resultsTest* test)
{
    (void)test;
    auto at = [&](const char* relative) { return resultfixtures::tside { tree.path(relative) }; };
    resultfixtures::addPair(at("d/a/x.jpg"), at("e/b/y.jpg"), 990);     // across the folders
    resultfixtures::addPair(at("e/b/one.jpg"), at("e/b/two.jpg"), 980); // both under e/b
    resultfixtures::addPair(at("d/a/same.jpg"), at("e/c/SAME.jpg"), 900);
    resultfixtures::addPair(at("f/p.jpg"), at("f/q.jpg"), 870);         // one folder
}

TEST_F(selectionAssistants, FirstOpeningShowsTheDuplicatesFolderAnd100)
{
    addPairs(tree, this);
    window->doReloadResultList(false, false, 3);
    window->pairs()->setSelectIndex(0);
    port->pumpUntilIdle();
    auto* pairs = open<tselassistwindow>("selassistWindow.xml");
    EXPECT_EQ(tree.path("e/b/"), text("editFolderName"));
    EXPECT_TRUE(checked("checkboxSelFolder"));
    EXPECT_TRUE(checked("checkboxMinSim"));
    EXPECT_EQ("100", text("minSimEdit"));
    EXPECT_EQ("重复文件夹", text("selFolderText"));
    EXPECT_EQ("选择助手", utf8(pairs->getTitle()));
    EXPECT_TRUE(view("btnOk")->isEnabled());
    // The folder shown is not remembered until "确定".
    EXPECT_TRUE(tselassistwindow::options().folderText.isEmpty());
}

TEST_F(selectionAssistants, TheToggleAndTheCurrentFileButtonTakeTheOriginalsFolder)
{
    addPairs(tree, this);
    window->doReloadResultList(false, false, 3);
    window->pairs()->setSelectIndex(0);
    port->pumpUntilIdle();
    auto* pairs = open<tselassistwindow>("selassistWindow.xml");
    click("selFolderText");
    EXPECT_EQ("原文件夹", text("selFolderText"));
    EXPECT_TRUE(pairs->useSrcFolder());
    click("btnFromCurrentFile");
    EXPECT_EQ(tree.path("d/a/"), text("editFolderName"));
    click("selFolderText");
    EXPECT_EQ("重复文件夹", text("selFolderText"));
    click("btnFromCurrentFile");
    EXPECT_EQ(tree.path("e/b/"), text("editFolderName"));
}

TEST_F(selectionAssistants, PairRulesMarkWhatTheySay)
{
    addPairs(tree, this);
    window->doReloadResultList(false, false, 3);
    const struct {
        const char* folder;  // relative to the tree; null: the folder box off
        bool originalSide;
        const char* minSim;  // null: the minimum box off
        bool sameName;
        bool sameFolder;
        const char* marks;   // pairs in list order: x/y, one/two, same/SAME, p/q
    } cases[] = {
        // Both files of one/two lie under e/b: the filter wants the other side outside it.
        { "e/b/", false, nullptr, false, false, "1000" },
        { "d/a/", true, nullptr, false, false, "1010" },
        { nullptr, false, "98", false, false, "1100" },
        { nullptr, false, "", false, false, "1111" },
        { nullptr, false, "85", true, false, "0010" },
        { nullptr, false, "85", false, true, "0101" },
        { "d/a/", true, "95", false, false, "1000" },
        { nullptr, false, "abc", false, false, "1111" },
    };
    for (const auto& c : cases) {
        open<tselassistwindow>("selassistWindow.xml");
        if (c.originalSide)
            click("selFolderText");
        setCheck("checkboxSelFolder", c.folder != nullptr);
        if (c.folder)
            setText("editFolderName", tree.path(c.folder).c_str());
        setCheck("checkboxMinSim", c.minSim != nullptr);
        if (c.minSim)
            setText("minSimEdit", c.minSim);
        setCheck("onlySelectSameName", c.sameName);
        setCheck("onlySelectSameFolderName", c.sameFolder);
        click("btnOk");
        EXPECT_TRUE(closed()) << c.marks;
        EXPECT_EQ(c.marks, pairMarks()) << (c.folder ? c.folder : "-") << " " << (c.minSim ? c.minSim : "-");
        // The main window's list shows the marks as its selection.
        EXPECT_EQ(static_cast<int>(std::count(c.marks, c.marks + 4, '1')), window->pairs()->getSelectIndexs().count())
            << c.marks;
        // The side goes back for the next case.
        tselassistwindow::options().useSrcFolder = false;
    }
}

TEST_F(selectionAssistants, PairChoicesAreRememberedAcrossOpenings)
{
    addPairs(tree, this);
    window->doReloadResultList(false, false, 3);
    open<tselassistwindow>("selassistWindow.xml");
    click("selFolderText");
    setCheck("checkboxSelFolder", true);
    setText("editFolderName", "/elsewhere/");
    setText("minSimEdit", "93");
    setCheck("onlySelectSameName", true);
    click("btnOk");
    EXPECT_TRUE(closed());

    auto* again = open<tselassistwindow>("selassistWindow.xml");
    EXPECT_EQ("/elsewhere/", text("editFolderName"));
    EXPECT_EQ("93", text("minSimEdit"));
    EXPECT_TRUE(checked("onlySelectSameName"));
    EXPECT_FALSE(checked("onlySelectSameFolderName"));
    EXPECT_TRUE(again->useSrcFolder());
    EXPECT_EQ("原文件夹", text("selFolderText"));

    // Cancel changes nothing remembered.
    setText("minSimEdit", "50");
    click("btnCancel");
    EXPECT_TRUE(closed());
    open<tselassistwindow>("selassistWindow.xml");
    EXPECT_EQ("93", text("minSimEdit"));
}

TEST_F(selectionAssistants, WithBothBoxesUncheckedOkIsDisabled)
{
    open<tselassistwindow>("selassistWindow.xml");
    setCheck("checkboxSelFolder", true);
    setCheck("checkboxMinSim", false);
    EXPECT_TRUE(view("btnOk")->isEnabled());
    setCheck("checkboxSelFolder", false);
    EXPECT_FALSE(view("btnOk")->isEnabled());
    // Enter does nothing while it is disabled.
    pressKey(assistant, port, 0x0D);
    EXPECT_FALSE(closed());
    setCheck("checkboxMinSim", true);
    EXPECT_TRUE(view("btnOk")->isEnabled());
}

TEST_F(selectionAssistants, EnterAppliesAndEscapeCloses)
{
    addPairs(tree, this);
    window->doReloadResultList(false, false, 3);
    open<tselassistwindow>("selassistWindow.xml");
    setCheck("checkboxSelFolder", false);
    setText("minSimEdit", "98");
    pressKey(assistant, port, 0x0D);
    EXPECT_TRUE(closed());
    EXPECT_EQ("1100", pairMarks());

    open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
    pressKey(assistant, port, 0x1B);
    EXPECT_TRUE(closed());
}

// One group of four files, each standing out in one way: `old` oldest and
// smallest, `newest` newest, `big` largest, the long name the longest path.
struct tgroupfixture {
    const char* name;
    int64_t size;
    uint64_t time;
};
const tgroupfixture kMembers[] = {
    { "g/ref.jpg", 3000, 20 },
    { "g/old.jpg", 1000, 10 },
    { "g/newest.jpg", 2000, 90 },
    { "g/big.jpg", 9000, 50 },
    { "g/a_rather_long_file_name.jpg", 4000, 40 },
};

void addGroup(filetree::ttree& tree)
{
    auto side = [&](const tgroupfixture& member) {
        resultfixtures::tside made { tree.path(member.name) };
        made.width = 640;
        made.height = 480;
        made.size = member.size;
        made.time = member.time;
        return made;
    };
    for (size_t i = 1; i < sizeof(kMembers) / sizeof(kMembers[0]); ++i)
        resultfixtures::addPair(side(kMembers[0]), side(kMembers[i]), 950);
}

// The group's unmarked members by name part, in member order.
std::string keptMembers(filetree::ttree& tree)
{
    std::string kept;
    tautolock guard(findimages_thread::result_lock());
    tvexogroup* group = findimages_thread::result_getGroupAt(0);
    for (size_t i = 0; group && i < group->members.size(); ++i) {
        const tvexopair* member = group->members[i];
        if (member->checked)
            continue;
        std::string path = resultfixtures::narrow(member->original.path);
        kept += (kept.empty() ? "" : " ") + path.substr(tree.path("g/").size());
    }
    return kept;
}

TEST_F(selectionAssistants, GroupRulesKeepWhatTheySay)
{
    addGroup(tree);
    showPage(2);
    window->doReloadResultList(false, false, 3);
    const struct {
        const char* radio;
        const char* kept;
    } cases[] = {
        // Equal areas: the largest file stays.
        { "radiobuttonAuto", "big.jpg" },
        { "radiobuttonOldModifiedTime", "old.jpg" },
        { "radiobuttonNewModifiedTime", "newest.jpg" },
        { "radiobuttonMinSize", "old.jpg" },
        { "radiobuttonMaxSize", "big.jpg" },
        { "radiobuttonMinFileName", "ref.jpg old.jpg big.jpg" },
        { "radiobuttonMaxFileName", "a_rather_long_file_name.jpg" },
    };
    for (const auto& c : cases) {
        open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
        click(c.radio);
        EXPECT_TRUE(static_cast<kelm::PushButton*>(view(c.radio))->isDown()) << c.radio;
        click("btnOk");
        EXPECT_TRUE(closed()) << c.radio;
        EXPECT_EQ(c.kept, keptMembers(tree)) << c.radio;
    }
    // A protected folder keeps every file in it unmarked.
    open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
    click("radiobuttonMaxSize");
    setCheck("checkboxSelFolder", true);
    setText("editFolderName", tree.path("g/").c_str());
    click("btnOk");
    EXPECT_EQ("ref.jpg old.jpg newest.jpg big.jpg a_rather_long_file_name.jpg", keptMembers(tree));
    // A minimum above the group's best similarity marks nothing.
    open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
    setCheck("checkboxSelFolder", false);
    setText("minSimEdit", "96");
    click("btnOk");
    EXPECT_EQ("ref.jpg old.jpg newest.jpg big.jpg a_rather_long_file_name.jpg", keptMembers(tree));
}

TEST_F(selectionAssistants, GroupAssistantRemembersItsRule)
{
    addGroup(tree);
    showPage(2);
    window->doReloadResultList(false, false, 3);
    open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
    EXPECT_TRUE(static_cast<kelm::PushButton*>(view("radiobuttonAuto"))->isDown());
    EXPECT_EQ("85", text("minSimEdit"));
    EXPECT_TRUE(checked("checkboxMinSim"));
    click("radiobuttonMaxSize");
    click("btnOk");
    EXPECT_EQ(6, tselgroupAssistWindow::options().rule);

    auto* again = open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
    EXPECT_TRUE(static_cast<kelm::PushButton*>(view("radiobuttonMaxSize"))->isDown());
    EXPECT_FALSE(static_cast<kelm::PushButton*>(view("radiobuttonAuto"))->isDown());
    EXPECT_EQ(6, again->checkedRule());
}

TEST_F(selectionAssistants, GroupAssistantShowsTheCurrentFilesFolder)
{
    addGroup(tree);
    showPage(2);
    window->doReloadResultList(false, false, 3);
    window->setCurrentGroupRow(tmainwindow::tgrouprow { 0, 1 });
    port->pumpUntilIdle();
    ASSERT_FALSE(window->getCurrentFile().isEmpty());
    open<tselgroupAssistWindow>("selGroupAssistWindow.xml");
    EXPECT_EQ(tree.path("g/"), text("editFolderName"));
    // The layout's state stays: the protection is off until asked for.
    EXPECT_FALSE(checked("checkboxSelFolder"));
    setText("editFolderName", "");
    setCheck("checkboxSelFolder", true);
    click("btnFromCurrentFile");
    EXPECT_EQ(tree.path("g/"), text("editFolderName"));
}

TEST_F(selectionAssistants, WithoutTheMainWindowOkDoesNothing)
{
    addPairs(tree, this);
    window->doReloadResultList(false, false, 3);
    // The main window goes first (its owned windows with it).
    kelm::Window* main = window;
    window = nullptr;
    main->close(true);
    main->release();
    port->pumpUntilIdle();
    open<tselassistwindow>("selassistWindow.xml");
    setCheck("checkboxMinSim", true);
    click("btnOk");
    EXPECT_FALSE(closed());
    EXPECT_EQ("0000", pairMarks());
}

} // namespace
} // namespace apptest

// The application object: the values layouts ask for, the title, the window
// factory table, the "app." commands and the theme that is remembered.

#include <cstring>

#include "kelm/core/style.h"
#include "kelm/resource/resources.h"
#include "programfixture.h"
#include "yarv.compare/tappsettings.h"

namespace apptest {
namespace {

using programApplication = programTest;

// Value names are matched with their exact case, unlike the layout and command names further down.
// An unknown, empty or null name gives a value without a string.
TEST_F(programApplication, ValueNamesAreExactAndAnswerTheTwoTexts)
{
    const struct {
        const char* name;
        const char* expected; // null: an empty value
    } cases[] = {
        { "appName", "洛卡维诺" },
        { "versiontext", "版本号：V2.6.25.1091" },
        { "appname", nullptr },
        { "VersionText", nullptr },
        { "APPNAME", nullptr },
        { "", nullptr },
        { "title", nullptr },
    };
    for (const auto& c : cases) {
        const kelm::tAttrValue value = app->getResourceValue(c.name);
        if (!c.expected) {
            // The null text is the sign of an empty value, and the type is checked only where a
            // text is expected.
            EXPECT_EQ(nullptr, value.stringValue()) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, value.stringValue()) << c.name;
        EXPECT_EQ(kelm::TYPE_STRING, static_cast<int>(value.type)) << c.name;
        EXPECT_STREQ(c.expected, value.stringValue()) << c.name;
    }
    EXPECT_EQ(nullptr, app->getResourceValue(nullptr).stringValue());
}

// The title uses the short version, V2.6, and not the full number that "versiontext" gives.
TEST_F(programApplication, TitleTextCarriesTheVersionWhenAsked)
{
    // The UTF-8 text is copied into a std::string so that the comparison is by content and not by
    // pointer.
    EXPECT_EQ("洛卡维诺", std::string(tyarvcompareApp::getTitleText(false).toUtf8().c_str()));
    EXPECT_EQ("洛卡维诺 V2.6", std::string(tyarvcompareApp::getTitleText(true).toUtf8().c_str()));
}

// Case is ignored, but the ending counts: "selassistWindow" without ".xml" is a plain window,
// while "imageExplorer" is known with and without it. layoutWindowKind and onCreateWindow are
// checked side by side so that the two cannot drift apart when a window is added.
TEST_F(programApplication, WindowFactoryTableByLayoutName)
{
    const struct {
        const char* layout;
        tyarvcompareApp::tWindowKind kind;
        const char* className; // null: the framework's plain window
    } cases[] = {
        { "mainwindow", tyarvcompareApp::WINDOW_MAIN, "tmainwindow" },
        { "MainWindow", tyarvcompareApp::WINDOW_MAIN, "tmainwindow" },
        { "selassistWindow.xml", tyarvcompareApp::WINDOW_SELECTION_ASSISTANT, "tselassistwindow" },
        { "SELASSISTWINDOW.XML", tyarvcompareApp::WINDOW_SELECTION_ASSISTANT, "tselassistwindow" },
        { "selGroupAssistWindow.xml", tyarvcompareApp::WINDOW_GROUP_SELECTION_ASSISTANT, "tselgroupAssistWindow" },
        { "settingsWindow.xml", tyarvcompareApp::WINDOW_SETTINGS, "tsettingsWindow" },
        { "imageExplorer.xml", tyarvcompareApp::WINDOW_IMAGE_EXPLORER, "timageExplorerWindow" },
        { "imageExplorer", tyarvcompareApp::WINDOW_IMAGE_EXPLORER, "timageExplorerWindow" },
        { "aboutWindow.xml", tyarvcompareApp::WINDOW_PLAIN, nullptr },
        { "selassistWindow", tyarvcompareApp::WINDOW_PLAIN, nullptr },
        { "", tyarvcompareApp::WINDOW_PLAIN, nullptr },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind, tyarvcompareApp::layoutWindowKind(c.layout)) << c.layout;
        kelm::Window* made = app->onCreateWindow(c.layout);
        if (!c.className) {
            // For a plain window the factory answers null and leaves the making of the window to
            // the framework.
            EXPECT_EQ(nullptr, made) << c.layout;
            continue;
        }
        ASSERT_NE(nullptr, made) << c.layout;
        EXPECT_STREQ(c.className, made->className()) << c.layout;
        // Nothing here shows the window, so the test takes a reference and drops it again to let
        // the window go.
        made->addRef();
        made->release();
    }
    EXPECT_EQ(tyarvcompareApp::WINDOW_PLAIN, tyarvcompareApp::layoutWindowKind(nullptr));
}

TEST_F(programApplication, OwnedWindowsBelongToTheMainWindow)
{
    // The main window has to be there before the others are made, because they take its platform
    // handle as their owner at creation.
    recordingMainWindow* main = showMainWindow();
    for (const char* layout : { "settingsWindow.xml", "selassistWindow.xml", "imageExplorer" }) {
        kelm::Window* made = app->onCreateWindow(layout);
        ASSERT_NE(nullptr, made) << layout;
        made->addRef();
        EXPECT_EQ(main->getPlatformHandle(), made->getOwnerHandle()) << layout;
        made->release();
    }
}

// Only a number counts: "1" gives 1, while a word such as "groups" and a missing argument both
// give 0.
TEST_F(programApplication, ExportCsvReadsItsArgumentAsANumber)
{
    recordingMainWindow* main = showMainWindow();
    const struct {
        const char* arg;
        const char* call;
    } cases[] = {
        { "1", "doExportCSV(1)" },
        { "0", "doExportCSV(0)" },
        { "groups", "doExportCSV(0)" },
        { nullptr, "doExportCSV(0)" },
    };
    for (const auto& c : cases) {
        // The recording window collects calls across commands, so the list is emptied before each
        // case and must then hold exactly one entry.
        main->calls.clear();
        EXPECT_TRUE(app->doCommand(main, nullptr, "exportcsv", c.arg));
        ASSERT_EQ(1u, main->calls.size()) << (c.arg ? c.arg : "null");
        EXPECT_EQ(c.call, main->calls[0]);
    }
    main->calls.clear();
    // The command name is found whatever its case.
    EXPECT_TRUE(app->doCommand(main, nullptr, "ExportCSV", "1"));
    EXPECT_EQ(std::vector<std::string> { "doExportCSV(1)" }, main->calls);
}

// Without a main window the commands still answer true, meaning handled, but do nothing: no window
// is opened, and a null window must not be used.
TEST_F(programApplication, CommandsNeedingTheMainWindowAreHandledWithoutOne)
{
    EXPECT_TRUE(app->doCommand(nullptr, nullptr, "exportcsv", "1"));
    EXPECT_TRUE(app->doCommand(nullptr, nullptr, "imageExplorer"));
    EXPECT_EQ(0, app->windowCount());
}

TEST_F(programApplication, ImageExplorerCommandOpensTheOrganiserOwnedByTheMainWindow)
{
    recordingMainWindow* main = showMainWindow();
    const int before = app->windowCount();
    EXPECT_TRUE(app->doCommand(main, nullptr, "imageexplorer"));
    // Pending work is finished before the windows are counted. The new window is then expected at
    // the end of the application's list.
    port->pumpUntilIdle();
    ASSERT_EQ(before + 1, app->windowCount());
    kelm::Window* organiser = app->windowAt(app->windowCount() - 1);
    EXPECT_STREQ("timageExplorerWindow", organiser->className());
    EXPECT_EQ(main->getPlatformHandle(), organiser->getOwnerHandle());
    // The organiser is closed and the queue run once more, so that its closing is over before the
    // fixture is taken down.
    organiser->close(true);
    port->pumpUntilIdle();
}

// Setting a theme must change both the settings record and the file. With two themes in a row, the
// second shows that an earlier choice is replaced.
TEST_F(programApplication, ThemeChangesAreStoredForTheNextStart)
{
    for (const char* name : { "@kelm:style/theme.black", "@kelm:style/theme.whitegreen" }) {
        kelm::Style* style = kelm::Resources::builtinResources()->getStyle(name);
        ASSERT_NE(nullptr, style) << name;
        app->setTheme(style);
        EXPECT_STREQ(name, tappsettings::instance()->theme().c_str());
        // The file is read straight from the disk, since the record in memory would give the right
        // name even if nothing had been saved.
        const std::string stored = testsupport::readFile(folder / "config/dulkavon/yarv.cmp.ini");
        EXPECT_NE(std::string::npos, stored.find(name)) << stored;
    }
}

} // namespace
} // namespace apptest

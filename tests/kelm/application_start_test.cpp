// The application's start from app.xml, its theme by name, the nested pump,
// quitting and the layout-tag table, on the null port.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "kelm/core/style.h"
#include "kelm/graphics/timage.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/view/view.h"
#include "kelm/window/dialog.h"
#include "kelm/window/layouttags.h"
#include "kelmlog.h"
#include "resfixtures.h"
#include "storedzip.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

// Opened in binary so that the bytes of a PNG come through unchanged. A file that cannot be opened
// gives an empty string and no error, so a wrong source directory shows up only in the checks that
// use the content.
std::string sourceFile(const char* name)
{
    std::ifstream in(std::string(ZARN_TEST_SOURCE_DIR) + "/tests/kelm/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the start windows it makes.
class startApplication : public Application {
public:
    std::vector<std::string> layouts;
    std::vector<Window*> made;
    // The extra reference keeps a window alive until closeAll(), even if the application lets go
    // of it first. The layout name must not be null, since it is stored as a std::string.
    Window* onCreateWindow(const char* layout) override
    {
        layouts.push_back(layout);
        auto* window = new Window();
        window->addRef();
        made.push_back(window);
        return window;
    }
    // Closing comes before the release because that release may drop the last reference. The list
    // is emptied at the end, so a second call does nothing.
    void closeAll()
    {
        for (Window* window : made) {
            window->close(true);
            window->release();
        }
        made.clear();
    }
};

// The application package replaced by an archive of the test's own, the
// test package put back afterwards.
class appXmlTest : public windowTest {
protected:
    // starter and app name the same object, starter only with its own type. Code that replaces the
    // application must delete it once and set both pointers.
    void SetUp() override
    {
        restest::testPackages();
        windowTest::SetUp();
        delete app;
        starter = new startApplication();
        app = starter;
        port->pumpUntilIdle();
    }
    // The windows go first, while their application still exists. The package is put back last
    // because the application resources are shared, and a later test would otherwise read this
    // test's archive.
    void TearDown() override
    {
        starter->closeAll();
        windowTest::TearDown();
        Resources::appResources()->initWithData(kelm_test_app_package, static_cast<int>(kelm_test_app_package_size));
    }
    // Opens an archive holding app.xml (none for a null text).
    bool open(const char* appXml)
    {
        ziptest::storedZip zip;
        if (appXml)
            zip.add("app.xml", appXml);
        // The icon goes into every archive, so the one without app.xml is still a valid zip with
        // an entry in it.
        zip.add("drawable/appicon.png", sourceFile("resfixture/drawable/icon.png"));
        archive = zip.bytes();
        return app->initWithResourceData(archive.data(), static_cast<int>(archive.size()));
    }

    startApplication* starter { nullptr };
    // Held by the fixture so that the bytes outlast open(); the next open() replaces them.
    std::vector<uint8_t> archive;
};

} // namespace

TEST_F(appXmlTest, theStartFileIsReadAndItsOddPartsLogged)
{
    struct appXmlCase {
        const char* name;
        const char* text;         // null: no app.xml in the archive
        // The expected result of loadxml(), not of open(), which must succeed in all six rows. An
        // unknown node or attribute is logged but still counts as read.
        bool read;
        const char* startLayout;  // shown once when set
        const char* logLine;
    } cases[] = {
        { "start", "<application start=\"mainwindow\"/>", true, "mainwindow", "application::loadxml" },
        { "android prefix", "<application android:start=\"other\"/>", true, "other", "application::loadxml" },
        { "missing", nullptr, false, nullptr, "read file failed:app.xml" },
        { "parse error", "<application start=\"x\"", false, nullptr, "ParseXML Error :" },
        { "unknown node", "<program start=\"x\"/>", true, nullptr, "unknow node : program" },
        { "unknown attribute", "<application colour=\"red\"/>", true, nullptr, "unknow attr : colour" },
    };
    for (const appXmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        starter->closeAll();
        starter->layouts.clear();
        // What the windows posted is delivered before their application goes.
        port->pumpUntilIdle();
        // A start window is shown once per application, so each row needs a fresh one; otherwise
        // the "other" row would record no layout after "mainwindow" had been shown.
        delete app;
        starter = new startApplication();
        app = starter;
        // The row's index makes the capture name unique: "missing" is the third row and gives
        // appxml_2. This works only while c is a reference into the array, not a copy.
        kelmtest::traceCapture log(std::string("appxml_") + std::to_string(&c - cases));
        EXPECT_TRUE(open(c.text));
        EXPECT_TRUE(log.contains(c.logLine)) << log.text();
        // open() has already read the file, as the log check above shows, so this is a second
        // read. In the start rows the layout must still be recorded just once after both.
        EXPECT_EQ(app->loadxml(), c.read);
        if (c.startLayout) {
            ASSERT_EQ(starter->layouts.size(), 1u);
            EXPECT_EQ(starter->layouts[0], c.startLayout);
            EXPECT_TRUE(static_cast<PlatformWindow_Null*>(starter->made[0]->getPlatformWindow())->isVisible());
        } else {
            EXPECT_TRUE(starter->layouts.empty());
        }
    }
}

TEST_F(appXmlTest, aSecondStartDoesNotShowTheStartWindowAgain)
{
    const char* text = "<application start=\"mainwindow\"/>";
    EXPECT_TRUE(open(text));
    EXPECT_TRUE(open(text));
    EXPECT_EQ(starter->layouts.size(), 1u);
    EXPECT_TRUE(app->isStartWindowShown());
    EXPECT_EQ(std::string(app->getStartLayout().c_str()), "mainwindow");
}

TEST_F(appXmlTest, theIconIsDrawnInto64By64Pixels)
{
    EXPECT_EQ(app->getAppIcon(), nullptr);
    EXPECT_TRUE(open("<application appicon=\"@drawable/appicon\"/>"));
    tImage* icon = app->getAppIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getWidth(), 64);
    EXPECT_EQ(icon->getHeight(), 64);
    int64_t size = 0;
    const uint8_t* pixels = icon->getPixels(&size);
    ASSERT_NE(pixels, nullptr);
    int opaque = 0;
    // Pixels take four bytes and the fourth is read as alpha, hence the start at 3. More than 2048
    // of the 4096 pixels must be opaque, so an icon drawn at 32 by 32 in a corner, 1024 pixels,
    // would fail.
    for (int64_t i = 3; i < size; i += 4)
        opaque += pixels[i] == 255 ? 1 : 0;
    EXPECT_GT(opaque, 64 * 64 / 2);
    // A drawable that does not resolve keeps the icon there is.
    EXPECT_TRUE(open("<application appicon=\"@drawable/nothing\"/>"));
    EXPECT_EQ(app->getAppIcon() != nullptr, true);
}

TEST_F(appXmlTest, theThemeAttributeAppliesTheNamedStyle)
{
    // This first lookup only decides whether the theme can be compared. The style is looked up
    // again after open(), which loads the package anew.
    Style* style = Resources::appResources()->getStyle("@kelm:style/theme.default");
    ASSERT_TRUE(open("<application theme=\"@kelm:style/theme.default\"/>"));
    if (style)
        EXPECT_EQ(Application::theme(), Resources::appResources()->getStyle("@kelm:style/theme.default"));
}

TEST_F(windowTest, aSecondApplicationLogsItsAssertionAndRegistersNoTags)
{
    // "Dialog": other fixtures put their own "View" maker in and take it out.
    ComponentRegister::Creator* dialogCreator = ComponentRegister::findCreator("Dialog");
    ASSERT_NE(dialogCreator, nullptr);
    {
        kelmtest::traceCapture log("second_application");
        auto* second = new Application();
        EXPECT_TRUE(log.contains(":Application::Application:")) << log.text();
        EXPECT_EQ(ComponentRegister::findCreator("Dialog"), dialogCreator);
        delete second;
    }
    // The old application is deleted before the new one is made, so the constructor finds no other
    // alive and does not log the assertion again.
    delete app;
    app = new Application();
    port->pumpUntilIdle();
}

TEST_F(windowTest, everyLayoutTagMakesAView)
{
    int count = 0;
    const char* const* names = layoutTagNames(&count);
    // A tag added to or taken from the table needs this number changed too.
    ASSERT_EQ(count, 30);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        ComponentRegister::Creator* creator = ComponentRegister::findCreator(names[i]);
        // Other fixtures put their own "View" maker in and take it out.
        if (!creator && std::string(names[i]) == "View")
            continue;
        ASSERT_NE(creator, nullptr);
        Component* made = creator->create(nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isKindOf(CLASSID_VIEW));
        made->addRef();
        // Some tags make windows, which are closed before the test gives up its reference.
        if (auto* window = dynamic_cast<Window*>(made))
            window->close(true);
        made->release();
    }
    Component* dialog = ComponentRegister::findCreator("dialog")->create(nullptr);
    dialog->addRef();
    EXPECT_STREQ(dialog->className(), "Dialog");
    EXPECT_EQ(static_cast<Dialog*>(dialog)->getKind(), Window::KIND_DIALOG);
    dialog->release();
}

TEST_F(windowTest, theThemeChangesOnlyForANewThemeOrName)
{
    restest::testPackages();
    TAttrList* current = Application::theme();
    ASSERT_NE(current, nullptr);
    {
        kelmtest::traceCapture log("same_theme");
        app->setTheme(current);
        EXPECT_EQ(Application::theme(), current);
        EXPECT_FALSE(log.contains("theme is null")) << log.text();
    }
    {
        kelmtest::traceCapture log("null_theme");
        app->setTheme(nullptr);
        EXPECT_TRUE(log.contains("Application::setTheme:theme is null,will use default:theme.default"));
        // The fallback comes from the built-in resources, so it does not depend on the application
        // package loaded at the time.
        EXPECT_EQ(Application::theme(), Resources::builtinResources()->getStyle("@kelm:style/theme.default"));
    }
    // The name is kept even when it names no theme, and setting it again leaves it as it was.
    app->setThemeByName("no.such.theme");
    EXPECT_EQ(std::string(app->getThemeName().c_str()), "no.such.theme");
    app->setThemeByName("no.such.theme");
    EXPECT_EQ(std::string(app->getThemeName().c_str()), "no.such.theme");
}

TEST_F(windowTest, theNestedPumpReturnsAtOnceWhenReEntered)
{
    showWindow();
    int inner = -1;
    int runs = 0;
    // The runnable runs inside the outer processMessage(), so its own call is the re-entry. inner
    // goes from -1, not run, to 1: the inner call returns true at once and only logs.
    win->postRunnable(
        [&]() {
            ++runs;
            kelmtest::traceCapture log("pump_reenter");
            inner = app->processMessage() ? 1 : 0;
            EXPECT_TRUE(log.contains("Application::processMessage(),re-enter."));
        },
        "pump");
    EXPECT_TRUE(app->processMessage());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(inner, 1);
    // The inner call must not leave the application marked as still pumping.
    EXPECT_FALSE(app->isInProcessMessage());
}

TEST_F(windowTest, theNestedPumpStopsWhenSomethingIsPosted)
{
    showWindow();
    std::vector<int> order;
    win->postRunnable(
        [&]() {
            order.push_back(1);
            // Posted from inside the first runnable, this lands behind "second", which is already
            // queued. It uses order by reference, so the queue must be drained before the test
            // ends.
            win->postRunnable([&]() { order.push_back(3); }, "later");
        },
        "first");
    win->postRunnable([&]() { order.push_back(2); }, "second");
    // The pump runs "first", sees that something was posted and returns true with "second" and
    // "later" still waiting. The port's pump then delivers 2 and 3.
    EXPECT_TRUE(app->processMessage());
    EXPECT_EQ(order, std::vector<int>({ 1 }));
    port->pumpUntilIdle();
    EXPECT_EQ(order, std::vector<int>({ 1, 2, 3 }));
    // With nothing left to deliver, the nested pump returns false.
    EXPECT_FALSE(app->processMessage());
}

TEST_F(windowTest, quittingTwiceDoesNothingTheSecondTime)
{
    showWindow();
    {
        kelmtest::traceCapture log("quit_once");
        app->quit(3);
        EXPECT_TRUE(app->isQuitting());
        EXPECT_EQ(app->windowCount(), 0);
        EXPECT_TRUE(log.contains("Application::quit")) << log.text();
    }
    {
        // A capture of its own keeps the first quit's log line out of this check.
        kelmtest::traceCapture log("quit_twice");
        app->quit(4);
        EXPECT_FALSE(log.contains("Application::quit"));
    }
    // The test's reference outlives the quit. It is given back here and the pointer cleared, so
    // that it is not released twice.
    win->release();
    win = nullptr;
}

} // namespace windowtest

/*
 * Ties the program's own windows, texts and commands to the kelm application object. A layout name
 * is turned into a window kind by a table and then into a new window owned by the main window;
 * commands it does not know go on to the base class. The main window is looked up afresh whenever
 * it is needed, so each path copes with it being closed. Theme changes are written to
 * tappsettings, whose single instance is released when the application object is destroyed.
 */
#include "yarv.compare/tyarvcompareapp.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "kelm/resource/rescontext.h"
#include "kelm/core/tattrlist.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/appentry.h"
#include "yarv.compare/appversion.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/timageexplorerwindow.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tselassistwindow.h"
#include "yarv.compare/tselgroupassistwindow.h"
#include "yarv.compare/tsettingswindow.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

namespace {

const char* const kTag = "yv.app";
// The picture organiser's layout file; "imageExplorer" names the same window.
const char* const kImageExplorerLayout = "imageExplorer.xml";

// True for a folder as well as a file; a path that stat cannot reach counts as missing.
bool fileExists(const TWideString& path)
{
    struct stat st {};
    return stat(tfileutils::pathBytes(path.c_str()).c_str(), &st) == 0;
}

struct tlayoutrow {
    const char* layout;
    tyarvcompareApp::tWindowKind kind;
};

// Names must match in full apart from case: "SETTINGSWINDOW.XML" finds its row, while
// "mainwindow.xml" does not match "mainwindow" and would be a plain window.
const tlayoutrow kLayoutWindows[] = {
    { "mainwindow", tyarvcompareApp::WINDOW_MAIN },
    { "selassistWindow.xml", tyarvcompareApp::WINDOW_SELECTION_ASSISTANT },
    { "selGroupAssistWindow.xml", tyarvcompareApp::WINDOW_GROUP_SELECTION_ASSISTANT },
    { "settingsWindow.xml", tyarvcompareApp::WINDOW_SETTINGS },
    { "imageExplorer.xml", tyarvcompareApp::WINDOW_IMAGE_EXPLORER },
    { "imageExplorer", tyarvcompareApp::WINDOW_IMAGE_EXPLORER },
};

kelm::tAttrValue stringValue(const char* utf8)
{
    kelm::tAttrValue value;
    value.setString(kelm::TYPE_STRING, utf8);
    return value;
}

} // namespace

tyarvcompareApp* yarvApp()
{
    // Null before the application exists and also when the running one is of another class, so
    // callers have to test it.
    return dynamic_cast<tyarvcompareApp*>(kelm::Application::instance());
}

tyarvcompareApp::tyarvcompareApp(const char* themeName) : kelm::Application(themeName)
{
    // Linux has no taskbar progress interface: the status line's progress bar is all there is.
    TWideString marker = getDataFolder();
    marker += u"vaxi/debug.txt";
    // Looked up once, so adding or removing the marker file takes effect at the next start. The
    // settings window uses the answer to offer thread counts in its rebuild menu.
    m_debug = fileExists(marker);
}

tyarvcompareApp::~tyarvcompareApp()
{
    tappsettings::releaseInstance();
}

kelm::tAttrValue tyarvcompareApp::getResourceValue(const char* name, kelm::ResContext*)
{
    if (!name)
        return kelm::tAttrValue();
    if (strcmp(name, "versiontext") == 0)
        return stringValue(YARV_VERSION_TEXT);
    if (strcmp(name, "appName") == 0)
        return stringValue(YARV_APP_NAME);
    return kelm::tAttrValue();
}

TWideString tyarvcompareApp::getTitleText(bool withVersion)
{
    TWideString title;
    title.fromUtf8(YARV_APP_NAME);
    if (withVersion) {
        TWideString version;
        // Made from the two version numbers, while "versiontext" comes from a separate constant; a
        // version change has to keep them in step.
        version.format(u" V%d.%d", YARV_VERSION_MAJOR, YARV_VERSION_MINOR);
        title += version;
    }
    return title;
}

tmainwindow* tyarvcompareApp::mainWindow() const
{
    return dynamic_cast<tmainwindow*>(findMainWindow());
}

bool tyarvcompareApp::doCommand(kelm::View* sender, kelm::ResContext* context, const char* command,
    const char* arg1, const char* arg2, const char* arg3)
{
    // A missing command becomes an empty word, because strcasecmp needs a real string; it matches
    // neither command and goes on to the base class.
    const char* word = command ? command : "";
    if (strcasecmp(word, "exportcsv") == 0) {
        // A missing argument is read as an empty text and so as 0; "1" gives 1.
        const int which = TAnsiString(arg1 ? arg1 : "").toInt();
        if (tmainwindow* window = mainWindow())
            window->doExportCSV(which);
        return true;
    }
    if (strcasecmp(word, "imageExplorer") == 0) {
        openImageExplorer();
        return true;
    }
    return kelm::Application::doCommand(sender, context, command, arg1, arg2, arg3);
}

void tyarvcompareApp::openImageExplorer()
{
    tmainwindow* owner = mainWindow();
    if (!owner)
        return;
    // The organiser is not opened while a search runs; the user gets a message instead.
    if (findimages_thread::isWorking()) {
        showOkMessageBox(owner, u"正在进行查找比较中，请稍等再重试！", u"");
        return;
    }
    auto* window = new timageExplorerWindow(owner);
    // The resource context is prepared before the layout is loaded with it, and the window is
    // shown only once its content is there.
    prepareResContext();
    window->load(kImageExplorerLayout, getResContext());
    window->show();
}

tyarvcompareApp::tWindowKind tyarvcompareApp::layoutWindowKind(const char* layout)
{
    if (!layout)
        return WINDOW_PLAIN;
    for (const tlayoutrow& row : kLayoutWindows) {
        if (strcasecmp(layout, row.layout) == 0)
            return row.kind;
    }
    return WINDOW_PLAIN;
}

kelm::Window* tyarvcompareApp::onCreateWindow(const char* layout)
{
    MLOG_SCOPE_F(5, kTag, "tyarvcompareApp::onCreateWindow", "name:%s", layout ? layout : "");
    // Null while no main window is open, which is the normal case when the main window itself is
    // being made.
    kelm::Window* owner = findMainWindow();
    // There is no default case, so a compiler that checks enum switches can point out a new window
    // kind that was left out here.
    switch (layoutWindowKind(layout)) {
    case WINDOW_MAIN: return new tmainwindow();
    case WINDOW_SELECTION_ASSISTANT: return new tselassistwindow(owner);
    case WINDOW_GROUP_SELECTION_ASSISTANT: return new tselgroupAssistWindow(owner);
    case WINDOW_SETTINGS: return new tsettingsWindow(owner);
    case WINDOW_IMAGE_EXPLORER: return new timageExplorerWindow(owner);
    case WINDOW_PLAIN: break;
    }
    return nullptr;
}

void tyarvcompareApp::onThemeChanged(kelm::TAttrList* theme)
{
    // No theme means nothing to store; the last stored name stays.
    if (!theme)
        return;
    // Stored as the reference the start-up reads back: "@kelm:style/theme.black".
    TAnsiString name;
    if (!theme->getResourceName().isEmpty()) {
        name = "@";
        name += theme->getResourceName();
    } else {
        // A theme without a resource name is stored under its plain name, with no "@" in front.
        name = theme->getName();
    }
    if (!tappsettings::instance()->setTheme(name.c_str()))
        MLOG(MLOG_WARNING, kTag, "theme not stored:%s", name.c_str());
}

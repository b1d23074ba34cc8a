/*
 * Runs the program from its start to its exit code. Locale, data folder, log and crash handlers
 * come first; then the resource package and the X display are tested before anything is built on
 * them. Past these tests come theme, comparison library, platform port and at last the application
 * object, whose main window must exist before the message loop runs. A failure sets the exit code
 * and goes on to the common end, which marks the normal end and closes the log.
 */
#include "yarv.compare/appmain.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <langinfo.h>
#include <strings.h>

#include "kelm/core/object.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/resource/resources.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/thumbs/tmatcache.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/vexolib.h"
#include "yarv.compare/appentry.h"
#include "yarv.compare/crashreport.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/tyarvcompareapp.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

namespace {

const char* const kTag = "yv.main";
const char* const kStartLayout = "mainwindow";

// Paths and texts in the locale's charset, which must be UTF-8.
void settleLocale()
{
    // setlocale answers null when the environment names a locale that is not installed. A locale
    // with another charset, as with LANG=C, is replaced too.
    if (!setlocale(LC_ALL, "") || strcasecmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_ALL, "C.UTF-8");
}

// Arguments are joined without quotes, so a single argument "a b" reads like two.
TAnsiString commandLine(int argc, char** argv)
{
    TAnsiString line;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line += " ";
        line += argv[i] ? argv[i] : "";
    }
    return line;
}

// Whether the bytes are a package the program can start from: a readable
// archive with the start file. Asked before anything else is set up.
bool isStartablePackage(const void* package, size_t size)
{
    // initWithData takes the size as an int, so a larger package is refused before the cast could
    // change its value.
    if (!package || size == 0 || size > static_cast<size_t>(INT32_MAX))
        return false;
    auto* probe = new kelm::Resources("app.probe", nullptr);
    probe->addRef();
    // app.xml is looked up only when the archive opened, and an empty app.xml counts as missing.
    // The answer is kept in a variable because the probe is released before the return.
    const bool startable = probe->initWithData(package, static_cast<int>(size))
        && probe->getResourceData("app.xml").length > 0;
    probe->release();
    return startable;
}

// Opens the package and shows the start window.
bool startApplication(tyarvcompareApp& app, const void* package, size_t size)
{
    kelm::Resources* resources = kelm::Resources::appResources();
    if (!resources || !resources->initWithData(package, static_cast<int>(size)))
        return false;
    app.prepareResContext();
    app.showWindow(kStartLayout, nullptr, false, true);
    // Success is judged by the main window being there after the calls.
    return app.findMainWindow() != nullptr;
}

// The settings the comparison library reads outside a search.
void pushLibrarySettings(const tappsettings& settings)
{
    vexo_setUseCacheDb(settings.useThumbCache() ? 1 : 0);
    vexo_setVideoGrabFramePosTime(settings.videoGrabFramePosTime());
    g_use_system_thumb = settings.useThumb();
}

void logObjectCounts()
{
    const int created = kelm::Object::getCreatedCount();
    const int alive = kelm::Object::getLiveCount();
    MLOG(MLOG_DEBUG, kTag, "total create times:%d.unrelease object number is:%d", created, alive);
    if (alive > 0) {
        MLOG(MLOG_DEBUG, kTag, "unrelease object:");
        if (g_mlogLevel >= MLOG_ASSERT)
            mlogPrintAt(MLOG_ASSERT, "yarv.compare", "runYarvCompare", __LINE__, "%s", "");
    }
}

} // namespace

int runYarvCompare(int argc, char** argv, const void* package, size_t packageSize)
{
    settleLocale();
    const TWideString dataFolder = getDataFolder();
    const TAnsiString logPath = getLogFilePath().toUtf8();
    // The folder must exist before the log file is opened in it.
    tfileutils::forceCreateDir(tfileutils::getFileDir(logPath.c_str()).c_str());
    mlogInitWithFile(logPath.c_str());
    MLOG(MLOG_VERBOSE, kTag, "cmd:%s", commandLine(argc, argv).c_str());
    // Comes after the log is opened, because arming writes log lines itself, and the report's name
    // is built from the same path.
    installCrashHandlers(logPath.c_str());

    int result = 0;
    kelm::PlatformPort_X11* port = nullptr;
    if (!isStartablePackage(package, packageSize)) {
        fprintf(stderr, "yarv.compare: the application's resource package is missing or unreadable; "
                        "the program cannot start\n");
        MLOG(MLOG_ERROR, kTag, "resource package not loaded (%zu bytes)", packageSize);
        result = 1;
    } else if (!(port = kelm::PlatformPort_X11::instance()) || !port->display()) {
        // A DISPLAY that is set but empty is also shown as "not set".
        fprintf(stderr, "yarv.compare: no X display to open the window on (DISPLAY is %s)\n",
            getenv("DISPLAY") && *getenv("DISPLAY") ? getenv("DISPLAY") : "not set");
        MLOG(MLOG_ERROR, kTag, "no X display");
        result = 2;
    } else {
        tappsettings& settings = *tappsettings::instance();
        const TAnsiString theme = startupTheme(settings);
        vexo_init(dataFolder);
        vexo_useKelmImageServices();
        // The port is in place before app is constructed and is withdrawn after app is destroyed.
        kelm::PlatformPort::setInstance(port);
        bool started = false;
        {
            // The inner block ends app's life before the port is withdrawn and the framework
            // objects are counted.
            tyarvcompareApp app(theme.c_str());
            started = startApplication(app, package, packageSize);
            if (started) {
                pushLibrarySettings(settings);
                // When opening the window has already led to a quit, the loop is not entered, but
                // the shut-down steps below still run.
                if (!app.isQuitting())
                    app.getPlatformApplication()->Run();
                findimages_thread::finalized();
            } else {
                fprintf(stderr, "yarv.compare: the main window could not be opened\n");
                MLOG(MLOG_ERROR, kTag, "start window not shown");
                result = 1;
            }
        }
        kelm::PlatformPort::setInstance(nullptr);
        if (started)
            logObjectCounts();
    }
    // Reached with every exit code, so an ending with 1 or 2 is not reported as a crash by the
    // exit handler either.
    markNormalEnd();
    mlogCloseFilePath(logPath.c_str());
    return result;
}

// The program itself on the X server ($DISPLAY), started with a private
// HOME and XDG folders: it maps its main window, titled with the program's
// name and 1054x700, paints it within a second, shows Chinese text, and
// answers the window manager's close request by exiting 0 with the count of
// framework objects in its log. Screenshots are kept in the build folder.

// gtest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gk/bitmap.h"
#include "zarn_common/tansistring.h"
#include "support/tempfolder.h"
#include "support/testprocess.h"

extern char** environ;

namespace {

using steadyClock = std::chrono::steady_clock;

const char* const kTitle = "洛卡维诺";
// A second from start to the first frame; a sanitizer build spends most of
// a second loading and instrumenting its libraries before main runs, and
// more on a loaded machine.
// Under a full parallel suite (seven builds on eight cores) a sanitizer
// build has taken 8.4 s; the one-second budget is the optimised build's.
#ifdef YARV_SANITIZED
const double kFirstPaintBudgetMs = 15000;
#else
const double kFirstPaintBudgetMs = 1000;
#endif

double msSince(steadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(steadyClock::now() - start).count();
}

std::string windowName(Display* display, ::Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        name.assign(reinterpret_cast<char*>(data), count);
    }
    if (data)
        XFree(data);
    return name;
}

// The mapped top-level window titled `title`, or 0.
::Window findMapped(Display* display, const char* title)
{
    ::Window root = DefaultRootWindow(display);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && windowName(display, children[i]) == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// The window's pixels as an opaque bitmap.
bool grab(Display* display, ::Window window, gk::Bitmap& out)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    out = gk::Bitmap(attributes.width, attributes.height, gk::Bitmap::AlphaType::Opaque);
    if (!out.allocPixels()) {
        XDestroyImage(image);
        return false;
    }
    for (int y = 0; y < attributes.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.getPixels() + y * out.rowBytes());
        for (int x = 0; x < attributes.width; ++x)
            row[x] = 0xFF000000 | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    out.notifyPixelsChanged();
    XDestroyImage(image);
    return true;
}

// Distinct colours in a rectangle: a painted title bar with text has many.
int distinctColours(const gk::Bitmap& bitmap, int left, int top, int width, int height)
{
    std::vector<uint32_t> seen;
    for (int y = top; y < top + height && y < bitmap.height(); ++y) {
        for (int x = left; x < left + width && x < bitmap.width(); ++x) {
            const uint32_t pixel = bitmap.getPixel(x, y);
            bool known = false;
            for (uint32_t colour : seen)
                known = known || colour == pixel;
            if (!known)
                seen.push_back(pixel);
            if (seen.size() > 64)
                return static_cast<int>(seen.size());
        }
    }
    return static_cast<int>(seen.size());
}

void sendDeleteWindow(Display* display, ::Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// The exit status of the child within `ms`, or -1 (the child is then killed).
int waitForExit(pid_t pid, int ms)
{
    const auto start = steadyClock::now();
    int status = 0;
    while (msSince(start) < ms) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// X errors are counted, not fatal: Xlib's default handler exits the test
// program at once, leaving the program it started running (and holding the
// test's output open, so the run looks hung).
int g_xErrors = 0;
int countXError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

// An X server of its own, large enough for the main window at scale 1.5
// (1581x1050 pixels); the shared server's screen is 1280x1024, and a window
// reaching past the screen cannot be read back whole.
class privateServer {
public:
    privateServer(int width, int height)
    {
        int fds[2] = { -1, -1 };
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const char* argv[] = { "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", nullptr };
        const int rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            m_pid = -1;
            close(fds[0]);
            return;
        }
        pollfd fd { fds[0], POLLIN, 0 };
        char number[32] = {};
        if (poll(&fd, 1, 20000) > 0 && read(fds[0], number, sizeof(number) - 1) > 0)
            m_name = ":" + std::string(number, strcspn(number, "\n"));
        close(fds[0]);
        if (m_name.size() > 1)
            m_display = XOpenDisplay(m_name.c_str());
    }
    ~privateServer()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    privateServer(const privateServer&) = delete;
    privateServer& operator=(const privateServer&) = delete;

    Display* display() const { return m_display; }
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid { -1 };
    std::string m_name;
    Display* m_display { nullptr };
};

class programOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousHandler = XSetErrorHandler(countXError);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, display) << "no X display: this test needs $DISPLAY (./build.sh test starts Xvfb)";
        // Debug level in the log, so that the shut-down's object counts are written.
        testsupport::runProcess({ "mkdir", "-p", logFolder() });
        testsupport::writeFile(logFolder() + "/mdebug", "");
        testsupport::writeFile(logFolder() + "/fdebug", "");
    }
    void TearDown() override
    {
        if (pid > 0)
            waitForExit(pid, 0);
        if (display)
            XCloseDisplay(display);
        XSetErrorHandler(previousHandler);
    }
    std::string logFolder() const { return folder / "data/dulkavon/vaxi"; }
    std::vector<std::string> environment() const
    {
        return { "HOME=" + folder.path(), "XDG_DATA_HOME=" + (folder / "data"),
            "XDG_CONFIG_HOME=" + (folder / "config"), "LC_ALL=C.UTF-8" };
    }
    pid_t start()
    {
        pid = testsupport::startChild({ YARV_PROGRAM }, environment());
        return pid;
    }
    ::Window waitForWindow(int ms, double* elapsedMs)
    {
        const auto begin = steadyClock::now();
        while (msSince(begin) < ms) {
            if (::Window window = findMapped(display, kTitle)) {
                *elapsedMs = msSince(started);
                return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    testsupport::tempFolder folder;
    XErrorHandler previousHandler { nullptr };
    Display* display { nullptr };
    pid_t pid { -1 };
    steadyClock::time_point started;
};

TEST_F(programOnX, MapsPaintsAndClosesOnRequest)
{
    started = steadyClock::now();
    ASSERT_GT(start(), 0);
    double mappedMs = 0;
    const ::Window window = waitForWindow(10000, &mappedMs);
    ASSERT_NE(0u, window) << "no window titled " << kTitle;
    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(1054, attributes.width);
    EXPECT_EQ(700, attributes.height);

    // First paint: the title bar shows the icon and the title text.
    gk::Bitmap shot;
    double paintedMs = -1;
    while (msSince(started) < 10000) {
        if (grab(display, window, shot) && distinctColours(shot, 0, 0, 300, 64) > 8) {
            paintedMs = msSince(started);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    printf("start to window mapped: %.0f ms, to first paint: %.0f ms\n", mappedMs, paintedMs);
    ASSERT_GE(paintedMs, 0) << "the window was never painted";
    EXPECT_LT(mappedMs, kFirstPaintBudgetMs);
    EXPECT_LT(paintedMs, kFirstPaintBudgetMs);
    // The title "洛卡维诺 V2.6" stands right of the icon: many shades of ink.
    EXPECT_GT(distinctColours(shot, 40, 10, 120, 44), 8);
    EXPECT_TRUE(gk::writePng(shot, ZARN_TEST_BINARY_DIR "/yarv_mainwindow.png"));

    sendDeleteWindow(display, window);
    const int code = waitForExit(pid, 10000);
    pid = -1;
    EXPECT_EQ(0, code);
    const std::string log = testsupport::readFile(logFolder() + "/log.txt");
    EXPECT_NE(std::string::npos, log.find("total create times:")) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

// A click at (x, y) of the window, through the X test extension.
void clickAt(::Window window, int x, int y, const std::string& displayName = std::string())
{
    std::vector<std::string> args { "xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
        std::to_string(y), "click", "1" };
    if (!displayName.empty())
        args.insert(args.begin(), { "env", "DISPLAY=" + displayName });
    testsupport::runProcess(args);
}

// Waits until the window's pixels stop changing (two grabs 150 ms apart
// alike), at most `ms`; answers the last grab.
bool grabSettled(Display* display, ::Window window, gk::Bitmap& out, int ms)
{
    const auto begin = steadyClock::now();
    gk::Bitmap previous;
    bool havePrevious = false;
    while (msSince(begin) < ms) {
        if (!grab(display, window, out))
            return false;
        if (havePrevious && previous.width() == out.width() && previous.height() == out.height()) {
            bool same = true;
            for (int y = 0; y < out.height() && same; ++y)
                same = memcmp(previous.getPixels() + y * previous.rowBytes(), out.getPixels() + y * out.rowBytes(),
                           static_cast<size_t>(out.width()) * 4)
                    == 0;
            if (same)
                return true;
        }
        previous = out;
        havePrevious = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return true;
}

// The main window in the default theme and two dark ones at scale 1 and
// 1.5: the folder page and the two (empty) result pages, kept as
// yarv_mainwindow_<theme>_<scale>_page<n>.png in the build folder. Each
// start is a new program that must find its settings unlocked and the
// server free of the last one's windows and grabs.
TEST_F(programOnX, ScreenshotsInThemesAndScales)
{
    privateServer server(1700, 1200);
    ASSERT_NE(nullptr, server.display()) << "cannot start a private Xvfb";
    Display* const shared = display;
    display = server.display();
    struct restore {
        Display*& slot;
        Display* value;
        ~restore() { slot = value; }
    } restoreDisplay { display, shared };

    const char* const themes[] = { "default", "black", "darkgreen" };
    const struct {
        const char* value;
        const char* name;
        double factor;
    } scales[] = { { "1", "1x", 1.0 }, { "1.5", "1.5x", 1.5 } };
    for (const char* theme : themes) {
        for (const auto& scale : scales) {
            SCOPED_TRACE(std::string(theme) + " " + scale.name);
            testsupport::runProcess({ "mkdir", "-p", folder / "config/dulkavon" });
            ASSERT_TRUE(testsupport::writeFile(folder / "config/dulkavon/yarv.cmp.ini",
                std::string("; settings of yarv.cmp\n[SOFTWARE\\dulkavon\\yarv.cmp]\ntheme=sz:@kelm:style/theme.")
                    + theme + "\n"));
            std::vector<std::string> env = environment();
            env.push_back(std::string("KELM_DPI_SCALE=") + scale.value);
            env.push_back("DISPLAY=" + server.name());
            started = steadyClock::now();
            pid = testsupport::startChild({ YARV_PROGRAM }, env);
            ASSERT_GT(pid, 0);
            double mappedMs = 0;
            const ::Window window = waitForWindow(15000, &mappedMs);
            ASSERT_NE(0u, window);
            XWindowAttributes attributes {};
            ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
            EXPECT_EQ(static_cast<int>(1054 * scale.factor), attributes.width);
            // The tabs 文件夹, 结果列表, 结果分组: 92dp each from 212dp, 44dp down.
            for (int page = 0; page < 3; ++page) {
                if (page > 0)
                    clickAt(window, static_cast<int>((212 + 92 * page + 46) * scale.factor),
                        static_cast<int>(44 * scale.factor), server.name());
                gk::Bitmap shot;
                ASSERT_TRUE(grabSettled(display, window, shot, 3000)) << "X errors: " << g_xErrors;
                EXPECT_GT(distinctColours(shot, 0, 0, shot.width(), static_cast<int>(64 * scale.factor)), 8)
                    << " page " << page;
                const std::string path = std::string(ZARN_TEST_BINARY_DIR) + "/yarv_mainwindow_" + theme + "_"
                    + scale.name + "_page" + std::to_string(page) + ".png";
                EXPECT_TRUE(gk::writePng(shot, path.c_str()));
            }
            sendDeleteWindow(display, window);
            EXPECT_EQ(0, waitForExit(pid, 10000));
            pid = -1;
        }
    }
}

// The window's top left corner on the root window.
void windowOrigin(Display* display, ::Window window, int* x, int* y)
{
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child);
}

// Waits until the program's log holds `text` (at most `ms`).
bool waitForLog(const std::string& logFile, const std::string& text, int ms, size_t from = 0)
{
    const auto begin = steadyClock::now();
    while (msSince(begin) < ms) {
        const std::string log = testsupport::readFile(logFile);
        if (log.size() > from && log.find(text, from) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Folders of pictures and videos for a search: copies, a resized picture
// and a video pair across two folders.
void makeSearchFixture(const std::string& one, const std::string& two)
{
    testsupport::runProcess({ "mkdir", "-p", one, two });
    auto ffmpeg = [](std::vector<std::string> args) {
        args.insert(args.begin(), { "ffmpeg", "-loglevel", "error", "-y" });
        return testsupport::runProcess(args);
    };
    ASSERT_EQ(0, ffmpeg({ "-f", "lavfi", "-i", "mandelbrot=size=640x480", "-frames:v", "1", one + "/sea.jpg" }));
    ASSERT_EQ(0, testsupport::runProcess({ "cp", one + "/sea.jpg", two + "/sea copy.jpg" }));
    ASSERT_EQ(0, ffmpeg({ "-i", one + "/sea.jpg", "-vf", "scale=480:360", two + "/sea small.jpg" }));
    ASSERT_EQ(0, ffmpeg({ "-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", one + "/other.jpg" }));
    ASSERT_EQ(0, ffmpeg({ "-f", "lavfi", "-i", "mandelbrot=size=320x240:rate=10", "-t", "2", "-pix_fmt", "yuv420p",
                     one + "/clip.mp4" }));
    ASSERT_EQ(0, ffmpeg({ "-i", one + "/clip.mp4", "-vf", "scale=240:180", "-pix_fmt", "yuv420p",
                     two + "/clip small.mp4" }));
}

// Many different pictures: a search that runs for a while.
void makeNoiseFolder(const std::string& folder, int count)
{
    testsupport::runProcess({ "mkdir", "-p", folder });
    ASSERT_EQ(0, testsupport::runProcess({ "ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                     "nullsrc=s=256x256,geq=random(1)*255:random(2)*255:random(3)*255", "-frames:v",
                     std::to_string(count), folder + "/noise%03d.png" }));
}

// A user adds a folder with the folder dialog (scripted) and another by a
// drop, starts the search and sees it through to its end; a second, longer
// search is stopped by a second click. Screenshots of a search in progress
// and of its end are kept in the build folder.
TEST_F(programOnX, FoldersAddedByDialogAndDropAreSearched)
{
    const std::string one = folder / "photos/one";
    const std::string two = folder / "photos/two";
    makeSearchFixture(one, two);
    makeNoiseFolder(folder / "photos/noise", 300);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(testsupport::writeFile(folder / "dialog.txt", one + "\n"));
    std::vector<std::string> env = environment();
    env.push_back("KELM_FILE_DIALOGS=scripted:" + (folder / "dialog.txt"));
    started = steadyClock::now();
    pid = testsupport::startChild({ YARV_PROGRAM }, env);
    ASSERT_GT(pid, 0);
    double mappedMs = 0;
    const ::Window window = waitForWindow(10000, &mappedMs);
    ASSERT_NE(0u, window);
    gk::Bitmap shot;
    ASSERT_TRUE(grabSettled(display, window, shot, 3000));
    const std::string logFile = logFolder() + "/log.txt";
    const std::string listFile = folder / "data/dulkavon/vaxi/folderlist.ini";

    // "添加文件夹" asks the (scripted) dialog for the first folder.
    clickAt(window, 60, 81);
    ASSERT_TRUE(waitForLog(listFile, one + "/", 5000)) << testsupport::readFile(listFile);
    // The second folder is dropped on the folder list.
    int left = 0;
    int top = 0;
    windowOrigin(display, window, &left, &top);
    const int code = testsupport::runProcess({ YARV_DRAGSOURCE, "files", std::to_string(left + 1000),
        std::to_string(top + 680), std::to_string(left + 500), std::to_string(top + 550), two });
    EXPECT_EQ(0, code) << "the folder list took the drop";
    ASSERT_TRUE(waitForLog(listFile, two + "/", 5000)) << testsupport::readFile(listFile);
    EXPECT_EQ(one + "/\n" + two + "/", testsupport::readFile(listFile));

    // "开始查找" runs to its end.
    const size_t before = testsupport::readFile(logFile).size();
    clickAt(window, 290, 81);
    ASSERT_TRUE(waitForLog(logFile, "查找结束", 60000, before)) << testsupport::readFile(logFile).substr(before);
    const std::string log = testsupport::readFile(logFile).substr(before);
    EXPECT_NE(std::string::npos, log.find("开始查找图片和视频"));
    EXPECT_NE(std::string::npos, log.find("文件数据准备完成"));
    EXPECT_NE(std::string::npos, log.find("重复文件:")) << log;
    ASSERT_TRUE(grabSettled(display, window, shot, 3000));
    EXPECT_TRUE(gk::writePng(shot, ZARN_TEST_BINARY_DIR "/yarv_search_end.png"));

    // A longer search: a second click stops it. The caches make a search of
    // files seen before fast, so the longer one gets many pictures it has
    // not seen.
    for (int copy = 0; copy < 12; ++copy)
        testsupport::runProcess({ "cp", "-r", folder / "photos/noise", two + "/noise" + std::to_string(copy) });
    const size_t second = testsupport::readFile(logFile).size();
    clickAt(window, 290, 81);
    ASSERT_TRUE(waitForLog(logFile, "开始查找图片和视频", 10000, second));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(grab(display, window, shot));
    EXPECT_TRUE(gk::writePng(shot, ZARN_TEST_BINARY_DIR "/yarv_search_progress.png"));
    clickAt(window, 290, 81);
    EXPECT_TRUE(waitForLog(logFile, "停止查找", 10000, second)) << testsupport::readFile(logFile).substr(second);
    EXPECT_TRUE(waitForLog(logFile, "查找结束", 30000, second)) << testsupport::readFile(logFile).substr(second);

    sendDeleteWindow(display, window);
    EXPECT_EQ(0, waitForExit(pid, 10000));
    pid = -1;
}

// The mapped top-level window that is transient for `owner`, or 0.
::Window findTransientFor(Display* display, ::Window owner)
{
    ::Window root = DefaultRootWindow(display);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes {};
        ::Window forWindow = 0;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && XGetTransientForHint(display, children[i], &forWindow) && forWindow == owner)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

::Window waitForTransient(Display* display, ::Window owner, int ms)
{
    const auto begin = steadyClock::now();
    while (msSince(begin) < ms) {
        if (::Window window = findTransientFor(display, owner))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Enter on the message box over `window` (its first button, "确定", has the
// focus); true when a box came and went.
bool pressEnterOnBox(Display* display, ::Window window)
{
    const ::Window box = waitForTransient(display, window, 10000);
    if (!box)
        return false;
    testsupport::runProcess({ "xdotool", "mousemove", "--window", std::to_string(box), "10", "10" });
    testsupport::runProcess({ "xdotool", "key", "--window", std::to_string(box), "Return" });
    const auto closing = steadyClock::now();
    while (findTransientFor(display, window) && msSince(closing) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return findTransientFor(display, window) == 0;
}

// "开始查找" with no folder in the list opens the message box that asks for
// one; Enter closes it and the main window goes on.
TEST_F(programOnX, StartWithoutFoldersShowsTheMessageBox)
{
    started = steadyClock::now();
    ASSERT_GT(start(), 0);
    double mappedMs = 0;
    const ::Window window = waitForWindow(10000, &mappedMs);
    ASSERT_NE(0u, window);
    gk::Bitmap shot;
    ASSERT_TRUE(grabSettled(display, window, shot, 3000));
    const std::string logFile = logFolder() + "/log.txt";

    clickAt(window, 290, 81);
    const ::Window box = waitForTransient(display, window, 10000);
    ASSERT_NE(0u, box) << "no message box over the main window";
    EXPECT_TRUE(waitForLog(logFile, "还没添加文件夹，请添加要查找的文件夹后再重试", 5000));
    ASSERT_TRUE(grabSettled(display, box, shot, 3000));
    EXPECT_TRUE(gk::writePng(shot, ZARN_TEST_BINARY_DIR "/yarv_nofolders_box.png"));
    // The text and the "确定" button: many shades of ink on the box.
    EXPECT_GT(distinctColours(shot, 0, 0, shot.width(), shot.height()), 16);

    // Enter presses the focused "确定".
    EXPECT_TRUE(pressEnterOnBox(display, window)) << "Enter did not close the box";

    sendDeleteWindow(display, window);
    EXPECT_EQ(0, waitForExit(pid, 10000));
    pid = -1;
}

// A key pressed and released on the window under the pointer.
void pressKey(const char* key)
{
    testsupport::runProcess({ "xdotool", "key", key });
}

// The whole screen (menus are windows of their own).
bool grabScreen(Display* display, gk::Bitmap& out)
{
    return grab(display, DefaultRootWindow(display), out);
}

// The program started on folders a scripted dialog names, searched to its
// end: the pair page shows. `settings` are value lines of the settings file.
class programResultsOnX : public programOnX {
protected:
    // Answers of the file dialogs, in the order they are asked.
    ::Window startSearched(const std::vector<std::string>& folders, const std::vector<std::string>& laterAnswers,
        const std::string& settings)
    {
        std::string answers;
        for (const std::string& line : folders)
            answers += line + "\n";
        for (const std::string& line : laterAnswers)
            answers += line + "\n";
        EXPECT_TRUE(testsupport::writeFile(folder / "dialog.txt", answers));
        testsupport::runProcess({ "mkdir", "-p", folder / "config/dulkavon" });
        EXPECT_TRUE(testsupport::writeFile(folder / "config/dulkavon/yarv.cmp.ini",
            "; settings of yarv.cmp\n[SOFTWARE\\dulkavon\\yarv.cmp]\n" + settings));
        std::vector<std::string> env = environment();
        env.push_back("KELM_FILE_DIALOGS=scripted:" + (folder / "dialog.txt"));
        started = steadyClock::now();
        pid = testsupport::startChild({ YARV_PROGRAM }, env);
        if (pid <= 0)
            return 0;
        double mappedMs = 0;
        const ::Window window = waitForWindow(10000, &mappedMs);
        if (!window)
            return 0;
        gk::Bitmap shot;
        grabSettled(display, window, shot, 3000);
        const std::string listFile = folder / "data/dulkavon/vaxi/folderlist.ini";
        for (const std::string& added : folders) {
            // A click while the last dialog's answer is still being taken
            // is lost: a pause first.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            clickAt(window, 60, 81);
            EXPECT_TRUE(waitForLog(listFile, added + "/", 5000)) << testsupport::readFile(listFile);
        }
        const size_t before = testsupport::readFile(logFile()).size();
        clickAt(window, 290, 81);
        EXPECT_TRUE(waitForLog(logFile(), "查找结束", 60000, before)) << testsupport::readFile(logFile()).substr(before);
        return window;
    }
    std::string logFile() const { return logFolder() + "/log.txt"; }
    // Waits for the pictures to settle (previews and thumbnails decode on
    // threads of their own) and writes them to the build folder.
    void keepPicture(::Window window, const std::string& name)
    {
        gk::Bitmap shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_TRUE(grabSettled(display, window, shot, 5000));
        EXPECT_TRUE(gk::writePng(shot, (std::string(ZARN_TEST_BINARY_DIR "/") + name).c_str()));
    }
    void closeProgram(::Window window)
    {
        sendDeleteWindow(display, window);
        EXPECT_EQ(0, waitForExit(pid, 10000));
        pid = -1;
    }
};

// The pair page and the group page with thumbnails and both previews, in
// the default theme and a dark one, kept in the build folder.
TEST_F(programResultsOnX, ResultPagesInTwoThemes)
{
    const std::string one = folder / "photos/one";
    const std::string two = folder / "photos/two";
    makeSearchFixture(one, two);
    if (HasFatalFailure())
        return;
    for (const char* theme : { "default", "darkgray" }) {
        const ::Window window = startSearched(
            { one, two }, {}, std::string("theme=sz:@kelm:style/theme.") + theme + "\n");
        ASSERT_NE(0u, window);
        keepPicture(window, std::string("yarv_pairs_") + theme + ".png");
        clickAt(window, 452, 44);
        keepPicture(window, std::string("yarv_groups_") + theme + ".png");
        clickAt(window, 893, 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        gk::Bitmap screen;
        ASSERT_TRUE(grabScreen(display, screen));
        EXPECT_TRUE(gk::writePng(screen, (std::string(ZARN_TEST_BINARY_DIR "/yarv_menu_") + theme + ".png").c_str()));
        pressKey("Escape");
        closeProgram(window);
    }
}

// A file's modification time as the CSV files write it (local time).
std::string csvTime(const std::string& path)
{
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0)
        return "(missing " + path + ")";
    struct tm local {};
    localtime_r(&facts.st_mtime, &local);
    char text[64];
    snprintf(text, sizeof text, "\"%d-%02d-%02d %02d:%02d:%02d\"", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string csvSize(const std::string& path)
{
    struct stat facts {};
    stat(path.c_str(), &facts);
    return TAnsiString().setFileSize(facts.st_size).c_str();
}

// A user searches two folders, selects a pair in the pair list, presses
// Delete and confirms: the duplicate goes to the trash (its .trashinfo names
// it, trash-list lists it) and every pair touching it leaves the list. Both
// CSV files are then exported through the menu and the (scripted) save
// dialog, and hold what the lists show, byte for byte.
TEST_F(programResultsOnX, DeleteFromThePairListThenExportBothFiles)
{
    const std::string one = folder / "photos/one";
    const std::string two = folder / "photos/two";
    makeSearchFixture(one, two);
    if (HasFatalFailure())
        return;
    const std::string pairsCsv = folder / "pairs.csv";
    const std::string groupsCsv = folder / "groups.csv";
    const ::Window window = startSearched({ one, two }, { pairsCsv, groupsCsv }, "");
    ASSERT_NE(0u, window);
    gk::Bitmap shot;
    ASSERT_TRUE(grabSettled(display, window, shot, 3000));

    // The third row pairs "sea copy.jpg" with "sea small.jpg"; so does the
    // fourth, from "sea.jpg".
    const size_t before = testsupport::readFile(logFile()).size();
    clickAt(window, 300, 572);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pressKey("Delete");
    ASSERT_TRUE(pressEnterOnBox(display, window)) << "no confirmation box over the window";
    const std::string info = folder / "data/Trash/info/sea small.jpg.trashinfo";
    const auto begin = steadyClock::now();
    while (msSince(begin) < 10000 && testsupport::readFile(info).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string log = testsupport::readFile(logFile()).substr(before);
    EXPECT_NE(std::string::npos, log.find("将删除 1 个重复文件")) << "the delete was confirmed: " << log;
    const std::string trashInfo = testsupport::readFile(info);
    EXPECT_EQ(0u, trashInfo.find("[Trash Info]\nPath=" + two + "/sea%20small.jpg\nDeletionDate=")) << trashInfo;
    EXPECT_EQ(-1, access((two + "/sea small.jpg").c_str(), F_OK));
    EXPECT_EQ(0, access((folder / "data/Trash/files/sea small.jpg").c_str(), F_OK));
    std::string listed;
    testsupport::runProcess({ "env", "XDG_DATA_HOME=" + (folder / "data"), "HOME=" + folder.path(), "trash-list" },
        &listed);
    EXPECT_NE(std::string::npos, listed.find(two + "/sea small.jpg")) << listed;
    // The four files that stay are where they were.
    for (const std::string& kept : { one + "/sea.jpg", two + "/sea copy.jpg", one + "/clip.mp4", two + "/clip small.mp4" })
        EXPECT_EQ(0, access(kept.c_str(), F_OK)) << kept;
    ASSERT_TRUE(grabSettled(display, window, shot, 3000));
    EXPECT_TRUE(gk::writePng(shot, ZARN_TEST_BINARY_DIR "/yarv_after_delete.png"));

    // "导出结果列表" and "导出结果分组" of the menu behind the title bar's
    // menu button.
    int left = 0;
    int top = 0;
    windowOrigin(display, window, &left, &top);
    auto exportFrom = [&](int itemY, const std::string& path) {
        clickAt(window, 893, 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        testsupport::runProcess({ "xdotool", "mousemove", std::to_string(left + 844), std::to_string(top + itemY),
            "click", "1" });
        const auto start = steadyClock::now();
        while (msSince(start) < 10000 && testsupport::readFile(path).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    exportFrom(80, pairsCsv);
    const std::string pairs = testsupport::readFile(pairsCsv);
    // The video pair's similarity is the search's; the rest is fixed.
    const std::string videoLine = one + "/,clip.mp4," + csvTime(one + "/clip.mp4") + "," + two + "/,\"clip small.mp4\","
        + csvTime(two + "/clip small.mp4") + ",";
    const size_t at = pairs.find(videoLine);
    ASSERT_NE(std::string::npos, at) << pairs;
    const std::string videoSimilarity = pairs.substr(at + videoLine.size(), 3);
    EXPECT_TRUE(videoSimilarity >= "900" && videoSimilarity <= "999") << videoSimilarity;
    EXPECT_EQ("源文件位置,源文件,源文件时间,重复文件位置,重复文件,重复文件时间,相似度\n" + one + "/,sea.jpg,"
            + csvTime(one + "/sea.jpg") + "," + two + "/,\"sea copy.jpg\"," + csvTime(two + "/sea copy.jpg")
            + ",1000,\n" + videoLine + videoSimilarity + ",",
        pairs);

    exportFrom(113, groupsCsv);
    const std::string groups = testsupport::readFile(groupsCsv);
    auto member = [&](const std::string& path, const std::string& size, const std::string& similarity) {
        const size_t slash = path.rfind('/');
        std::string name = path.substr(slash + 1);
        if (name.find(' ') != std::string::npos)
            name = "\"" + name + "\"";
        return "," + csvSize(path) + "," + size + "," + path.substr(0, slash + 1) + "," + name + "," + similarity + ","
            + csvTime(path);
    };
    auto seaGroup = [&](int number) {
        return "\"分组" + std::to_string(number) + ":sea.jpg\",\n" + member(one + "/sea.jpg", "640x480", "原图") + "\n"
            + member(two + "/sea copy.jpg", "640x480", "1000");
    };
    auto clipGroup = [&](int number) {
        return "\"分组" + std::to_string(number) + ":clip.mp4\",\n" + member(one + "/clip.mp4", "320x240", "原图")
            + "\n" + member(two + "/clip small.mp4", "240x180", videoSimilarity);
    };
    const std::string header = "分组,大小,宽高,文件位置,文件名,相似度,时间\n";
    EXPECT_TRUE(groups == header + seaGroup(1) + "\n" + clipGroup(2) || groups == header + clipGroup(1) + "\n" + seaGroup(2))
        << groups << "\n--- expected (either order):\n" << header + seaGroup(1) + "\n" + clipGroup(2);
    closeProgram(window);
}

TEST_F(programOnX, WithoutDisplaySaysSoAndFails)
{
    std::string output;
    testsupport::tchildio io;
    io.output = &output;
    io.errorsToOutput = true;
    const int code = testsupport::runChild({ "env", "-u", "DISPLAY", "HOME=" + folder.path(),
        "XDG_DATA_HOME=" + (folder / "data"), "XDG_CONFIG_HOME=" + (folder / "config"), YARV_PROGRAM }, io);
    EXPECT_NE(0, code);
    EXPECT_NE(-1, code);
    EXPECT_NE(std::string::npos, output.find("no X display")) << output;
}

} // namespace

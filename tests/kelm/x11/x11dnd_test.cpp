// XDND on a real X server: another process's drag of files (two folders, a
// picture and a 300-character path) reaches a window whole and in order, a
// drag of text only delivers nothing, this process's own drag hands its
// pointer to the drop, lists too long for one property travel in pieces,
// and Escape gives a drag up.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "kelm/platform/platformdragparams.h"
#include "kelm/platform/platformdropfiles.h"
#include "kelm/port/x11/urilist.h"
#include "kelm/port/x11/xdnd.h"
#include "kelmlog.h"
#include "support/testprocess.h"
#include "support/tempfolder.h"
#include "x11/x11fixture.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestrings.h"

using namespace kelm;

namespace {

// A window client that takes drags (copy) and records what was dropped.
struct dropClient : porttest::recordingWindowClient {
    // A drag reports its position repeatedly and the number depends on timing, so the tests ask
    // for at least one call, not for an exact count.
    int dragOvers { 0 };
    bool takeDrops { true };
    std::vector<std::string> dropped; // UTF-8
    // Stays null when the files come from another process; a drag of this process leaves its own
    // pointer here.
    void* dropSource { nullptr };
    int dataDrops { 0 };
    // The copy effect is set even when the client refuses, so the refusal rests on the return
    // value alone.
    bool onPlatformWinDragOver(void*, PlatformDragParams* params, int, int, uint32_t) override
    {
        ++dragOvers;
        params->setEffect(true, false, false);
        return takeDrops;
    }
    // Offered before the file names. Returning false passes the drop on to onPlatformWinDropFiles;
    // the counter lets a test see that the offer was made, or that a refused drag never got this
    // far.
    bool onPlatformWinDragDrop(void*, PlatformDropData* data, int, int, uint32_t) override
    {
        ++dataDrops;
        EXPECT_STREQ("text/uri-list", data->format);
        return false; // the files path takes it
    }
    // Keeps the names as bytes, to be compared directly with the paths that were sent, and adds a
    // "drop" call with the position so that last("drop") can find it.
    bool onPlatformWinDropFiles(void* sourceData, PlatformDropFiles* files, int x, int y, uint32_t) override
    {
        dropSource = sourceData;
        for (int i = 0; i < files->getCount(); ++i)
            dropped.push_back(fileNameToBytes(files->getFile(i)).c_str());
        calls.push_back({ "drop", x, y });
        return true;
    }
};

// Offers two kinds of drag. dragFromOtherProcess starts a helper that owns the drag, while this
// process is only the target. startPointerScript merely moves the pointer, and the test itself
// then runs the source in this process.
class x11DndTest : public x11test::x11PortTest {
protected:
    std::vector<std::string> paths()
    {
        const std::string base = dir.path();
        // The space, "%", "#" and "?" have to be escaped in a URI list, so a name that comes back
        // equal was escaped and unescaped correctly.
        std::string longPath = base + "/" + std::string(120, 'd') + "/" + std::string(100, 'e') + " % #?.jpg";
        // Fills up the first folder name until the path has exactly 300 bytes. With a base of 20
        // bytes the path starts at 20 + 231 = 251 and gets 49 more. A base longer than 69 bytes
        // would already pass 300 and fail the check below.
        while (longPath.size() < 300)
            longPath.insert(base.size() + 1, "x");
        EXPECT_EQ(300u, longPath.size());
        return { base + "/folder one", base + "/文件夹", base + "/picture.jpg", longPath };
    }
    // Thousands of long paths: far more than one property holds.
    std::vector<std::string> manyPaths()
    {
        // 3000 names of more than 150 bytes each come to over 450,000 bytes. The running number in
        // each name makes a lost, repeated or swapped part visible.
        std::vector<std::string> files;
        for (int i = 0; i < 3000; ++i)
            files.push_back(dir.path() + "/" + std::string(150, 'p') + " 图片 " + std::to_string(i) + ".jpg");
        return files;
    }
    // xdotool drags from (20, 20) to (330, 260) with the left button,
    // pressing Escape first when asked.
    pid_t startPointerScript(bool escape)
    {
        // The first sleep leaves the caller time to start its drag before the button goes down.
        // The later pauses let source and target exchange their messages before the release; (330,
        // 260) lies inside the windows the tests place at (200, 200).
        std::vector<std::string> args { "xdotool", "sleep", "0.3", "mousemove", "20", "20", "mousedown", "1",
                                        "mousemove", "200", "200", "sleep", "0.1", "mousemove", "330", "260",
                                        "sleep", "0.2", "mousemove", "330", "260", "sleep", "0.2" };
        // Goes in before the release, so Escape arrives while the button is still held and the
        // drag is still running.
        if (escape)
            args.insert(args.end(), { "key", "Escape", "sleep", "0.2" });
        args.insert(args.end(), { "mouseup", "1" });
        // These pointers lead into the strings of args, so args must stay unchanged from here
        // until the spawn.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ));
        return pid;
    }
    // Blocks without handling any events, so it belongs after the drag has returned.
    void waitFor(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    // Returns the helper's exit status: 0 for a taken drop, 1 for a refused one, 3 after Escape.
    // The pumper keeps this process's events going meanwhile, since the target window has to
    // answer the helper's messages.
    int dragFromOtherProcess(const char* mode, const std::vector<std::string>& files)
    {
        std::vector<std::string> args { KELM_X11_DRAGSOURCE, mode, "20", "20", "350", "300" };
        args.insert(args.end(), files.begin(), files.end());
        return x11test::runClient(args, nullptr, nullptr, pumper());
    }
    testsupport::tempFolder dir;
};

TEST_F(x11DndTest, anotherProcessDropsFilesWholeAndInOrder)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    const std::vector<std::string> files = paths();
    EXPECT_EQ(0, dragFromOtherProcess("files", files)) << "the drop was taken";
    pumpPending();
    EXPECT_GE(client.dragOvers, 1);
    EXPECT_EQ(1, client.dataDrops) << "the data drop is offered first";
    EXPECT_EQ(files, client.dropped);
    EXPECT_EQ(nullptr, client.dropSource) << "another process's pointer is never handed over";
    ASSERT_NE(nullptr, client.last("drop"));
    // The helper releases at (350, 300) on the screen and the window starts at (200, 200), which
    // leaves (150, 100).
    EXPECT_EQ(150, client.last("drop")->a) << "client pixels";
    EXPECT_EQ(100, client.last("drop")->b);
}

TEST_F(x11DndTest, aWindowThatRefusesTheDragGetsNoDrop)
{
    dropClient client;
    client.takeDrops = false;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    EXPECT_EQ(1, dragFromOtherProcess("files", paths()));
    pumpPending();
    EXPECT_GE(client.dragOvers, 1);
    EXPECT_TRUE(client.dropped.empty());
    EXPECT_EQ(0, client.dataDrops);
}

TEST_F(x11DndTest, aTextOnlyDragDeliversNothing)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    EXPECT_EQ(1, dragFromOtherProcess("text", {}));
    pumpPending();
    EXPECT_EQ(0, client.dragOvers) << "no file list: the window is not even asked";
    EXPECT_TRUE(client.dropped.empty());
}

TEST_F(x11DndTest, aDragOfThisProcessCarriesItsSourceData)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    // Started first, because beginDragFiles returns only when the drag is over and could not be
    // followed by the pointer moves it needs.
    const pid_t pid = startPointerScript(false);
    // Only the address matters: the same pointer must come out at the drop.
    int token = 0;
    TWideStrings files;
    files.add(fileNameToWide((dir.path() + "/a.png").c_str()));
    files.add(fileNameToWide((dir.path() + "/b folder").c_str()));
    EXPECT_TRUE(port->beginDragFiles(files, &token));
    waitFor(pid);
    pumpPending();
    ASSERT_EQ(2u, client.dropped.size());
    EXPECT_EQ(dir.path() + "/b folder", client.dropped[1]);
    EXPECT_EQ(&token, client.dropSource) << "the drag's own pointer";
    EXPECT_EQ(nullptr, port->activeDragSource());
}

TEST_F(x11DndTest, aLongListFromAnotherProcessArrivesWholeInPieces)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    const std::vector<std::string> files = manyPaths();
    // The helper reads a path starting with "@" as a file with one name per line, so the thousands
    // of names need not go on its command line.
    const std::string listFile = dir.path() + "/list.txt";
    std::string lines;
    for (const std::string& file : files)
        lines += file + "\n";
    ASSERT_TRUE(testsupport::writeFile(listFile, lines));
    // Guards the test itself: if the piece size grew past half of this list, the drop could still
    // succeed without proving much about pieces.
    ASSERT_GT(lines.size(), 2 * port->selectionPieceBytes()) << "the list must need several pieces";
    kelmtest::traceCapture log("x11_dnd_pieces");
    EXPECT_EQ(0, dragFromOtherProcess("files", { "@" + listFile }));
    pumpPending();
    EXPECT_EQ(files, client.dropped);
    EXPECT_FALSE(log.contains("stopped after")) << "no piece went missing";
}

TEST_F(x11DndTest, aLongListOfThisProcesssOwnDragArrivesWholeInPieces)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    const std::vector<std::string> paths = manyPaths();
    TWideStrings files;
    for (const std::string& path : paths)
        files.add(fileNameToWide(path.c_str()));
    const pid_t pid = startPointerScript(false);
    int token = 0;
    EXPECT_TRUE(port->beginDragFiles(files, &token));
    waitFor(pid);
    pumpPending();
    EXPECT_EQ(paths, client.dropped);
    EXPECT_EQ(&token, client.dropSource);
    // No transfer in pieces may be left open after the drop.
    EXPECT_EQ(0u, port->incrementCount()) << "every piece was taken";
}

TEST_F(x11DndTest, escapeGivesUpTheDragOfAnotherProcess)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    EXPECT_EQ(3, dragFromOtherProcess("escape", paths())) << "the source saw Escape";
    pumpPending();
    EXPECT_GE(client.dragOvers, 1) << "the drag was over the window before Escape";
    EXPECT_TRUE(client.dropped.empty());
    EXPECT_EQ(0, client.dataDrops);
}

TEST_F(x11DndTest, escapeGivesUpThisProcesssDragAndFreesPointerAndKeyboard)
{
    dropClient client;
    makeWindow(client, RectInt { 200, 200, 300, 200 });
    const pid_t pid = startPointerScript(true);
    TWideStrings files;
    files.add(fileNameToWide((dir.path() + "/a.png").c_str()));
    // Uses the source directly and not beginDragFiles, because the test needs wasCancelled to tell
    // Escape from a plain refusal.
    std::vector<tDragItem> items { tDragItem { "text/uri-list", makeUriList(files) } };
    tXdndSource source(port, items, nullptr);
    EXPECT_FALSE(source.run());
    EXPECT_TRUE(source.wasCancelled());
    waitFor(pid);
    pumpPending();
    EXPECT_GE(client.dragOvers, 1);
    EXPECT_TRUE(client.dropped.empty());
    EXPECT_EQ(nullptr, port->activeDragSource());
    // Nothing of the drag holds the pointer or the keyboard any more.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    // Asked from a second connection on purpose. The server refuses a grab only when another
    // client holds one, so the port's own connection would succeed even with the drag's grab still
    // in place.
    EXPECT_EQ(GrabSuccess, XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime));
    EXPECT_EQ(GrabSuccess,
              XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime));
    // Closing the connection also releases the two grabs just made, which would otherwise keep
    // input from later tests.
    XCloseDisplay(other);
}

} // namespace

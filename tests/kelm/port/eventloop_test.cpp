// The shared message loop, driven through the null port's event queue.

#include <memory>
#include <thread>

#include "kelm/port/null/platformwindow_null.h"
#include "kelmlog.h"
#include "port/portfixture.h"
#include "port/recordingclient.h"

using namespace kelm;
using porttest::recordingAppClient;
using porttest::recordingWindowClient;

namespace {

// Sets up one application loop and one 100 by 80 window on the null port, each reporting to a
// recording client. A test fills the queue, calls Run and reads what the clients saw. Run returns
// only after a quit, so a test arranges one before it starts the loop.
class eventLoopTest : public porttest::nullPortTest {
protected:
    void SetUp() override
    {
        nullPortTest::SetUp();
        loop.reset(port->createApplication(&app));
        window.reset(static_cast<PlatformWindow_Null*>(port->createWindow(&client)));
        handle = window->onCreateWindow(nullptr, 0);
        window->setRect(RectInt { 0, 0, 100, 80 }, false);
    }
    void TearDown() override
    {
        // The window goes before the loop, and the base class comes last because its TearDown
        // still pumps the queue before it resets the port.
        window->destroy();
        window.reset();
        loop.reset();
        nullPortTest::TearDown();
    }

    recordingAppClient app;
    recordingWindowClient client;
    std::unique_ptr<PlatformApplication> loop;
    std::unique_ptr<PlatformWindow_Null> window;
    PlatformHandle handle { 0 };
};

double s_fakeNow = 10.0;
double fakeClock() { return s_fakeNow; }

TEST_F(eventLoopTest, consecutiveMovesMergeOneLevelPerTurn)
{
    // All three moves wait before Run starts. The first turn takes x 1, finds x 2 behind it and
    // drops 1; it then delivers 2 although 3 is waiting, and 3 gets the next turn. That makes two
    // calls and one log line.
    for (int x = 1; x <= 3; ++x)
        window->queueMouse(525, x, 5, 0);
    std::vector<int> xs;
    client.onMouse = [&](const porttest::tCall& call) {
        xs.push_back(call.b);
        if (xs.size() == 2)
            loop->quit(false, 7);
    };
    kelmtest::traceCapture log("loop_merge");
    EXPECT_EQ(7, loop->Run());
    EXPECT_EQ((std::vector<int> { 2, 3 }), xs) << "the first turn delivers the second move, the next the third";
    EXPECT_EQ(1, log.count("remove dup mousemove"));
}

TEST_F(eventLoopTest, movesOfDifferentWindowsAndOtherEventsAreNotMerged)
{
    recordingWindowClient otherClient;
    std::unique_ptr<PlatformWindow_Null> other(static_cast<PlatformWindow_Null*>(port->createWindow(&otherClient)));
    other->onCreateWindow(nullptr, 0);
    // Each neighbour in this queue differs in window or in message id. The first window's two
    // moves are not adjacent, so nothing merges and the clients get three calls and one.
    window->queueMouse(525, 1, 1, 0);
    other->queueMouse(525, 2, 2, 0);
    window->queueMouse(516, 3, 3, 0);
    window->queueMouse(525, 4, 4, 0);
    // The recorder stores the code before it calls this, so the fourth message sees size 4. The
    // quit does not swallow that message: the client still gets its third mouse call.
    app.onMessage = [&](PlatformQueueMsg*) {
        if (app.codes.size() == 4)
            loop->quit(false, 1);
    };
    EXPECT_EQ(1, loop->Run());
    EXPECT_EQ(3, client.count("mouse"));
    EXPECT_EQ(1, otherClient.count("mouse"));
    other->destroy();
}

TEST_F(eventLoopTest, quitOnALoopThatIsNotRunningDoesNothing)
{
    // If this quit were remembered, Run below could answer 5 instead of 3.
    loop->quit(true, 5);
    EXPECT_FALSE(PlatformEventLoop::isQuitPosted());
    PlatformMessage message { 0x400, 1, 2 };
    ASSERT_EQ(0, loop->postMessage(handle, message));
    app.onMessage = [&](PlatformQueueMsg* msg) {
        if (msg->message.code == 0x400)
            loop->quit(false, 3);
    };
    EXPECT_EQ(3, loop->Run());
    ASSERT_EQ(1, client.count("message"));
    EXPECT_EQ(0x400, client.calls.back().a);
    EXPECT_EQ(1, client.calls.back().b);
    EXPECT_EQ(2, client.calls.back().c);
}

TEST_F(eventLoopTest, quitMessageStaysQueuedForTheLoopThatRunsAndRunAnswersTheQuitCode)
{
    ASSERT_EQ(0, loop->postMessage(0, PlatformMessage { 0x400, 0, 0 }));
    app.handles = { 0x400 };
    // With true, quit also queues a quit message, but Run ends by the call itself and leaves that
    // message for another loop.
    app.onMessage = [&](PlatformQueueMsg*) { loop->quit(true, 9); };
    EXPECT_EQ(9, loop->Run()) << "the code given to quit, not the quit message's";
    EXPECT_TRUE(PlatformEventLoop::isQuitPosted());

    std::unique_ptr<PlatformApplication> nested(port->createApplication(&app));
    // The quit message is neither consumed nor reported as handled here. The flag stays set until
    // the outer Run takes the message and answers 0.
    EXPECT_FALSE(nested->pumpOneMessage(nullptr)) << "only the quit message waits";
    EXPECT_TRUE(PlatformEventLoop::isQuitPosted());

    kelmtest::traceCapture log("loop_quit");
    std::unique_ptr<PlatformApplication> outer(port->createApplication(&app));
    EXPECT_EQ(0, outer->Run()) << "the quit message ends whichever loop takes it";
    EXPECT_FALSE(PlatformEventLoop::isQuitPosted());
    EXPECT_TRUE(log.contains("PlatformApplication_Win::Run - exiting,code = 0"));
}

TEST_F(eventLoopTest, slowTurnsAreLoggedExceptPostedFrameworkMessages)
{
    PlatformEventLoop::setClock(&fakeClock);
    s_fakeNow = 10.0;
    app.onMessage = [&](PlatformQueueMsg* msg) {
        // Each message costs 0.15 seconds on the fake clock, so all four turns are equally slow.
        // Just 0x400 and 0x401 are logged, as 1024 and 1025 with 150 ms; kPostedMessageCode and
        // 161 are left out.
        s_fakeNow += 0.15;
        if (msg->message.code == 0x401)
            loop->quit(false, 0);
    };
    loop->postMessage(handle, PlatformMessage { 0x400, 7, 0 });
    loop->postMessage(handle, PlatformMessage { kPostedMessageCode, 8, 0 });
    loop->postMessage(handle, PlatformMessage { 161, 9, 0 });
    loop->postMessage(handle, PlatformMessage { 0x401, 0, 0 });
    kelmtest::traceCapture log("loop_slow");
    loop->Run();
    EXPECT_TRUE(log.contains("UIMsg:TooLong:1024,wp:7,cost time:150"));
    EXPECT_TRUE(log.contains("UIMsg:TooLong:1025,wp:0,cost time:150"));
    EXPECT_EQ(2, log.count("UIMsg:TooLong"));
}

TEST_F(eventLoopTest, postToAnUnknownWindowFails)
{
    // A refused post queues nothing, so the pump then handles zero messages.
    EXPECT_EQ(2, loop->postMessage(handle + 100, PlatformMessage { 0x400, 0, 0 }));
    EXPECT_EQ(0, port->pumpUntilIdle());
}

TEST_F(eventLoopTest, idleIsCalledOnceUntilARealMessageAndAnotherThreadWakesTheLoop)
{
    std::thread poster;
    app.idle = [&]() {
        // The thread hands its quit to the main thread's task queue, which has to wake a loop that
        // has run out of work.
        if (app.idleCalls == 1)
            poster = std::thread([&]() { runOnMainThread([&]() { loop->quit(false, 4); }); });
        return false;
    };
    // A paint and a move do not arm idle again.
    window->invalidateRect(nullptr);
    window->queueMouse(525, 1, 1, 0);
    EXPECT_EQ(4, loop->Run());
    // Destroying a std::thread that is still joinable would end the program.
    poster.join();
    EXPECT_EQ(1, app.idleCalls);
    EXPECT_EQ(1, client.count("paint"));
    EXPECT_EQ(1, client.count("mouse"));
    ASSERT_FALSE(app.codes.empty());
    EXPECT_EQ(kTimerCode, app.codes.back());
}

TEST_F(eventLoopTest, aTickOfTheTaskQueueArmsIdleAgain)
{
    int ran = 0;
    app.idle = [&]() {
        // The task posted by the first idle call arms idle again when it runs. Without that the
        // second call, which quits, would not come and Run would not return.
        if (app.idleCalls == 1)
            runOnMainThread([&]() { ++ran; });
        else
            loop->quit(false, 0);
        return false;
    };
    loop->Run();
    EXPECT_EQ(1, ran);
    EXPECT_EQ(2, app.idleCalls);
}

TEST_F(eventLoopTest, cursorIsLoadedOnceAndAnUnknownKindShowsTheArrow)
{
    EXPECT_TRUE(loop->setCursor(5));
    EXPECT_TRUE(loop->setCursor(5));
    EXPECT_EQ(1, port->getCursorLoadCount(5));
    EXPECT_EQ(5, port->getCursorKind());
    for (int kind : { 22, -1, 1000 }) {
        // Puts 5 back first, so the 0 read below can't be left over from the previous kind.
        loop->setCursor(5);
        EXPECT_TRUE(loop->setCursor(kind));
        EXPECT_EQ(0, port->getCursorKind()) << kind;
    }
}

} // namespace

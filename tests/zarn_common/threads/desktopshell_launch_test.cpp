// Programs the desktop shell starts: no shell, no waiting, no zombies.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../files_test_helpers.h"
#include "zarn_common/tdesktopshell.h"

using namespace filestest;

namespace {

// What the launch callback reported. The default pid of 0 differs both from a real child's pid and
// from the -1 reported when nothing could be started.
struct tending {
    pid_t pid { 0 };
    int status { 0 };
};

// Launches and waits (at most a minute) for the launch's report.
class tlaunch {
public:
    // The callback captures this object, so the object has to stay alive until the report has come
    // in. The promise takes one value, so a second report for the same launch would throw inside
    // the callback.
    bool start(tdesktopshell::tcommand command)
    {
        return tdesktopshell::launch(std::move(command),
                                     [this](pid_t pid, int status) { m_done.set_value(tending { pid, status }); });
    }
    // Call this once for each launch: a promise hands out its future a single time and a second
    // get_future throws. On timeout it returns false and leaves ending untouched.
    bool finished(tending& ending)
    {
        std::future<tending> future = m_done.get_future();
        if (future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return false;
        ending = future.get();
        return true;
    }

private:
    std::promise<tending> m_done;
};

bool reaped(pid_t pid)
{
    int status = 0;
    // ECHILD means this process has no such child left to wait for, and ESRCH means the pid is
    // gone altogether; a zombie would still be found by kill. A child still running makes waitpid
    // return 0 under WNOHANG, so the answer is false without blocking. Each errno is read directly
    // after its own call, before the next one can change it.
    return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD && kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

TEST(DesktopShellLaunch, StartsWithoutWaitingAndReaps)
{
    ttempfolder tmp;
    // cat blocks on the FIFO until it has a writer: launch returns while the
    // program still runs.
    const std::string fifo = tmp / "gate";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tlaunch launch;
    ASSERT_TRUE(launch.start({ { "cat", fifo }, {} }));
    // Opening for writing blocks until cat has the FIFO open for reading. Closing the only writer
    // then gives cat its end of file, so it exits with 0. If launch waited for the program, this
    // line would never be reached.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    close(writer);
    tending ending;
    ASSERT_TRUE(launch.finished(ending));
    EXPECT_GT(ending.pid, 0);
    EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
    EXPECT_TRUE(reaped(ending.pid));
}

TEST(DesktopShellLaunch, FallbackRunsWhenTheFirstProgramFails)
{
    ttempfolder tmp;
    struct tcase {
        const char* what;
        std::vector<std::string> program;
        bool fallbackRuns;
    } const cases[] = {
        { "fails", { "false" }, true },
        { "is not installed", { "zarn-no-such-program" }, true },
        { "succeeds", { "true" }, false },
    };
    int n = 0;
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own marker, so a file left by an earlier case cannot pass for this
        // one's fallback.
        const std::string marker = tmp / ("fallback" + std::to_string(n++));
        tlaunch launch;
        ASSERT_TRUE(launch.start({ c.program, { "touch", marker } }));
        tending ending;
        ASSERT_TRUE(launch.finished(ending));
        EXPECT_EQ(exists(marker), c.fallbackRuns);
        // The status is 0 in all three cases. For "false" the first program exits with a failure,
        // so the reported status has to be that of the fallback, touch.
        EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
        EXPECT_TRUE(reaped(ending.pid));
    }
}

TEST(DesktopShellLaunch, NothingToStart)
{
    for (const tdesktopshell::tcommand& command :
         { tdesktopshell::tcommand { { "zarn-no-such-program" }, {} },
           tdesktopshell::tcommand { { "zarn-no-such-program" }, { "zarn-no-such-program-either" } },
           tdesktopshell::tcommand {} }) {
        tlaunch launch;
        // A failed start still reports through the callback, with pid -1, so a caller waiting for
        // the ending does not hang. This holds for a missing program, a missing fallback and an
        // empty command alike.
        EXPECT_FALSE(launch.start(command));
        tending ending;
        ASSERT_TRUE(launch.finished(ending));
        EXPECT_EQ(ending.pid, -1);
    }
}

TEST(DesktopShellLaunch, ArgumentsArriveWhole)
{
    ttempfolder tmp;
    // Quotes, blanks and shell syntax in an argument reach the program as one
    // argument: touch makes exactly this file.
    const std::string name = tmp / "a b;'$(touch x)'\"|&.txt";
    tlaunch launch;
    ASSERT_TRUE(launch.start({ { "touch", name }, {} }));
    tending ending;
    ASSERT_TRUE(launch.finished(ending));
    EXPECT_TRUE(exists(name));
    EXPECT_FALSE(exists(tmp / "x"));
    // A shell running the embedded command would create x in its working directory, which may be
    // that of the test rather than the temporary folder, so both places are checked.
    EXPECT_FALSE(exists("x"));
}

#pragma once
// The X11 port on the display of $DISPLAY, with a window of the test and a
// loop; helpers to run X clients (xdotool, xclip, xrdb, xrandr) while the
// loop answers the server.

// gtest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelm/platform/platformeventloop.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "port/recordingclient.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/trunnertask.h"
#include "zarn_common/ttaskthread.h"

extern char** environ;

namespace x11test {

// Starts args[0] from PATH with stdin from `input` and stdout collected while
// `pump` keeps the caller's X connection answering; answers the exit status
// (-1 when it could not start).
inline int runClient(const std::vector<std::string>& args, const std::string* input, std::string* output,
                     const std::function<void()>& pump)
{
    int in[2] = { -1, -1 };
    int out[2] = { -1, -1 };
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc == 0 && input && !input->empty() && write(in[1], input->data(), input->size()) < 0)
        rc = -1;
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    bool open = true;
    int status = 0;
    bool exited = rc != 0;
    // A client such as xclip -i leaves a child that keeps stdout open: the
    // run ends when the started process itself has exited and stdout is dry.
    while (!exited || open) {
        if (pump)
            pump();
        pollfd fd { out[0], POLLIN, 0 };
        if (open && poll(&fd, 1, 10) > 0) {
            char buffer[4096];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else if (n == 0)
                open = false;
        } else if (!open) {
            poll(nullptr, 0, 10);
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            // Drain what is there, without waiting for a daemon's end.
            char buffer[4096];
            ssize_t n;
            while ((n = read(out[0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            open = false;
        }
    }
    close(out[0]);
    if (output)
        *output = text;
    if (rc != 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class x11PortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display())
            << "no X display: these tests need $DISPLAY (./build.sh test starts Xvfb for them)";
        display = port->display();
        kelm::PlatformPort::setInstance(port);
        ttaskThread::initMainUI(port->mainThreadPump());
        loop.reset(port->createApplication(&app));
    }
    void TearDown() override
    {
        windows.clear();
        loop.reset();
        ttaskThread::uninitMainUI();
        if (display)
            XSync(display, False);
    }

    // A mapped window of the test at (x, y) on the root.
    kelm::PlatformWindow_X11* makeWindow(porttest::recordingWindowClient& client, const kelm::RectInt& rect)
    {
        windows.emplace_back(static_cast<kelm::PlatformWindow_X11*>(port->createWindow(&client)));
        kelm::PlatformWindow_X11* window = windows.back().get();
        window->setRect(rect, false);
        EXPECT_NE(0u, window->onCreateWindow(nullptr, 0));
        window->show();
        XSync(display, False);
        pumpPending();
        return window;
    }
    // Handles what the server has sent so far.
    void pumpPending()
    {
        XSync(display, False);
        while (loop->pumpOneMessage(nullptr)) {
        }
    }
    // Runs the loop until quit, with a guard that ends it after guardMs.
    int runLoop(int guardMs = 10000)
    {
        bool guardFired = false;
        ttask* guard = ttaskThread::getMainThread()->postTask(new tRunnerTask(new zarn::tNotifyFunction<void>([&]() {
            guardFired = true;
            loop->quit(false, -1);
        })), guardMs, 0, 0);
        int code = loop->Run();
        ttaskThread::getMainThread()->removeTask(guard);
        EXPECT_FALSE(guardFired) << "the loop did not finish within " << guardMs << " ms";
        return code;
    }
    std::function<void()> pumper()
    {
        return [this]() { pumpPending(); };
    }

    kelm::PlatformPort_X11* port { nullptr };
    Display* display { nullptr };
    porttest::recordingAppClient app;
    std::unique_ptr<kelm::PlatformApplication> loop;
    std::vector<std::unique_ptr<kelm::PlatformWindow_X11>> windows;
};

} // namespace x11test

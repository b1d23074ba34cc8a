#pragma once
// An application on the X11 port with one framework window of the default
// theme, pumped by hand, for controls driven through XTest (xdotool).

#include "x11fixture.h"

#include <chrono>
#include <string>
#include <vector>

#include "kelm/control/controltags.h"
#include "kelm/core/style.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"

namespace x11test {

// Runs the application's loop until the server and the loop have nothing left.
inline void pumpApplication(kelm::PlatformPort_X11* port, kelm::Application* app)
{
    XSync(port->display(), False);
    while (app->getPlatformApplication()->pumpOneMessage(nullptr)) {
    }
}

// The same for ms milliseconds, so that timers and late events come in.
inline void pumpApplicationFor(kelm::PlatformPort_X11* port, kelm::Application* app, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pumpApplication(port, app);
        poll(nullptr, 0, 5);
    }
    pumpApplication(port, app);
}

// An application on the X11 port with one framework window of the default
// theme, for controls driven through XTest.
class x11AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display())
            << "no X display: these tests need $DISPLAY (./build.sh test starts Xvfb for them)";
        kelm::PlatformPort::setInstance(port);
        app = new kelm::Application();
        kelm::registerControlTags();
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
        window = new kelm::Window(nullptr, 0, context);
        window->addRef();
    }
    void TearDown() override
    {
        if (window) {
            window->close(true);
            pumpFor(50);
            window->release();
        }
        delete app;
        kelm::PlatformPort::setInstance(nullptr);
    }
    void show(int width, int height)
    {
        window->setSize(width, height);
        window->show();
        pumpFor(300);
        window->activedWindow();
        pumpFor(100);
    }
    // Where a point of the window lies on the screen.
    kelm::PointInt onScreen(int x, int y)
    {
        Display* display = port->display();
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, static_cast<::Window>(window->getPlatformHandle()), DefaultRootWindow(display),
            x, y, &rootX, &rootY, &child);
        return kelm::PointInt { rootX, rootY };
    }
    void pump() { x11test::pumpApplication(port, app); }
    void pumpFor(int ms) { x11test::pumpApplicationFor(port, app, ms); }
    // A client run while the loop answers the server.
    int run(const std::vector<std::string>& args, const std::string* input = nullptr, std::string* output = nullptr)
    {
        return runClient(args, input, output, [this]() { pump(); });
    }
    int xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        return run(all);
    }

    kelm::PlatformPort_X11* port { nullptr };
    kelm::Application* app { nullptr };
    kelm::ResContext* context { nullptr };
    kelm::Window* window { nullptr };
};

} // namespace x11test

/*
 * Swaps the null port in for the current one, builds an application on it and puts the earlier
 * port back at the end. showWindow makes a window unless given one, shows it and pumps until idle,
 * so tests start from a settled state. TearDown closes the window and pumps before it deletes the
 * application, so that work posted by the close still finds it.
 */
#pragma once
// An application on the null port with one shown window, pumped by hand.

#include <gtest/gtest.h>

#include "kelm/window/application.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/port/null/platformwindow_null.h"
#include "kelm/window/window.h"
#include "zarn_common/ttaskthread.h"

namespace windowtest {

class windowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousPort = kelm::PlatformPort::instance();
        port = kelm::PlatformPort_Null::instance();
        port->reset();
        kelm::PlatformPort::setInstance(port);
        app = new kelm::Application();
        port->pumpUntilIdle();
    }
    void TearDown() override
    {
        closeWindow();
        port->pumpUntilIdle();
        delete app;
        app = nullptr;
        port->reset();
        kelm::PlatformPort::setInstance(m_previousPort);
    }

    // A shown window of that size; the fixture holds one reference.
    kelm::Window* showWindow(int width = 400, int height = 300, kelm::Window* window = nullptr)
    {
        win = window ? window : new kelm::Window();
        win->addRef();
        win->setSize(width, height);
        win->show();
        port->pumpUntilIdle();
        return win;
    }
    kelm::PlatformWindow_Null* platformWindow() const
    {
        // The cast holds because SetUp installed the null port; a window must have been shown
        // first.
        return static_cast<kelm::PlatformWindow_Null*>(win->getPlatformWindow());
    }
    void closeWindow()
    {
        if (!win)
            return;
        kelm::Window* window = win;
        // Cleared before closing, so a test may close the window itself and TearDown's call then
        // does nothing.
        win = nullptr;
        window->close(true);
        window->release();
    }

    kelm::PlatformPort_Null* port { nullptr };
    kelm::Application* app { nullptr };
    kelm::Window* win { nullptr };

private:
    kelm::PlatformPort* m_previousPort { nullptr };
};

} // namespace windowtest

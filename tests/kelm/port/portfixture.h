#pragma once
// Installs the null port with a fresh state and makes it the pump of the
// "mainthread" task queue for the test's duration.

#include <gtest/gtest.h>

#include "kelm/platform/platformeventloop.h"
#include "kelm/port/null/platformport_null.h"
#include "zarn_common/ttaskthread.h"

namespace porttest {

class nullPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousPort = kelm::PlatformPort::instance();
        port = kelm::PlatformPort_Null::instance();
        port->reset();
        kelm::PlatformPort::setInstance(port);
        ttaskThread::initMainUI(port->mainThreadPump());
    }
    void TearDown() override
    {
        port->pumpUntilIdle();
        ttaskThread::uninitMainUI();
        kelm::PlatformEventLoop::setClock(nullptr);
        port->reset();
        kelm::PlatformPort::setInstance(m_previousPort);
    }

    kelm::PlatformPort_Null* port { nullptr };

private:
    kelm::PlatformPort* m_previousPort { nullptr };
};

} // namespace porttest

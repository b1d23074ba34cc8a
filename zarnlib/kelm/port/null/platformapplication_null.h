#pragma once
// The null port's message loop: the shared loop over the port's queue of
// test events; waits on a condition the port's wakeUp signals.

#include "kelm/platform/platformeventloop.h"

namespace kelm {

class PlatformPort_Null;

class PlatformApplication_Null : public PlatformEventLoop {
public:
    PlatformApplication_Null(PlatformPort_Null* port, PlatformApplicationClient* client);
    ~PlatformApplication_Null() override;

protected:
    bool peekNativeEvent(PlatformHandle& window, uint32_t& code) override;
    void takeNativeEvent(PlatformQueueMsg& message) override;
    void dispatchNativeEvent(PlatformQueueMsg& message) override;
    PlatformWindow* findWindow(PlatformHandle window) override;
    void waitForEvents(int timeoutMs) override;
    bool isMainTimerStarted() override;
    bool showCursor(int cursorKind) override;

private:
    PlatformPort_Null* m_port { nullptr };
};

} // namespace kelm

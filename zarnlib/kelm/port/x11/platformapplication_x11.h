#pragma once
// The X11 port's message loop: the shared loop over the display's event
// queue. It waits in poll() on the X connection and the port's eventfd, with
// the UI task queue's next due time as the timeout.

#include "kelm/platform/platformeventloop.h"

namespace kelm {

class PlatformPort_X11;

class PlatformApplication_X11 : public PlatformEventLoop {
public:
    PlatformApplication_X11(PlatformPort_X11* port, PlatformApplicationClient* client);

protected:
    bool peekNativeEvent(PlatformHandle& window, uint32_t& code) override;
    void takeNativeEvent(PlatformQueueMsg& message) override;
    void dispatchNativeEvent(PlatformQueueMsg& message) override;
    PlatformWindow* findWindow(PlatformHandle window) override;
    void waitForEvents(int timeoutMs) override;
    bool isMainTimerStarted() override;
    bool showCursor(int cursorKind) override;

private:
    PlatformPort_X11* m_port { nullptr };
};

} // namespace kelm

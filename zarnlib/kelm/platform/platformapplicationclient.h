#pragma once
// How a message loop reports to the framework; kelm::Application implements it.

#include <cstdint>
#include "kelm/platform/platformmessage.h"

namespace kelm {

class PlatformApplicationClient {
public:
    // Called while the queue is empty; false stops idle calls until a message
    // other than a paint or mouse move arrives.
    virtual bool onIdle() = 0;
    // Sees every message taken from the queue before it is dispatched; true
    // means handled (not dispatched). code is message->message.code.
    virtual bool preTranslateMessage(uint32_t code, PlatformQueueMsg* message) = 0;

protected:
    ~PlatformApplicationClient() = default;
};

} // namespace kelm

#pragma once
// What travels through a thread's platform message loop: the record the
// framework posts, and the queue record every message loop hands to the
// application client before dispatching it.

#include <cstdint>

namespace kelm {

// A native window as the framework sees it: an opaque handle, 0 for none
// (an X window id under the X11 port, a counter under the null port).
using PlatformHandle = uintptr_t;

// The framework posts 0x1234 (a Message copy travels in lParam) and 0x1235
// (the message waits in the application's pending list).
struct PlatformMessage {
    uint32_t code { 0 };
    uint64_t wParam { 0 };
    int64_t lParam { 0 };
};

// Codes the loops give to what is not a posted message, so that the
// application client can tell them apart; a port gives any other native event
// the code kNativeEventCode.
enum : uint32_t {
    kNativeEventCode = 0,
    kPaintCode = 15,
    kTimerCode = 275,
    kMouseMoveCode = 512,
    kPostedMessageCode = 0x1234,
    kPendingMessageCode = 0x1235,
};

// One message taken from a thread's queue. For a posted message, message is
// the posted record and window its target (0: the thread); for a native
// event, message.code says its kind and native holds the port's event.
struct PlatformQueueMsg {
    PlatformHandle window { 0 };
    PlatformMessage message;
    bool isNative { false };
    // Room for the port's own event record (an XEvent is 24 longs).
    long native[24] {};
};

} // namespace kelm

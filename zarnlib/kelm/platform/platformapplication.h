#pragma once
// The message loop of one thread (or of one modal window). Every operation
// runs on the thread that owns the loop.

#include "kelm/platform/platformmessage.h"

namespace kelm {

class Application;

// The framework's cursor kinds (a view's cursor attribute) run from 0 to 21;
// 0, 1 and 2 are the arrow.
enum : int {
    kCursorArrow = 0,
    kCursorIBeam = 4,
    kCursorKindCount = 22,
};

class PlatformApplication {
public:
    virtual ~PlatformApplication() = default;

    // Runs the loop until it is told to quit; answers the quit code.
    virtual int Run() = 0;
    // Handles at most one queued message; true when one was handled.
    virtual bool pumpOneMessage(Application* application) = 0;
    // Ends the running loop with the code; postQuit also posts the thread's
    // quit message, which wakes a loop that waits.
    virtual void quit(bool postQuit, int code) = 0;
    // Posts to a window of this thread (0: to the thread); 0 when posted, 2
    // when the post failed (an unknown window).
    virtual int postMessage(PlatformHandle target, const PlatformMessage& message) = 0;
    // False when the kind's cursor cannot be loaded; a kind outside 0..21
    // shows the arrow.
    virtual bool setCursor(int cursorKind) = 0;
};

} // namespace kelm

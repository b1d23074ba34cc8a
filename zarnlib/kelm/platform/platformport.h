#pragma once
// The factory of the platform objects, plus the clipboard and starting a drag
// of files. The program installs its port at start-up (the X11 port; tests the
// null port) and the framework reaches it only through instance(). UI thread
// only, except that mainThreadPump()'s wake-up may be called from any thread.

#include <cstdint>

#include "kelm/platform/platformmessage.h"
#include "zarn_common/twidestring.h"

class TWideStrings;

namespace zarn {
class tMainThreadPump;
}

namespace kelm {

class BitmapPlatformDevice;
class PlatformApplication;
class PlatformApplicationClient;
class PlatformScreen;
class PlatformWindow;
class PlatformWindowClient;

class PlatformPort {
public:
    virtual ~PlatformPort() = default;

    // The installed port, null (with a log line) before one is installed.
    static PlatformPort* instance();
    // Installs the port (not owned; ports live until the process ends) and
    // lets the display metrics take their scale from the screen.
    static void setInstance(PlatformPort* port);

    // The clipboard's text, or empty.
    virtual TWideString getClipboardText() = 0;
    // An empty text answers true and leaves the clipboard as it was.
    virtual bool setClipboardText(const TWideString& text) = 0;
    // New objects; the caller owns them.
    virtual PlatformWindow* createWindow(PlatformWindowClient* client) = 0;
    virtual PlatformApplication* createApplication(PlatformApplicationClient* client) = 0;
    virtual PlatformScreen* createScreen() = 0;
    // Runs a modal drag of the files; true when the drag ran.
    virtual bool beginDragFiles(TWideStrings& files, void* sourceData) = 0;
    // Pixels the port's windows can present (BitmapPlatformDevice::create).
    virtual BitmapPlatformDevice* createBitmapDevice(int width, int height, bool isOpaque) = 0;
    // What runs the UI thread's task queue: the application hands it to
    // ttaskThread::initMainUI, and the port's loops then run due tasks.
    virtual zarn::tMainThreadPump* mainThreadPump() = 0;
    // The application's icon, rows of 32-bit 0xAARRGGBB pixels (not
    // premultiplied); windows made later take it too. Ports without window
    // icons ignore it.
    virtual void setApplicationIcon(const uint32_t* argb, int width, int height)
    {
        (void)argb;
        (void)width;
        (void)height;
    }
};

} // namespace kelm

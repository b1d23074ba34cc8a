// Opens a framework window on the X server showing the sample layout (a
// scrolled list of rows with icons and texts, its scroll bar, a floating
// panel with a shadow), lets the loop paint it, scrolls the list, and reads
// the window back from the server: the pixels must be those of the window
// canvas, and they are kept as a PNG for a person to look at.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/window/application.h"
#include "kelm/graphics/canvas.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/window/window.h"
#include "kelm/sample/samplesupport.h"
#include "zarn_common/ttaskthread.h"

namespace {

const int kWidth = 480;
const int kHeight = 360;

// Compares the window on the server with its canvas and writes the PNG;
// the number of differing pixels, or -1 when nothing could be read.
int screenshot(kelm::Window& window, const char* path)
{
    Display* display = kelm::PlatformPort_X11::instance()->display();
    kelm::Canvas* canvas = window.getPlatformCanvas();
    if (!display || !canvas)
        return -1;
    XSync(display, False);
    XImage* image = XGetImage(display, static_cast<::Window>(window.getPlatformHandle()), 0, 0, kWidth, kHeight,
                              AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const gk::Bitmap& drawn = canvas->getCanvas()->deviceBitmap();
    gk::Bitmap shot(kWidth, kHeight, gk::Bitmap::AlphaType::Opaque);
    int differing = 0;
    if (shot.allocPixels()) {
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes());
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t shown = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
                row[x] = 0xFF000000 | shown;
                differing += shown != (drawn.getPixel(x, y) & 0xFFFFFF);
            }
        }
        shot.notifyPixelsChanged();
    }
    XDestroyImage(image);
    if (!gk::writePng(shot, path))
        return -1;
    // A blank window equals a blank canvas: the probes say what must show.
    if (!sample::probesHold(shot))
        return differing + 1;
    return differing;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_x11_viewtree.png";
    kelm::PlatformPort_X11* port = kelm::PlatformPort_X11::instance();
    if (!port || !port->display()) {
        fprintf(stderr, "no X display (DISPLAY=%s)\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 1;
    }
    kelm::PlatformPort* previousPort = kelm::PlatformPort::instance();
    kelm::PlatformPort::setInstance(port);
    int result = 1;
    {
        // The application gives scrollable views the real scroll bar.
        kelm::Application app;
        kelm::View* root = sample::loadSampleLayout();
        if (!root)
            return 1;
        auto* window = new kelm::Window();
        window->addRef();
        window->addChild(root);
        window->setSize(kWidth, kHeight);
        window->show();

        // One turn after the first frame the list scrolls (the thumb moves,
        // the list's background layer shows); the next reads the window back.
        runOnMainThread([&] {
            if (kelm::View* list = window->findViewByName("list", true))
                list->onMouseWheel(10, 10, -60, 0);
            runOnMainThread([&] {
                const int differing = screenshot(*window, path);
                if (differing == 0)
                    printf("wrote %s (%dx%d), the window shows its canvas\n", path, kWidth, kHeight);
                else
                    fprintf(stderr, "window and canvas differ in %d pixels, or the window misses what it must show\n",
                        differing);
                result = differing == 0 ? 0 : 1;
                app.quit(0);
            }, 400);
        }, 400);
        app.getPlatformApplication()->Run();
        window->close(true);
        window->release();
    }
    kelm::PlatformPort::setInstance(previousPort);
    return result;
}

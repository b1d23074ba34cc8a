// A window on a display of 16 bits per pixel (the visual of many VNC and
// remote desktops): the canvas is converted to the visual's format when it
// is presented, so the window shows its picture, never a black frame. The
// program starts its own Xvfb at depth 16, reads the window back and keeps
// it as a PNG (argv[1]) for a person to look at.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "port/recordingclient.h"

// Paints four coloured quarters through a canvas into a window on a 16-bit X display, reads the
// window back and checks one pixel of each quarter. startServer launches Xvfb and learns its
// display number through a pipe; main puts that number in DISPLAY before it asks for the port. The
// painting happens in the client's onPaint, so main pumps events until a paint was recorded and
// only then takes the image. The exit status starts as failure and turns to 0 only when the device
// converts pixels and all four probes match.
extern char** environ;

namespace {

// Xvfb on a free display at depth 16; its pid and display number.
bool startServer(pid_t& pid, std::string& display)
{
    int fds[2] = { -1, -1 };
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the write end of the pipe as descriptor 3, the number that "-displayfd" names
    // in the arguments below. Xvfb then picks a free display itself and writes its number there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = { "Xvfb", "-displayfd", "3", "-screen", "0", "320x240x16", "-nolisten", "tcp", nullptr };
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end. If the server dies without writing, the pipe then
    // reports its end at once and read gives 0, instead of poll waiting out its whole time.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    pollfd fd { fds[0], POLLIN, 0 };
    char number[32] = {};
    // Waits up to 20 seconds for the number. The answer "7\n" becomes ":7"; the buffer starts as
    // zeros and read leaves the last byte alone, so strcspn finds an end even without a newline.
    if (poll(&fd, 1, 20000) > 0 && read(fds[0], number, sizeof(number) - 1) > 0) {
        display = ":" + std::string(number, strcspn(number, "\n"));
    }
    close(fds[0]);
    return !display.empty() && display != ":";
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "x11_depth16.png";
    pid_t server = 0;
    std::string display;
    if (!startServer(server, display)) {
        fprintf(stderr, "cannot start Xvfb at depth 16\n");
        return 1;
    }
    // Set before the port is first asked for, so that a connection to the default display goes to
    // this server and not to the user's desktop.
    setenv("DISPLAY", display.c_str(), 1);
    int result = 1;
    {
        kelm::PlatformPort_X11* port = kelm::PlatformPort_X11::instance();
        Display* dpy = port->display();
        if (!dpy || DefaultDepth(dpy, DefaultScreen(dpy)) != 16) {
            fprintf(stderr, "the display is not 16 bits deep\n");
        } else {
            kelm::PlatformPort::setInstance(port);
            std::unique_ptr<kelm::BitmapPlatformDevice> device(kelm::BitmapPlatformDevice::create(160, 100, true));
            auto* x11Device = static_cast<kelm::BitmapPlatformDevice_X11*>(device.get());
            kelm::Canvas canvas(new gk::Canvas(device->bitmap()));
            // Gives up the reference that came with new. The canvas is still painted on below,
            // kept alive by the reference its wrapper holds.
            canvas.getCanvas()->unref();
            porttest::recordingWindowClient client;
            client.canvas = &canvas;
            client.onPaint = [&](const kelm::RectInt&) {
                // Each channel is either 0 or 255, so the reduction to 5 or 6 bits has no rounding
                // and the expected pixels are exact.
                canvas.fillRect(kelm::RectInt { 0, 0, 80, 50 }, 0xFFFF0000);
                canvas.fillRect(kelm::RectInt { 80, 0, 80, 50 }, 0xFF00FF00);
                canvas.fillRect(kelm::RectInt { 0, 50, 80, 50 }, 0xFF0000FF);
                canvas.fillRect(kelm::RectInt { 80, 50, 80, 50 }, 0xFFFFFFFF);
            };
            // Declared after the client and the canvas, so it is destroyed before the objects it
            // paints through.
            std::unique_ptr<kelm::PlatformWindow_X11> window(
                static_cast<kelm::PlatformWindow_X11*>(port->createWindow(&client)));
            window->setRect(kelm::RectInt { 10, 10, 160, 100 }, false);
            window->onCreateWindow(nullptr, 0);
            window->show();
            std::unique_ptr<kelm::PlatformApplication> loop(port->createApplication(nullptr));
            // Up to 20 rounds with a 20 ms sleep each. XSync brings in the events the server has
            // ready, the inner loop empties the queue, and the first recorded paint ends the wait.
            for (int i = 0; i < 20 && client.count("paint") == 0; ++i) {
                XSync(dpy, False);
                while (loop->pumpOneMessage(nullptr)) {
                }
                usleep(20000);
            }
            XImage* image = XGetImage(dpy, window->getHandle(), 0, 0, 160, 100, AllPlanes, ZPixmap);
            // Matching colours are not enough: the device must also report that it converts, or
            // the run counts as failed.
            if (image && x11Device->convertsPixels()) {
                // 5-6-5: red 0xF800, green 0x07E0, blue 0x001F.
                const unsigned long expected[4] = { 0xF800, 0x07E0, 0x001F, 0xFFFF };
                // The centre of each 80 by 50 quarter, in the same order as the expected values,
                // well away from the edges between colours.
                const int probes[4][2] = { { 40, 25 }, { 120, 25 }, { 40, 75 }, { 120, 75 } };
                int wrong = 0;
                for (int i = 0; i < 4; ++i)
                    wrong += XGetPixel(image, probes[i][0], probes[i][1]) != expected[i];
                gk::Bitmap shot(160, 100, gk::Bitmap::AlphaType::Opaque);
                if (shot.allocPixels()) {
                    for (int y = 0; y < 100; ++y)
                        for (int x = 0; x < 160; ++x) {
                            const unsigned long p = XGetPixel(image, x, y);
                            // Widens 5 bits to 8 by multiplying before dividing: 31 gives 255 and
                            // 16 gives 4080 / 31 = 131. Dividing first would turn every value
                            // below 31 into 0.
                            const uint32_t r = ((p >> 11) & 31) * 255 / 31;
                            const uint32_t g = ((p >> 5) & 63) * 255 / 63;
                            const uint32_t b = (p & 31) * 255 / 31;
                            reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes())[x] =
                                0xFF000000 | r << 16 | g << 8 | b;
                        }
                    shot.notifyPixelsChanged();
                    // Written before the verdict, so a picture with wrong colours can be looked at
                    // too.
                    gk::writePng(shot, path);
                }
                if (wrong == 0) {
                    printf("wrote %s: the 16-bit window shows its canvas\n", path);
                    result = 0;
                } else {
                    fprintf(stderr, "%d of 4 probes differ\n", wrong);
                }
            } else {
                fprintf(stderr, "no image, or the device does not convert\n");
            }
            if (image)
                XDestroyImage(image);
            window->destroy();
            XSync(dpy, False);
            kelm::PlatformPort::setInstance(nullptr);
        }
    }
    // Reached on the failed depth check as well, so the server ends on both paths; waitpid then
    // collects it.
    kill(server, SIGTERM); // the server this program started
    int status = 0;
    waitpid(server, &status, 0);
    return result;
}

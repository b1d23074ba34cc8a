#include "kelm/port/x11/bitmapplatformdevice_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.plfwwin.";

void detachPixels(void* pixels, void*) { shmdt(pixels); }

bool s_attachRefused = false; // UI thread only

int noteAttachError(Display*, XErrorEvent*)
{
    s_attachRefused = true;
    return 0;
}
void freePixels(void* pixels, void*) { std::free(pixels); }

// Shared memory works only with a server on this machine that has MIT-SHM.
bool sharedMemoryUsable(Display* display)
{
    static int s_known = -1; // UI thread only
    if (s_known < 0) {
        const char* name = DisplayString(display);
        bool local = name && name[0] == ':';
        s_known = local && XShmQueryExtension(display) ? 1 : 0;
    }
    return s_known == 1;
}

} // namespace

BitmapPlatformDevice_X11* BitmapPlatformDevice_X11::create(Display* display, int width, int height, bool isOpaque)
{
    auto* device = new BitmapPlatformDevice_X11();
    device->m_display = display;
    gk::Bitmap::AlphaType alpha = isOpaque ? gk::Bitmap::AlphaType::Opaque : gk::Bitmap::AlphaType::Premul;
    bool made = display && sharedMemoryUsable(display) && device->attachSharedMemory(width, height);
    if (!made)
        made = device->makePlainImage(width, height);
    if (!made) {
        delete device;
        return nullptr;
    }
    gk::Bitmap bitmap(width, height, alpha);
    bool shared = device->m_shmId >= 0;
    char* pixels = device->m_image->data;
    if (!bitmap.installPixels(pixels, static_cast<size_t>(device->m_image->bytes_per_line),
                              shared ? &detachPixels : &freePixels)) {
        delete device;
        return nullptr;
    }
    device->m_image->data = nullptr; // the bitmap owns the pixels from here on
    device->adoptBitmap(bitmap);
    if (isOpaque)
        bitmap.eraseColor(0xFF000000);
    else
        bitmap.eraseColor(0);
    return device;
}

bool BitmapPlatformDevice_X11::attachSharedMemory(int width, int height)
{
    int screen = DefaultScreen(m_display);
    auto* info = new XShmSegmentInfo();
    XImage* image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                    ZPixmap, nullptr, info, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (!image || image->bits_per_pixel != 32) {
        if (image)
            XDestroyImage(image);
        delete info;
        return false;
    }
    info->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (info->shmid < 0) {
        XDestroyImage(image);
        delete info;
        return false;
    }
    info->shmaddr = image->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
    info->readOnly = False;
    // The server answers a refused attachment with an error, not a result.
    s_attachRefused = false;
    XSync(m_display, False);
    auto* previous = XSetErrorHandler(&noteAttachError);
    bool attached = info->shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(m_display, info);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    attached = attached && !s_attachRefused;
    // Marked for removal now: the segment goes when the server and we detach.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached) {
        MLOG(MLOG_ERROR, kTag, "BitmapPlatformDevice:shared memory refused,plain pixels.");
        if (info->shmaddr != reinterpret_cast<char*>(-1))
            shmdt(info->shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        delete info;
        return false;
    }
    m_image = image;
    m_shmId = info->shmid;
    m_shmInfo = info;
    return true;
}

bool BitmapPlatformDevice_X11::makePlainImage(int width, int height)
{
    size_t rowBytes = static_cast<size_t>(width) * 4;
    char* pixels = static_cast<char*>(std::calloc(static_cast<size_t>(height), rowBytes));
    if (!pixels)
        return false;
    if (!m_display) {
        // No server: a bare record of the pixels.
        m_image = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
        m_image->data = pixels;
        m_image->bytes_per_line = static_cast<int>(rowBytes);
        return true;
    }
    int screen = DefaultScreen(m_display);
    m_image = XCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen), ZPixmap, 0,
                           pixels, static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                           static_cast<int>(rowBytes));
    if (!m_image || m_image->bits_per_pixel != 32) {
        std::free(pixels);
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        m_image = nullptr;
        return false;
    }
    return true;
}

BitmapPlatformDevice_X11::~BitmapPlatformDevice_X11()
{
    if (m_shmInfo) {
        XShmDetach(m_display, static_cast<XShmSegmentInfo*>(m_shmInfo));
        XSync(m_display, False);
        delete static_cast<XShmSegmentInfo*>(m_shmInfo);
    }
    if (m_image) {
        m_image->data = nullptr; // the bitmap frees or detaches the pixels
        if (m_display)
            XDestroyImage(m_image);
        else
            std::free(m_image);
    }
}

bool BitmapPlatformDevice_X11::present(unsigned long drawable, void* gc, const RectInt& dirty)
{
    RectInt part = dirty.intersected(RectInt { 0, 0, width(), height() });
    if (!m_display || !m_image || part.isEmpty())
        return false;
    bitmap().flushPixels();
    m_image->data = reinterpret_cast<char*>(bitmap().getPixels());
    GC context = static_cast<GC>(gc);
    auto w = static_cast<unsigned>(part.width);
    auto h = static_cast<unsigned>(part.height);
    if (m_shmInfo) {
        XShmPutImage(m_display, drawable, context, m_image, part.x, part.y, part.x, part.y, w, h, False);
        // The server reads the pixels later; the next frame must not draw
        // into them before it has.
        XSync(m_display, False);
    } else {
        XPutImage(m_display, drawable, context, m_image, part.x, part.y, part.x, part.y, w, h);
        XFlush(m_display);
    }
    m_image->data = nullptr;
    return true;
}

} // namespace kelm

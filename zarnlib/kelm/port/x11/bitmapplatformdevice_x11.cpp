/*
 * Puts an XImage behind a bitmap and copies dirty rectangles of it to a drawable. create tries
 * shared memory, then plain memory, then a converted image; the first that works fixes the
 * branches present and the destructor take. In the first two the bitmap owns the pixels, and
 * m_image->data is null except while present runs. In the third the bitmap and the image have
 * separate buffers, and convertPart carries pixels from one to the other.
 */
#include "kelm/port/x11/bitmapplatformdevice_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.plfwwin.";

void detachPixels(void* pixels, void*) { shmdt(pixels); }

bool s_attachRefused = false; // UI thread only

// Xlib's default handler ends the process on a protocol error; this one only records it, so a
// refused attachment can fall back to plain memory. A handler gets no caller data, hence the
// static flag.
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
        // A name such as :0 has no host part and counts as local; host:0 or localhost:10.0 does
        // not.
        bool local = name && name[0] == ':';
        s_known = local && XShmQueryExtension(display) ? 1 : 0;
    }
    return s_known == 1;
}

// An image whose pixels are the canvas's own B, G, R, A bytes.
bool sharesCanvasLayout(const XImage* image)
{
    // With the lowest byte first and red at 0xFF0000, memory holds blue, green, red and then the
    // fourth byte, so no pixel needs rewriting.
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
           image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

// The lowest set bit and the width of a colour mask.
void maskShape(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // A zero mask would keep the first loop below running for ever. For 0xF800 the loops give
    // shift 11 and 5 bits, for 0x7E0 shift 5 and 6 bits.
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

} // namespace

BitmapPlatformDevice_X11* BitmapPlatformDevice_X11::create(Display* display, int width, int height, bool isOpaque)
{
    if (width <= 0 || height <= 0) {
        width = 1;
        height = 1;
    }
    auto* device = new BitmapPlatformDevice_X11();
    device->m_display = display;
    gk::Bitmap::AlphaType alpha = isOpaque ? gk::Bitmap::AlphaType::Opaque : gk::Bitmap::AlphaType::Premul;
    Visual* visual = nullptr;
    int depth = 0;
    if (display) {
        visual = DefaultVisual(display, DefaultScreen(display));
        depth = DefaultDepth(display, DefaultScreen(display));
        XVisualInfo info {};
        if (!isOpaque && XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info)) {
            visual = info.visual;
            depth = 32;
            device->m_argb = true;
        }
    }
    bool made = display && sharedMemoryUsable(display) && device->attachSharedMemory(visual, depth, width, height);
    // A failed attempt leaves m_image and m_shmInfo null, so the next one starts afresh and the
    // destructor has nothing to undo.
    if (!made)
        made = device->makePlainImage(visual, depth, width, height);
    if (!made && display)
        made = device->makeConvertedImage(visual, depth, width, height);
    if (!made) {
        delete device;
        return nullptr;
    }
    gk::Bitmap bitmap(width, height, alpha);
    if (device->m_converted) {
        if (!bitmap.allocPixels()) {
            delete device;
            return nullptr;
        }
    } else {
        bool shared = device->m_shmId >= 0;
        char* pixels = device->m_image->data;
        if (!bitmap.installPixels(pixels, static_cast<size_t>(device->m_image->bytes_per_line),
                                  shared ? &detachPixels : &freePixels)) {
            delete device;
            return nullptr;
        }
        device->m_image->data = nullptr; // the bitmap owns the pixels from here on
    }
    device->adoptBitmap(bitmap);
    bitmap.eraseColor(isOpaque ? 0xFF000000 : 0);
    return device;
}

bool BitmapPlatformDevice_X11::attachSharedMemory(void* visual, int depth, int width, int height)
{
    // The image keeps a pointer to this record and XShmPutImage reads it, so on success it must
    // live as long as the device; the failing paths delete it.
    auto* info = new XShmSegmentInfo();
    XImage* image = XShmCreateImage(m_display, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap,
                                    nullptr, info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image || !sharesCanvasLayout(image)) {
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
    // The first sync lets errors of earlier requests reach the previous handler, so they are not
    // taken for a refusal.
    XSync(m_display, False);
    auto* previous = XSetErrorHandler(&noteAttachError);
    bool attached = info->shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(m_display, info);
    // Waits for the server's verdict while noteAttachError is still installed, and makes sure the
    // server has attached before the segment is marked for removal.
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

bool BitmapPlatformDevice_X11::makePlainImage(void* visual, int depth, int width, int height)
{
    size_t rowBytes = static_cast<size_t>(width) * 4;
    char* pixels = static_cast<char*>(std::calloc(static_cast<size_t>(height), rowBytes));
    if (!pixels)
        return false;
    // create reads only data and bytes_per_line, so no more is filled in. The record lacks the
    // function pointers XDestroyImage calls through, so the destructor uses free for it.
    if (!m_display) {
        // No server: a bare record of the pixels.
        m_image = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
        m_image->data = pixels;
        m_image->bytes_per_line = static_cast<int>(rowBytes);
        return true;
    }
    m_image = XCreateImage(m_display, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, 0, pixels,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                           static_cast<int>(rowBytes));
    // Masks and bits per pixel are known only once the image exists. On a 16-bit display the test
    // fails here and create goes on to makeConvertedImage.
    if (!m_image || !sharesCanvasLayout(m_image)) {
        std::free(pixels);
        if (m_image) {
            // XDestroyImage frees data too, and the pixels are already freed.
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        m_image = nullptr;
        return false;
    }
    return true;
}

// An image in the visual's own format, filled from the canvas on present.
bool BitmapPlatformDevice_X11::makeConvertedImage(void* visual, int depth, int width, int height)
{
    auto* v = static_cast<Visual*>(visual);
    if (!v || v->c_class != TrueColor) {
        MLOG(MLOG_ERROR, kTag, "BitmapPlatformDevice:the display's visual (class %d,depth %d) is not TrueColor,"
                               "windows cannot be shown.",
             v ? v->c_class : -1, depth);
        return false;
    }
    // A row length of 0 has Xlib work it out: 101 pixels of 16 bits take 202 bytes, padded to 204.
    // The buffer is allocated from that result.
    m_image = XCreateImage(m_display, v, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!m_image)
        return false;
    m_image->data = static_cast<char*>(std::calloc(static_cast<size_t>(height),
                                                   static_cast<size_t>(m_image->bytes_per_line)));
    if (!m_image->data) {
        XDestroyImage(m_image);
        m_image = nullptr;
        return false;
    }
    static bool s_noted = false; // UI thread only
    if (!s_noted) {
        s_noted = true;
        MLOG(MLOG_INFO, kTag, "BitmapPlatformDevice:the display has %d bits per pixel,pixels are converted.",
             m_image->bits_per_pixel);
    }
    m_converted = true;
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
        // A converted image keeps its data pointer, so XDestroyImage frees that buffer along with
        // the image.
        if (!m_converted)
            m_image->data = nullptr; // the bitmap frees or detaches the pixels
        if (m_display)
            XDestroyImage(m_image);
        else
            std::free(m_image);
    }
}

// Premultiplied B, G, R into the visual's masks (the colour is drawn as an
// opaque window shows it: over black).
void BitmapPlatformDevice_X11::convertPart(const RectInt& part)
{
    int rShift = 0, rBits = 0, gShift = 0, gBits = 0, bShift = 0, bBits = 0;
    maskShape(m_image->red_mask, rShift, rBits);
    maskShape(m_image->green_mask, gShift, gBits);
    maskShape(m_image->blue_mask, bShift, bBits);
    const gk::Bitmap& pixels = bitmap();
    for (int y = part.y; y < part.bottom(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels.getPixels() + y * pixels.rowBytes());
        for (int x = part.x; x < part.right(); ++x) {
            const uint32_t c = row[x];
            // Each channel drops its low bits to fit its mask. With 5-6-5 masks 0xFFFF8040 gives
            // 31, 32 and 8, which combine to 0xFC08; the top byte, alpha, is not used.
            const unsigned long r = ((c >> 16) & 0xFF) >> (8 - std::min(8, rBits));
            const unsigned long g = ((c >> 8) & 0xFF) >> (8 - std::min(8, gBits));
            const unsigned long b = (c & 0xFF) >> (8 - std::min(8, bBits));
            XPutPixel(m_image, x, y, (r << rShift) | (g << gShift) | (b << bShift));
        }
    }
}

bool BitmapPlatformDevice_X11::present(unsigned long drawable, void* gc, const RectInt& dirty, bool argb)
{
    // Clipping keeps convertPart inside both buffers: {-5, 10, 20, 20} on a 100 by 100 device
    // becomes {0, 10, 15, 20}.
    RectInt part = dirty.intersected(RectInt { 0, 0, width(), height() });
    if (!m_display || !m_image || part.isEmpty())
        return false;
    if (argb != m_argb) {
        // A depth the window does not have would only raise BadMatch.
        MLOG(MLOG_ERROR, kTag, "BitmapPlatformDevice:the canvas is %s but the window is %s.",
             m_argb ? "ARGB" : "opaque", argb ? "ARGB" : "opaque");
        return false;
    }
    bitmap().flushPixels();
    if (m_converted)
        convertPart(part);
    else
        m_image->data = reinterpret_cast<char*>(bitmap().getPixels());
    GC context = static_cast<GC>(gc);
    auto w = static_cast<unsigned>(part.width);
    auto h = static_cast<unsigned>(part.height);
    if (m_shmInfo) {
        // The last argument asks for no completion event, so the sync below is the only sign that
        // the server is done.
        XShmPutImage(m_display, drawable, context, m_image, part.x, part.y, part.x, part.y, w, h, False);
        // The server reads the pixels later; the next frame must not draw
        // into them before it has.
        XSync(m_display, False);
    } else {
        // XPutImage has copied the pixels by the time it returns, so a flush is enough and the
        // canvas may be drawn on again.
        XPutImage(m_display, drawable, context, m_image, part.x, part.y, part.x, part.y, w, h);
        XFlush(m_display);
    }
    if (!m_converted)
        m_image->data = nullptr;
    return true;
}

} // namespace kelm

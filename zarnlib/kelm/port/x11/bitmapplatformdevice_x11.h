#pragma once
// Window-canvas pixels an X window can show. The canvas's pixels are
// premultiplied ARGB32; on a visual of 32 bits per pixel with the usual
// masks (the default 24-bit TrueColor visual, or the 32-bit ARGB visual of a
// transparent window) an XImage lies over those very pixels, in MIT-SHM
// shared memory when the server is local and offers it (XShmPutImage then
// copies nothing over the socket), else in ordinary memory (XPutImage). On
// any other visual (16-bit displays of VNC and remote desktops) the dirty
// part is converted into an image of the visual's format when presented.
// Presenting copies only the dirty rectangle.

#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/core/rectint.h"

typedef struct _XDisplay Display;
struct _XImage;

namespace kelm {

class BitmapPlatformDevice_X11 : public BitmapPlatformDevice {
public:
    // Null when no pixels can be had. Without a display the device has
    // pixels but presents nothing. A device that is not opaque is made for
    // the 32-bit ARGB visual when the server has one.
    static BitmapPlatformDevice_X11* create(Display* display, int width, int height, bool isOpaque);
    ~BitmapPlatformDevice_X11() override;

    // Copies the dirty part (clipped to the device) to the same place of the
    // drawable, which is on the ARGB visual when argb is set; false when
    // nothing could be sent.
    bool present(unsigned long drawable, void* gc, const RectInt& dirty, bool argb = false);
    bool usesSharedMemory() const { return m_shmId >= 0; }
    // The pixels are converted for the visual when presented.
    bool convertsPixels() const { return m_converted; }
    bool isArgb() const { return m_argb; }

private:
    BitmapPlatformDevice_X11() = default;
    bool attachSharedMemory(void* visual, int depth, int width, int height);
    bool makePlainImage(void* visual, int depth, int width, int height);
    bool makeConvertedImage(void* visual, int depth, int width, int height);
    void convertPart(const RectInt& part);

    Display* m_display { nullptr };
    _XImage* m_image { nullptr };
    int m_shmId { -1 };
    void* m_shmInfo { nullptr }; // XShmSegmentInfo, kept while attached
    bool m_converted { false };
    bool m_argb { false };
};

} // namespace kelm

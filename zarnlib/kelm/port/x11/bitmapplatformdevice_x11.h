#pragma once
// Window-canvas pixels an X window can show: an XImage over the bitmap's own
// pixels, in MIT-SHM shared memory when the server is local and offers it
// (XShmPutImage then copies nothing over the socket), else in ordinary memory
// (XPutImage). Presenting copies only the dirty rectangle.

#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/core/rectint.h"

typedef struct _XDisplay Display;
struct _XImage;

namespace kelm {

class BitmapPlatformDevice_X11 : public BitmapPlatformDevice {
public:
    // Null when no pixels can be had. Without a display the device has
    // pixels but presents nothing.
    static BitmapPlatformDevice_X11* create(Display* display, int width, int height, bool isOpaque);
    ~BitmapPlatformDevice_X11() override;

    // Copies the dirty part (clipped to the device) to the same place of the
    // drawable; false when nothing could be sent.
    bool present(unsigned long drawable, void* gc, const RectInt& dirty);
    bool usesSharedMemory() const { return m_shmId >= 0; }

private:
    BitmapPlatformDevice_X11() = default;
    bool attachSharedMemory(int width, int height);
    bool makePlainImage(int width, int height);

    Display* m_display { nullptr };
    _XImage* m_image { nullptr };
    int m_shmId { -1 };
    void* m_shmInfo { nullptr }; // XShmSegmentInfo, kept while attached
};

} // namespace kelm

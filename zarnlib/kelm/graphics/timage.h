#pragma once
// The framework's decoded image: 32-bit premultiplied B, G, R, A pixels,
// rows of width x 4 bytes, top row first; nine-patch images keep the centre
// rectangle of their marker border.
//
// An image is used by one thread at a time; workers may create and fill
// images and hand them to the UI thread. The creator holds one reference
// (see Object) and releases it when done.

#include <cstdint>
#include "kelm/core/object.h"
#include "kelm/core/rectint.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/twidestring.h"

namespace gk {
class Bitmap;
class Matrix;
}

namespace kelm {

class Canvas;
struct timagedata;

class tImage : public Object {
public:
    // `resContext` (a ResContext, held counted) is where a missing file is
    // looked for; none means the application's default resources.
    explicit tImage(Object* resContext = nullptr);
    ~tImage() override;

    // Frees the pixels and stores the name (and the context, when given); the
    // next use loads again.
    void setFileName(const char16_t* name, Object* resContext = nullptr);
    void setFileNameUtf8(const char* name, Object* resContext = nullptr);
    const TWideString& getFileName() const;

    // The bytes of the resource named `nameUtf8`, looked up through the
    // context (null: the application's default resources); empty when there
    // is none. The resource layer, above this one, installs it.
    using tResourceReader = tdatabuffer (*)(const char* nameUtf8, Object* resContext);
    static void setResourceReader(tResourceReader reader);

    // Reads the named file from disk and decodes it; a file that does not
    // exist is looked for in the resource packages by the same name.
    // `hasAlpha` receives whether some pixel is partly transparent.
    bool load(bool* hasAlpha = nullptr);
    // Decodes file bytes (stb_image; ".9.png" names are nine-patches).
    virtual bool loadFromData(const uint8_t* bytes, int64_t length, bool* hasAlpha = nullptr,
                              const char* typeHint = nullptr);

    // These load first when no load was attempted yet.
    bool isEmpty();
    const uint8_t* getPixels(int64_t* size = nullptr);
    int getWidth();
    int getHeight();

    // The kit bitmap over the pixels (not copied) and a canvas on it, made
    // once; null when the image is empty. They stay valid until the pixels
    // are freed (a new file name, a new load, takeDataFrom).
    gk::Bitmap* getBitmap();
    Canvas* getCanvas();
    // A nine-patch drawn at another size than its own stretches its centre;
    // anything else is drawn scaled with the filter level.
    void draw(Canvas& canvas, const RectInt& dst, int filterLevel);

    // Stretchable centre (left, top, right, bottom; right and bottom
    // exclusive) of a nine-patch image, or null.
    const int32_t* getNinePatchCentre() const;

    // Copies foreign pixels of 24 or 32 bits (no premultiplication); red and
    // blue swap places when asked. False, with the image unchanged, for bad
    // sizes, a short buffer or another depth.
    bool createPixelsFrom(const uint8_t* pixels, int64_t dataSize, int width, int height, int stride,
                          int bitsPerPixel, bool swapRedBlue);
    // New image of (int)(width x scaleX) by (int)(height x scaleY) from the
    // matrix's scale factors, drawn with `draw` at filter level 2; null when
    // this image is empty or the size is not positive. The caller owns the
    // result (reference count 0).
    tImage* createScaledCopy(const gk::Matrix& matrix);
    // New image the size of the canvas's pixels: opaque white with the
    // canvas pixels drawn over it; null when the pixels cannot be had.
    static tImage* createFromCanvas(Canvas& canvas);
    // Takes over the other image's pixels and state; the other becomes empty.
    void takeDataFrom(tImage* other);
    // B, G, R of every pixel (premultiplied values), rows tightly packed.
    tdatabuffer getBgrData();

    timagedata* getImageData() { return m_data; }

private:
    void ensureLoaded();

    timagedata* m_data { nullptr };
};

} // namespace kelm

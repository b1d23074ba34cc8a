/*
 * Holds a picture from its file name through to drawing. A name is only stored at first; the first
 * question about size or pixels reads the file, or asks the installed resource reader, and passes
 * the bytes to the virtual loadFromData. A bitmap is then built over the pixels on demand, and a
 * canvas over the bitmap, so freePixels takes them down in reverse order. The loaded flag steers
 * this: freeing the pixels clears it and the next use loads again, while pixels put in directly
 * set it.
 */
#include "kelm/graphics/timage.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/imagedecode.h"
#include "kelm/graphics/timagedata.h"
#include "zarn_common/mdatastream.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

namespace kelm {

namespace {
const char* const TAG = "kl.image";
} // namespace

// A buffer of the right size is kept with its contents, bitmap and canvas, so only a new buffer is
// zeroed. Otherwise the old pixels go first and are lost even when the call then fails.
bool timagedata::allocPixels(int w, int h)
{
    if (pixels && width == w && height == h)
        return true;
    freePixels();
    if (w < 1 || h < 1)
        return false;
    // Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000 bytes, more than a 32-bit int
    // holds.
    int64_t bytes = int64_t(w) * h * 4;
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!buffer)
        return false;
    adoptPixels(buffer, w, h);
    return true;
}

// The buffer must not be the current pixels, since those are freed first. Setting the loaded flag
// keeps ensureLoaded from reading a file over pixels that were put in directly.
void timagedata::adoptPixels(uint8_t* buffer, int w, int h)
{
    freePixels();
    pixels = buffer;
    ownsPixels = true;
    width = w;
    height = h;
    size = int64_t(w) * h * 4;
    loaded = true;
}

void timagedata::freePixels()
{
    // The canvas draws into the bitmap, which reads the pixels.
    canvas.reset();
    bitmap.reset();
    // The flag is false once getBitmap has handed the buffer to the bitmap; deleting it here as
    // well would free it twice.
    if (ownsPixels)
        delete[] pixels;
    pixels = nullptr;
    size = 0;
    width = 0;
    height = 0;
    loaded = false;
    ownsPixels = false;
}

bool timagedata::hasNinePatchCentre() const
{
    // Four zeros count as no centre, the same as a missing array.
    const int32_t* c = ninePatchCentre.get();
    return c && (c[0] || c[1] || c[2] || c[3]);
}

timagedata::~timagedata()
{
    freePixels();
    setResContext(nullptr);
}

void timagedata::setResContext(Object* context)
{
    if (context == resContext)
        return;
    // The new reference is taken before the old one is dropped, because releasing the old context
    // may destroy objects that it alone kept alive.
    if (context)
        context->addRef();
    if (resContext)
        resContext->release();
    resContext = context;
}

namespace {

tImage::tResourceReader s_resourceReader = nullptr;

bool fileExists(const TWideString& name)
{
    struct stat info {};
    return ::stat(tfileutils::pathBytes(name.c_str()).c_str(), &info) == 0;
}

} // namespace

tImage::tImage(Object* resContext) : m_data(new timagedata)
{
    m_data->setResContext(resContext);
}

tImage::~tImage() { delete m_data; }

void tImage::setResourceReader(tResourceReader reader) { s_resourceReader = reader; }

void tImage::setFileName(const char16_t* name, Object* resContext)
{
    m_data->freePixels();
    m_data->fileName = name;
    // Without a new context the current one stays, so renaming an image does not change where its
    // resources are looked up.
    if (resContext)
        m_data->setResContext(resContext);
}

void tImage::setFileNameUtf8(const char* name, Object* resContext)
{
    // File names are bytes: the lossless conversion keeps any name reachable.
    setFileName(tfileutils::pathWide(name ? name : "").c_str(), resContext);
}

const TWideString& tImage::getFileName() const { return m_data->fileName; }

bool tImage::load(bool* hasAlpha)
{
    // Set before anything can fail, so a missing file is looked for once and not again at each
    // size query.
    m_data->loaded = true;
    if (m_data->fileName.isEmpty())
        return false;
    tdatabuffer content;
    if (fileExists(m_data->fileName))
        content = tdatastreamReader::createFromFile(m_data->fileName.c_str())->readAll();
    else if (s_resourceReader)
        content = s_resourceReader(m_data->fileName.toUtf8().c_str(), m_data->resContext);
    if (content.length <= 0)
        return false;
    // Virtual, so a derived image receives the file's bytes and can decode them in its own way.
    return loadFromData(content.data, content.length, hasAlpha, nullptr);
}

bool tImage::loadFromData(const uint8_t* bytes, int64_t length, bool* hasAlpha, const char* typeHint)
{
    TAnsiString name = m_data->fileName.toUtf8();
    // A nine-patch is recognised by the file name alone: bytes loaded into an image without a name
    // are decoded as a plain picture.
    bool ninePatch = name.endsWith(".9.PNG", true);
    return loadBitmapFromMem_stbi(m_data, bytes, length, hasAlpha, ninePatch);
}

void tImage::ensureLoaded()
{
    if (!m_data->loaded)
        load(nullptr);
}

bool tImage::isEmpty()
{
    ensureLoaded();
    return !m_data->pixels || m_data->width <= 0 || m_data->height <= 0;
}

const uint8_t* tImage::getPixels(int64_t* size)
{
    ensureLoaded();
    if (size)
        *size = m_data->size;
    return m_data->pixels;
}

int tImage::getWidth()
{
    ensureLoaded();
    return m_data->width;
}

int tImage::getHeight()
{
    ensureLoaded();
    return m_data->height;
}

const int32_t* tImage::getNinePatchCentre() const
{
    return m_data->hasNinePatchCentre() ? m_data->ninePatchCentre.get() : nullptr;
}

bool tImage::createPixelsFrom(const uint8_t* pixels, int64_t dataSize, int width, int height, int stride,
                              int bitsPerPixel, bool swapRedBlue)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        MLOG_E(TAG, "createPixelsFrom,invalid src.pixelbits");
        return false;
    }
    const int64_t sourceBytes = bitsPerPixel / 8;
    // Example: a row of 5 pixels at 24 bits has 15 bytes, so with a stride of 16 two rows need 16
    // + 15 = 31 bytes, not 32.
    const int64_t rowBytes = int64_t(width) * sourceBytes;
    // The last row need not be padded to the full stride.
    if (!pixels || width <= 0 || height <= 0 || stride < rowBytes
        || dataSize < int64_t(height - 1) * stride + rowBytes) {
        MLOG_E(TAG, "createPixelsFrom,invalid datasize.");
        return false;
    }
    if (!m_data->allocPixels(width, height))
        return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = pixels + int64_t(y) * stride;
        uint8_t* target = m_data->pixels + int64_t(y) * width * 4;
        // With equal layouts whole rows are copied, but only width x 4 bytes of each, so stride
        // padding stays out of the packed target.
        if (bitsPerPixel == 32 && !swapRedBlue) {
            memcpy(target, source, size_t(rowBytes));
            continue;
        }
        for (int x = 0; x < width; ++x, source += sourceBytes, target += 4) {
            target[0] = swapRedBlue ? source[2] : source[0];
            target[1] = source[1];
            target[2] = swapRedBlue ? source[0] : source[2];
            target[3] = bitsPerPixel == 32 ? source[3] : 255;
        }
    }
    // A bitmap is still here when allocPixels kept the buffer; its pixels have changed underneath
    // it, so it has to be told.
    if (m_data->bitmap)
        m_data->bitmap->notifyPixelsChanged();
    return true;
}

gk::Bitmap* tImage::getBitmap()
{
    if (isEmpty())
        return nullptr;
    if (!m_data->bitmap) {
        auto bitmap = std::make_unique<gk::Bitmap>(m_data->width, m_data->height);
        // Owned pixels go to the bitmap's shared pixel record: shaders and
        // copies made from the bitmap keep them alive after this image lets
        // them go (a new file name, a new load).
        const bool handOver = m_data->ownsPixels;
        gk::Bitmap::ReleaseProc release = nullptr;
        if (handOver)
            release = [](void* pixels, void*) { delete[] static_cast<uint8_t*>(pixels); };
        // Ownership is given up before the install, because from then on the release procedure
        // frees the buffer, even when the install is refused. Foreign pixels get no release
        // procedure and stay with their owner.
        m_data->ownsPixels = false;
        if (!bitmap->installPixels(m_data->pixels, size_t(m_data->width) * 4, release)) {
            if (handOver) {
                // A refused install has released them already.
                m_data->pixels = nullptr;
                m_data->freePixels();
            }
            return nullptr;
        }
        m_data->bitmap = std::move(bitmap);
    }
    return m_data->bitmap.get();
}

Canvas* tImage::getCanvas()
{
    // A stored canvas implies live pixels, since freePixels drops both, so only the first call has
    // to go through getBitmap and its load.
    if (!m_data->canvas) {
        gk::Bitmap* bitmap = getBitmap();
        if (!bitmap)
            return nullptr;
        gk::Ref<gk::Canvas> canvas = gk::makeRef<gk::Canvas>(*bitmap);
        if (!canvas->isValid())
            return nullptr;
        m_data->canvas = std::make_unique<Canvas>(canvas.get());
    }
    return m_data->canvas.get();
}

void tImage::draw(Canvas& canvas, const RectInt& dst, int filterLevel)
{
    // The centre and the size are read straight from the fields below, so the load must have run
    // by then.
    ensureLoaded();
    if (m_data->hasNinePatchCentre() && (dst.width != m_data->width || dst.height != m_data->height))
        canvas.drawImageNine(*this, m_data->ninePatchCentre.get(), dst);
    else
        canvas.drawImage(*this, dst, filterLevel);
}

tImage* tImage::createScaledCopy(const gk::Matrix& matrix)
{
    if (isEmpty())
        return nullptr;
    // Truncation can reach zero: a width of 10 at scale 0.25 gives 2, but a width of 3 gives 0.75,
    // thus 0, and no copy is made.
    double width = std::trunc(m_data->width * double(matrix.getScaleX()));
    double height = std::trunc(m_data->height * double(matrix.getScaleY()));
    // Written as a negated range check so that NaN, which fails every comparison, is refused too;
    // the upper bounds keep the casts to int defined.
    if (!(width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX))
        return nullptr;
    tImage* copy = new tImage(m_data->resContext);
    Canvas* canvas = copy->m_data->allocPixels(int(width), int(height)) ? copy->getCanvas() : nullptr;
    // Nobody holds a reference to the copy yet, so it is deleted directly instead of released.
    if (!canvas) {
        MLOG_E(TAG, "createScaledCopy,no pixels for %.0fx%.0f", width, height);
        delete copy;
        return nullptr;
    }
    canvas->getCanvas()->clear(0x00000000);
    draw(*canvas, RectInt { 0, 0, int(width), int(height) }, 2);
    canvas->getCanvas()->flush();
    return copy;
}

tImage* tImage::createFromCanvas(Canvas& canvas)
{
    if (!canvas.getCanvas())
        return nullptr;
    const gk::Bitmap& source = canvas.getCanvas()->deviceBitmap();
    tImage* image = new tImage;
    Canvas* target = image->m_data->allocPixels(source.width(), source.height()) ? image->getCanvas() : nullptr;
    if (!target) {
        MLOG_E(TAG, "createFromCanvas,no pixels for %dx%d", source.width(), source.height());
        delete image;
        return nullptr;
    }
    // Drawing still pending on the source canvas has to reach its pixels before they are read.
    canvas.getCanvas()->flush();
    gk::Canvas* kit = target->getCanvas();
    kit->clear(0xFFFFFFFF);
    gk::Rect all = gk::Rect::makeWH(float(source.width()), float(source.height()));
    kit->drawBitmapRect(source, &all, all, nullptr);
    kit->flush();
    return image;
}

void tImage::takeDataFrom(tImage* other)
{
    if (!other || other == this)
        return;
    // The whole state moves by pointer, so a bitmap or canvas obtained from the other image now
    // lives with this one, while those of this image are gone. The other image gets a fresh state
    // because the methods use m_data without a null check.
    delete m_data;
    m_data = other->m_data;
    other->m_data = new timagedata;
}

tdatabuffer tImage::getBgrData()
{
    tdatabuffer bgr;
    if (isEmpty())
        return bgr;
    int64_t pixelCount = int64_t(m_data->width) * m_data->height;
    if (!bgr.allocate(pixelCount * 3))
        return bgr;
    const uint8_t* source = m_data->pixels;
    uint8_t* target = bgr.data;
    // Four bytes are stepped over in the source and three in the target, which drops alpha: a 2 x
    // 2 image gives 12 bytes.
    for (int64_t i = 0; i < pixelCount; ++i, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
    bgr.length = pixelCount * 3;
    return bgr;
}

} // namespace kelm

// kelm::Canvas drawing functions, the BMP writer, and drawing images, on real
// Cairo surfaces and real files.

#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <vector>
#include "gk/canvas.h"
#include "gk/matrix.h"
#include "kelm/graphics/bmpwriter.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/timage.h"
#include "kelm/graphics/timagedata.h"
#include "kelm/core/tobjectref.h"
#include "kelm/graphics/tplatformimage.h"
#include "support/logcapture.h"
#include "support/testprocess.h"
#include "zarn_common/tfileutils.h"

using kelm::RectInt;

namespace {

// Opaque red, alpha in the top byte. With full alpha the premultiplied and plain forms are the
// same number, so it serves both as a fill colour and as an expected pixel.
constexpr uint32_t Red = 0xFFFF0000;

// One pixel and the exact value it must hold. There is no tolerance, so an expected 0 also fails
// on the faintest trace of ink.
struct Probe {
    int x, y;
    uint32_t expected;
};

// A transparent w x h device with a kelm::Canvas on it.
struct Device {
    // Each member depends on the one before it: kit draws into bitmap, and canvas is built from a
    // raw pointer to kit. Members are destroyed in reverse order, so canvas goes first and bitmap
    // last; keep this order.
    gk::Bitmap bitmap;
    gk::Ref<gk::Canvas> kit;
    std::unique_ptr<kelm::Canvas> canvas;

    Device(int w, int h) : bitmap(w, h)
    {
        // The pixels must exist before a canvas is put on the bitmap. Probes that expect 0 rely on
        // them starting out transparent.
        bitmap.allocPixels();
        kit = gk::makeRef<gk::Canvas>(bitmap);
        canvas = std::make_unique<kelm::Canvas>(kit.get());
    }
    // Reads the bitmap directly and reports each wrong pixel without stopping, so one run shows
    // the whole pattern of a failure.
    void expect(const std::vector<Probe>& probes, const char* what) const
    {
        for (const Probe& p : probes)
            EXPECT_EQ(bitmap.getPixel(p.x, p.y), p.expected) << what << " at " << p.x << "," << p.y;
    }
};

// The vector must hold w * h values in row order. Rows are packed without padding, so the stride
// is w * 4 bytes at 32 bits per pixel.
kelm::tObjectRef<kelm::tImage> imageOf(int w, int h, const std::vector<uint32_t>& premultiplied)
{
    kelm::tObjectRef<kelm::tImage> image(new kelm::tImage);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so only
    // compile in functions returning void.
    EXPECT_TRUE(image->createPixelsFrom(reinterpret_cast<const uint8_t*>(premultiplied.data()),
                                        int64_t(premultiplied.size() * 4), w, h, w * 4, 32, false));
    return image;
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    // The string holds char; building the vector from its iterators turns a byte such as 0xFF into
    // 255 even where char is signed.
    std::string text = testsupport::readFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Reads four bytes, lowest first: 46 00 00 00 gives 70. The casts come before the shifts, as a
// byte of 0x80 or more shifted left by 24 would not fit a signed int. There is no bounds check, so
// callers assert the file size first.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string bmpPath(const char* name) { return testsupport::testDir("kelm_canvas") + "/" + name; }

} // namespace

TEST(KelmCanvas, RectanglesTranslateAndClip)
{
    Device d(16, 16);
    // Rectangles are x, y, width, height: this one covers columns 1 to 3 and rows 1 to 2, which is
    // why 4,1 and 1,3 stay empty.
    d.canvas->fillRect(RectInt { 1, 1, 3, 2 }, 0xFF00FF00);
    // The right side of the outline lands on column 6 + 6 = 12, one past the last column a fill of
    // the same rectangle would reach. Pixel 9,9 proves the inside is hollow.
    d.canvas->strokeRect(RectInt { 6, 6, 6, 6 }, 0xFF0000FF);
    d.canvas->translate(10, 0);
    // The clip is given in translated coordinates, so it covers device columns 10 to 12 and rows 0
    // to 2. The oversized fill that follows is cut to those nine pixels and leaves the earlier
    // shapes alone.
    d.canvas->clipRect(RectInt { 0, 0, 3, 3 });
    d.canvas->fillRect(RectInt { 0, 0, 16, 16 }, Red);
    d.expect({ { 1, 1, 0xFF00FF00 }, { 3, 2, 0xFF00FF00 }, { 4, 1, 0 }, { 1, 3, 0 },
               { 6, 9, 0xFF0000FF }, { 12, 9, 0xFF0000FF }, { 9, 9, 0 }, { 13, 9, 0 },
               { 10, 0, Red }, { 12, 2, Red }, { 13, 2, 0 }, { 10, 3, 0 } },
             "rectangles");
}

TEST(KelmCanvas, IndicatorDashAndHatchLandOnTheirPixels)
{
    Device dash(24, 16);
    // Width 1, square corners, dash 2: along the top edge two pixels are on and two off, starting
    // at the left corner. Rows 1 and 3 are probed to show that the line is one pixel thick.
    dash.canvas->drawIndicatorRect(RectInt { 2, 2, 20, 10 }, 1, 0, 2);
    dash.expect({ { 2, 2, Red }, { 3, 2, Red }, { 4, 2, 0 }, { 5, 2, 0 }, { 6, 2, Red }, { 7, 2, Red }, { 2, 1, 0 },
                  { 2, 3, 0 } },
                "indicator dash");

    Device component(24, 16);
    // A line of width 4 is centred on its edge, so the top edge at y = 4 covers rows 2 to 5. Dash
    // 1 alternates single columns: 4 on, 5 off, 6 on.
    component.canvas->drawIndicatorRect(RectInt { 4, 4, 16, 8 }, 4, 0, 1);
    component.expect({ { 4, 2, Red }, { 4, 5, Red }, { 5, 2, 0 }, { 6, 2, Red }, { 12, 8, 0 } },
                     "component indicator: width 4, dash 1");

    Device hatch(24, 28);
    // Dashes two pixels long repeat every 10 columns, on rows 8 apart. The device is larger than
    // the rectangle, so that 20,0 and row 24, the next in the sequence, can show that the pattern
    // ends at the bounds.
    hatch.canvas->drawIndicatorHatch(RectInt { 0, 0, 20, 20 });
    hatch.expect({ { 0, 0, Red }, { 1, 0, Red }, { 2, 0, 0 }, { 9, 0, 0 }, { 10, 0, Red }, { 11, 0, Red },
                   { 0, 8, Red }, { 0, 16, Red }, { 10, 16, Red }, { 0, 1, 0 }, { 0, 7, 0 }, { 0, 24, 0 },
                   { 20, 0, 0 } },
                  "hatch");

    Device round(24, 24);
    // Radius 8 leaves the corner pixel 2,2 empty. Width 2 straddles the edge at 2, so the top line
    // fills rows 1 and 2 and the left line reaches column 1.
    round.canvas->drawIndicatorRect(RectInt { 2, 2, 20, 20 }, 2, 8, 0);
    round.expect({ { 2, 2, 0 }, { 12, 1, Red }, { 12, 2, Red }, { 1, 12, Red }, { 12, 12, 0 } }, "round indicator");
}

TEST(KelmCanvas, DrawImageFilterLevels)
{
    // Red and blue side by side, drawn four times as wide.
    auto image = imageOf(2, 1, { 0xFFFF0000, 0xFF0000FF });
    struct Case {
        int level;
        bool blended;
    } cases[] = { { 0, false }, { 4, false }, { 5, true }, { 2, true } };
    for (const Case& c : cases) {
        Device d(8, 1);
        d.canvas->drawImage(*image, RectInt { 0, 0, 8, 1 }, c.level);
        // Each source pixel covers four columns, so column 4 is the first one belonging to blue.
        // Picking the nearest pixel leaves it pure blue; smoothing mixes in red. Column 0 must
        // stay pure red either way, so smoothing may not fade the image's outer edge.
        uint32_t middle = d.bitmap.getPixel(4, 0);
        EXPECT_EQ(middle != 0xFF0000FF, c.blended) << "level " << c.level << ": " << std::hex << middle;
        EXPECT_EQ(d.bitmap.getPixel(0, 0), 0xFFFF0000u) << "level " << c.level;
    }
    kelm::tObjectRef<kelm::tImage> never(new kelm::tImage);
    never->setFileNameUtf8("/nonexistent/never.png");
    Device d(4, 4);
    d.canvas->drawImage(*never, RectInt { 0, 0, 4, 4 }, 0);
    EXPECT_FALSE(never->getImageData()->loaded) << "drawImage does not load";
}

TEST(KelmImage, BitmapAndCanvasShareThePixels)
{
    auto image = imageOf(4, 4, std::vector<uint32_t>(16, 0));
    gk::Bitmap* bitmap = image->getBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getPixels(), image->getPixels());
    // A second call must return the same bitmap object, so a pointer obtained earlier stays in
    // step with the image.
    EXPECT_EQ(image->getBitmap(), bitmap);
    kelm::Canvas* canvas = image->getCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->fillRect(RectInt { 1, 1, 2, 2 }, Red);
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    // Index 5 is row 1, column 1 of a 4-wide image, the first filled pixel.
    canvas->getCanvas()->flush();
    const uint32_t* px = reinterpret_cast<const uint32_t*>(image->getPixels());
    EXPECT_EQ(px[5], Red);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(kelm::tObjectRef<kelm::tImage>(new kelm::tImage)->getBitmap(), nullptr);
}

TEST(KelmImage, NinePatchDrawing)
{
    // 6 x 6: blue corners, green edges, red centre (2, 2, 4, 4).
    std::vector<uint32_t> px(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // ex and ey mark the outer two columns and rows. Both set means a corner, one an edge,
            // none the centre.
            bool ex = x < 2 || x >= 4, ey = y < 2 || y >= 4;
            px[size_t(y * 6 + x)] = ex && ey ? 0xFF0000FF : (ex || ey) ? 0xFF00FF00 : Red;
        }
    auto image = imageOf(6, 6, px);
    kelm::timagedata* data = image->getImageData();
    // The four numbers are left, top, right and bottom, with right and bottom exclusive: the
    // centre is pixels 2 and 3 each way. The image data owns the array from here on.
    data->ninePatchCentre.reset(new int32_t[4] { 2, 2, 4, 4 });

    Device own(6, 6);
    // At its own size nothing is stretched, so all 36 pixels must come back unchanged, without
    // seams between the nine pieces.
    image->draw(*own.canvas, RectInt { 0, 0, 6, 6 }, 0);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(own.bitmap.getPixel(i % 6, i / 6), px[size_t(i)]) << "own size, pixel " << i;

    Device wide(20, 10);
    // The borders stay 2 pixels wide, so the centre grows to columns 2 to 17. Level 2 blends an
    // ordinary image, yet the probes next to the borders expect pure colours: pieces must not
    // bleed into each other.
    image->draw(*wide.canvas, RectInt { 0, 0, 20, 10 }, 2);
    wide.expect({ { 0, 0, 0xFF0000FF }, { 1, 1, 0xFF0000FF }, { 19, 9, 0xFF0000FF }, { 10, 0, 0xFF00FF00 },
                  { 2, 5, Red }, { 17, 5, Red } },
                "stretched nine-patch keeps its borders");

    // Doubling the width gives 12 columns with the corners still 2 wide, so out[2] is already
    // green. Plain scaling would have left it blue.
    auto scaled = kelm::tObjectRef<kelm::tImage>(image->createScaledCopy(gk::Matrix::makeScale(2, 1)));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->getWidth(), 12);
    const uint32_t* out = reinterpret_cast<const uint32_t*>(scaled->getPixels());
    EXPECT_EQ(out[1], 0xFF0000FFu) << "a scaled copy of a nine-patch keeps its corners";
    EXPECT_EQ(out[2], 0xFF00FF00u);
}

TEST(KelmImage, CreateFromCanvasKeepsAWhiteUnderlay)
{
    Device d(3, 1);
    uint32_t* px = reinterpret_cast<uint32_t*>(d.bitmap.getPixels());
    px[0] = 0;
    // Half-transparent red, premultiplied. Over white each channel gains 255 - 128 = 127: red
    // becomes 128 + 127 = 255, green and blue 0x7F.
    px[1] = 0x80800000;
    px[2] = 0xFF102030;
    // The pixels were written behind the drawing library's back; it has to be told before the
    // bitmap is used as a source.
    d.bitmap.notifyPixelsChanged();
    kelm::tObjectRef<kelm::tImage> image(kelm::tImage::createFromCanvas(*d.canvas));
    ASSERT_TRUE(image);
    const uint32_t* out = reinterpret_cast<const uint32_t*>(image->getPixels());
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFFFF7F7Fu);
    EXPECT_EQ(out[2], 0xFF102030u);
}

TEST(BmpWriter, ByteExactSmallCanvas)
{
    // 2 x 2 premultiplied: opaque, transparent / half red, half grey.
    gk::Bitmap bitmap(2, 2);
    ASSERT_TRUE(bitmap.allocPixels());
    uint32_t* px = reinterpret_cast<uint32_t*>(bitmap.getPixels());
    px[0] = 0xFF102030;
    px[1] = 0x00000000;
    // Undoing the premultiplication gives 64 * 255 / 128 = 127.5, stored as 0x80. The grey below
    // gives 32 * 255 / 128 = 63.75, stored as 0x40.
    px[2] = 0x80400000;
    px[3] = 0x80202020;
    bitmap.notifyPixelsChanged();
    std::string path = bmpPath("small.bmp");
    ASSERT_TRUE(kelm::writeBitmapToBmpFile(bitmap, tfileutils::pathWide(path).c_str()));
    std::vector<uint8_t> b = fileBytes(path);
    // A 14-byte file header, a 40-byte info header and 4 pixels of 4 bytes. The assert also guards
    // the unchecked reads below.
    ASSERT_EQ(b.size(), 54u + 16u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // A header value read as 32 bits at a byte offset. Offset 26 holds two 16-bit fields, one
    // plane and 32 bits per pixel, so they are checked together as 1 | (32 << 16).
    struct Field {
        size_t at;
        uint32_t value;
    } fields[] = { { 2, 70 }, { 6, 0 }, { 10, 54 }, { 14, 40 }, { 18, 2 }, { 22, 2 }, { 26, 1 | (32 << 16) },
                   { 30, 0 }, { 34, 16 }, { 38, 0 }, { 42, 0 }, { 46, 0 }, { 50, 0 } };
    for (const Field& f : fields)
        EXPECT_EQ(le32(b, f.at), f.value) << "header offset " << f.at;
    // Bottom row first; B, G, R, A unpremultiplied; alpha 0 as opaque white.
    const std::vector<uint8_t> pixels = { 0x00, 0x00, 0x80, 0x80, 0x40, 0x40, 0x40, 0x80,
                                          0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()), pixels);

    // No rows is not an error: the writer succeeds with the headers alone, keeps the width of 5
    // and records a pixel size of 0.
    gk::Bitmap empty(5, 0);
    std::string emptyPath = bmpPath("empty.bmp");
    ASSERT_TRUE(kelm::writeBitmapToBmpFile(empty, tfileutils::pathWide(emptyPath).c_str()));
    std::vector<uint8_t> e = fileBytes(emptyPath);
    ASSERT_EQ(e.size(), 54u);
    EXPECT_EQ(le32(e, 2), 54u);
    EXPECT_EQ(le32(e, 18), 5u);
    EXPECT_EQ(le32(e, 22), 0u);
    EXPECT_EQ(le32(e, 34), 0u);

    EXPECT_FALSE(kelm::writeBitmapToBmpFile(bitmap, u"/proc/no/such/folder/x.bmp"));
}

TEST(BmpWriter, SaveToBmpFileDumpsOverWhite)
{
    Device d(2, 1);
    // Fill colours are not premultiplied: 0x80FF0000 is full red at half alpha. Over white that
    // gives B, G, R, A of 7F 7F FF FF, beside an untouched white pixel.
    d.canvas->fillRect(RectInt { 1, 0, 1, 1 }, 0x80FF0000);
    std::string path = bmpPath("dump.bmp");
    ASSERT_TRUE(kelm::Canvas::saveToBmpFile(*d.canvas, tfileutils::pathWide(path).c_str()));
    std::vector<uint8_t> b = fileBytes(path);
    ASSERT_EQ(b.size(), 62u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()),
              (std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF }));
}

TEST(KelmPlatformImage, PlainPixelsAndIconData)
{
    auto source = imageOf(2, 1, { 0x80400000, 0xFF00FF00 });
    kelm::tObjectRef<kelm::tPlatformImage> platform(new kelm::tPlatformImage);
    ASSERT_TRUE(platform->createFromImage(source.get()));
    // The copy has a buffer of its own, with the same 8 bytes, still premultiplied.
    EXPECT_NE(platform->getPixels(), source->getPixels());
    EXPECT_EQ(std::memcmp(platform->getPixels(), source->getPixels(), 8), 0);
    EXPECT_FALSE(platform->createFromImage(nullptr));

    // The icon starts with width and height, then one value per pixel with the premultiplication
    // undone: 0x40 at half alpha becomes 0x80.
    std::vector<unsigned long> icon = kelm::createIconFromBitmap(platform.get(), 2, 1);
    EXPECT_EQ(icon, (std::vector<unsigned long> { 2, 1, 0x80800000, 0xFF00FF00 }));
    // Another size than the source scales it: 2 leading values plus 4 * 2 pixels make 10.
    std::vector<unsigned long> bigger = kelm::createIconFromBitmap(platform.get(), 4, 2);
    ASSERT_EQ(bigger.size(), 10u);
    EXPECT_EQ(bigger[0], 4u);
    EXPECT_EQ(bigger[1], 2u);
    testsupport::logCapture log("icon_failure");
    EXPECT_TRUE(kelm::createIconFromBitmap(nullptr, 2, 2).empty());
    EXPECT_TRUE(log.contains("CreateIconIndirect(),failed:"));
}

TEST(KelmImage, PictureBytesAbove2GiBAreRefusedBeforeDecoding)
{
    testsupport::logCapture log("two_gib");
    uint8_t bytes[16] = { 0x89, 'P', 'N', 'G' };
    kelm::tObjectRef<kelm::tImage> image(new kelm::tImage);
    // The length claims far more than the 16 bytes that exist, so the refusal must come from the
    // length alone, before the data is read. Widening to 64 bits before adding 1 keeps the sum
    // from overflowing int.
    EXPECT_FALSE(image->loadFromData(bytes, int64_t(INT_MAX) + 1));
    EXPECT_TRUE(image->isEmpty());
    EXPECT_TRUE(log.contains("above 2 GiB"));
}

// Bitmap drawables on real canvases: gravity, padding, fill keeping the
// ratio, tiling, nine-patches, files and package pictures, clones.

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include "drawablefixture.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/graphics/timage.h"
#include "kelm/graphics/timagedata.h"
#include "support/testprocess.h"

using namespace kelm;
using drawtest::Device;
using drawtest::Probe;

namespace {

// Colours are written 0xAARRGGBB with full alpha. In a probe, a colour of 0 stands for a pixel
// that nothing has painted.
constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;
constexpr uint32_t Green = 0xFF00FF00;

ResContext* context()
{
    return drawtest::contextWith(nullptr);
}

// A w x h picture; `colorAt` gives each pixel's opaque colour.
tObjectRef<tImage> picture(int w, int h, uint32_t (*colorAt)(int x, int y, int w, int h))
{
    // One 32-bit value per pixel in row order, so pixel (x, y) lies at index y * w + x and rows
    // follow each other without gaps.
    std::vector<uint32_t> pixels(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y * w + x)] = colorAt(x, y, w, h);
    tObjectRef<tImage> image(new tImage());
    // The length is in bytes, four per pixel, and the stride w * 4 matches the packed rows: a 16 x
    // 16 picture passes 1024 bytes with a stride of 64.
    EXPECT_TRUE(image->createPixelsFrom(reinterpret_cast<const uint8_t*>(pixels.data()), int64_t(pixels.size() * 4),
                                        w, h, w * 4, 32, false));
    return image;
}

uint32_t allRed(int, int, int, int)
{
    return Red;
}

// Red left half, blue right half.
uint32_t redBlue(int x, int, int w, int)
{
    return x < w / 2 ? Red : Blue;
}

// Builds the drawable the way the parser would: the context is set first, then the attributes go
// in as text, in list order. Each must come back as PARSE_HANDLED, so a misspelt or unsupported
// name fails here under its own name. The check is an EXPECT because gtest's ASSERT macros need a
// function returning void.
tObjectRef<Drawable> imageDrawable(tImage* image, const std::vector<std::pair<const char*, const char*>>& attrs)
{
    tObjectRef<Drawable> drawable(new ImageDrawable(image));
    drawable->setResContext(context(), false);
    for (const auto& attr : attrs)
        EXPECT_EQ(PARSE_HANDLED, drawable->initAttrWithTextValue(attr.first, attr.second, context())) << attr.first;
    return drawable;
}

} // namespace

// Each row checks the layout twice, once as the rectangle computed by pictureRect() and once as
// the pixels that draw() leaves, so an error in either shows up separately.
TEST(ImageDrawable, GravityPaddingAndFillKeepRatio)
{
    // Rectangles are x, y, width, height. The probes sit in pairs just inside and just outside an
    // edge, which catches a picture that is off by a single pixel.
    struct Case {
        const char* name;
        int w, h;
        std::vector<std::pair<const char*, const char*>> attrs;
        RectInt bounds;
        RectInt expected;
        std::vector<Probe> probes;
    };
    // Centring gives x = (100 - 16) / 2 = 42 and y = (40 - 16) / 2 = 12, so columns 42 to 57 are
    // painted. For right|bottom the bounds end at 35 and 25, hence 35 - 10 = 25 and 25 - 6 = 19.
    // The padded row keeps 20 - 2 - 1 = 17 columns and 20 - 3 = 17 rows.
    const Case cases[] = {
        { "16 x 16 centred in 100 x 40", 16, 16, { { "gravity", "center" } }, { 0, 0, 100, 40 }, { 42, 12, 16, 16 },
          { { 42, 12, Red }, { 41, 12, 0 }, { 57, 27, Red }, { 58, 27, 0 }, { 50, 11, 0 } } },
        { "default gravity stretches over the padded bounds", 4, 4,
          { { "paddingLeft", "2" }, { "paddingTop", "3" }, { "paddingRight", "1" } }, { 0, 0, 20, 20 },
          { 2, 3, 17, 17 }, { { 1, 5, 0 }, { 2, 3, Red }, { 18, 19, Red }, { 19, 19, 0 }, { 5, 2, 0 } } },
        { "fillkeepratio puts 200 x 100 into 100 x 100 as 100 x 50", 200, 100, { { "gravity", "fillkeepratio" } },
          { 0, 0, 100, 100 }, { 0, 25, 100, 50 }, { { 50, 24, 0 }, { 50, 25, Red }, { 50, 74, Red }, { 50, 75, 0 } } },
        { "right and bottom at natural size", 10, 6, { { "gravity", "right|bottom" } }, { 5, 5, 30, 20 },
          { 25, 19, 10, 6 }, { { 24, 22, 0 }, { 25, 19, Red }, { 34, 24, Red } } },
        { "fill horizontally, top", 10, 6, { { "gravity", "fill_horizontal|top" } }, { 0, 0, 30, 20 },
          { 0, 0, 30, 6 }, { { 29, 5, Red }, { 29, 6, 0 } } },
    };
    for (const Case& c : cases) {
        tObjectRef<tImage> image = picture(c.w, c.h, allRed);
        tObjectRef<Drawable> drawable = imageDrawable(image.get(), c.attrs);
        // Gravity and padding have nothing to work on until the bounds are set, so this comes
        // before both pictureRect() and draw().
        drawable->setBounds(c.bounds);
        EXPECT_EQ(c.expected, static_cast<ImageDrawable*>(drawable.get())->pictureRect()) << c.name;
        // Larger than every bounds rectangle in the table, so paint that spills over the bounds
        // would land on the canvas and not be cut off by its edge.
        Device device(110, 110);
        drawable->draw(*device.canvas);
        device.expect(c.probes, c.name);
        // The intrinsic size is that of the source picture, whatever padding, stretching or bounds
        // apply: the 4 x 4 picture drawn as 17 x 17 still reports 4.
        EXPECT_EQ(c.w, drawable->getIntrinsicWidth()) << c.name;
        EXPECT_EQ(c.h, drawable->getIntrinsicHeight()) << c.name;
    }
}

// The tile pattern counts from canvas x = 0 and not from the left edge of the bounds. With a
// two-pixel picture, even columns are red and odd ones blue.
TEST(ImageDrawable, TilingIsAnchoredAtTheCanvasOrigin)
{
    tObjectRef<tImage> image = picture(2, 1, redBlue);
    tObjectRef<Drawable> repeat = imageDrawable(image.get(), { { "tileMode", "repeat" } });
    // The bounds cover columns 1 to 8 and so begin on an odd column. A pattern anchored at the
    // bounds would show red at x = 1, where the probe wants blue.
    repeat->setBounds(1, 0, 8, 4);
    Device tiled(10, 4);
    repeat->draw(*tiled.canvas);
    tiled.expect({ { 0, 1, 0 }, { 1, 1, Blue }, { 2, 1, Red }, { 3, 3, Blue }, { 8, 2, Red }, { 9, 2, 0 } },
                 "repeat");

    // With tiling disabled the default gravity applies, and the two pixels are stretched over all
    // eight columns.
    tObjectRef<Drawable> single = imageDrawable(image.get(), { { "tileMode", "disabled" } });
    single->setBounds(1, 0, 8, 4);
    Device one(10, 4);
    single->draw(*one.canvas);
    // Stretched with filtering: red at the left end, blue at the right.
    one.expect({ { 1, 1, Red, 40 }, { 8, 1, Blue, 40 }, { 0, 1, 0 }, { 9, 1, 0 } }, "disabled draws one picture");

    tObjectRef<Drawable> mirror = imageDrawable(image.get(), { { "tileMode", "mirror" } });
    // Every second copy is flipped, so the columns run red, blue, blue, red, red. Plain repetition
    // would already differ at x = 2.
    mirror->setBounds(0, 0, 8, 1);
    Device mirrored(8, 1);
    mirror->draw(*mirrored.canvas);
    mirrored.expect({ { 0, 0, Red }, { 1, 0, Blue }, { 2, 0, Blue }, { 3, 0, Red }, { 4, 0, Red } }, "mirror");
}

// Corners keep their size, edges stretch along one axis and the centre stretches along both. Each
// region has its own colour, so a probe tells which one was painted there.
TEST(ImageDrawable, NinePatchKeepsItsBorders)
{
    // 6 x 6: blue corners, green edges, red centre (2, 2, 4, 4).
    tObjectRef<tImage> image = picture(6, 6, [](int x, int y, int, int) -> uint32_t {
        const bool ex = x < 2 || x >= 4;
        const bool ey = y < 2 || y >= 4;
        return ex && ey ? Blue : (ex || ey) ? Green : Red;
    });
    // The four values are left, top, right and bottom edges, not a width and height: columns and
    // rows 2 and 3 form the stretching part. The image data takes ownership of the array.
    image->getImageData()->ninePatchCentre.reset(new int32_t[4] { 2, 2, 4, 4 });
    tObjectRef<Drawable> drawable = imageDrawable(image.get(), {});
    // At 20 x 10 the two-pixel borders remain, leaving the centre columns 2 to 17 and rows 2 to 7.
    // Scaling the whole picture evenly would put green at (2, 5), where the probe expects red.
    drawable->setBounds(0, 0, 20, 10);
    Device device(20, 10);
    drawable->draw(*device.canvas);
    device.expect({ { 0, 0, Blue }, { 1, 1, Blue }, { 19, 9, Blue }, { 10, 0, Green }, { 2, 5, Red }, { 17, 5, Red } },
                  "nine-patch");
}

// Covers three sources for src: a file path, a package reference and a path that does not exist.
// It ends with an element name that yields no drawable.
TEST(ImageDrawable, FilesPackagesAndMissingPictures)
{
    const std::string path = testsupport::testDir("imagedrawable") + "/quad.png";
    // OpenCV orders the channels blue, green, red, alpha, so this is opaque green.
    cv::Mat bgra(4, 4, CV_8UC4, cv::Scalar(0, 255, 0, 255));
    // An ASSERT, since everything checked next depends on the file being there.
    ASSERT_TRUE(cv::imwrite(path, bgra));
    const std::string xml = "<bitmap src=\"" + path + "\" gravity=\"center\"/>";
    tObjectRef<Drawable> fromFile = drawtest::fromXml(xml.c_str(), context());
    ASSERT_TRUE(fromFile);
    EXPECT_STREQ("ImageDrawable", fromFile->className());
    EXPECT_EQ(4, fromFile->getIntrinsicWidth());
    // The 4 x 4 picture is centred at (8 - 4) / 2 = 2 and covers pixels 2 to 5 on both axes.
    fromFile->setBounds(0, 0, 8, 8);
    Device device(8, 8);
    fromFile->draw(*device.canvas);
    device.expect({ { 2, 2, Green }, { 5, 5, Green }, { 1, 1, 0 }, { 6, 6, 0 } }, "file picture");

    // A package picture by reference: icon.png of the test package is 2 x 2.
    tObjectRef<Drawable> packaged = drawtest::fromXml("<image src=\"@drawable/icon\"/>", context());
    ASSERT_TRUE(packaged);
    EXPECT_EQ(2, packaged->getIntrinsicWidth());
    EXPECT_EQ(2, packaged->getIntrinsicHeight());

    // A picture that cannot be loaded still yields a drawable. It reports size 0 x 0 and draws
    // nothing, so users of the XML need not treat it as a parse failure.
    tObjectRef<Drawable> missing = drawtest::fromXml("<bitmap src=\"/no/such/picture.png\"/>", context());
    EXPECT_EQ(0, missing->getIntrinsicWidth());
    EXPECT_EQ(0, missing->getIntrinsicHeight());
    missing->setBounds(0, 0, 8, 8);
    Device nothing(8, 8);
    missing->draw(*nothing.canvas);
    EXPECT_EQ(0, nothing.inkCount());

    // An unknown element name, by contrast, gives an empty reference.
    EXPECT_FALSE(drawtest::fromXml("<bitmaps src=\"x.png\"/>", context()));
}

TEST(ImageDrawable, ClonesShareThePictureEvenWhenMutated)
{
    tObjectRef<tImage> image = picture(4, 4, allRed);
    tObjectRef<Drawable> original = imageDrawable(image.get(), { { "gravity", "center" } });
    tObjectRef<Drawable> copy(original->clone());
    auto* a = static_cast<ImageDrawable*>(original.get());
    auto* b = static_cast<ImageDrawable*>(copy.get());
    // A fresh clone uses the very same shared data object as its original, so until one of them is
    // mutated a change to that data reaches both.
    EXPECT_EQ(a->shareData(), b->shareData());
    // Splits off the copy's data, but only the description is duplicated: the image pointer stays
    // the same and no pixels are copied.
    copy->mutate();
    EXPECT_NE(a->shareData(), b->shareData());
    EXPECT_EQ(a->getImage(), b->getImage());
    copy->setBounds(0, 0, 10, 10);
    // The gravity came along into the split data, since (10 - 4) / 2 = 3 centres the picture; the
    // default gravity would give the full 10 x 10.
    EXPECT_EQ((RectInt { 3, 3, 4, 4 }), b->pictureRect());
}

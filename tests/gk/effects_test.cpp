// Gradients, colour filters, blend modes and the blurred rectangle.

#include "probe.h"

#include <cmath>
#include "gk/colorfilter.h"
#include "gk/maskfilter.h"
#include "gk/shader.h"

using namespace gk;
using namespace gktest;

namespace {

Paint shaded(Ref<Shader> shader)
{
    Paint p;
    p.setShader(std::move(shader));
    return p;
}

// The width of 17 puts a pixel centre exactly in the middle, at 8.5. Pixels 0, 8 and 16 then sit
// on the start, the middle and the end of the gradients below, and can be compared with plain stop
// colours.
void fillWith(Canvas& c, const Paint& p) { c.drawRect(Rect::makeWH(17, 17), p); }

} // namespace

TEST(Gradients, StopColoursAtKnownPositions)
{
    const Color rgb[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF };
    // The axis runs from the centre of the first pixel to that of the last, so pixel x sits at x /
    // 16. With three evenly spread stops, pixel 8 is exactly green, and pixel 4 is halfway between
    // red and green, 0xFF807F00.
    const Point across[] = { { 0.5f, 0 }, { 16.5f, 0 } };
    // The transparent stop still carries red. Halfway, the unpremultiplied mix is alpha 0x80 with
    // 0x80 of red and blue, which premultiplies to 0x80400040. Mixing premultiplied colours would
    // lose the red and give 0x80000080.
    const Color fade[] = { 0x00FF0000, 0xFF0000FF };
    const Color redBlue[] = { 0xFFFF0000, 0xFF0000FF };
    // Both ends coincide, so there is no direction to interpolate along, and the gradient is
    // expected to give its last colour everywhere.
    const Point same[] = { { 4, 4 }, { 4, 4 } };
    // Five stops put one colour on each quarter turn. The first and last are both red, so there is
    // no seam at 0 degrees, where a probe could otherwise fall on either side. As y grows
    // downwards, 90 degrees points down: green is at (8, 15) and yellow, at 270, is on top.
    const Color compass[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF0000 };
    // The radial case has its centre at (8.5, 8.5) and radius 8: pixel 12 is 4 away and shows the
    // even mix, pixel 16 is exactly at the rim, and the corner (16, 16) lies beyond it and keeps
    // the last colour.
    std::vector<DrawCase> cases = {
        { "linear three stops",
          [&](Canvas& c) { fillWith(c, shaded(Shader::makeLinear(across, rgb, nullptr, 3))); },
          { { 0, 8, Red, 2 }, { 8, 8, Green, 2 }, { 16, 8, Blue, 2 }, { 4, 3, 0xFF807F00, 3 } }, 0, 17 },
        { "linear clamps beyond its ends",
          [&](Canvas& c) {
              // The axis is shorter than the surface, so pixels 0 and 16 lie outside it and have
              // to repeat the nearest end colour.
              const Point inner[] = { { 4.5f, 0 }, { 12.5f, 0 } };
              fillWith(c, shaded(Shader::makeLinear(inner, redBlue, nullptr, 2)));
          },
          { { 0, 8, Red, 1 }, { 16, 8, Blue, 1 } }, 0, 17 },
        { "semi-transparent stops interpolate unpremultiplied",
          [&](Canvas& c) { fillWith(c, shaded(Shader::makeLinear(across, fade, nullptr, 2))); },
          { { 0, 8, None, 1 }, { 8, 8, 0x80400040, 4 }, { 16, 8, Blue, 2 } }, 0, 17 },
        { "radial",
          [&](Canvas& c) { fillWith(c, shaded(Shader::makeRadial({ 8.5f, 8.5f }, 8, redBlue, nullptr, 2))); },
          { { 8, 8, Red, 1 }, { 12, 8, 0xFF800080, 3 }, { 16, 8, Blue, 1 }, { 16, 16, Blue, 1 } }, 0, 17 },
        { "sweep at 0, 90, 180 and 270 degrees",
          [&](Canvas& c) { fillWith(c, shaded(Shader::makeSweep(8.5f, 8.5f, compass, nullptr, 5))); },
          { { 15, 8, Red, 2 }, { 8, 15, Green, 2 }, { 1, 8, Blue, 2 }, { 8, 1, 0xFFFFFF00, 2 } }, 0, 17 },
        { "sweep follows the canvas matrix",
          [&](Canvas& c) {
              // The shader turns with the canvas: red moves from the right to the bottom and green
              // from the bottom to the left. A shader fixed to the device would still show green
              // at (8, 15).
              c.rotate(90, 8.5f, 8.5f);
              fillWith(c, shaded(Shader::makeSweep(8.5f, 8.5f, compass, nullptr, 5)));
          },
          { { 8, 15, Red, 2 }, { 1, 8, Green, 2 } }, 0, 17 },
        { "degenerate linear draws its last colour",
          [&](Canvas& c) { fillWith(c, shaded(Shader::makeLinear(same, redBlue, nullptr, 2))); },
          { { 0, 0, Blue }, { 16, 16, Blue } }, 0, 17 },
        { "radial of radius 0 draws its last colour",
          [&](Canvas& c) { fillWith(c, shaded(Shader::makeRadial({ 4, 4 }, 0, redBlue, nullptr, 2))); },
          { { 0, 0, Blue }, { 16, 16, Blue } }, 0, 17 },
        { "paint alpha scales a shader",
          [&](Canvas& c) {
              // The coinciding ends make the shader a flat blue, which leaves the paint's alpha as
              // the one thing this case measures.
              Paint p = shaded(Shader::makeLinear(same, redBlue, nullptr, 2));
              p.setAlpha(128);
              fillWith(c, p);
          },
          { { 3, 3, 0x80000080, 1 } }, 0, 17 },
    };
    runCases(cases);
}

namespace {

// blend(src, dst) worked out by hand for src 0x80FF0000 (premultiplied
// 0x80800000) over an opaque blue and over a half-transparent green.
struct BlendCase {
    BlendMode mode;
    PMColor overBlue;
    PMColor overHalfGreen;
};

// The entries follow from the mode formulas on premultiplied channels. SrcOver on half green keeps
// 0x7F / 0xFF of it, so alpha is 0x80 + 0x40 = 0xC0 and green 0x40. SrcATop keeps the
// destination's alpha, 0x80. Modulate multiplies channels, and as red and blue share none, only
// alpha is left. Plus adds: two alphas of 0x80 make 0x100 and are capped at 0xFF.
const BlendCase BlendTable[] = {
    { BlendMode::SrcOver, 0xFF80007F, 0xC0804000 },
    { BlendMode::SrcIn, 0x80800000, 0x40400000 },
    { BlendMode::SrcATop, 0xFF80007F, 0x80404000 },
    { BlendMode::Modulate, 0x80000000, 0x40000000 },
    { BlendMode::Screen, 0xFF8000FF, 0xC0808000 },
    { BlendMode::Plus, 0xFF8000FF, 0xFF808000 },
};

// This colour is unpremultiplied and the one on the next line is premultiplied. In HalfGreen a
// green of 0x80 at alpha 0x80 therefore means full green at half opacity.
constexpr Color Tint = 0x80FF0000;
constexpr PMColor HalfGreen = 0x80008000;

} // namespace

TEST(ColorFilters, ModeFormulas)
{
    for (const BlendCase& c : BlendTable) {
        // The tint plays the source and the filtered colour the destination, so the table of blend
        // results serves for filters as well.
        Ref<ModeColorFilter> filter = ModeColorFilter::make(Tint, c.mode);
        EXPECT_TRUE(near(filter->filterColor(Blue), c.overBlue, 1)) << int(c.mode) << " " << hex(filter->filterColor(Blue));
        EXPECT_TRUE(near(filter->filterColor(HalfGreen), c.overHalfGreen, 1))
            << int(c.mode) << " " << hex(filter->filterColor(HalfGreen));
    }
    // Two separately made filters have to compare equal by colour and mode, not by identity; with
    // the same tint but another mode they must differ.
    EXPECT_TRUE(*ModeColorFilter::make(Tint, BlendMode::SrcIn) == *ModeColorFilter::make(Tint, BlendMode::SrcIn));
    EXPECT_FALSE(ModeColorFilter::make(Tint, BlendMode::SrcIn)->equals(*ModeColorFilter::make(Tint, BlendMode::Plus)));
}

TEST(BlendModes, DrawFormulas)
{
    for (const BlendCase& c : BlendTable) {
        // Cairo's multiply matches modulate on opaque pixels only.
        if (c.mode == BlendMode::Modulate)
            continue;
        for (PMColor dst : { Blue, HalfGreen }) {
            // makeBitmap takes an unpremultiplied fill, so the table's destination is converted
            // first. Passing HalfGreen as it stands would premultiply its green a second time.
            Bitmap bitmap = makeBitmap(4, 4, unpremul(dst));
            {
                // The inner block ends the canvas before the bitmap's pixels are probed.
                Canvas canvas(bitmap);
                canvas.drawColor(Tint, c.mode);
            }
            expectProbes(bitmap, { { 1, 1, dst == Blue ? c.overBlue : c.overHalfGreen, 2 } },
                         "draw mode " + std::to_string(int(c.mode)));
        }
    }
    Bitmap bitmap = makeBitmap(4, 4, 0xFF0000FF);
    {
        Canvas canvas(bitmap);
        // Cairo's multiply adds terms for the uncovered share of source and destination. With both
        // opaque these vanish and the plain product is left: 0x80 of 0xFF in blue, with alpha
        // still full.
        canvas.drawColor(0xFF808080, BlendMode::Modulate);
    }
    expectProbes(bitmap, { { 1, 1, 0xFF000080, 1 } }, "modulate on opaque pixels");
}

TEST(ColorFilters, TintFiltersBeforeCoverage)
{
    // Left half opaque white, right half transparent.
    Bitmap bitmap = makeBitmap(4, 4);
    uint32_t* px = reinterpret_cast<uint32_t*>(bitmap.getPixels());
    for (int i = 0; i < 16; ++i)
        px[i] = (i % 4) < 2 ? White : 0;
    bitmap.notifyPixelsChanged();
    const Color redBlue[] = { 0xFFFF0000, 0xFF0000FF };
    const Color fadeIn[] = { 0x00000000, 0xFF0000FF };
    // These cases are 16 wide, so the axis ends at 15.5, the centre of the last pixel, and pixels
    // 0 and 15 show the pure end colours.
    const Point across[] = { { 0.5f, 0 }, { 15.5f, 0 } };
    std::vector<DrawCase> cases = {
        { "tinted bitmap src-in",
          [&](Canvas& c) {
              Paint p;
              // SrcIn takes its alpha from the bitmap: white becomes red, and the transparent half
              // stays transparent and lets the green background through.
              p.setColorFilter(ModeColorFilter::make(0xFFFF0000, BlendMode::SrcIn));
              c.drawBitmap(bitmap, 0, 0, &p);
          },
          { { 0, 0, Red }, { 1, 3, Red }, { 2, 0, Green }, { 3, 3, Green } }, 0xFF00FF00 },
        { "tinted bitmap src-over colours its transparent pixels",
          [&](Canvas& c) {
              Paint p;
              // With SrcOver a transparent pixel becomes the tint itself, so the right half of the
              // bitmap darkens the green to 0xFF807F00. Pixel (5, 0) is outside the 4 x 4 bitmap
              // and must stay green: the filter acts on the bitmap's pixels, not on the surface
              // around them.
              p.setColorFilter(ModeColorFilter::make(Tint, BlendMode::SrcOver));
              c.drawBitmap(bitmap, 0, 0, &p);
          },
          { { 0, 0, 0xFFFF7F7F, 1 }, { 3, 0, 0xFF807F00, 1 }, { 5, 0, Green } }, 0xFF00FF00 },
        { "tinted gradient src-in",
          [&](Canvas& c) {
              Paint p = shaded(Shader::makeLinear(across, redBlue, nullptr, 2));
              // The gradient is opaque, so SrcIn replaces its colours completely and both ends
              // come out the same green.
              p.setColorFilter(ModeColorFilter::make(0xFF00FF00, BlendMode::SrcIn));
              c.drawRect(Rect::makeWH(16, 16), p);
          },
          { { 0, 0, Green }, { 15, 15, Green } } },
        { "tinted fading gradient keeps its alpha",
          [&](Canvas& c) {
              Paint p = shaded(Shader::makeLinear(across, fadeIn, nullptr, 2));
              // The tint supplies the colour and the gradient the alpha, so the result fades from
              // nothing to full green.
              p.setColorFilter(ModeColorFilter::make(0xFF00FF00, BlendMode::SrcIn));
              c.drawRect(Rect::makeWH(16, 16), p);
          },
          { { 0, 0, None, 1 }, { 15, 15, Green, 1 } } },
        { "tinted solid colour",
          [&](Canvas& c) {
              Paint p = paintOf(0xFF0000FF);
              p.setColorFilter(ModeColorFilter::make(Tint, BlendMode::SrcOver));
              c.drawRect(Rect::makeWH(4, 4), p);
          },
          { { 1, 1, 0xFF80007F, 1 } } },
    };
    runCases(cases);

    // Each row of five makes one output channel from red, green, blue, alpha and a constant. The
    // three colour rows are alike, which gives grey, and the last passes alpha through. Pure red
    // yields 0.3 * 255 = 76.5, close to 0x4D.
    const float grey[20] = { 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0 };
    EXPECT_TRUE(near(ColorMatrixFilter::make(grey)->filterColor(Red), 0xFF4D4D4D, 1));
}

TEST(Blur, RectangleEdgeIsHalfAndFadesWithinThreeSigma)
{
    EXPECT_NEAR(BlurMaskFilter::sigmaForRadius(3), 3 * 0.57735f + 0.5f, 1e-6);
    // A radius of 0 leaves nothing to blur, and make returns an empty reference instead of a
    // filter.
    EXPECT_FALSE(BlurMaskFilter::make(0));
    Bitmap bitmap = makeBitmap(32, 32);
    {
        Canvas canvas(bitmap);
        Paint p;
        p.setMaskFilter(BlurMaskFilter::make(2));
        // The side edges lie on pixel centres, 8.5 and 23.5, so columns 8 and 23 sample the blur
        // exactly on the edge, where it is half strength. Columns 1 and 30 are 7 pixels outside
        // and have to be clear, and the middle is far enough in to stay opaque.
        canvas.drawRect(Rect::makeLTRB(8.5f, 4, 23.5f, 28), p);
    }
    expectProbes(bitmap,
                 { { 8, 16, 0x80000000, 3 }, { 23, 16, 0x80000000, 3 }, { 16, 16, Black, 1 }, { 1, 16, None, 1 },
                   { 30, 16, None, 1 }, { 16, 0, 0x05000000, 5 } },
                 "blurred rectangle");
}

// Primitives, clips, the matrix on the canvas, layers, bitmaps and nine-patches,
// checked at probe pixels on real Cairo surfaces.

#include "probe.h"

#include "gk/patheffect.h"

using namespace gk;
using namespace gktest;

namespace {

// Both squares go through the same addRect call and wind the same way, so the inner one has a
// winding number of 2. Winding keeps it filled because 2 is not zero, while EvenOdd turns it into
// a hole. The pixel at (8, 8) therefore tells the two rules apart, and (3, 8), in the ring where
// the count is 1, is filled under both.
Path nestedSquares(Path::FillType type)
{
    Path path;
    path.addRect(Rect::makeLTRB(2, 2, 14, 14));
    path.addRect(Rect::makeLTRB(5, 5, 11, 11));
    path.setFillType(type);
    return path;
}

// The phase is the distance into the on/off pattern at which the line starts. With 2 on, 2 off and
// phase 1, one unit of the first dash is already used up: pixel 0 is black, 1 and 2 are gaps, 3
// and 4 are black again. The stroke is 1 wide, so a line along y = 5 shows its dashes in pixel row
// 5.
Paint dashed(float on, float off, float phase)
{
    Paint p = strokeOf(ColorBlack, 1);
    const float intervals[] = { on, off };
    p.setPathEffect(DashPathEffect::make(intervals, 2, phase));
    return p;
}

} // namespace

// Each case pairs a drawing callback with the pixels to look at afterwards. Paint colours are
// unpremultiplied but probe colours are premultiplied, so half-transparent red is drawn as
// 0x80FF0000 and expected as 0x80800000. Opaque colours read the same in both forms.
TEST(CanvasPrimitives, ProbeTable)
{
    // The alternating radii round the top-right and bottom-left corners and leave the other two
    // square. The top-right arc has its centre at (10, 6) and radius 6: the centre of pixel (14,
    // 1) is about 6.4 away and stays empty, that of (13, 2) is about 4.9 away and is filled. A
    // lambda below captures this array by reference, so it has to live until runCases returns.
    const float corners[4] = { 0, 6, 0, 6 };
    // Right and bottom edges are exclusive: a rectangle from 2 to 10 fills pixels 2 to 9. A stroke
    // straddles its edge, so width 2 on the edge at 4 covers columns 3 and 4, and on the edge at
    // 12 columns 11 and 12. With anti-aliasing, a left edge at 2.5 covers half of column 2 and
    // gives alpha 0x80 there.
    std::vector<DrawCase> cases = {
        { "rect fill", [](Canvas& c) { c.drawRect(Rect::makeLTRB(2, 2, 10, 10), paintOf(Red)); },
          { { 2, 2, Red }, { 9, 9, Red }, { 10, 10, None }, { 1, 5, None } } },
        { "rect stroke width 2",
          [](Canvas& c) { c.drawRect(Rect::makeLTRB(4, 4, 12, 12), strokeOf(Red, 2)); },
          { { 3, 8, Red }, { 4, 8, Red }, { 5, 8, None }, { 8, 8, None }, { 11, 8, Red }, { 12, 8, Red }, { 13, 8, None } } },
        { "stroke and fill",
          [](Canvas& c) {
              // The stroke widens the filled square by half its width on each side, from 4..12 to
              // 3..13. Column 3 is therefore red, the middle is red as well, and column 13 is the
              // first one outside.
              Paint p = strokeOf(Red, 2);
              p.setStyle(Paint::Style::StrokeAndFill);
              c.drawRect(Rect::makeLTRB(4, 4, 12, 12), p);
          },
          { { 3, 8, Red }, { 8, 8, Red }, { 13, 8, None } } },
        { "rect anti-aliased half pixel",
          [](Canvas& c) { c.drawRect(Rect::makeLTRB(2.5f, 2, 10, 10), paintOf(Black, true)); },
          { { 2, 5, 0x80000000, 2 }, { 3, 5, Black }, { 1, 5, None } } },
        { "round rect with four radii",
          [&corners](Canvas& c) { c.drawRRect(Rect::makeLTRB(0, 0, 16, 16), corners, paintOf(Red)); },
          { { 0, 0, Red }, { 15, 0, None }, { 15, 15, Red }, { 0, 15, None }, { 8, 8, Red }, { 14, 1, None },
            { 13, 2, Red } } },
        { "round rect rx ry",
          [](Canvas& c) { c.drawRoundRect(Rect::makeLTRB(0, 0, 16, 16), 8, 8, paintOf(Red)); },
          { { 0, 0, None }, { 15, 15, None }, { 8, 0, Red }, { 0, 8, Red }, { 8, 8, Red } } },
        { "oval", [](Canvas& c) { c.drawOval(Rect::makeLTRB(0, 0, 16, 16), paintOf(Blue)); },
          { { 8, 8, Blue }, { 0, 0, None }, { 15, 15, None }, { 1, 8, Blue }, { 8, 14, Blue }, { 1, 1, None }, { 2, 2, Blue } } },
        { "hairline", [](Canvas& c) { c.drawLine(2, 5, 12, 5, Paint()); },
          { { 2, 5, Black }, { 11, 5, Black }, { 6, 4, None }, { 6, 6, None }, { 12, 5, None } } },
        { "hairline under scale 4 stays one pixel",
          [](Canvas& c) {
              // The scale maps the end points to (2, 6) and (14, 6), but the line keeps a
              // thickness of one device pixel. If the width were scaled too, the line would be 4
              // pixels thick and spill into rows 5 and 7, which are probed as empty.
              c.scale(4, 4);
              c.drawLine(0.5f, 1.5f, 3.5f, 1.5f, Paint());
          },
          { { 8, 6, Black }, { 8, 5, None }, { 8, 7, None }, { 2, 6, Black }, { 13, 6, Black } } },
        { "hairline under rotation",
          [](Canvas& c) {
              // A quarter turn about (8, 8) sends (x, y) to (16 - y, x), so the line from (2, 8)
              // to (14, 8) becomes a vertical one from (8, 2) to (8, 14). It has to land in column
              // 8 alone, with both neighbours empty.
              c.rotate(90, 8, 8);
              c.drawLine(2, 8, 14, 8, Paint());
          },
          { { 8, 4, Black }, { 7, 4, None }, { 9, 4, None } } },
        { "line of width 3",
          [](Canvas& c) { c.drawLine(2, 8, 14, 8, strokeOf(Green, 3)); },
          { { 6, 7, Green }, { 6, 8, Green }, { 6, 9, Green }, { 6, 10, None }, { 6, 6, None } } },
        { "dash 2 on 2 off",
          [](Canvas& c) { c.drawLine(0, 5, 16, 5, dashed(2, 2, 0)); },
          { { 0, 5, Black }, { 1, 5, Black }, { 2, 5, None }, { 3, 5, None }, { 4, 5, Black }, { 5, 5, Black },
            { 6, 5, None } } },
        { "dash with phase 1",
          [](Canvas& c) { c.drawLine(0, 5, 16, 5, dashed(2, 2, 1)); },
          { { 0, 5, Black }, { 1, 5, None }, { 2, 5, None }, { 3, 5, Black }, { 4, 5, Black }, { 5, 5, None } } },
        { "winding fill",
          [](Canvas& c) { c.drawPath(nestedSquares(Path::FillType::Winding), paintOf(Red)); },
          { { 3, 8, Red }, { 8, 8, Red }, { 1, 8, None } } },
        { "even-odd fill",
          [](Canvas& c) { c.drawPath(nestedSquares(Path::FillType::EvenOdd), paintOf(Red)); },
          { { 3, 8, Red }, { 8, 8, None }, { 1, 8, None } } },
        { "quadratic curve",
          [](Canvas& c) {
              // Halfway along, the curve passes through (12, 4), since x = (0 + 2 * 16 + 16) / 4
              // and y = 16 / 4. The filled area lies below and to the left of it, so in column 12
              // row 6 is red and row 2 is empty. The control point at (16, 0) is not reached,
              // which leaves (15, 1) empty.
              Path p;
              p.moveTo(0, 0);
              p.quadTo(16, 0, 16, 16);
              p.lineTo(0, 16);
              p.close();
              c.drawPath(p, paintOf(Red));
          },
          { { 4, 12, Red }, { 12, 6, Red }, { 15, 1, None }, { 12, 2, None } } },
        { "cubic curve",
          [](Canvas& c) {
              // The top of the arch is at the midpoint, (8, 4): y is (16 + 0 + 0 + 16) / 8. Row 5
              // in the middle column is thus inside and row 2 outside, although the control points
              // lie on y = 0.
              Path p;
              p.moveTo(0, 16);
              p.cubicTo(0, 0, 16, 0, 16, 16);
              p.close();
              c.drawPath(p, paintOf(Red));
          },
          { { 8, 5, Red }, { 8, 2, None }, { 1, 2, None }, { 8, 14, Red } } },
        { "clear replaces inside the clip",
          [](Canvas& c) {
              // The clip must be set first, because it is what limits clear. Inside it the
              // half-transparent red replaces the white background instead of blending with it, so
              // the probe reads 0x80800000 and not an opaque pink. Pixel (12, 2) lies outside the
              // clip and stays white.
              c.clipRect(Rect::makeLTRB(0, 0, 8, 16));
              c.clear(0x80FF0000);
          },
          { { 2, 2, 0x80800000 }, { 12, 2, White } }, 0xFFFFFFFF },
        { "draw paint fills the clip",
          [](Canvas& c) {
              c.clipRect(Rect::makeLTRB(4, 4, 8, 8));
              Paint p = paintOf(Blue);
              // The stroke style must make no difference here: drawPaint has no outline to stroke
              // and floods the clip, columns and rows 4 to 7.
              p.setStyle(Paint::Style::Stroke);
              c.drawPaint(p);
          },
          { { 4, 4, Blue }, { 7, 7, Blue }, { 8, 8, None }, { 3, 3, None } } },
    };
    runCases(cases);
}

TEST(CanvasClip, AliasedAndAntiAliased)
{
    std::vector<DrawCase> cases = {
        { "aliased clip rounds its edges",
          [](Canvas& c) {
              // Without anti-aliasing the clip edge snaps to whole pixels, and 4.5 goes to 5.
              // Column 4 gets nothing and column 5 gets full red, with no half-covered column
              // between them.
              c.clipRect(Rect::makeLTRB(4.5f, 4.5f, 12, 12));
              c.drawColor(Red);
          },
          { { 4, 8, None }, { 5, 8, Red }, { 11, 11, Red }, { 12, 11, None } } },
        { "anti-aliased clip covers half a pixel",
          [](Canvas& c) {
              // The second argument turns anti-aliasing on. The edge at 4.5 now leaves half of
              // column 4 inside the clip, so opaque red arrives there at half strength, 0x80800000
              // premultiplied.
              c.clipRect(Rect::makeLTRB(4.5f, 4, 12, 12), true);
              c.drawColor(Red);
          },
          { { 4, 8, 0x80800000, 2 }, { 5, 8, Red }, { 3, 8, None } } },
        { "clip path circle",
          [](Canvas& c) {
              // drawColor has no shape of its own, so the circle seen is purely the clip. The
              // centre of pixel (1, 8) is about 6.5 from the middle and falls inside the radius of
              // 8, while the corner pixels are more than 10 away.
              Path circle;
              circle.addOval(Rect::makeLTRB(0, 0, 16, 16));
              c.clipPath(circle);
              c.drawColor(Green);
          },
          { { 8, 8, Green }, { 0, 0, None }, { 15, 0, None }, { 1, 8, Green } } },
        { "clips intersect and restore",
          [](Canvas& c) {
              // The second clipRect narrows the first instead of replacing it: 0..8 and 4..16
              // leave columns 4 to 7. The blue rectangle at 12..16 lies outside that strip, so it
              // only appears if restore has brought the wider clip back.
              c.save();
              c.clipRect(Rect::makeLTRB(0, 0, 8, 16));
              c.clipRect(Rect::makeLTRB(4, 0, 16, 16));
              c.drawColor(Red);
              c.restore();
              c.drawRect(Rect::makeLTRB(12, 0, 16, 4), paintOf(Blue));
          },
          { { 2, 8, None }, { 5, 8, Red }, { 9, 8, None }, { 13, 1, Blue } } },
    };
    runCases(cases);

    // The same clip is read back in two coordinate systems. getClipBounds answers in those of the
    // current matrix, getDeviceClipBounds in pixels, and the translation by 2 keeps them apart:
    // left and right are 2 and 6 for the user but 4 and 8 on the device.
    Bitmap bitmap = makeBitmap(16, 16);
    Canvas canvas(bitmap);
    canvas.translate(2, 0);
    canvas.clipRect(Rect::makeLTRB(2, 3, 6, 7));
    Rect user;
    IRect device;
    // The calls are asserted rather than expected, so a failure ends the test before the two
    // rectangles are compared.
    ASSERT_TRUE(canvas.getClipBounds(&user));
    ASSERT_TRUE(canvas.getDeviceClipBounds(&device));
    EXPECT_EQ(user, Rect::makeLTRB(2, 3, 6, 7));
    EXPECT_EQ(device, IRect::makeLTRB(4, 3, 8, 7));
}

TEST(CanvasMatrix, PreAndPostOrder)
{
    std::vector<DrawCase> cases = {
        { "rotate 90 about a point",
          [](Canvas& c) {
              // The rectangle 8..14 by 2..4 turns into 12..14 by 8..14, as (x, y) goes to (16 - y,
              // x). Pixel (10, 3) lies inside the unrotated rectangle, so it would show red if the
              // rotation were lost.
              c.rotate(90, 8, 8);
              c.drawRect(Rect::makeLTRB(8, 2, 14, 4), paintOf(Red));
          },
          { { 13, 10, Red }, { 12, 13, Red }, { 10, 3, None }, { 11, 10, None } } },
        { "scale about a point",
          [](Canvas& c) {
              Matrix m;
              // Scaling by 2 about (8, 8) maps a coordinate v to 8 + 2 * (v - 8). The edge at 6
              // moves to 4, while the corner at the pivot stays at 8, giving the square 4..8.
              m.setScale(2, 2, 8, 8);
              c.concat(m);
              c.drawRect(Rect::makeLTRB(6, 6, 8, 8), paintOf(Red));
          },
          { { 4, 4, Red }, { 7, 7, Red }, { 8, 8, None }, { 3, 3, None } } },
        { "translate then scale: the scale applies first",
          [](Canvas& c) {
              // Each call is applied to points before those already on the matrix, so x becomes 2
              // * x + 4 and the square 0..2 lands on columns 4 to 7. The opposite order would give
              // 2 * (x + 4) and start at column 8, which is probed as empty.
              c.translate(4, 0);
              c.scale(2, 2);
              c.drawRect(Rect::makeLTRB(0, 0, 2, 2), paintOf(Red));
          },
          { { 4, 0, Red }, { 7, 3, Red }, { 8, 0, None }, { 3, 0, None } } },
        { "a scale to 0 draws nothing until restore",
          [](Canvas& c) {
              // A scale to 0 has no inverse, and no later scale could undo it, so the matrix has
              // to be saved beforehand. The blue square then shows that the canvas still draws
              // after a degenerate matrix and a restore.
              c.save();
              c.scale(0, 1);
              c.drawRect(Rect::makeLTRB(0, 0, 16, 16), paintOf(Red));
              c.restore();
              c.drawRect(Rect::makeLTRB(0, 0, 2, 2), paintOf(Blue));
          },
          { { 1, 1, Blue }, { 8, 8, None } } },
        { "setMatrix replaces",
          [](Canvas& c) {
              // The large translation is a trap: if setMatrix were combined with it, the square
              // would land near (108, 108), far off the surface, and (8, 8) would stay empty.
              c.translate(100, 100);
              c.setMatrix(Matrix::makeTranslate(8, 8));
              c.drawRect(Rect::makeLTRB(0, 0, 2, 2), paintOf(Red));
          },
          { { 8, 8, Red }, { 9, 9, Red }, { 10, 10, None } } },
    };
    runCases(cases);

    Bitmap bitmap = makeBitmap(4, 4);
    Canvas canvas(bitmap);
    canvas.translate(4, 0);
    canvas.scale(2, 3);
    // Point (1, 1) is scaled to (2, 3) and then moved to (6, 3). The copy in total serves at the
    // end as the matrix that restore has to bring back.
    Matrix total = canvas.getTotalMatrix();
    EXPECT_EQ(total.mapPoint(1, 1), (Point { 6, 3 }));
    // The count starts at 1 for the entry a canvas is created with. save returns the count from
    // before the call, which is the value to pass to restoreToCount later.
    EXPECT_EQ(canvas.getSaveCount(), 1);
    EXPECT_EQ(canvas.save(), 1);
    // This changes the matrix inside the saved state, so a restore that did nothing would fail the
    // last comparison with total.
    canvas.translate(1, 1);
    canvas.restore();
    canvas.restore(); // the first entry stays
    EXPECT_EQ(canvas.getSaveCount(), 1);
    EXPECT_EQ(canvas.getTotalMatrix(), total);
}

TEST(CanvasLayers, PixelsOutsideTheBoundsStayUntouched)
{
    // The layers cover columns and rows 4 to 11 of a green surface. Probes inside them check the
    // compositing, and probes such as (3, 8) and (13, 13) check that restore does not reach past
    // the edge. The lambdas hold this rectangle by reference, so it must outlive runCases.
    const Rect bounds = Rect::makeLTRB(4, 4, 12, 12);
    std::vector<DrawCase> cases = {
        { "layer with alpha",
          [&bounds](Canvas& c) {
              // drawColor fills the layer with opaque red, and the alpha of 128 counts only when
              // restore puts the layer down. Red then contributes 0x80 and the green below keeps
              // 0x7F, hence 0xFF807F00.
              c.saveLayerAlpha(&bounds, 128);
              c.drawColor(Red);
              c.restore();
          },
          { { 8, 8, 0xFF807F00, 1 }, { 2, 2, Green }, { 13, 13, Green }, { 3, 8, Green } },
          0xFF00FF00 },
        { "layer with destination-in",
          [&bounds](Canvas& c) {
              // On restore, DstIn multiplies what is already on the canvas by the alpha of the
              // layer. The left half of the layer has alpha 0x80 and turns the green into
              // 0x80008000; the right half was never drawn, so its alpha of 0 erases the green
              // there. The mode must therefore act on the whole bounds, not just on the drawn
              // part, yet not beyond them. The layer's red never shows.
              Paint p;
              p.setBlendMode(BlendMode::DstIn);
              c.saveLayer(&bounds, &p);
              c.drawRect(Rect::makeLTRB(4, 4, 8, 12), paintOf(0x80FF0000));
              c.restore();
          },
          { { 5, 8, 0x80008000, 1 }, { 10, 8, None }, { 2, 2, Green }, { 13, 13, Green }, { 8, 3, Green } },
          0xFF00FF00 },
        { "layer with a tint filters transparent pixels too",
          [&bounds](Canvas& c) {
              // Nothing is drawn into this layer. The filter turns its transparent pixels into
              // opaque blue, so the bounds come out blue only if the filter runs over empty pixels
              // too.
              Paint p;
              p.setColorFilter(ModeColorFilter::make(0xFF0000FF, BlendMode::SrcOver));
              c.saveLayer(&bounds, &p);
              c.restore();
          },
          { { 8, 8, Blue }, { 2, 2, Green } }, 0xFF00FF00 },
        { "src-in draw keeps pixels outside the shape",
          [](Canvas& c) {
              // Cairo's operator for this mode is unbounded and would clear the green outside the
              // rectangle. The canvas has to confine it to the shape, which (10, 10) and (2, 2)
              // check.
              Paint p = paintOf(Red);
              p.setBlendMode(BlendMode::SrcIn);
              c.drawRect(Rect::makeLTRB(4, 4, 8, 8), p);
          },
          { { 5, 5, Red }, { 10, 10, Green }, { 2, 2, Green } }, 0xFF00FF00 },
        { "dst-in stroke keeps pixels far from the stroke",
          [](Canvas& c) {
              // A width of 2 about y = 8 covers rows 7 and 8, where the green is halved to
              // 0x80008000. DstIn is unbounded in Cairo as well, so rows 2 and 13 show whether its
              // effect stayed near the stroke.
              Paint p = strokeOf(0x80000000, 2);
              p.setBlendMode(BlendMode::DstIn);
              c.drawLine(0, 8, 16, 8, p);
          },
          { { 5, 7, 0x80008000, 1 }, { 5, 2, Green }, { 5, 13, Green } }, 0xFF00FF00 },
    };
    runCases(cases);

    Bitmap bitmap = makeBitmap(8, 8);
    Canvas canvas(bitmap);
    // A layer counts as a save like any other: it returns the old count, 1, and the plain save
    // after it returns 2. restoreToCount(1) then has to undo both, the layer included.
    EXPECT_EQ(canvas.saveLayerAlpha(nullptr, 10), 1);
    EXPECT_EQ(canvas.save(), 2);
    canvas.restoreToCount(1);
    EXPECT_EQ(canvas.getSaveCount(), 1);
}

namespace {

// 6 x 6: 2 x 2 blue corners, green edges, a red 2 x 2 centre.
Bitmap ninePatchBitmap()
{
    Bitmap bitmap = makeBitmap(6, 6);
    // The pixels are addressed as y * 6 + x, which relies on rows being packed with no padding
    // between them. The values are stored directly as 32-bit premultiplied colours.
    uint32_t* px = reinterpret_cast<uint32_t*>(bitmap.getPixels());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            bool edgeX = x < 2 || x >= 4, edgeY = y < 2 || y >= 4;
            px[y * 6 + x] = edgeX && edgeY ? Blue : (edgeX || edgeY) ? Green : Red;
        }
    }
    // The pixels were written through the raw pointer and not through a canvas, so the bitmap is
    // told of the change before anything draws it.
    bitmap.notifyPixelsChanged();
    return bitmap;
}

} // namespace

TEST(CanvasBitmap, NinePatchKeepsItsBorders)
{
    const Bitmap nine = ninePatchBitmap();
    // The centre names the source columns and rows that stretch, here 2 and 3. What lies outside
    // it is the border, 2 pixels on each side, and keeps its size.
    const IRect centre = IRect::makeLTRB(2, 2, 4, 4);
    // At 20 x 20 the centre stretches over 2..18, so red ends at 17 and the corner starts at 18;
    // at 8 x 12 the far borders start at column 6 and row 10. A 3 x 3 target is narrower than the
    // two borders together, which need 4, so the corners have to share it. An inverted centre
    // falls back to plain scaling by 2: pixel (2, 2) then shows source pixel (1, 1), which is
    // blue, where a nine-patch would have stretched red.
    std::vector<DrawCase> cases = {
        { "nine-patch 20 x 20",
          [&](Canvas& c) { c.drawBitmapNine(nine, centre, Rect::makeWH(20, 20)); },
          { { 0, 0, Blue }, { 1, 1, Blue }, { 2, 2, Red }, { 17, 17, Red }, { 18, 18, Blue }, { 19, 0, Blue },
            { 10, 0, Green }, { 10, 1, Green }, { 0, 10, Green }, { 10, 10, Red }, { 10, 19, Green } },
          0, 20 },
        { "nine-patch 8 x 12",
          [&](Canvas& c) { c.drawBitmapNine(nine, centre, Rect::makeWH(8, 12)); },
          { { 1, 1, Blue }, { 6, 10, Blue }, { 4, 6, Red }, { 4, 0, Green }, { 7, 6, Green }, { 8, 6, None } },
          0, 20 },
        { "nine-patch smaller than its borders",
          [&](Canvas& c) { c.drawBitmapNine(nine, centre, Rect::makeWH(3, 3)); },
          { { 0, 0, Blue }, { 2, 2, Blue }, { 2, 0, Blue }, { 3, 3, None } }, 0, 20 },
        { "nine-patch with an invalid centre draws the bitmap scaled",
          [&](Canvas& c) { c.drawBitmapNine(nine, IRect::makeLTRB(4, 4, 2, 2), Rect::makeWH(12, 12)); },
          { { 2, 2, Blue }, { 4, 1, Green }, { 6, 6, Red }, { 11, 11, Blue } }, 0, 20 },
    };
    runCases(cases);
}

TEST(CanvasBitmap, NinePatchBordersOfUnequalWidthsKeepTheirOwnInsets)
{
    // 7 x 7: a left column 1 wide (blue), a right column 3 wide (white), a
    // top row 1 high and a bottom row 2 high (green), the rest red.
    Bitmap bitmap = makeBitmap(7, 7);
    uint32_t* px = reinterpret_cast<uint32_t*>(bitmap.getPixels());
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool edgeY = y < 1 || y >= 5;
            // The row test comes first, so the corners are green too and only rows 1 to 4 show the
            // blue, red and white columns.
            px[y * 7 + x] = edgeY ? Green : x < 1 ? Blue : x >= 4 ? White : Red;
        }
    }
    bitmap.notifyPixelsChanged();
    // The insets follow from the bitmap size: 1 on the left, 7 - 4 = 3 on the right, 1 at the top
    // and 7 - 5 = 2 at the bottom. At 20 x 20 the right border starts at column 17 and the bottom
    // one at row 18. Using the left inset on the right as well would move the white to column 19,
    // so the probes at 16 and 17 would catch it.
    const IRect centre = IRect::makeLTRB(1, 1, 4, 5);
    std::vector<DrawCase> cases = {
        { "unequal borders at 20 x 20",
          [&](Canvas& c) { c.drawBitmapNine(bitmap, centre, Rect::makeWH(20, 20)); },
          { { 0, 10, Blue }, { 1, 10, Red }, { 16, 10, Red }, { 17, 10, White }, { 19, 10, White },
            { 10, 0, Green }, { 10, 1, Red }, { 10, 17, Red }, { 10, 18, Green }, { 10, 19, Green } },
          0, 20 },
    };
    runCases(cases);
}

TEST(CanvasBitmap, ScaledBitmapsPadTheirEdges)
{
    Bitmap quad = makeBitmap(2, 2);
    uint32_t* px = reinterpret_cast<uint32_t*>(quad.getPixels());
    // Pixels run row by row: red and green on top, blue and white below. With four different
    // colours, a flipped or swapped axis shows up in the probes.
    px[0] = Red;
    px[1] = Green;
    px[2] = Blue;
    px[3] = White;
    quad.notifyPixelsChanged();
    Paint filtered;
    // This asks for smooth scaling, while the cases that leave the paint out get the nearest
    // pixel. Smoothing at the rim reads past the bitmap, so the edge has to be repeated there;
    // otherwise the corners would fade to transparent.
    filtered.setFilterQuality(2);
    std::vector<DrawCase> cases = {
        { "bilinear upscale keeps opaque edges",
          [&](Canvas& c) { c.drawBitmapRect(quad, nullptr, Rect::makeWH(16, 16), &filtered); },
          { { 0, 0, Red, 2 }, { 15, 0, Green, 2 }, { 0, 15, Blue, 2 }, { 15, 15, White, 2 } } },
        { "nearest upscale",
          [&](Canvas& c) { c.drawBitmapRect(quad, nullptr, Rect::makeLTRB(4, 4, 12, 12)); },
          { { 4, 4, Red }, { 7, 7, Red }, { 8, 7, Green }, { 11, 11, White }, { 3, 3, None }, { 12, 12, None } } },
        { "a source column never samples beyond itself",
          [&](Canvas& c) {
              // Only the red and blue column is the source. Blending with the neighbouring column
              // would bring green into column 15. Vertically the blend is wanted: row 8 samples at
              // 8.5 / 8 = 1.0625, which is 0.5625 of the way from the red centre at 0.5 to the
              // blue one at 1.5, giving 0x8F of blue.
              Rect left = Rect::makeLTRB(0, 0, 1, 2);
              c.drawBitmapRect(quad, &left, Rect::makeWH(16, 16), &filtered);
          },
          { { 15, 0, Red, 2 }, { 15, 15, Blue, 2 }, { 0, 8, 0xFF6F008F, 3 } } },
        { "draw bitmap at a point with paint alpha",
          [&](Canvas& c) {
              Paint half;
              // The bitmap is drawn unscaled, so (3, 3) is its red pixel and (4, 4) its white one.
              // Alpha 128 scales every premultiplied channel, which makes white 0x80808080.
              half.setAlpha(128);
              c.drawBitmap(quad, 3, 3, &half);
          },
          { { 3, 3, 0x80800000, 1 }, { 4, 4, 0x80808080, 1 }, { 5, 5, None } } },
    };
    runCases(cases);
}

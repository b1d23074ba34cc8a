// Redraws a typical window frame on the canvas kit and prints frames per
// second: a 1054 x 700 window with 40 rounded-rectangle rows with strokes,
// 40 scaled 64 x 64 thumbnails, a blurred shadow rectangle and a nine-patch.

#include <chrono>
#include <cstdio>
#include "gk/canvas.h"
#include "gk/maskfilter.h"

using namespace gk;

namespace {

// Pixels come from a multiplicative hash whose unsigned arithmetic wraps, so a seed gives the same
// picture in each run. Neighbouring pixels differ by 40503 before the mask, and OR-ing 0xFF000000
// keeps them opaque.
Bitmap thumbnail(unsigned seed)
{
    Bitmap b(64, 64);
    b.allocPixels();
    uint32_t* px = reinterpret_cast<uint32_t*>(b.getPixels());
    for (int i = 0; i < 64 * 64; ++i)
        px[i] = 0xFF000000 | ((seed * 2654435761u + unsigned(i) * 40503u) & 0xFFFFFF);
    // The loop wrote through a raw pointer, so the bitmap has to be told that its content changed.
    b.notifyPixelsChanged();
    return b;
}

Bitmap ninePatch()
{
    Bitmap b(24, 24);
    b.allocPixels();
    b.eraseColor(0xFFE0E0E0);
    return b;
}

void drawFrame(Canvas& canvas, const Bitmap thumbs[], const Bitmap& nine)
{
    canvas.clear(0xFFF8F8F8);
    Paint shadow;
    shadow.setColor(0x60000000);
    shadow.setMaskFilter(BlurMaskFilter::make(BlurMaskFilter::sigmaForRadius(12)));
    canvas.drawRect(Rect::makeLTRB(20, 20, 1034, 680), shadow);
    // The centre 8..16 of the 24-pixel patch leaves borders 8 pixels wide on all four sides.
    canvas.drawBitmapNine(nine, IRect::makeLTRB(8, 8, 16, 16), Rect::makeLTRB(16, 16, 1038, 684));

    Paint row;
    row.setAntiAlias(true);
    Paint border = row;
    border.setStyle(Paint::Style::Stroke);
    border.setStrokeWidth(1);
    border.setColor(0xFFB0B0B0);
    Paint thumbPaint;
    thumbPaint.setFilterQuality(2);
    for (int i = 0; i < 40; ++i) {
        // Rows step by 16 and are 15 high, leaving a one-pixel gap. The last one, i = 39, spans
        // 654 to 669.
        float top = 30 + i * 16.0f;
        row.setColor(i % 2 ? 0xFFFFFFFF : 0xFFF0F4FA);
        Rect r = Rect::makeLTRB(30, top, 1024, top + 15);
        canvas.drawRoundRect(r, 4, 4, row);
        canvas.drawRoundRect(r, 4, 4, border);
        // Ten columns by four lines: i = 39 lands at x = 922, y = 520. Rows and thumbnails
        // alternate, so later rows paint over parts of earlier thumbnails; splitting the loop
        // would change the overdraw.
        float x = 40 + (i % 10) * 98.0f, y = 40 + (i / 10) * 160.0f;
        canvas.drawBitmapRect(thumbs[i % 8], nullptr, Rect::makeXYWH(x, y, 90, 90), &thumbPaint);
    }
}

} // namespace

int main()
{
    Bitmap window(1054, 700, Bitmap::AlphaType::Opaque);
    if (!window.allocPixels())
        return 1;
    Bitmap thumbs[8];
    for (unsigned i = 0; i < 8; ++i)
        thumbs[i] = thumbnail(i + 1);
    Bitmap nine = ninePatch();
    Canvas canvas(window);
    for (int i = 0; i < 5; ++i)
        drawFrame(canvas, thumbs, nine);
    // Finishes the five warm-up frames before the clock starts; the flush after the timed loop
    // likewise charges pending drawing to the measurement.
    canvas.flush();

    const int frames = 200;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        drawFrame(canvas, thumbs, nine);
    canvas.flush();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("canvas frame 1054x700: %d frames in %.3f s, %.2f ms a frame, %.1f frames/s\n", frames, seconds,
           seconds * 1000 / frames, frames / seconds);
    return 0;
}

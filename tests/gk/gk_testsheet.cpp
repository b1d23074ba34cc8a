// Draws every primitive of the canvas kit onto one sheet and writes it as a
// PNG (default gk_testsheet.png), so a person can look at the result.

#include <cstdio>
#include "gk/canvas.h"
#include "gk/colorfilter.h"
#include "gk/maskfilter.h"
#include "gk/patheffect.h"
#include "gk/shader.h"

using namespace gk;

// gk_textpanel.cpp
int textPanelHeight();
void drawTextPanel(gk::Canvas& canvas, int top);

namespace {

// The cells draw with literal coordinates made for a 100 pixel square and the probes use
// whole-sheet positions, so changing this alone moves the cells but scales neither.
constexpr int Cell = 100;

Paint aa(Color color)
{
    Paint p;
    p.setColor(color);
    p.setAntiAlias(true);
    return p;
}

Paint stroke(Color color, float width)
{
    Paint p = aa(color);
    p.setStyle(Paint::Style::Stroke);
    p.setStrokeWidth(width);
    return p;
}

// An 8 x 8 picture: a blue border two pixels wide around a 4 x 4 red and white checker. At (2, 2)
// the sum 4 is even and gives red, at (3, 2) the sum 5 gives white. The nine-patch cell relies on
// the border's width, as its centre runs from 2 to 6.
Bitmap checkerBitmap()
{
    Bitmap b(8, 8);
    b.allocPixels();
    uint32_t* px = reinterpret_cast<uint32_t*>(b.getPixels());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = (x < 2 || x >= 6 || y < 2 || y >= 6) ? 0xFF3060C0 : ((x + y) % 2 ? 0xFFFFFFFF : 0xFFE04040);
    b.notifyPixelsChanged();
    return b;
}

using CellDraw = void (*)(Canvas&);

// An entry's index decides its place on the sheet, so inserting one before a probed cell moves
// that cell away from its probe. An entry may leave the matrix or clip changed, because main()
// restores both.
const CellDraw Cells[] = {
    [](Canvas& c) { c.drawRect(Rect::makeLTRB(10, 10, 90, 90), aa(0xFFE04040)); },
    [](Canvas& c) { c.drawRect(Rect::makeLTRB(10, 10, 90, 90), stroke(0xFF3060C0, 6)); },
    [](Canvas& c) {
        const float radii[4] = { 0, 20, 5, 35 };
        c.drawRRect(Rect::makeLTRB(10, 10, 90, 90), radii, aa(0xFF40A040));
    },
    [](Canvas& c) { c.drawOval(Rect::makeLTRB(10, 25, 90, 75), aa(0xFF8040C0)); },
    [](Canvas& c) {
        for (int i = 0; i < 8; ++i)
            c.drawLine(10, 10 + i * 10.5f, 90, 20 + i * 10, Paint());
    },
    [](Canvas& c) {
        Paint p = stroke(0xFF000000, 3);
        const float dash[] = { 8, 4 };
        p.setPathEffect(DashPathEffect::make(dash, 2, 0));
        c.drawRoundRect(Rect::makeLTRB(10, 10, 90, 90), 12, 12, p);
    },
    [](Canvas& c) {
        Path star;
        // Turning the top point by 144 degrees a step visits every second corner of a pentagon (0,
        // 144, 288, 72, 216), so the edges cross each other.
        for (int i = 0; i < 5; ++i) {
            Matrix m;
            m.setRotate(i * 144.0f, 50, 50);
            Point p = m.mapPoint(50, 10);
            i ? star.lineTo(p.x, p.y) : star.moveTo(p.x, p.y);
        }
        star.close();
        // The outline winds twice around the middle pentagon, so the even-odd rule leaves it empty
        // where a winding fill would colour it.
        star.setFillType(Path::FillType::EvenOdd);
        c.drawPath(star, aa(0xFFC08000));
    },
    [](Canvas& c) {
        Path curves;
        curves.moveTo(10, 90);
        curves.quadTo(50, 0, 90, 90);
        curves.moveTo(10, 50);
        curves.cubicTo(30, 0, 70, 100, 90, 50);
        c.drawPath(curves, stroke(0xFF204080, 2));
    },
    [](Canvas& c) {
        const Color colors[] = { 0xFFFF0000, 0x00FF0000, 0xFF0000FF };
        const Point pts[] = { { 10, 0 }, { 90, 0 } };
        Paint p;
        p.setShader(Shader::makeLinear(pts, colors, nullptr, 3));
        c.drawRect(Rect::makeLTRB(10, 10, 90, 90), p);
    },
    [](Canvas& c) {
        const Color colors[] = { 0xFFFFFFFF, 0xFF2060A0 };
        Paint p = aa(0xFF000000);
        p.setShader(Shader::makeRadial({ 50, 50 }, 40, colors, nullptr, 2));
        c.drawCircle(50, 50, 40, p);
    },
    [](Canvas& c) {
        const Color colors[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF0000 };
        Paint p = aa(0xFF000000);
        p.setShader(Shader::makeSweep(50, 50, colors, nullptr, 5));
        c.drawCircle(50, 50, 40, p);
    },
    [](Canvas& c) {
        Paint p;
        p.setMaskFilter(BlurMaskFilter::make(BlurMaskFilter::sigmaForRadius(10)));
        p.setColor(0x80000000);
        c.drawRect(Rect::makeLTRB(20, 20, 80, 80), p);
        // Lies 5 pixels further up and left than the blurred square, which therefore shows as a
        // shadow along the right and lower sides. It has to be drawn second.
        c.drawRect(Rect::makeLTRB(15, 15, 75, 75), aa(0xFFFFFFFF));
    },
    [](Canvas& c) {
        Paint p;
        p.setFilterQuality(2);
        c.drawBitmapRect(checkerBitmap(), nullptr, Rect::makeLTRB(10, 10, 90, 90), &p);
    },
    [](Canvas& c) { c.drawBitmapNine(checkerBitmap(), IRect::makeLTRB(2, 2, 6, 6), Rect::makeLTRB(5, 20, 95, 80)); },
    [](Canvas& c) {
        Paint p;
        p.setColorFilter(ModeColorFilter::make(0x8020A020, BlendMode::SrcATop));
        c.drawBitmapRect(checkerBitmap(), nullptr, Rect::makeLTRB(10, 10, 90, 90), &p);
    },
    [](Canvas& c) {
        c.drawRect(Rect::makeLTRB(10, 10, 90, 90), aa(0xFF3060C0));
        Rect bounds = Rect::makeLTRB(20, 20, 80, 80);
        c.saveLayerAlpha(&bounds, 128);
        c.drawCircle(50, 50, 40, aa(0xFFE04040));
        c.restore();
    },
    [](Canvas& c) {
        c.rotate(30, 50, 50);
        c.drawRect(Rect::makeLTRB(25, 25, 75, 75), stroke(0xFF000000, 0));
        // Set after the rotation, so the clip is slanted too. Of the circle centred on the corner
        // (25, 25) a quarter stays visible.
        c.clipRect(Rect::makeLTRB(25, 25, 75, 75), true);
        c.drawCircle(25, 25, 30, aa(0xFFC04080));
    },
    [](Canvas& c) {
        Path circle;
        circle.addOval(Rect::makeLTRB(10, 10, 90, 90));
        c.clipPath(circle, true);
        for (int y = 10; y < 90; y += 8)
            c.drawRect(Rect::makeLTRB(10, float(y), 90, y + 4.0f), aa(0xFF404040));
    },
};

// What the sheet must show: a known colour at a known place of a few cells
// (cell i starts at column i % 6, row i / 6, each 100 pixels).
struct Probe {
    int x, y;
    Color color;
    const char* what;
};

// (350, 20) is (50, 20) within cell 3, above the oval's top at 25, so the background must show.
// (15, 215) is (15, 15) within cell 12, where the bitmap's first pixel is scaled to cover 10 to
// 20.
const Probe Probes[] = {
    { 50, 50, 0xFFE04040, "filled rectangle" },
    { 110, 50, 0xFF3060C0, "stroked rectangle's edge" },
    { 150, 50, 0xFFF4F4F4, "stroked rectangle's inside" },
    { 250, 50, 0xFF40A040, "rounded rectangle" },
    { 350, 50, 0xFF8040C0, "oval" },
    { 350, 20, 0xFFF4F4F4, "above the oval" },
    { 350, 150, 0xFFFFFFFF, "radial gradient's centre" },
    { 15, 215, 0xFF3060C0, "scaled bitmap's border" },
};

bool near(Color a, Color b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        // A channel may be off by 8: 0xF4 against 0xEC passes, against 0xEB fails.
        if (d < -8 || d > 8)
            return false;
    }
    return true;
}

// Fails (with a line each) when a probe misses or the text panel shows no ink.
bool probesHold(const Bitmap& sheet, int panelTop)
{
    bool ok = true;
    for (const Probe& p : Probes) {
        const Color got = sheet.getPixel(p.x, p.y);
        if (!near(got, p.color)) {
            fprintf(stderr, "%s at (%d, %d): 0x%08X, expected 0x%08X\n", p.what, p.x, p.y, got, p.color);
            ok = false;
        }
    }
    // Ink is judged by the blue byte: the text has 0x20, while the background's 0xF4 and the
    // frames' 0xC8 lie above the limit, so empty frames do not count.
    int ink = 0;
    for (int y = panelTop; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            ink += (sheet.getPixel(x, y) & 0xFF) < 0x80 ? 1 : 0;
    if (ink < 500) {
        fprintf(stderr, "the text panel shows %d dark pixels\n", ink);
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "gk_testsheet.png";
    // The row count rounds up: 18 cells give (18 + 5) / 6 = 3, and a 19th would open a fourth row.
    const int columns = 6, count = int(sizeof Cells / sizeof Cells[0]), rows = (count + columns - 1) / columns;
    Bitmap sheet(columns * Cell, rows * Cell + textPanelHeight(), Bitmap::AlphaType::Opaque);
    if (!sheet.allocPixels())
        return 1;
    sheet.eraseColor(0xFFF4F4F4);
    Canvas canvas(sheet);
    for (int i = 0; i < count; ++i) {
        canvas.save();
        canvas.translate(float(i % columns * Cell), float(i / columns * Cell));
        canvas.clipRect(Rect::makeWH(Cell, Cell));
        // A line one pixel wide centred at 0.5 covers exactly the outermost pixels of the cell, so
        // it stays sharp and inside the clip.
        canvas.drawRect(Rect::makeLTRB(0.5f, 0.5f, Cell - 0.5f, Cell - 0.5f), stroke(0xFFC8C8C8, 1));
        Cells[i](canvas);
        canvas.restore();
    }
    drawTextPanel(canvas, rows * Cell);
    // From here on the pixels are read from the bitmap itself, so pending drawing has to reach it
    // first.
    canvas.flush();
    // Written before the probes are checked, so a sheet that misses one can still be looked at.
    if (!writePng(sheet, path))
        return 1;
    printf("wrote %s\n", path);
    return probesHold(sheet, rows * Cell) ? 0 : 1;
}

// Writes every drawable of the built-in package, at 24 and 48 pixels and in
// the normal and pressed states, into a PNG sheet for a person to look at.

#include <cstdio>
#include <string>
#include "builtindrawables.h"
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/typeface.h"
#include "kelm/graphics/canvas.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/style.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/core/tobjectref.h"

namespace {

// A cell holds a 24-pixel icon at x+8, a 48-pixel one at x+40, the pressed 24-pixel one at x+96
// and the label from x+128. The ink checks at the end of main repeat these offsets, so a layout
// change must be made in both places.
constexpr int CellWidth = 330;
constexpr int CellHeight = 64;
constexpr int Columns = 3;

void drawLabel(gk::Canvas& canvas, const std::string& text, float x, float y)
{
    static gk::Ref<gk::Typeface> face = gk::Typeface::make("DejaVu Sans", 0);
    gk::Paint paint;
    paint.setAntiAlias(true);
    paint.setTypeface(face);
    paint.setTextSize(11);
    paint.setColor(0xFF303030);
    // Each byte becomes one UTF-16 unit, which is right for ASCII names. The length passed to
    // drawText counts bytes, hence two per unit.
    std::u16string wide(text.begin(), text.end());
    canvas.drawText(wide.c_str(), wide.size() * 2, x, y, paint);
}

void drawAt(kelm::Drawable* drawable, kelm::Canvas& canvas, int x, int y, int size)
{
    drawable->setBounds(x, y, size, size);
    drawable->draw(canvas);
}

// Pixels of the box that differ from the sheet's background.
int inkIn(const gk::Bitmap& sheet, int x0, int y0, int width, int height)
{
    // The mask drops alpha before comparing, and the box must lie inside the sheet because nothing
    // here clamps it.
    int ink = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            ink += (sheet.getPixel(x, y) & 0xFFFFFF) != 0xF4F4F4 ? 1 : 0;
    return ink;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_iconsheet.png";
    kelm::Resources* builtin = kelm::Resources::builtinResources();
    kelm::ResContext* context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
    std::vector<std::string> references = packagetest::builtinDrawableReferences();
    // Rounds up so that a part-filled last row still gets its height: 7 references give (7 + 2) /
    // 3 = 3 rows.
    const int rows = (int(references.size()) + Columns - 1) / Columns;
    gk::Bitmap sheet(Columns * CellWidth, rows * CellHeight, gk::Bitmap::AlphaType::Opaque);
    if (!sheet.allocPixels())
        return 1;
    // inkIn compares against this same colour, so the two must change together or every pixel
    // counts as ink.
    sheet.eraseColor(0xFFF4F4F4);
    gk::Ref<gk::Canvas> kit = gk::makeRef<gk::Canvas>(sheet);
    kelm::Canvas canvas(kit.get());
    int missing = 0;
    for (size_t i = 0; i < references.size(); ++i) {
        const int x = int(i % Columns) * CellWidth, y = int(i / Columns) * CellHeight;
        gk::Paint frame;
        frame.setColor(0xFFC8C8C8);
        frame.setStyle(gk::Paint::Style::Stroke);
        kit->drawRect(gk::Rect::makeLTRB(x + 0.5f, y + 0.5f, x + CellWidth - 0.5f, y + CellHeight - 0.5f), frame);
        kelm::tObjectRef<kelm::Drawable> drawable;
        kelm::Drawable* made = kelm::drawableFromString(references[i].c_str(), context);
        // The holder keeps its own reference, so the one that came with the factory's result is
        // released here.
        drawable.reset(made);
        if (made)
            made->release();
        // Keeps what follows the first slash. Without a slash, npos + 1 wraps to 0 and the whole
        // reference is the label.
        std::string label = references[i].substr(references[i].find('/') + 1);
        // Long names stop at their cell's edge.
        kit->save();
        // One pixel narrower than the cell, so a long label cannot paint over the frame's
        // right-hand line.
        kit->clipRect(gk::Rect::makeXYWH(float(x), float(y), float(CellWidth - 1), float(CellHeight)));
        if (!drawable) {
            ++missing;
            drawLabel(*kit, label + " (none)", x + 8.0f, y + 36.0f);
            kit->restore();
            continue;
        }
        drawAt(drawable.get(), canvas, x + 8, y + 20, 24);
        drawAt(drawable.get(), canvas, x + 40, y + 8, 48);
        // Set only after both normal draws, since the state stays on the drawable for whatever is
        // drawn next.
        drawable->setState(kelm::stateOnBits(kelm::STATE_PRESSED));
        drawAt(drawable.get(), canvas, x + 96, y + 20, 24);
        drawLabel(*kit, label, x + 128.0f, y + 36.0f);
        kit->restore();
    }
    kit->flush();
    // Written before the checks, so a run that fails them still leaves a sheet to look at.
    if (!gk::writePng(sheet, path))
        return 1;
    printf("wrote %s (%zu drawables)\n", path, references.size());
    // What the sheet must show: every drawable made, every label inked, and
    // most 48-pixel cells showing something (a few drawables are clear on
    // purpose).
    int unlabelled = 0, blank = 0;
    for (size_t i = 0; i < references.size(); ++i) {
        const int x = int(i % Columns) * CellWidth, y = int(i / Columns) * CellHeight;
        // The box spans rows y+26 to y+39 around the label's baseline at y+36 and stays clear of
        // the frame lines, which would otherwise count as ink.
        unlabelled += inkIn(sheet, x + 128, y + 26, 150, 14) < 10 ? 1 : 0;
        blank += inkIn(sheet, x + 40, y + 8, 48, 48) == 0 ? 1 : 0;
    }
    const int total = int(references.size());
    // Fails when more than a fifth are blank: of 50 drawables, 10 blank cells pass and 11 do not.
    // An empty reference list fails too.
    if (missing || unlabelled || total == 0 || blank * 5 > total) {
        fprintf(stderr, "%d of %d drawables missing, %d labels without ink, %d blank cells\n", missing, total,
            unlabelled, blank);
        return 1;
    }
    return 0;
}

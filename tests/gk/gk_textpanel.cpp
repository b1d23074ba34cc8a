// The test sheet's text panel: Chinese and Latin, bold, italic, underline,
// alignment, ellipsis, mnemonics and wrapping, laid out by kelm's text layout.

#include "gk/canvas.h"
#include "gk/typeface.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/textlayout.h"

namespace {

kelm::FontInfo fontInfo(const char* face, int height, int weight, bool italic = false, bool underline = false)
{
    kelm::FontInfo info = kelm::FontInfo::makeDefault(1);
    info.setFaceNameUtf8(face);
    info.height = height;
    info.weight = weight;
    info.italic = italic;
    info.underline = underline;
    return info;
}

void frame(gk::Canvas& canvas, const kelm::RectInt& r)
{
    gk::Paint p;
    p.setColor(0xFFC8C8C8);
    p.setStyle(gk::Paint::Style::Stroke);
    // The edges lie half a pixel outside the rectangle: x = 10 puts the left line at 9.5, the
    // middle of pixel column 9, so the frame stays clear of the area the text is laid out in.
    canvas.drawRect(gk::Rect::makeLTRB(r.x - 0.5f, r.y - 0.5f, r.right() + 0.5f, r.bottom() + 0.5f), p);
}

// Horizontal alignment travels in the paint, while vertical centring, single line and ellipsis
// travel in flags, so a sample needs both.
struct Sample {
    kelm::FontInfo info;
    const char16_t* text;
    kelm::RectInt rect;
    int flags;
    gk::Paint::Align align;
};

} // namespace

int textPanelHeight()
{
    // Has to reach below the lowest sample: the right column ends at 140 + 80 = 220 and the left
    // at 192 + 24 = 216, which leaves a margin of 10.
    return 230;
}

void drawTextPanel(gk::Canvas& canvas, int top)
{
    const int flagsLine = kelm::TextSingleLine | kelm::TextVCenter;
    // Rectangles are x, y, width and height relative to the panel's upper edge. The columns span
    // 10 to 300 and 320 to 580, which fits the sheet's width of 600.
    const Sample samples[] = {
        { fontInfo("微软雅黑", 14, 400), u"重复图片 Duplicate photos 照片.jpg  12,345 KB", { 10, 10, 290, 24 }, flagsLine,
          gk::Paint::Align::Left },
        { fontInfo("微软雅黑", 16, 700), u"粗体 Bold 重复的视频文件 similar videos", { 10, 40, 290, 26 }, flagsLine,
          gk::Paint::Align::Left },
        { fontInfo("微软雅黑", 14, 400, true, true), u"斜体 Italic, underlined 下划线", { 10, 72, 290, 24 }, flagsLine,
          gk::Paint::Align::Left },
        { fontInfo("微软雅黑", 14, 400),
          u"/home/user/Pictures/家庭聚会 Family reunion/IMG_20230812_183045 (copy 2).jpeg", { 10, 102, 290, 24 },
          flagsLine | kelm::TextEllipsis, gk::Paint::Align::Left },
        { fontInfo("DejaVu Sans", 15, 400), u"&Open   Save && Exit   E&xit", { 10, 132, 290, 24 }, flagsLine,
          gk::Paint::Align::Left },
        { fontInfo("DejaVu Sans Mono", 14, 400), u"Mono 0123456789 ||||", { 10, 162, 290, 24 }, flagsLine,
          gk::Paint::Align::Right },
        { fontInfo("微软雅黑", 14, 400), u"居中 Centred", { 10, 192, 290, 24 }, flagsLine, gk::Paint::Align::Center },
        { fontInfo("微软雅黑", 14, 400),
          u"Wrapped text breaks where the width ends, inside Latin words and between Chinese characters: 这是一段很长的中文文字，"
          u"在矩形里自动换行，最后一行以省略号结束。 More Latin text follows to fill the rectangle.",
          { 320, 10, 260, 120 }, kelm::TextEllipsis, gk::Paint::Align::Left },
        { fontInfo("微软雅黑", 18, 700), u"垂直居中\nVertically centred", { 320, 140, 260, 80 }, kelm::TextVCenter,
          gk::Paint::Align::Center },
    };
    canvas.save();
    // Moves the panel below the cells, so the samples need not know how many rows of cells there
    // are.
    canvas.translate(0, float(top));
    for (const Sample& s : samples) {
        kelm::Font font(s.info);
        gk::Paint paint = font.paint();
        paint.setColor(0xFF202020);
        paint.setTextAlign(s.align);
        frame(canvas, s.rect);
        // Drawn after the frame, so text that leaves its rectangle shows on top of the line.
        kelm::drawTextInRect(&canvas, s.text, -1, s.rect, paint, s.flags);
    }
    canvas.restore();
}

#include "kelm/graphics/textlayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelm/core/saturatingint.h"
#include "gk/canvas.h"
#include "gk/fontmetrics.h"
#include "gk/paint.h"

namespace kelm {

namespace {

const char16_t kEllipsis[] = u"...";

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}

// Scripts written without spaces between words: a line may break before
// or after any of their characters.
bool isIdeographic(char16_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFEF);
}

// Whether a wrapped line may end before text[at] (0 < at): after a space, a
// dash or a path separator, or next to an ideograph; never inside a word of
// letters or a surrogate pair.
bool mayBreakBefore(const char16_t* text, size_t at)
{
    const char16_t before = text[at - 1];
    const char16_t after = text[at];
    if (isHighSurrogate(before))
        return false;
    return before == u' ' || before == u'\t' || before == u'-' || before == u'/' || before == u'\\'
        || isIdeographic(before) || isIdeographic(after);
}

size_t textLength(const char16_t* text, int length)
{
    if (!text)
        return 0;
    if (length >= 0)
        return size_t(length);
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

// One layout: the text after mnemonic processing, broken into lines, then
// measured or drawn. Lives on the stack of one call.
class ttextlayout {
public:
    explicit ttextlayout(bool measureOnly) : m_measureOnly(measureOnly) {}

    void breakLines(const char16_t* text, size_t length, const RectInt& rect, const gk::Paint& paint, int flags);
    RectInt drawOrMeasure(gk::Canvas* canvas);

private:
    void takeMnemonics(const char16_t* text, size_t length);
    size_t lineLength(size_t pos, float available) const;
    size_t lineEnd(size_t line) const;
    float drawLine(gk::Canvas* canvas, float x, float baseline, size_t start, size_t end);
    // Ends the line in "..." when it is wider than `available`, or always
    // when `textFollows` (lines after it are not shown).
    float drawLineWithEllipsis(gk::Canvas* canvas, float x, float baseline, size_t start, size_t end,
                               float available, bool textFollows = false);
    float measure(size_t start, size_t end) const;

    bool m_measureOnly { true };
    std::vector<char16_t> m_text;
    std::vector<size_t> m_mnemonics;
    std::vector<size_t> m_lineStarts;
    int m_flags { 0 };
    float m_left { 0 };
    float m_top { 0 };
    float m_right { 0 };
    float m_bottom { 0 };
    const gk::Paint* m_paint { nullptr };
};

void ttextlayout::takeMnemonics(const char16_t* text, size_t length)
{
    m_text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == u'&' && i + 1 < length) {
            ++i;
            if (text[i] != u'&')
                m_mnemonics.push_back(m_text.size());
        }
        m_text.push_back(text[i]);
    }
}

void ttextlayout::breakLines(const char16_t* text, size_t length, const RectInt& rect, const gk::Paint& paint,
                             int flags)
{
    if (flags & TextNoPrefix)
        m_text.assign(text, text + length);
    else
        takeMnemonics(text, length);
    m_paint = &paint;
    m_flags = flags;
    m_left = float(rect.x);
    m_top = float(rect.y);
    m_right = float(rect.x) + float(rect.width);
    m_bottom = float(rect.y) + float(rect.height);
    if (flags & TextSingleLine) {
        m_lineStarts.push_back(0);
        return;
    }
    float available = m_right - m_left;
    if (m_measureOnly && available < 1)
        available = 10000;
    for (size_t pos = 0; pos < m_text.size();) {
        m_lineStarts.push_back(pos);
        pos += lineLength(pos, available);
        // A wrapped line's successor does not begin with the spaces it broke at.
        if (pos < m_text.size() && !isLineEnd(m_text[pos - 1]))
            while (pos < m_text.size() && m_text[pos] == u' ')
                ++pos;
    }
}

size_t ttextlayout::lineLength(size_t pos, float available) const
{
    const char16_t* line = m_text.data() + pos;
    const size_t left = m_text.size() - pos;
    const size_t fit = m_paint->breakText(line, left * sizeof(char16_t), available) / sizeof(char16_t);
    // Every line takes at least one whole character, so the walk always
    // advances: nothing fits, or the line starts with a lone CR.
    const size_t oneCharacter = (isHighSurrogate(line[0]) && left > 1) ? 2 : 1;
    if (fit == 0)
        return oneCharacter;
    for (size_t i = 0; i < fit; ++i) {
        if (line[i] == u'\n')
            return i + 1;
        if (line[i] == u'\r') {
            if (i + 1 < fit && line[i + 1] == u'\n')
                return i + 2;
            return std::max<size_t>(i, 1);
        }
    }
    if (fit >= left)
        return fit;
    // The line wraps: at the last place a line may end, so that a word
    // moves to the next line whole; a word wider than the line breaks where
    // it must.
    if (line[fit] == u' ')
        return fit;
    for (size_t at = fit; at > 0; --at) {
        if (mayBreakBefore(line, at))
            return at;
    }
    return fit;
}

size_t ttextlayout::lineEnd(size_t line) const
{
    const bool wrapped = line + 1 < m_lineStarts.size() && !isLineEnd(m_text[m_lineStarts[line + 1] - 1]);
    size_t end = line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] : m_text.size();
    while (end > m_lineStarts[line] && isLineEnd(m_text[end - 1]))
        --end;
    // The spaces a line wrapped at take no room on it.
    while (wrapped && end > m_lineStarts[line] && m_text[end - 1] == u' ')
        --end;
    return end;
}

float ttextlayout::measure(size_t start, size_t end) const
{
    return m_paint->measureText(m_text.data() + start, (end - start) * sizeof(char16_t));
}

RectInt ttextlayout::drawOrMeasure(gk::Canvas* canvas)
{
    gk::FontMetrics metrics;
    m_paint->getFontMetrics(&metrics);
    // The pitch is the face's spacing (ascent, descent and line gap), not its
    // bounding box, which a single tall glyph of a fallback face stretches;
    // whole pixels keep every line's glyphs on the same pixel grid.
    const float ascent = std::round(metrics.ascent);
    const float lineHeight = std::max(1.0f, std::round(metrics.descent - metrics.ascent + metrics.leading));
    const float textHeight = std::round(metrics.descent) - ascent;
    float x = m_left;
    if (m_paint->getTextAlign() == gk::Paint::Align::Center)
        x = m_left + (m_right - m_left) * 0.5f;
    else if (m_paint->getTextAlign() == gk::Paint::Align::Right)
        x = m_right;
    const bool drawing = !m_measureOnly && canvas;
    if (drawing) {
        canvas->save();
        canvas->clipRect(gk::Rect::makeLTRB(m_left, m_top, m_right, m_bottom), false);
    }
    float baseline = m_top - ascent;
    float widest = 0;
    float height = 0;
    gk::Canvas* target = drawing ? canvas : nullptr;
    if (m_flags & TextSingleLine) {
        if (m_flags & TextVCenter)
            baseline += std::floor(((m_bottom - m_top) - textHeight) * 0.5f);
        widest = (m_flags & TextEllipsis)
            ? drawLineWithEllipsis(target, x, baseline, 0, m_text.size(), m_right - m_left)
            : drawLine(target, x, baseline, 0, m_text.size());
        height = lineHeight;
    } else {
        // Only whole lines are drawn; the first always is, clipped when the
        // rectangle is lower than one line.
        const size_t count = m_lineStarts.size();
        size_t fitting = size_t(std::max(1.0f, std::floor((m_bottom - m_top) / lineHeight)));
        fitting = std::min(fitting, count);
        for (size_t line = 0; line < fitting; ++line) {
            const size_t start = m_lineStarts[line];
            const bool cut = line + 1 == fitting && fitting < count;
            const float width = (m_flags & TextEllipsis)
                ? drawLineWithEllipsis(target, x, baseline, start, lineEnd(line), m_right - m_left, cut)
                : drawLine(target, x, baseline, start, lineEnd(line));
            widest = std::max(widest, width);
            baseline += lineHeight;
        }
        height = float(fitting) * lineHeight;
    }
    if (drawing)
        canvas->restore();
    return RectInt { saturatingInt(m_left), saturatingInt(m_top), saturatingInt(widest), saturatingInt(height) };
}

float ttextlayout::drawLine(gk::Canvas* canvas, float x, float baseline, size_t start, size_t end)
{
    if (end <= start)
        return 0;
    const float width = measure(start, end);
    if (!canvas)
        return width;
    canvas->drawText(m_text.data() + start, (end - start) * sizeof(char16_t), x, baseline, *m_paint);
    float x0 = x;
    if (m_paint->getTextAlign() == gk::Paint::Align::Center)
        x0 = x - width * 0.5f;
    else if (m_paint->getTextAlign() == gk::Paint::Align::Right)
        x0 = x - width;
    // The underline is a filled run of whole pixel rows, so it stays one
    // crisp line instead of smearing over two.
    const float thickness = std::max(1.0f, std::round(m_paint->getTextSize() / 18));
    const float top = std::round(baseline) + 1;
    gk::Paint underline = *m_paint;
    underline.setStyle(gk::Paint::Style::Fill);
    for (size_t m : m_mnemonics) {
        if (m < start || m >= end)
            continue;
        const float from = std::round(x0 + measure(start, m));
        const float to = std::max(from + 1, std::round(x0 + measure(start, m + 1)));
        canvas->drawRect(gk::Rect::makeLTRB(from, top, to, top + thickness), underline);
    }
    return width;
}

float ttextlayout::drawLineWithEllipsis(gk::Canvas* canvas, float x, float baseline, size_t start, size_t end,
                                        float available, bool textFollows)
{
    if (!textFollows && measure(start, end) <= available)
        return drawLine(canvas, x, baseline, start, end);
    const float dots = m_paint->measureText(kEllipsis, 3 * sizeof(char16_t));
    float taken = 0;
    size_t takenEnd = start;
    while (takenEnd < end) {
        const size_t step = (isHighSurrogate(m_text[takenEnd]) && takenEnd + 1 < end) ? 2 : 1;
        const float next = measure(takenEnd, takenEnd + step);
        if (taken + next > available - dots)
            break;
        taken += next;
        takenEnd += step;
    }
    if (canvas) {
        // One string, so that centred and right alignment place the dots too.
        std::vector<char16_t> shown(m_text.begin() + start, m_text.begin() + takenEnd);
        shown.insert(shown.end(), kEllipsis, kEllipsis + 3);
        canvas->drawText(shown.data(), shown.size() * sizeof(char16_t), x, baseline, *m_paint);
    }
    return taken + dots;
}

RectInt measureTextInRect(const char16_t* text, int length, const RectInt& rect, const gk::Paint& paint,
                          int flags)
{
    const size_t n = textLength(text, length);
    if (n == 0)
        return RectInt {};
    ttextlayout layout(true);
    layout.breakLines(text, n, rect, paint, flags);
    return layout.drawOrMeasure(nullptr);
}

RectInt drawTextInRect(gk::Canvas* canvas, const char16_t* text, int length, const RectInt& rect,
                       const gk::Paint& paint, int flags)
{
    const size_t n = textLength(text, length);
    RectInt area = rect;
    if ((flags & TextVCenter) && !(flags & TextSingleLine)) {
        const RectInt measured = measureTextInRect(text, int(n), rect, paint, flags);
        area.y += std::max(0, (rect.height - measured.height) / 2);
    }
    ttextlayout layout(false);
    layout.breakLines(text ? text : u"", n, area, paint, flags);
    return layout.drawOrMeasure(canvas);
}

} // namespace kelm
